// A stand-in converter whose write of its output outlasts the front end's
// grace period: it writes $SLOW_OUTPUT through "$SLOW_OUTPUT.tmp" for
// $SLOW_SECONDS seconds (60 when unset) and then renames it into place. As
// with the converters, a first stop signal is noted ("** Control-C detected,
// please wait **") but does not cut the write short, and a second one removes
// the temporary output and ends the program at once with status 130.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

volatile sig_atomic_t interrupted = 0;
const char* temporary = nullptr;

void onStop(int) {
    if (interrupted) {
        ::unlink(temporary);
        ::_exit(130);
    }
    interrupted = 1;
    static const char notice[] = "\n** Control-C detected, please wait **\n";
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, notice, sizeof notice - 1);
}

} // namespace

int main() {
    const char* output = std::getenv("SLOW_OUTPUT");
    if (!output)
        return 1;
    const std::string temp = std::string(output) + ".tmp";
    temporary = temp.c_str();
    struct sigaction action {};
    action.sa_handler = onStop;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NODEFER;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    const int file = ::open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0)
        return 1;
    std::printf("writing %s\n", output);
    std::fflush(stdout);
    const char* seconds = std::getenv("SLOW_SECONDS");
    timespec until{};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += seconds ? std::atoi(seconds) : 60;
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    static const char body[] = "%PDF-1.2\n%%EOF\n";
    const bool written = ::write(file, body, sizeof body - 1) == static_cast<ssize_t>(sizeof body - 1);
    if (::close(file) != 0 || !written || std::rename(temporary, output) != 0)
        return 1;
    return interrupted ? 130 : 0;
}
