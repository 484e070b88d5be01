#include "foundation/inputfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace tsylib {

// Positioned reads into one buffer, up to a fixed end.
class InputFile::Buffer : public std::streambuf {
public:
    Buffer() : data_(65536) { setg(data_.data(), data_.data(), data_.data()); }

    void attach(int fd, int64_t end) {
        fd_ = fd;
        end_ = end;
        base_ = 0;
        setg(data_.data(), data_.data(), data_.data());
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        base_ += egptr() - eback();
        setg(data_.data(), data_.data(), data_.data());
        if (fd_ < 0 || base_ >= end_)
            return traits_type::eof();
        const size_t want = static_cast<size_t>(std::min<int64_t>(end_ - base_, static_cast<int64_t>(data_.size())));
        const int64_t got = readAll(fd_, data_.data(), want, base_);
        // A failed read makes the stream bad: istream catches what a buffer
        // throws and sets badbit.
        if (got < 0)
            throw std::ios_base::failure("read error");
        if (got == 0)
            return traits_type::eof(); // the file became shorter
        setg(data_.data(), data_.data(), data_.data() + got);
        return traits_type::to_int_type(*gptr());
    }

    std::streamsize xsgetn(char* to, std::streamsize count) override {
        // Large reads bypass the buffer.
        std::streamsize done = 0;
        while (done < count) {
            const std::streamsize buffered = egptr() - gptr();
            if (buffered > 0) {
                const std::streamsize n = std::min(buffered, count - done);
                std::memcpy(to + done, gptr(), static_cast<size_t>(n));
                gbump(static_cast<int>(n));
                done += n;
                continue;
            }
            const int64_t position = base_ + (egptr() - eback());
            if (count - done >= static_cast<std::streamsize>(data_.size()) && fd_ >= 0) {
                base_ = position;
                setg(data_.data(), data_.data(), data_.data());
                const int64_t want = std::min<int64_t>(end_ - base_, count - done);
                if (want <= 0)
                    break;
                const int64_t got = readAll(fd_, to + done, static_cast<size_t>(want), base_);
                if (got < 0)
                    throw std::ios_base::failure("read error");
                if (got == 0)
                    break;
                base_ += got;
                done += got;
                continue;
            }
            if (traits_type::eq_int_type(underflow(), traits_type::eof()))
                break;
        }
        return done;
    }

    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        const int64_t here = base_ + (gptr() - eback());
        int64_t to = off;
        if (dir == std::ios_base::cur)
            to = here + off;
        else if (dir == std::ios_base::end)
            to = end_ + off;
        return seekpos(pos_type(off_type(to)), which);
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        const int64_t to = off_type(pos);
        if (!(which & std::ios_base::in) || fd_ < 0 || to < 0 || to > end_)
            return pos_type(off_type(-1));
        const int64_t bufferEnd = base_ + (egptr() - eback());
        if (to >= base_ && to <= bufferEnd) {
            setg(eback(), eback() + (to - base_), egptr());
        } else {
            base_ = to;
            setg(data_.data(), data_.data(), data_.data());
        }
        return pos;
    }

private:
    int fd_ = -1;
    int64_t end_ = 0;
    int64_t base_ = 0; // file offset of eback()
    std::vector<char> data_;
};

InputFile::InputFile() : std::istream(nullptr), buffer_(std::make_unique<Buffer>()) {
    rdbuf(buffer_.get());
    setstate(std::ios::failbit);
}

InputFile::InputFile(const std::string& path, FinalLink link) : InputFile() { open(path, link); }

InputFile::~InputFile() = default;

bool InputFile::open(const std::string& path, FinalLink link) {
    close();
    clear();
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (link == FinalLink::refuse)
        flags |= O_NOFOLLOW;
    int fd;
    do {
        fd = path.empty() ? (errno = ENOENT, -1) : ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    FileDescriptor file(fd);
    struct stat st{};
    if (!file.isOpen() || ::fstat(file.get(), &st) != 0) {
        error_ = errno;
    } else if (!S_ISREG(st.st_mode)) {
        notRegular_ = true;
    } else {
        file_ = std::move(file);
        status_ = st;
        buffer_->attach(file_.get(), static_cast<int64_t>(st.st_size));
        return true;
    }
    setstate(std::ios::failbit);
    return false;
}

void InputFile::close() {
    file_.close();
    status_ = {};
    error_ = 0;
    notRegular_ = false;
    buffer_->attach(-1, 0);
    setstate(std::ios::failbit);
}

std::string InputFile::reason() const {
    if (notRegular_)
        return "not a regular file";
    return std::strerror(error_ != 0 ? error_ : EIO);
}

bool fileBeginsWith(const std::string& path, const std::string& start) {
    InputFile in;
    if (!in.open(path))
        return false;
    std::string head(start.size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    return in.gcount() == static_cast<std::streamsize>(head.size()) && head == start;
}

} // namespace tsylib
