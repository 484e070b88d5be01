#include "foundation/filestate.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace tsylib {

FileState FileState::of(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? FileState(st) : FileState();
}

InputHold::InputHold(const std::string& path, const FileState& asRead) : path_(path), asRead_(asRead) {
    file_ = FileDescriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file_.isOpen())
        return;
    // No lease without the quiet signal: a break would send SIGIO otherwise.
    if (::fcntl(file_.get(), F_SETSIG, SIGURG) != 0)
        return;
    if (::fcntl(file_.get(), F_SETLEASE, F_RDLCK) == 0)
        leased_ = true;
    else if (errno == EAGAIN)
        writerAtStart_ = true;
    // Any other refusal (not the owner, no lease on this file system): the
    // state alone decides.
}

InputHold::~InputHold() {
    if (leased_)
        ::fcntl(file_.get(), F_SETLEASE, F_UNLCK);
}

InputHold::Verdict InputHold::verdict() const {
    if (!file_.isOpen())
        return Verdict::changed;
    if (writerAtStart_)
        return Verdict::beingWritten;
    // A writer that opened it since waits for the lease, which is then on
    // its way out.
    if (leased_ && ::fcntl(file_.get(), F_GETLEASE) != F_RDLCK)
        return Verdict::beingWritten;
    struct stat held{}, named{};
    if (::fstat(file_.get(), &held) != 0 || !(FileState(held) == asRead_))
        return Verdict::changed;
    // The name still leads to it: nothing was put in its place.
    if (::stat(path_.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino)
        return Verdict::changed;
    return Verdict::whole;
}

bool InputHold::leasesAnyFile() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, sets) != 0)
        return false;
    return (sets[CAP_TO_INDEX(CAP_LEASE)].effective & CAP_TO_MASK(CAP_LEASE)) != 0;
}

} // namespace tsylib
