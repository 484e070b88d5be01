// Running a built console program from a test: the one command that starts
// it in a folder with a clean environment, and what the tests of names share
// (the programs with their input kinds, a small input of each kind, the
// folder's contents before and after a run).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "jpegbmp/jpegfiles.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"

namespace tsytest {

// The shell command that runs the built `program` (calvora, sandrel, ...) in
// `folder` with `args`: WINDIR unset, then each of `environment` ("NAME=value"
// words, such as the user's configuration folder) set.
inline std::string programCommand(const std::string& folder, const std::string& program,
                                  const std::vector<std::string>& args,
                                  const std::vector<std::string>& environment = {}) {
    std::string command = "cd " + quote(folder) + " && env -u WINDIR";
    for (const std::string& word : environment)
        command += " " + quote(word);
    command += " " + quote(std::string(TSY_BIN_DIR) + "/" + program);
    for (const std::string& word : args)
        command += " " + quote(word);
    return command;
}

// The profiles shipped beside the programs, and `config` as the user's
// configuration folder (so the user's own is never read).
inline std::vector<std::string> shippedProfiles(const std::string& config) {
    return {"WINDIR=" + std::string(TSY_BIN_DIR), "XDG_CONFIG_HOME=" + config};
}

inline bool hasLine(const std::string& output, const std::string& line) {
    return ("\n" + output).find("\n" + line + "\n") != std::string::npos;
}

// A program that takes names on its command line: the extension of its
// inputs, and whether it writes a table of contents.
struct NamingProgram {
    const char* name;
    const char* extension;
    bool toc;
};

inline const std::vector<NamingProgram>& namingPrograms() {
    static const std::vector<NamingProgram> programs = {
        {"calvora", ".txt", true}, {"ombrix", ".jpg", true}, {"dolvex", ".bmp", true}, {"sandrel", ".txt", false}};
    return programs;
}

// `text` with each ".txt" turned into the program's input extension.
inline std::string withInputExtension(const NamingProgram& program, std::string text) {
    const std::string extension = program.extension;
    for (size_t at = text.find(".txt"); at != std::string::npos; at = text.find(".txt", at + extension.size()))
        text.replace(at, 4, extension);
    return text;
}

// A small input the program converts.
inline std::string inputOf(const NamingProgram& program) {
    return program.extension == std::string(".jpg")   ? jpegFiles().bytes("rgb.jpg")
           : program.extension == std::string(".bmp") ? smallBmp()
                                                      : std::string("some text\n");
}

// Every entry of a folder with what it holds: a file's bytes, a link's target.
inline std::map<std::string, std::string> folderSnapshot(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const std::string& name : listDir(folder)) {
        const std::string path = folder + "/" + name;
        struct stat st{};
        ::lstat(path.c_str(), &st);
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
            entries[name] = "-> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
        } else {
            entries[name] = S_ISDIR(st.st_mode) ? std::string("folder") : readFile(path);
        }
    }
    return entries;
}

// The same of a whole tree, by paths below it.
inline std::map<std::string, std::string> treeSnapshot(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& [name, held] : folderSnapshot(folder)) {
        entries[name] = held;
        if (held == "folder")
            for (const auto& [below, what] : treeSnapshot(folder + "/" + name))
                entries[name + "/" + below] = what;
    }
    return entries;
}

} // namespace tsytest
