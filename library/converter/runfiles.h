// The files a run reads and must never write over: the inputs it names (on
// the command line, in `file` lines) and its command file. Each is known by
// device and inode, so an output name that reaches one through a link or a
// second name is caught as well as the name itself. Files that a folder walk
// finds are not listed here: the walk passes over the run's own files.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>

namespace tsylib {

class RunFiles {
public:
    // Notes a file the run reads; a name that is no regular file (missing, a
    // folder, a pattern) has nothing to keep.
    void addInput(const std::string& path) { add(path, "the input "); }
    void addCommandFile(const std::string& path) { add(path, "the command file "); }

    // Why writing under `name` would replace one of them ("it is the input
    // a.txt"); empty when it would not. A file noted once but gone or
    // replaced since (deleted after its conversion) is none of them any more,
    // whatever file now has its inode.
    std::string clash(const std::string& name) const;

private:
    using Identity = std::pair<dev_t, ino_t>;
    struct Entry {
        std::string what; // as the user named it: "the input a.txt"
        std::string path; // absolute, to see whether it is still that file
    };
    std::map<Identity, Entry> files_;
    std::map<std::string, Identity> byPath_; // a name noted again replaces its earlier file

    void add(const std::string& path, const char* what);
};

} // namespace tsylib
