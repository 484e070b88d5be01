// Open file descriptors: an owner that closes one exactly once, and whole
// transfers that retry what the system leaves half done. Every read and write
// of a descriptor goes through readAll and writeAll, so a signal arriving
// mid-transfer (EINTR) or a short write never loses or repeats bytes.
//
// None of these throws; failure is a false result or -1 with errno set.
// readAll and writeAll only call read(2), write(2), pread(2) and pwrite(2),
// so they are safe in a signal handler.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tsylib {

// Owns one descriptor (or none: -1) and closes it when it goes. Moves, never
// copies.
class FileDescriptor {
public:
    FileDescriptor() noexcept = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const noexcept { return fd_; }
    bool isOpen() const noexcept { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release() noexcept;
    // Closes it now; true when close(2) reported no error (a delayed write
    // error of the file shows here). Closing nothing succeeds.
    bool close() noexcept;

private:
    int fd_ = -1;
};

// Writes all `size` bytes: at `offset` with pwrite(2) when it is not negative,
// else at the descriptor's position with write(2). True once every byte is
// written; false when a write fails or writes nothing.
bool writeAll(int fd, const void* data, std::size_t size, int64_t offset = -1) noexcept;

// How many writes of the calling thread failed with EFBIG: a write past the
// file-size limit, for which the system also sends the thread SIGXFSZ. The
// library's calls compare it before and after, so they take back only the
// signals their own writes raised (dll/filesizesignal.h).
std::uint64_t fileSizeLimitFailures() noexcept;

// Reads until `size` bytes are in or the file ends: at `offset` with pread(2)
// when it is not negative, else at the descriptor's position. Returns the
// bytes read (fewer only at the end of the file), or -1 when a read fails.
int64_t readAll(int fd, void* data, std::size_t size, int64_t offset = -1) noexcept;

} // namespace tsylib
