#include "console/lib/console.h"

#include <cstdint>

#include "converter/converter.h"
#include "pdf/pdfbase.h"

namespace tsylib {

checkRecursion::checkRecursion(WalkState& walk) : nesting(walk.nesting) {
    ++nesting;
    if (nesting > maxDepth) {
        --nesting;
        throw ENestingTooDeep();
    }
}

checkRecursion::~checkRecursion() {
    if (nesting > 0)
        --nesting;
}

void discardOutput(CLIConverter& c) { c.discardDocument(); }

} // namespace tsylib
