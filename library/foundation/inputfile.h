// A file named by a user or found in a walk, opened for reading: profiles,
// command files, inputs, text-layer files.
//
// The name is opened with O_NONBLOCK, so a FIFO or a device in its place
// cannot block the open, and the open descriptor is checked with fstat to be
// a regular file: nothing can be swapped in between a test and the open.
// Reading stops at the size the file had when it was opened, so a file that
// keeps growing is read as it was then, and one that shrinks simply ends
// early. The stream reads through a buffer with positioned reads and seeks
// anywhere within that size.
//
//     InputFile in;
//     if (!in.open(path))
//         throw EFOpenError("Could not open ... " + path);   // in.reason() says why
//     std::getline(in, line);
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

#include "foundation/filedescriptor.h"

namespace tsylib {

class InputFile : public std::istream {
public:
    // Whether a symbolic link as the last part of the name is followed.
    enum class FinalLink { follow, refuse };

    InputFile();
    explicit InputFile(const std::string& path, FinalLink link = FinalLink::follow);
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens `path` (closing what was open), clears the stream state and
    // returns true when it is a regular file that could be opened; otherwise
    // false with failbit set and reason() telling why.
    bool open(const std::string& path, FinalLink link = FinalLink::follow);
    bool is_open() const { return file_.isOpen(); }
    void close();

    // The size at open; reading never goes past it.
    int64_t size() const { return static_cast<int64_t>(status_.st_size); }
    // What fstat said of the open file (device, inode, times).
    const struct stat& status() const { return status_; }
    // Why the last open failed: the system's text, or "not a regular file".
    std::string reason() const;

private:
    class Buffer;
    FileDescriptor file_;
    struct stat status_{};
    int error_ = 0;
    bool notRegular_ = false;
    std::unique_ptr<Buffer> buffer_;
};

// Whether `path` is a regular file whose bytes begin with `start`.
bool fileBeginsWith(const std::string& path, const std::string& start);

} // namespace tsylib
