/*
 * Counts a walk's nested calls by scope, refusing the 26th.
 */
#include "console/lib/console.h"

#include <cstdint>

namespace tsylib {

checkRecursion::checkRecursion(WalkState& walk) : nesting(walk.nesting) {
    ++nesting;
    if (nesting > maxDepth) {
        // A constructor that throws gets no destructor call, so undo the count here.
        --nesting;
        throw ENestingTooDeep();
    }
}

checkRecursion::~checkRecursion() {
    if (nesting > 0)
        --nesting;
}

} // namespace tsylib
