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

bool changeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

std::string absolutePath(const std::string& path) {
    std::string joined;
    if (path.empty() || path[0] != '/') {
        std::string cwd(4096, '\0');
        while (!::getcwd(cwd.data(), cwd.size())) {
            if (errno != ERANGE || cwd.size() > (1u << 20))
                return path; // no working directory to resolve against
            cwd.resize(cwd.size() * 2);
        }
        cwd.resize(std::char_traits<char>::length(cwd.c_str()));
        joined = cwd + "/" + path;
    } else {
        joined = path;
    }
    // Drop "." parts and empty parts; a trailing '/' stays.
    std::string out;
    size_t i = 0;
    while (i < joined.size()) {
        size_t j = joined.find('/', i);
        if (j == std::string::npos)
            j = joined.size();
        const std::string part = joined.substr(i, j - i);
        if (!part.empty() && part != ".") {
            out.push_back('/');
            out.append(part);
        }
        i = j + 1;
    }
    if (out.empty() || joined.back() == '/')
        out.push_back('/');
    return out;
}

} // namespace tsylib
