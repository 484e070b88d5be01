#include "foundation/filepattern.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/ostools.h"
#include "foundation/tsystring.h"

namespace tsylib {

namespace {

std::string stripBlanks(const std::string& s) { return TSYString(s).strip(' '); }

std::string joinPath(const std::string& dir, const char* name) {
    return endAsDirectory(dir) + name;
}

// Reads one directory and hands each entry other than "." and ".." to `visit`
// with whether it is a real directory. Entries are examined without following
// symbolic links, so a link to a folder is reported as not a directory. The
// directory itself is opened through a symbolic link only when `followLink`.
// False when the listing cannot be read or `visit` returns false.
template <typename Visit>
bool forEachEntry(const std::string& path, bool followLink, Visit&& visit) {
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (!followLink)
        flags |= O_NOFOLLOW;
    const int fd = ::open(path.empty() ? "." : path.c_str(), flags);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            break;
        }
        if (!visit(name, S_ISDIR(st.st_mode))) {
            ok = false;
            break;
        }
    }
    ::closedir(dir);
    return ok;
}

// The path without trailing separators, so that lstat looks at the last
// component itself rather than at what a link there points to.
std::string withoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && fileNamePart(path).empty())
        path.pop_back();
    return path;
}

} // namespace

bool wildcardMatch(const char* name, const char* pattern) {
    if (!name)
        name = "";
    if (!pattern)
        pattern = "";

    // A '*' is one arbitrary character followed by a run of any length, so the
    // pattern is read as tokens where '*' becomes "?" plus a zero-or-more star.
    // The single-backtrack scan below then decides the match in at most
    // name length x pattern length steps.
    enum Kind : unsigned char { Literal, AnyOne, AnyRun };
    struct Token {
        Kind kind;
        char c;
    };
    std::vector<Token> tokens;
    for (const char* p = pattern; *p; ++p) {
        if (*p == '*') {
            tokens.push_back({AnyOne, 0});
            tokens.push_back({AnyRun, 0});
        } else if (*p == '?') {
            tokens.push_back({AnyOne, 0});
        } else {
            tokens.push_back({Literal, *p});
        }
    }

    const size_t n = std::strlen(name);
    const size_t m = tokens.size();
    size_t ni = 0;
    size_t ti = 0;
    size_t runToken = m; // the last AnyRun passed, m when none
    size_t runStart = 0; // where in the name that run currently ends
    while (ni < n) {
        if (ti < m && tokens[ti].kind == AnyRun) {
            runToken = ti++;
            runStart = ni;
        } else if (ti < m && (tokens[ti].kind == AnyOne || tokens[ti].c == name[ni])) {
            ++ti;
            ++ni;
        } else if (runToken != m) {
            // Let the last run take one more character and retry after it.
            ti = runToken + 1;
            ni = ++runStart;
        } else {
            return false;
        }
    }
    while (ti < m && tokens[ti].kind == AnyRun)
        ++ti;
    return ti == m;
}

bool matchFilePatterns(std::string name, std::string patterns, std::string separator) {
    const std::string upperName = TSYString(name).toUpper();
    const std::string list = TSYString(patterns).toUpper();
    separator = TSYString(separator).toUpper();

    std::vector<std::string> pieces;
    if (separator.empty()) {
        pieces.push_back(stripBlanks(list));
    } else {
        size_t start = 0;
        for (;;) {
            const size_t at = list.find(separator, start);
            if (at == std::string::npos)
                break;
            pieces.push_back(stripBlanks(list.substr(start, at - start)));
            start = at + separator.size();
        }
        pieces.push_back(stripBlanks(list.substr(start)));
    }

    for (const auto& piece : pieces) {
        if (wildcardMatch(upperName.c_str(), piece.c_str()))
            return true;
    }
    return false;
}

bool hasWildcards(std::string path) {
    const std::string name = fileNamePart(path);
    return name.find_first_of("*?") != std::string::npos;
}

bool makeDirectory(const char* path, bool recursive) {
    if (!path)
        return false;
    // Walk up while the parent is what is missing, then create top down.
    std::vector<std::string> pending;
    std::string current = path;
    for (;;) {
        if (::mkdir(current.c_str(), 0777) == 0)
            break;
        if (!recursive || errno != ENOENT)
            return false;
        std::string parent = parentDirectory(current);
        if (parent.empty() || parent.size() >= current.size())
            return false;
        pending.push_back(std::move(current));
        current = std::move(parent);
    }
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        if (::mkdir(it->c_str(), 0777) != 0)
            return false;
    }
    return true;
}

bool removeDirectory(std::string path) {
    return ::rmdir(path.c_str()) == 0;
}

bool isEmptyDirectory(std::string path, bool recursive) {
    if (!isDirectory(path))
        return false;

    // Directories still to look into; an explicit stack, so a deep tree costs
    // memory rather than call depth.
    std::vector<std::string> pending;
    pending.push_back(std::move(path));
    bool top = true;
    while (!pending.empty()) {
        const std::string dir = std::move(pending.back());
        pending.pop_back();
        const bool ok = forEachEntry(dir, top, [&](const char* name, bool isDir) {
            if (!recursive || !isDir)
                return false;
            pending.push_back(joinPath(dir, name));
            return true;
        });
        if (!ok)
            return false;
        top = false;
    }
    return true;
}

bool removeDirectoryTree(std::string path) {
    if (path.empty())
        return false;
    // The tree is what the path names; a link there is not followed.
    struct stat st;
    if (::lstat(withoutTrailingSeparators(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;

    struct Frame {
        std::string path;
        std::vector<std::string> subdirectories;
        size_t next = 0;
    };
    auto list = [](Frame& frame) {
        return forEachEntry(frame.path, false, [&](const char* name, bool isDir) {
            if (!isDir)
                return false;
            frame.subdirectories.emplace_back(name);
            return true;
        });
    };

    std::vector<Frame> stack;
    stack.push_back(Frame{std::move(path), {}, 0});
    if (!list(stack.back()))
        return false;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.subdirectories.size()) {
            Frame child{joinPath(frame.path, frame.subdirectories[frame.next++].c_str()), {}, 0};
            if (!list(child))
                return false;
            stack.push_back(std::move(child));
        } else {
            if (!removeDirectory(frame.path))
                return false;
            stack.pop_back();
        }
    }
    return true;
}

} // namespace tsylib
