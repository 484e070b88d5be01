#include "foundation/safeoutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <streambuf>
#include <vector>

#include "foundation/filedescriptor.h"
#include "foundation/ostools.h"

namespace tsylib {

// Buffered writes onto a file descriptor with positioned writes, so the stream
// can seek back (the PDF writer rewrites a piece that overflowed its line).
// Bytes past the write position that are still buffered are kept, as a plain
// file would keep them, until later output overwrites them.
class SafeOutputFile::Buffer : public std::streambuf {
public:
    explicit Buffer(int fd) : fd_(fd), data_(65536) { setp(data_.data(), data_.data() + data_.size()); }

    bool failed() const { return failed_; }
    int error() const { return error_; }

    // Writes out what is buffered; false after any failed write.
    bool flushAll() {
        if (failed_)
            return false;
        const std::ptrdiff_t used = std::max(pptr() - pbase(), highWater_);
        errno = 0;
        if (!writeAll(fd_, pbase(), static_cast<size_t>(used), base_)) {
            failed_ = true;
            error_ = errno != 0 ? errno : EIO;
            return false;
        }
        base_ += pptr() - pbase();
        highWater_ = 0;
        setp(data_.data(), data_.data() + data_.size());
        return true;
    }

protected:
    int_type overflow(int_type ch) override {
        if (!flushAll())
            return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }

    int sync() override { return flushAll() ? 0 : -1; }

    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (!(which & std::ios_base::out) || failed_)
            return pos_type(off_type(-1));
        const off_type here = base_ + (pptr() - pbase());
        off_type to;
        if (dir == std::ios_base::cur)
            to = here + off;
        else if (dir == std::ios_base::beg)
            to = off;
        else
            return pos_type(off_type(-1)); // the end is never asked for
        return seekpos(pos_type(to), which);
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        if (!(which & std::ios_base::out) || failed_)
            return pos_type(off_type(-1));
        const off_type to = off_type(pos);
        if (to < 0)
            return pos_type(off_type(-1));
        const off_type here = base_ + (pptr() - pbase());
        if (to == here)
            return pos;
        // Inside the buffer: move the write position and remember how far it reached.
        if (to >= base_ && to <= base_ + static_cast<off_type>(data_.size())) {
            highWater_ = std::max(highWater_, pptr() - pbase());
            const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(to - base_);
            if (offset <= highWater_) {
                setp(data_.data(), data_.data() + data_.size());
                pbump(static_cast<int>(offset));
                return pos;
            }
        }
        if (!flushAll())
            return pos_type(off_type(-1));
        base_ = static_cast<off_t>(to);
        return pos;
    }

private:
    int fd_;
    std::vector<char> data_;
    off_t base_ = 0;               // file offset of pbase()
    std::ptrdiff_t highWater_ = 0; // furthest buffered byte after a seek back
    bool failed_ = false;
    int error_ = 0;
};

namespace {

// Creates `path` only when no file of that name exists.
FileDescriptor createExclusive(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return FileDescriptor(fd);
}

// Temporary names of targets shorter than this may be longer than the target.
constexpr size_t shortName = 16;

// The target's folder and stem with `suffix`; the stem is shortened so the
// name is no longer than the target's (or shortName).
std::string temporaryName(const std::string& target, const std::string& suffix) {
    const std::string name = fileNamePart(target);
    std::string stem = stripExtension(name);
    const size_t limit = std::max(name.size(), shortName);
    if (stem.size() + suffix.size() > limit)
        stem.resize(limit > suffix.size() ? limit - suffix.size() : 0);
    return directoryPart(target) + stem + suffix;
}

} // namespace

bool canCreateOutput(const std::string& target, std::string* reason) {
    std::string why;
    if (target.empty()) {
        why = std::strerror(ENOENT);
    } else {
        // Opened without waiting, so a pipe in its place cannot block, and
        // checked on the open descriptor, so nothing can be swapped in between.
        FileDescriptor existing(::open(target.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (existing.isOpen()) {
            if (::fstat(existing.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
                why = "not a regular file";
            } else {
                // The output replaces it by a rename from beside it: the
                // folder must take that file too.
                SafeOutputFile probe(target);
                if (!probe.isOpen())
                    why = std::strerror(probe.error());
            }
        } else if (errno != ENOENT) {
            why = std::strerror(errno);
        } else if (struct stat link {}; ::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            // A link to nothing is replaced by the output, as a link to a
            // file is: the folder must take a new file.
            SafeOutputFile probe(target);
            if (!probe.isOpen())
                why = std::strerror(probe.error());
        } else {
            // No signal may end the program while the probe file exists.
            const StopSignalsHeld held;
            FileDescriptor created = createExclusive(target);
            if (!created.isOpen())
                why = std::strerror(errno);
            else
                ::unlink(target.c_str());
        }
    }
    if (reason)
        *reason = why;
    return why.empty();
}

SafeOutputFile::SafeOutputFile(std::string target) : target_(std::move(target)) {
    if (target_.empty()) {
        error_ = ENOENT;
        return;
    }
    std::string candidate = temporaryName(target_, ".tmp");
    static std::atomic<unsigned> serial{0};
    // The file is registered for removal by a second signal before any
    // signal can end the program.
    const StopSignalsHeld held;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (candidate != target_) {
            file_ = createExclusive(candidate);
            if (file_.isOpen()) {
                temporary_ = candidate;
                break;
            }
            if (errno != EEXIST) {
                error_ = errno;
                return;
            }
        }
        std::string suffix(1, '.');
        suffix.append(std::to_string(::getpid())).append(1, '-').append(std::to_string(++serial)).append(".tmp");
        candidate = temporaryName(target_, suffix);
    }
    if (!file_.isOpen()) {
        if (error_ == 0)
            error_ = EEXIST;
        return;
    }
    cleanup_ = RemovedOnInterrupt(temporary_);
    // A file that is replaced keeps who may read and write it.
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(file_.get(), old.st_mode & 0777) != 0) {
        failed_ = true;
        error_ = errno;
    }
    buffer_ = std::make_unique<Buffer>(file_.get());
    stream_ = std::make_unique<std::ostream>(buffer_.get());
}

SafeOutputFile::~SafeOutputFile() { discard(); }

bool SafeOutputFile::isOpen() const { return file_.isOpen(); }

std::ostream& SafeOutputFile::stream() {
    if (!stream_) {
        // Nothing to write to: a stream that fails every write.
        stream_ = std::make_unique<std::ostream>(nullptr);
    }
    return *stream_;
}

bool SafeOutputFile::finish() {
    if (finished_)
        return finishedOk_;
    if (!file_.isOpen())
        return false;
    finished_ = true;
    errno = 0;
    bool ok = !failed_ && static_cast<bool>(stream_->flush()) && buffer_->flushAll() && !stream_->bad();
    if (!ok && error_ == 0)
        error_ = buffer_->error() != 0 ? buffer_->error() : EIO;
    if (ok && ::fsync(file_.get()) != 0) {
        ok = false;
        error_ = errno;
    }
    errno = 0;
    if (!file_.close() && ok) {
        ok = false;
        error_ = errno != 0 ? errno : EIO;
    }
    finishedOk_ = ok;
    return ok;
}

bool SafeOutputFile::commit(bool replace) {
    if (temporary_.empty())
        return false;
    bool ok = finish();
    if (ok) {
        errno = 0;
        ok = replace ? ::rename(temporary_.c_str(), target_.c_str()) == 0 : renameNoReplace(temporary_, target_);
        if (!ok && error_ == 0)
            error_ = errno != 0 ? errno : EIO;
        // The name is taken: the file may still go under another one.
        if (!ok && !replace && error_ == EEXIST)
            return false;
    }
    if (!ok) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        cleanup_.release();
        return false;
    }
    temporary_.clear();
    cleanup_.release();
    return true;
}

void SafeOutputFile::retarget(std::string target) {
    target_ = std::move(target);
    if (error_ == EEXIST)
        error_ = 0;
}

void SafeOutputFile::discard() {
    file_.close();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    cleanup_.release();
}

int SafeOutputFile::error() const {
    if (error_ != 0)
        return error_;
    return buffer_ ? buffer_->error() : 0;
}

bool writeOutputFile(const std::string& target, const std::function<void(std::ostream&)>& write,
                     const std::function<void()>& alongside, const std::function<std::string()>& otherName) {
    SafeOutputFile out(target);
    const auto failure = [&] {
        // Never "Success": a failure without an errno is an I/O error.
        const int error = out.error() != 0 ? out.error() : EIO;
        return EFCreateError("Could not write pdf file " + out.target() + ": " + std::strerror(error));
    };
    if (!out.isOpen())
        throw failure();
    try {
        write(out.stream());
    } catch (...) {
        if (out.error() == 0 && out.stream())
            throw; // not the output's failure: the document's own, or the store's
        throw failure();
    }
    // Flushed and synced before signals are held: that may take a while.
    if (!out.stream() || !out.finish())
        throw failure();
    const StopSignalsHeld held;
    if (interruptRequested()) {
        out.discard();
        return false;
    }
    while (!out.commit(!otherName)) {
        if (!otherName || out.error() != EEXIST)
            throw failure();
        std::string next = otherName();
        if (next.empty()) {
            out.discard();
            throw failure();
        }
        out.retarget(std::move(next));
    }
    outputCommitted();
    if (alongside)
        alongside();
    return true;
}

} // namespace tsylib
