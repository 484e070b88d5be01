/*
 * Makes the front end the default application for its command files by writing three files and
 * then running the desktop's database tools. The constructor fixes the paths; an unknown folder
 * leaves its paths empty, which the queries answer with an empty result and write refuses. The
 * queries read the files anew on each call. The default line is written last and removed first, so
 * it does not name a missing entry in between.
 */
#include "gui/platform/xdgassociation.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/exception.h"
#include "foundation/ostools.h"
#include "gui/core/atomicfile.h"
#include "gui/platform/desktopfiles.h"

extern char** environ;

namespace tsylib::gui {

namespace {

// Runs a program found on PATH with its output thrown away and waits for its
// end, at most `limit`; a program that takes longer is killed.
void runQuietly(const std::vector<std::string>& words, std::chrono::milliseconds limit) {
    // The pointers lead into the strings of words, which outlive the call; the closing null ends
    // the vector as posix_spawnp requires.
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return;
    // Input is redirected too, so a program that asks for something meets the end of input instead
    // of waiting.
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = -1;
    const int started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG the result is 0 only while the program still runs; its process number or -1
    // ends the loop.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        // The killed program is still waited for, so it does not remain as a zombie.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The file a link in the path's place leads to, so that replacing it keeps
// the link; the path itself otherwise.
std::string linkTarget(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    // realpath allocates its result with malloc, hence free as the deleter. It gives null when the
    // link cannot be resolved.
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
    return resolved ? std::string(resolved.get()) : path;
}

// Throws where the queries would go on with an empty text: writing back a list that was not read
// would lose its other lines. The message speaks of writing because the callers are about to
// replace the file.
std::string readList(const std::string& path) {
    std::string text;
    if (!readFileWhole(path, XdgCommandFileAssociation::maxListSize, text))
        throw EFCreateError("Could not write " + path);
    return text;
}

void writeText(const std::string& path, const std::string& text) {
    makeDirectory(directoryPart(path).c_str(), true);
    if (!writeFileAtomically(path, text))
        throw EFCreateError("Could not write " + path);
}

// The value without the ';' that ends a list.
std::string firstOfList(std::string value) {
    // "a.desktop;" becomes "a.desktop", while a semicolon between two names stays.
    while (!value.empty() && value.back() == ';')
        value.pop_back();
    return value;
}

} // namespace

XdgCommandFileAssociation::XdgCommandFileAssociation() : dataFolder_(userBaseDirectory("XDG_DATA_HOME", ".local/share")) {
    const std::string configFolder = userBaseDirectory("XDG_CONFIG_HOME", ".config");
    if (!dataFolder_.empty()) {
        packageFile_ = dataFolder_ + "mime/packages/" + packageFileName;
        desktopFile_ = dataFolder_ + "applications/" + desktopFileName;
    }
    if (!configFolder.empty())
        mimeAppsFile_ = configFolder + "mimeapps.list";
}

std::string XdgCommandFileAssociation::defaultApplication() const {
    std::string text;
    // A list that cannot be read counts as having no default, so remove then does nothing, whereas
    // write throws.
    if (mimeAppsFile_.empty() || !readFileWhole(mimeAppsFile_, maxListSize, text))
        return std::string();
    return firstOfList(desktopfiles::defaultApplication(text, mimeType));
}

bool XdgCommandFileAssociation::exists() const { return !defaultApplication().empty(); }

bool XdgCommandFileAssociation::isOwn() const { return defaultApplication() == desktopFileName; }

std::string XdgCommandFileAssociation::registeredProgram() const {
    std::string entry;
    if (desktopFile_.empty() || !readFileWhole(desktopFile_, maxListSize, entry))
        return std::string();
    // The program is the first word of the command under the action Execute, not of the one for a
    // double click.
    const auto arguments =
        desktopfiles::execArguments(desktopfiles::entryValue(entry, "Desktop Action Execute", "Exec"));
    return arguments.empty() ? std::string() : arguments.front();
}

void XdgCommandFileAssociation::write(const std::string& program) {
    if (dataFolder_.empty() || mimeAppsFile_.empty())
        throw Exception("The folders of the desktop's file associations are unknown: HOME is not set");
    const std::string entry = desktopfiles::frontEndEntry(program, mimeType);
    // The list is read before the first file is written, so an unreadable one throws while all
    // three files are still as they were.
    const std::string listFile = linkTarget(mimeAppsFile_);
    const std::string list = readList(listFile);
    writeText(packageFile_, desktopfiles::commandFilePackage(mimeType, description));
    writeText(desktopFile_, entry);
    // Last, so the default never names an entry that is not there.
    writeText(listFile, desktopfiles::withDefaultApplication(list, mimeType, desktopFileName));
    tellDesktop();
}

void XdgCommandFileAssociation::remove() {
    // When another application is the default, its line stays, and so do the front end's entry and
    // package.
    if (!isOwn())
        return;
    const std::string listFile = linkTarget(mimeAppsFile_);
    writeText(listFile, desktopfiles::withoutDefaultApplication(readList(listFile), mimeType));
    deleteFile(desktopFile_);
    deleteFile(packageFile_);
    tellDesktop();
}

void XdgCommandFileAssociation::tellDesktop() const {
    using namespace std::chrono_literals;
    // The tools run one after the other, and the caller waits for both, up to a minute each.
    runQuietly({"update-mime-database", dataFolder_ + "mime"}, 60s);
    runQuietly({"update-desktop-database", dataFolder_ + "applications"}, 60s);
}

} // namespace tsylib::gui
