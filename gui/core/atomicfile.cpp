#include "gui/core/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/ostools.h"

namespace tsylib::gui {

namespace {

// Closes the descriptor and removes the temporary file unless it was renamed.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) {
        // The target's name with a suffix; a name too long for that gets a short one.
        std::string stem = target;
        for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            path = stem + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
            do {
                fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            } while (fd < 0 && errno == EINTR);
            if (fd < 0 && errno == ENAMETOOLONG && stem == target)
                stem = directoryPart(target) + "tmps";
            else if (fd < 0 && errno != EEXIST)
                break;
        }
    }
    ~TemporaryFile() {
        if (fd >= 0)
            ::close(fd);
        if (!renamed && created())
            ::unlink(path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool created() const { return fd >= 0 || closed; }

    bool writeAll(const std::string& bytes) {
        const char* p = bytes.data();
        size_t left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            left -= static_cast<size_t>(n);
        }
        return true;
    }

    bool finish(const std::string& target) {
        bool ok = ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        fd = -1;
        closed = true;
        renamed = ok && ::rename(path.c_str(), target.c_str()) == 0;
        return renamed;
    }

    std::string path;
    int fd = -1;
    bool closed = false;
    bool renamed = false;
};

} // namespace

bool writeFileAtomically(const std::string& target, const std::string& contents) {
    if (target.empty())
        return false;
    TemporaryFile temp(target);
    if (!temp.created())
        return false;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(temp.fd, old.st_mode & 07777) != 0)
        return false;
    return temp.writeAll(contents) && temp.finish(target);
}

} // namespace tsylib::gui
