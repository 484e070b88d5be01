#include "foundation/filedescriptor.h"

#include <unistd.h>

#include <cerrno>

namespace tsylib {

namespace {
thread_local std::uint64_t sizeLimitFailures = 0;
}

std::uint64_t fileSizeLimitFailures() noexcept { return sizeLimitFailures; }

FileDescriptor::~FileDescriptor() { close(); }

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

int FileDescriptor::release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool FileDescriptor::close() noexcept {
    if (fd_ < 0)
        return true;
    // Linux frees the descriptor even when close(2) is interrupted, so it is
    // never closed twice.
    return ::close(release()) == 0;
}

bool writeAll(int fd, const void* data, std::size_t size, int64_t offset) noexcept {
    const char* from = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = offset < 0 ? ::write(fd, from, size) : ::pwrite(fd, from, size, offset);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno == EFBIG)
            ++sizeLimitFailures;
        if (put <= 0)
            return false;
        from += put;
        size -= static_cast<std::size_t>(put);
        if (offset >= 0)
            offset += put;
    }
    return true;
}

int64_t readAll(int fd, void* data, std::size_t size, int64_t offset) noexcept {
    char* to = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = offset < 0 ? ::read(fd, to + done, size - done)
                                       : ::pread(fd, to + done, size - done, offset + static_cast<int64_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<int64_t>(done);
}

} // namespace tsylib
