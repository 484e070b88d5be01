#include "console/lib/console.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <istream>

#include "converter/converter.h"
#include "converter/interrupt.h"
#include "foundation/filedescriptor.h"
#include "pdf/pdfbase.h"

namespace tsylib {

void controlCHandler(int) {
    const int savedErrno = errno; // the interrupted code may be about to read it
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, nullptr);
    static const char notice[] = "\n** Control-C detected, please wait **\n";
    writeAll(STDOUT_FILENO, notice, sizeof notice - 1);
    errno = savedErrno;
    requestInterrupt();
}

ControlCGuard installControlCHandler() {
    struct sigaction action{};
    action.sa_handler = controlCHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    return ControlCGuard{};
}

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

void discardOutput(CLIConverter& c) {
    c.outputStream.reset();
    c.document.reset();
    c.outlineRoot = nullptr;
}

} // namespace tsylib
