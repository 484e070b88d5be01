// The directory walk of the console programs: directories, wildcard patterns
// and single files, into one PDF per run, per file (-1) or per directory (-2).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "console/lib/console.h"
#include "console/lib/consolerun.h"
#include "console/lib/outputplan.h"
#include "converter/converter.h"
#include "foundation/interrupt.h"
#include "foundation/filepattern.h"
#include "foundation/ostools.h"
#include "pdf/pdfbase.h"

namespace tsylib {

namespace {

// Marks a directory as being listed by a call in progress, so a folder that
// is its own ancestor (through a bind mount or a named symbolic link) stops
// the walk into it.
class ActiveDirectory {
public:
    ActiveDirectory(WalkState& walk, dev_t dev, ino_t ino) : list(walk.activeDirectories) {
        list.emplace_back(dev, ino);
    }
    ~ActiveDirectory() { list.pop_back(); }
    ActiveDirectory(const ActiveDirectory&) = delete;
    ActiveDirectory& operator=(const ActiveDirectory&) = delete;

private:
    std::vector<std::pair<dev_t, ino_t>>& list;
};

// Puts the input and output folders back when it goes out of scope.
struct SavedFolders {
    CLIConverter& c;
    const std::string input;
    const std::string output;
    explicit SavedFolders(CLIConverter& converter)
        : c(converter), input(converter.currentInputPath), output(converter.outputDirectory) {}
    ~SavedFolders() {
        c.currentInputPath = input;
        c.outputDirectory = output;
    }
    SavedFolders(const SavedFolders&) = delete;
    SavedFolders& operator=(const SavedFolders&) = delete;
};

class SubdirectoryLevel {
public:
    explicit SubdirectoryLevel(WalkState& walk) : depth(walk.subdirectoryDepth) { ++depth; }
    ~SubdirectoryLevel() { --depth; }
    SubdirectoryLevel(const SubdirectoryLevel&) = delete;
    SubdirectoryLevel& operator=(const SubdirectoryLevel&) = delete;

private:
    int32_t& depth;
};

bool pageLimitReached(const CLIConverter& c) {
    return !c.perFileOutput && c.maxPages > 0 && c.statistics->pagesInPdf >= c.maxPages;
}

// What a listing entry is, without following a symbolic link to a folder.
enum class EntryKind { directory, file, linkedDirectory };

// A folder opened for listing ("" for the working one). A subfolder the walk
// found itself is opened without following a symbolic link in its place, so
// a link swapped in after the listing that found it is not walked; a folder
// the user named may be a link.
class Listing {
public:
    Listing(const std::string& directory, bool followLink) {
        std::string path = directory.empty() ? std::string(".") : directory;
        // A trailing '/' would make the last part resolve through a link.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        int flags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;
        if (!followLink)
            flags |= O_NOFOLLOW;
        const int fd = ::open(path.c_str(), flags);
        if (fd < 0)
            return;
        if (::fstat(fd, &status_) != 0 || !(dir_ = ::fdopendir(fd)))
            ::close(fd);
    }
    ~Listing() {
        if (dir_)
            ::closedir(dir_);
    }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    bool isOpen() const { return dir_ != nullptr; }
    // The open folder's device and inode.
    const struct stat& status() const { return status_; }

    // Hands every entry name, "." and ".." included, to `visit` in the order
    // the system lists them.
    template <typename Visit>
    void forEachName(Visit&& visit) {
        while (const dirent* entry = dir_ ? ::readdir(dir_) : nullptr)
            visit(std::string(entry->d_name));
    }

    // What an entry is, looked at inside the open folder.
    EntryKind classify(const std::string& name) const {
        struct stat st{};
        if (::fstatat(::dirfd(dir_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryKind::file; // gone or unreadable: the file mode reports it
        if (S_ISDIR(st.st_mode))
            return EntryKind::directory;
        if (S_ISLNK(st.st_mode)) {
            struct stat target{};
            if (::fstatat(::dirfd(dir_), name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode))
                return EntryKind::linkedDirectory;
        }
        return EntryKind::file;
    }

private:
    DIR* dir_ = nullptr;
    struct stat status_{};
};

void makeOutputDirectory(const std::string& directory) {
    if (directory.empty() || isDirectory(directory))
        return;
    if (!makeDirectory(directory.c_str(), true) && !isDirectory(directory))
        throw EFCreateError("could not create directory " + directory);
}

// In a watch loop an output that cannot be created or written concerns what
// it is made of (an input, or under -2 a folder) alone: that stays where it
// is and counts as not converted, the loop goes on, and the warning is said
// once while the source and the failure stay as they are.
void outputFailedInLoop(ConsoleRun& run, const std::string& source, const FileState& state, const std::string& text) {
    ++run.inputsFailed;
    const auto [entry, added] = run.walk.outputFailures.try_emplace(source, state, text);
    if (!added && entry->second.first == state && entry->second.second == text)
        return;
    entry->second = {state, text};
    run.converter.writeLine("**** Warning: " + text);
}

// An output never replaces a file the run reads that is no earlier output of
// it. The check before the first write stops the run where one is there at
// the start, but for the lines a watch loop repeats: this one meets those as
// the run comes to them, and those that came since. The output's name is the
// one it will take: in a run that deletes its inputs a taken name gives way.
void refuseReplacingInput(const ConsoleRun& run) {
    const std::string name = run.converter.outputNameToWrite();
    if (run.plan && run.plan->holdsInput(name))
        throw EFCreateError("Could not create pdf file " + name + ": it is the input " + name);
}

// Whether `path` is the -o folder (`outputFolder`, by absolute name).
bool isOutputFolder(const std::string& outputFolder, const std::string& path) {
    if (outputFolder.empty())
        return false;
    struct stat folder{}, output{};
    return ::stat(path.c_str(), &folder) == 0 && ::stat(outputFolder.c_str(), &output) == 0 &&
           folder.st_dev == output.st_dev && folder.st_ino == output.st_ino;
}

// Each entry of `directory` whose name `namePattern` matches, with what it is.
template <typename Visit>
void forEachMatch(const std::string& directory, const std::string& namePattern, Visit&& visit) {
    Listing listing(directory, true);
    listing.forEachName([&](const std::string& name) {
        if (name != "." && name != ".." && matchFilePatterns(name, namePattern, ","))
            visit(name, listing.classify(name));
    });
}

// `found`: the file was found by a listing or a pattern, not named.
// `outputAtName`: under -2, the PDF of a subfolder that the file's name is.
void fileMode(ConsoleRun& run, const std::string& relativePath, const std::string& title, bool found,
              const std::string& outputAtName = {});
void directoryMode(ConsoleRun& run, std::string relativePath);
void patternMode(ConsoleRun& run, const std::string& relativePath);

// Once a stop is requested, an open output that holds pages will not be
// written: the stop cut that work short.
void throwIfOutputLost(const CLIConverter& c) {
    if (c.hasDocument() && c.statistics->pagesInPdf > 0)
        throwIfInterrupted();
}

// One call of the walk: the nesting guard and the page limit around the work
// of one mode. Once a stop is requested the walk goes on without converting,
// only to learn whether the stop kept work from being done: it ends with the
// interrupt where it would start converting an input, or while an output
// holding pages is open. Folders, files passed over or up to date and names
// of nothing are no such work, and a walk that meets none ends normally.
template <class Body>
void walkStep(ConsoleRun& run, Body body) {
    checkRecursion guard(run.walk);
    if (pageLimitReached(run.converter))
        return;
    body();
    throwIfOutputLost(run.converter);
}

// A file found by a listing goes straight to the file mode: its name is
// never taken as a pattern or a directory again.
void walkFile(ConsoleRun& run, const std::string& relativePath, const std::string& outputAtName = {}) {
    walkStep(run, [&] { fileMode(run, relativePath, "", true, outputAtName); });
}

// A folder named to walk (a dir line) that names nothing is said so, as a
// word of the command line is, and counts as not converted; in a loop once
// while it stays missing. True when it is missing.
bool missingFolder(ConsoleRun& run) {
    std::string folder = run.converter.currentInputPath;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty())
        return false;
    const std::string key = absolutePath(folder);
    struct stat st{};
    if (::stat(folder.c_str(), &st) == 0 || errno != ENOENT) {
        run.walk.failures.erase(key);
        return false;
    }
    ++run.inputsFailed;
    const auto [entry, added] = run.walk.failures.try_emplace(key, FileState());
    if (added || !(entry->second == FileState()))
        run.converter.writeLine("**** Warning: " + folder + " is not an existing file or directory");
    entry->second = FileState();
    return true;
}

} // namespace

void ConsoleRun::processPath(std::string relativePath, std::string title) {
    converter.retryChangedInputs = walk.watchLoop;
    converter.writerWatch = walk.watchLoop && converter.deleteFiles ? &walk.writers : nullptr;
    if (converter.writerWatch && !walk.writersAnnounced) {
        // What such a loop cannot see is said once, as it starts.
        walk.writersAnnounced = true;
        if (!InputHold::leasesAnyFile())
            converter.logMessage(1, withoutLeaseNotice);
    }
    if (relativePath.empty() && walk.subdirectoryDepth == 0 && missingFolder(*this))
        return;
    walked = true;
    // The -o folder holds the run's outputs wherever the walk meets it: a
    // pattern's match as well as a folder's entry.
    if (walk.subdirectoryDepth == 0)
        walk.outputFolder = outputFolderName(WalkSettings::of(converter).place);
    walkStep(*this, [&] {
        const std::string path = converter.currentInputPath + relativePath;
        // A name that exists is that file, whatever characters it holds.
        if (relativePath.empty() || (isDirectory(path) && relativePath.back() != '.'))
            directoryMode(*this, std::move(relativePath));
        else if (hasWildcards(relativePath) && !fileExists(path))
            patternMode(*this, relativePath);
        else
            fileMode(*this, relativePath, title, false);
    });
}

namespace {

// The folder PDFs of -2 below `input`, as the walk names them: the folder's
// own, then its subfolders' (every level with -r).
void addFolderOutputs(const WalkSettings& s, const std::string& outputFolder, const std::string& input,
                      const OutputPlace& place, int32_t depth, std::vector<std::string>& outputs) {
    if (depth > checkRecursion::maxDepth)
        return;
    try {
        outputs.push_back(folderOutputName(place, input));
    } catch (const Exception&) {
        return; // no PDF can be named after it: the walk says so
    }
    if (!s.recurse && depth > 0)
        return;
    Listing listing(input, depth == 0);
    std::set<std::string> folders;
    listing.forEachName([&](const std::string& name) {
        if (name != "." && name != ".." && listing.classify(name) == EntryKind::directory)
            folders.insert(name);
    });
    for (const std::string& name : folders) {
        const std::string below = input + name + "/";
        if (isOutputFolder(outputFolder, below))
            continue; // the -o folder holds outputs, and is not walked
        addFolderOutputs(s, outputFolder, below, {place.outputIsDirectory, place.outputDirectory + name + "/"},
                         depth + 1, outputs);
    }
}

// The files of `input` that the walk converts, with their PDFs under -1.
void addFileOutputs(const WalkSettings& s, const std::string& outputFolder, const std::string& input,
                    const OutputPlace& place, int32_t depth,
                    const std::function<void(const std::string&, const std::string&)>& visit) {
    if (depth > checkRecursion::maxDepth)
        return;
    Listing listing(input, depth == 0);
    std::set<std::string> files, folders;
    listing.forEachName([&](const std::string& name) {
        if (name == "." || name == "..")
            return;
        switch (listing.classify(name)) {
        case EntryKind::directory:
            folders.insert(name);
            break;
        case EntryKind::file:
            if (s.wanted(name))
                files.insert(name);
            break;
        case EntryKind::linkedDirectory:
            break;
        }
    });
    for (const std::string& name : files)
        visit(input + name, perFileOutputName(place, input, name));
    if (!s.recurse && !(s.perDirectory && depth == 0))
        return;
    for (const std::string& name : folders) {
        const std::string below = input + name + "/";
        if (!isOutputFolder(outputFolder, below))
            addFileOutputs(s, outputFolder, below, {place.outputIsDirectory, place.outputDirectory + name + "/"},
                           depth + 1, visit);
    }
}

} // namespace

std::vector<std::string> plannedFolderOutputs(const WalkSettings& settings, const std::string& folder) {
    std::vector<std::string> outputs;
    const std::string input = endAsDirectory(folder);
    addFolderOutputs(settings, outputFolderName(settings.place), input, settings.place, 0, outputs);
    return outputs;
}

void forEachWalkedFile(const WalkSettings& settings, const std::string& folder,
                       const std::function<void(const std::string& input, const std::string& output)>& visit) {
    addFileOutputs(settings, outputFolderName(settings.place), endAsDirectory(folder), settings.place, 0, visit);
}

void forEachPatternMatch(const WalkSettings& settings, const std::string& pattern,
                         const std::function<void(const std::string& path, bool isFolder)>& visit) {
    const std::string directory = parentDirectory(pattern);
    const std::string outputFolder = outputFolderName(settings.place);
    forEachMatch(directory, fileNamePart(pattern), [&](const std::string& name, EntryKind kind) {
        if (kind == EntryKind::file)
            visit(directory + name, false);
        else if (kind == EntryKind::directory && !isOutputFolder(outputFolder, directory + name))
            visit(directory + name, true);
    });
}

void closeOutput(CLIConverter& c) {
    const int32_t written = c.statistics->pdfFilesWritten;
    c.closePdf();
    if (c.statistics->pdfFilesWritten == written)
        throwIfInterrupted();
}

namespace {

void directoryMode(ConsoleRun& run, std::string relativePath) {
    CLIConverter& c = run.converter;
    if (!relativePath.empty() && c.currentInputPath.empty()) {
        c.currentInputPath = endAsDirectory(relativePath);
        relativePath.clear();
    }
    relativePath = endAsDirectory(relativePath);
    const std::string directory = c.currentInputPath + relativePath;

    // Watched before it is listed, so no writer comes unseen in between;
    // where the walk goes into subfolders, one made meanwhile is watched the
    // moment it appears.
    if (c.writerWatch) {
        const int levelsBelow = c.recurse ? std::max(0, checkRecursion::maxDepth - run.walk.nesting)
                                : c.perDirectoryOutput && run.walk.subdirectoryDepth == 0 ? 1
                                                                                          : 0;
        c.writerWatch->watchFolder(directory, levelsBelow);
    }
    Listing listing(directory, run.walk.subdirectoryDepth == 0);
    if (!listing.isOpen())
        return;
    const struct stat& self = listing.status();
    for (const auto& active : run.walk.activeDirectories)
        if (active.first == self.st_dev && active.second == self.st_ino) {
            ++run.inputsFailed;
            c.writeLine("**** Warning: Skipping directory " + directory + ": it contains itself");
            return;
        }
    ActiveDirectory active(run.walk, self.st_dev, self.st_ino);

    // The -o folder below this one holds the run's outputs: never walked.
    std::set<std::string> directories, files, linkedDirectories, outputFolders;
    listing.forEachName([&](const std::string& name) {
        throwIfOutputLost(c);
        if (name == "." || name == "..")
            return;
        switch (listing.classify(name)) {
        case EntryKind::directory:
            (isOutputFolder(run.walk.outputFolder, directory + name) ? outputFolders : directories).insert(name);
            break;
        case EntryKind::linkedDirectory:
            linkedDirectories.insert(name);
            break;
        case EntryKind::file:
            files.insert(name);
            break;
        }
    });

    // A folder's own output name lasts only while the folder is walked.
    struct RestoreName {
        std::string& name;
        const std::string saved;
        ~RestoreName() { name = saved; }
    } restoreName{c.outputName, c.outputName};

    const WalkSettings settings = WalkSettings::of(c);
    const auto wanted = [&](const std::string& name) { return settings.wanted(name); };
    // What follows the folder's last file: its own output, its subfolders.
    const bool walksSubfolders =
        (c.recurse || (c.perDirectoryOutput && run.walk.subdirectoryDepth == 0)) && !directories.empty();
    // Under -2 the subfolders' PDFs lie here (or in the -o folder's tree):
    // the run's own outputs, never its inputs.
    const auto folderOutput = [&](const std::string& name) -> std::string {
        if (!c.perDirectoryOutput || !walksSubfolders || name.size() <= 4 || !name.ends_with(".pdf"))
            return {};
        const std::string folder = name.substr(0, name.size() - 4);
        if (!directories.count(folder))
            return {};
        const OutputPlace place{c.outputIsDirectory, c.outputDirectory + folder + "/"};
        const std::string output = folderOutputName(place, directory + folder + "/");
        return sameFile(directory + name, output) ? output : std::string();
    };
    // The last file here that the converter would take up: after it comes no
    // more work of this folder. A file no converter takes is no such work.
    std::string lastWanted;
    for (auto name = files.rbegin(); name != files.rend() && lastWanted.empty(); ++name) {
        try {
            if (wanted(*name) && folderOutput(*name).empty() && c.knownRefusal(directory + *name).empty())
                lastWanted = *name;
        } catch (const EFilterError&) {
            lastWanted = *name; // reported as a skipped file: still work
        }
    }

    // The folder's own PDF with -2: the output folder (or the folder itself)
    // with its separator dropped and ".pdf" added, so it lies beside that
    // folder; with -o the top folder's is the -o folder's name plus ".pdf" and
    // the subfolders' mirror the tree below it. A name that another folder's
    // PDF of this run took is not written twice while that folder exists (an
    // unchanged conflict is reported once); the same folder walked again (a
    // watch loop) writes its own PDF again.
    std::string ownOutput;
    bool walksFiles = true;
    if (c.perDirectoryOutput) {
        const std::string name = folderOutputName(settings.place, directory);
        const std::string key = absolutePath(name);
        switch (run.claims.standing(key, absolutePath(directory), FileState(self))) {
        case OutputClaims::Standing::refused:
            c.writeLine("**** Warning: Skipping directory " + directory + ": " + name +
                        " was already written from another directory in this run");
            [[fallthrough]];
        case OutputClaims::Standing::refusedBefore:
            ++run.inputsFailed;
            walksFiles = false;
            break;
        case OutputClaims::Standing::free:
        case OutputClaims::Standing::heldAnother:
            break;
        }
        if (!walksFiles || (lastWanted.empty() && interruptRequested())) {
            // Refused; or stopped, with nothing here to convert: no output is
            // begun (files no converter takes are still counted).
        } else {
            // After a stop, a folder with files to convert is work not done.
            throwIfInterrupted();
            try {
                makeOutputDirectory(directoryPart(name));
                c.outputName = name;
                refuseReplacingInput(run);
                c.createPdf();
                ownOutput = key;
            } catch (const EFCreateError& e) {
                if (!run.walk.watchLoop)
                    throw;
                outputFailedInLoop(run, absolutePath(directory), FileState(self),
                                   e.message + ", the files of " + directory + " kept in place");
                walksFiles = false;
            }
        }
    }
    for (const std::string& name : files) {
        if (!walksFiles || (c.perDirectoryOutput && ownOutput.empty() && !interruptRequested()))
            break;
        if (pageLimitReached(c))
            break;
        const WorkFollows more(run.walk, name < lastWanted || walksSubfolders || c.perDirectoryOutput);
        try {
            if (!wanted(name))
                continue;
            if (const std::string output = folderOutput(name); output.empty())
                walkFile(run, relativePath + name);
            else if (isPdfFile(directory + name))
                c.logMessage(2, "Skipping file " + name + ": the input is the output file " + output);
            else if (!run.walk.watchLoop && !c.deleteFiles) // the output would replace a file the run reads
                throw EFCreateError("Could not create pdf file " + output + ": it is the input " + directory + name);
            else // the folder's PDF meets it when it is made, or takes another name
                walkFile(run, relativePath + name, output);
        } catch (const EFilterError& e) {
            ++run.inputsFailed;
            c.logMessage(2, "Skipping " + name + ": " + e.message);
        } catch (const EConvertError& e) {
            ++run.inputsFailed;
            c.logMessage(2, "Skipping " + name + ": " + e.message);
        }
    }

    if (c.perDirectoryOutput && !ownOutput.empty()) {
        if (c.statistics->pagesInPdf == 0) {
            // Nothing here to write; the subfolders still get their own.
            c.discardDocument();
        } else {
            // The run's last output: once it is in place the run is complete.
            if (run.walk.workFollows == 0 && !walksSubfolders)
                armCompletedStatus(run.statusIfLast());
            bool written = true;
            try {
                closeOutput(c);
            } catch (const EFCreateError& e) {
                if (!run.walk.watchLoop)
                    throw;
                c.discardDocument();
                outputFailedInLoop(run, absolutePath(directory), FileState(self),
                                   e.message + ", the files of " + directory + " kept in place");
                written = false;
            }
            c.outputStream.reset();
            if (written) {
                run.walk.outputFailures.erase(absolutePath(directory));
                const bool removed =
                    c.deleteDirectories && isEmptyDirectory(directory, true) && removeDirectoryTree(directory);
                run.claims.noteWritten(ownOutput, absolutePath(directory), FileState(self), false, removed);
            }
        }
    }

    if (!(c.recurse || (c.perDirectoryOutput && run.walk.subdirectoryDepth == 0)))
        return;
    for (const std::string& name : linkedDirectories)
        c.logMessage(2, "Skipping directory " + name + ": symbolic link not followed");
    for (const std::string& name : outputFolders)
        c.logMessage(2, "Skipping directory " + name + ": it holds the outputs of this run");
    for (const std::string& name : directories) {
        const WorkFollows more(run.walk, name != *directories.rbegin());
        // The folders are put back however the subfolder's walk ends.
        const SavedFolders saved(c);
        try {
            SubdirectoryLevel level(run.walk);
            c.currentInputPath = endAsDirectory(saved.input + relativePath + name);
            c.outputDirectory = endAsDirectory((c.outputIsDirectory ? saved.output : saved.input + relativePath) + name);
            run.processPath("", "");
        } catch (const EConvertError& e) {
            ++run.inputsFailed;
            c.logMessage(2, "Skipping directory " + name + ": " + e.message);
            if (c.perDirectoryOutput)
                c.discardDocument();
        } catch (const ENestingTooDeep& e) {
            ++run.inputsFailed;
            c.writeLine("**** Warning: Skipping directory " + directory + name + ": " + e.message);
            if (c.perDirectoryOutput)
                c.discardDocument();
        }
    }
}

void patternMode(ConsoleRun& run, const std::string& relativePath) {
    CLIConverter& c = run.converter;
    const std::string pattern = c.currentInputPath + relativePath;
    const std::string directory = parentDirectory(pattern);
    const std::string namePattern = fileNamePart(pattern);
    std::set<std::string> paths;
    std::set<std::string> folders;
    bool matchedAny = false;
    if (c.writerWatch)
        c.writerWatch->watchFolder(directory);
    forEachMatch(directory, namePattern, [&](const std::string& name, EntryKind kind) {
        matchedAny = true;
        switch (kind) {
        case EntryKind::linkedDirectory:
            c.logMessage(2, "Skipping directory " + name + ": symbolic link not followed");
            return;
        case EntryKind::directory:
            if (isOutputFolder(run.walk.outputFolder, directory + name)) {
                c.logMessage(2, "Skipping directory " + name + ": it holds the outputs of this run");
                return;
            }
            folders.insert(directory + name);
            break;
        case EntryKind::file:
            break;
        }
        paths.insert(directory + name);
    });
    // A pattern that matches nothing is said so, as a name of nothing is:
    // otherwise an earlier line's files would hide that this one found none.
    if (!matchedAny) {
        ++run.inputsFailed;
        const std::string key = absolutePath(pattern);
        const auto [entry, added] = run.walk.failures.try_emplace(key, FileState());
        if (added)
            c.writeLine("**** Warning: " + pattern + " is not an existing file or directory");
        return;
    }
    run.walk.failures.erase(absolutePath(pattern));
    for (const std::string& path : paths) {
        const WorkFollows more(run.walk, path != *paths.rbegin());
        const SavedFolders saved(c);
        // The paths are whole; a matched folder is walked, a matched file converted.
        c.currentInputPath.clear();
        if (folders.count(path))
            run.processPath(path, "");
        else
            walkFile(run, path);
    }
}

// What of the run's own a file that a walk found is, if anything: an earlier
// output at the name of the output under way (a PDF), an earlier table of
// contents (no image the converter takes), or a PDF this run wrote or found
// up to date. Such a file is passed over. Any other file at the name of
// the output or the table of contents stops the run (the run's checks before
// its first write find it unless it came since): the output would replace a
// file the run reads. In a run that deletes its inputs the output takes
// another name. Under -1 the output under way is the file's own.
std::string ownFile(const ConsoleRun& run, const std::string& fullName, const std::string& input) {
    const CLIConverter& c = run.converter;
    if (sameFile(fullName, c.outputName)) {
        if (isPdfFile(fullName))
            return "the output file " + c.outputName;
        if (!c.perFileOutput && !c.deleteFiles)
            throw EFCreateError("Could not create pdf file " + c.outputName + ": it is the input " + fullName);
        return {}; // at the output's name: refused as such
    }
    if (c.toc && sameFile(fullName, c.tableOfContentsPath())) {
        if (!c.holdsConvertibleImage(fullName))
            return "the table of contents file " + c.tocFileName;
        throw Exception("Can't open table of contents file " + c.tocFileName + ": it is the input " + fullName);
    }
    // A name the run wrote may hold a user's file since: only a PDF there is its own.
    if (run.claims.claimed(input) && isPdfFile(fullName))
        return "an output of this run";
    return {};
}

// One input file taken through the file mode's steps: looked at, checked
// against its output and the run's standing failures, converted into the open
// or its own output, and that output written.
class InputVisit {
public:
    InputVisit(ConsoleRun& run, const std::string& relativePath, const std::string& title,
               const std::string& outputAtName)
        : run(run), c(run.converter), relativePath(relativePath), title(title), outputAtName(outputAtName),
          fullName(c.currentInputPath + relativePath), input(absolutePath(fullName)) {
        // The input's state before it is read: any change from now on, also
        // one while it is read, makes a later walk convert it again, and keeps
        // it from being moved or deleted.
        looked = ::stat(fullName.c_str(), &st) == 0;
        state = looked ? FileState(st) : FileState();
    }

    void visit(bool found);

private:
    ConsoleRun& run;
    CLIConverter& c;
    const std::string& relativePath;
    const std::string& title;
    const std::string& outputAtName;
    const std::string fullName;
    const std::string input;
    struct stat st{};
    bool looked = false;
    FileState state;
    std::string perFileKey;    // the input's own output under -1, by absolute name
    bool reportAlways = false; // the converter's failure is reported at every verbose level
    bool started = false;      // the input's conversion was begun: a failure may come from a stop
    bool atFault = false;      // the input itself failed, not the run or an output

    void nameOwnOutput();
    bool takenUp(bool found);
    bool ownOutputAllows();
    bool standingFailure();
    bool settledInLoop();
    void refuseAfterStop();
    void startOutput();
    bool convert();
    void finish(bool whole);
    void skipped(const std::string& message, bool fileConvertError);
};

void fileMode(ConsoleRun& run, const std::string& relativePath, const std::string& title, bool found,
              const std::string& outputAtName) {
    InputVisit(run, relativePath, title, outputAtName).visit(found);
}

void InputVisit::visit(bool found) {
    try {
        if (!takenUp(found))
            return;
        startOutput();
        finish(convert());
    } catch (const EConvertError& e) {
        skipped(e.message, false);
    } catch (const EFileConvertError& e) {
        skipped(e.message, true);
    } catch (const EFCreateError& e) {
        // Its output cannot be created or written: outside a watch loop that
        // stops the run.
        if (!run.walk.watchLoop)
            throw;
        if (c.perFileOutput)
            c.discardDocument();
        outputFailedInLoop(run, input, state, e.message + ", " + fullName + " kept in place");
    }
}

// Under -1 the input's own output, beside it or in the -o folder.
void InputVisit::nameOwnOutput() {
    if (!c.outputIsDirectory)
        c.outputDirectory = endAsDirectory(c.currentInputPath);
    c.outputName = perFileOutputName(WalkSettings::of(c).place, c.currentInputPath, relativePath);
    perFileKey = absolutePath(c.outputName);
}

// Whether the input is to be converted now; false when it is passed over.
// Throws the refusals that count it as not converted.
bool InputVisit::takenUp(bool found) {
    // Only regular files are read: a FIFO or a device could block or never end.
    if (looked && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        atFault = true;
        throw EConvertError("not a regular file");
    }
    if (c.perFileOutput)
        nameOwnOutput();
    // A file of the run's own found by a folder's listing or a pattern is
    // an earlier output (or table of contents): passed over. An input
    // named that is the output itself (the same file, also through a
    // link) would be replaced by its own conversion.
    if (found) {
        if (const std::string own = ownFile(run, fullName, input); !own.empty()) {
            c.logMessage(2, "Skipping file " + fileNamePart(fullName) + ": the input is " + own);
            return false;
        }
    }
    ++run.filesFound;
    // A file at its own output's name (or a subfolder's) stays as it is,
    // and is said so once while it does.
    if (!outputAtName.empty() || sameFile(fullName, c.outputName)) {
        if (standingFailure())
            return false;
        atFault = true;
        throw EFileConvertError("the input is the output file " + (outputAtName.empty() ? c.outputName : outputAtName));
    }
    if (c.perFileOutput && !ownOutputAllows())
        return false;
    return !standingFailure() && settledInLoop();
}

// Under -1: another input's output is not replaced (an unchanged conflict is
// reported once); the input's own one follows the up-to-date rule. One that
// holds an input gone since holds nothing of this one.
bool InputVisit::ownOutputAllows() {
    ConverterStats& stats = *c.statistics;
    stats.pagesInPdf = 0;
    stats.pageNumber = 1;
    bool holdsAnother = false;
    switch (run.claims.standing(perFileKey, input, state)) {
    case OutputClaims::Standing::refusedBefore:
        ++run.inputsFailed;
        return false;
    case OutputClaims::Standing::refused:
        throw EFileConvertError(c.outputName + (run.claims.written(perFileKey)
                                                    ? " was already written from another input in this run"
                                                    : " is the up-to-date output of another input"));
    case OutputClaims::Standing::heldAnother:
        holdsAnother = true;
        break;
    case OutputClaims::Standing::free:
        break;
    }
    if (!c.force && looked && !holdsAnother && run.claims.upToDate(perFileKey, c.outputName, input, st)) {
        c.logMessage(2, "Skipping file " + fileNamePart(fullName) + ": file has not changed");
        return false;
    }
    return true;
}

// A failure of the input that stands is not tried, nor reported, again.
bool InputVisit::standingFailure() {
    const auto failed = run.walk.failures.find(input);
    if (failed == run.walk.failures.end())
        return false;
    if (failed->second == state) {
        ++run.inputsFailed;
        return true;
    }
    run.walk.failures.erase(failed);
    return false;
}

// A loop that moves or deletes its inputs takes one up only once it stayed
// unchanged from one walk to the next: a writer may only pause. One its
// folder's events show written and not closed since waits for the close,
// however long the pause; where they tell nothing the lease may (a writer
// holding it open is waited for), and where neither does it waits one more
// walk.
bool InputVisit::settledInLoop() {
    if (!run.walk.watchLoop || !c.deleteFiles || !looked)
        return true;
    WriterWatch::Seen writer = run.walk.writers.look(input);
    // The lease, where the system grants it (a file of the loop's own user,
    // or CAP_LEASE), is refused while anyone has the file open for writing,
    // also a writer that opened it before its folder was watched.
    if (writer == WriterWatch::Seen::unknown) {
        const InputHold hold(fullName, state);
        if (hold.verdict() == InputHold::Verdict::beingWritten)
            writer = WriterWatch::Seen::writing;
        else if (hold.leased())
            writer = WriterWatch::Seen::settled;
    }
    const auto [seen, added] = run.walk.lastSeen.try_emplace(input, WalkState::Sighting{state});
    WalkState::Sighting& sighting = seen->second;
    if (!added && sighting.state == state)
        sighting.unchangedWalks = std::min(sighting.unchangedWalks + 1, 2);
    else
        sighting = WalkState::Sighting{state};
    if (writer == WriterWatch::Seen::writing) {
        // Said once for each state: a writer may hold it for hours.
        if (sighting.unchangedWalks == 0)
            c.logMessage(2, "Skipping file " + fileNamePart(fullName) + ": still being written");
        return false;
    }
    if (sighting.unchangedWalks < (writer == WriterWatch::Seen::unknown ? 2 : 1)) {
        c.logMessage(2, "Skipping file " + fileNamePart(fullName) + ": not converted before it stays unchanged");
        return false;
    }
    return true;
}

// After a stop, an input to convert is work the stop kept from being done;
// a name of nothing, a file no converter takes and a locked output are only
// inputs not converted.
void InputVisit::refuseAfterStop() {
    if (!looked)
        throw EFileConvertError("Can not open file " + fullName);
    if (const std::string refusal = c.knownRefusal(fullName); !refusal.empty())
        throw EFileConvertError(refusal);
    if (c.perFileOutput || c.newDocument || !c.hasDocument())
        Converter::refuseLockedOutput(c.outputName);
}

// An output starts when one is due, and whenever none is open (after per-file
// outputs, for example). A locked output refuses it whenever a stop comes.
void InputVisit::startOutput() {
    if (interruptRequested())
        refuseAfterStop();
    throwIfInterrupted();
    if (c.perFileOutput || c.newDocument || !c.hasDocument()) {
        c.outlineRoot = nullptr;
        refuseReplacingInput(run);
        if (c.perFileOutput)
            makeOutputDirectory(c.outputDirectory);
        else if (!c.isPdfOpen())
            c.writeLine("writing to PDF file " + c.outputNameToWrite());
        c.createPdf();
    }
    // So are a name of nothing and a file no converter takes.
    started = looked && c.knownRefusal(fullName).empty();
}

// Converts the input into the open output. True when the input is wholly in
// it: only such an input may be deleted or moved after the output is written.
bool InputVisit::convert() {
    ConverterStats& stats = *c.statistics;
    c.writeText(fullName + " ");
    bool whole = true;
    if (c.resetPageNumber)
        stats.pageNumber = 1;
    c.openTocStream();
    stats.pagesInFile = 0;
    stats.pagesSkipped = 0;
    const Converter::InputMark mark = c.markInput();
    // A failed input leaves nothing in the output: "Skipping file X" means X
    // is not in the PDF.
    const auto failed = [&](const std::string& message) {
        c.newDocument = false;
        ++stats.filesConverted;
        if (c.perFileOutput)
            c.discardDocument();
        else
            c.dropInput(mark);
        c.writeLine("");
        atFault = true;
        return EFileConvertError(message);
    };
    try {
        IPdfDict* page = c.convertFile(fullName, title);
        if (page) {
            c.addBookmark(page, fullName, title);
            c.setOpenAction(page);
        }
    } catch (const EMaxPagesExceeded& e) {
        c.writeText(e.message);
        whole = false;
    } catch (const ERunEndingError&) {
        // A failure of our own temporary store (a full disk, a file-size
        // limit), after which no later input would fare better, or a stop:
        // the run ends, and no output replaces an earlier one.
        c.writeLine("");
        throw;
    } catch (const Exception& e) {
        reportAlways = c.reportsFailureAlways(e);
        throw failed(e.message);
    } catch (const std::bad_alloc&) {
        throw failed(outOfMemoryMessage);
    }
    // An input that added no page was not converted (under -1 the check of
    // its own output below says so); one with a page left out for a fault is
    // not whole.
    if (!c.perFileOutput && stats.pagesInFile == 0)
        throw failed("No pages to convert");
    if (stats.pagesSkipped > 0) {
        ++run.inputsFailed;
        whole = false;
    }
    c.newDocument = false;
    ++stats.filesConverted;
    return whole;
}

// After the conversion: the input noted for its move or deletion, and under
// -1 its own output written.
void InputVisit::finish(bool whole) {
    c.noteConvertedFile(input, state, whole);
    if (c.perFileOutput) {
        if (c.statistics->pagesInPdf == 0) {
            c.discardDocument();
            c.writeLine("");
            atFault = true;
            throw EFileConvertError("No pages to convert");
        }
        // The run's last output: once it is in place the run is complete.
        if (run.walk.workFollows == 0)
            armCompletedStatus(run.statusIfLast());
        c.writeLine(""); // the input's line ends before the output's "writing"
        closeOutput(c);
        // One kept in place because it changed is converted again; one the
        // run deleted or moved still holds its output.
        bool again = false, removed = false;
        for (const auto& noted : c.convertedFiles)
            if (noted.path == input) {
                again = again || noted.changed;
                removed = removed || noted.removed;
            }
        run.claims.noteWritten(perFileKey, input, state, again, removed);
    } else {
        c.writeLine("");
    }
    run.walk.outputFailures.erase(input);
    if (!fileExists(fullName))
        run.walk.lastSeen.erase(input); // moved or deleted: a file of that name later is another
}

// The input counted as not converted, and said so: a converter's failure at
// level 1 (or always, when it asks), any other at level 2.
void InputVisit::skipped(const std::string& message, bool fileConvertError) {
    ++run.inputsFailed;
    if (atFault)
        run.walk.failures[input] = state;
    const std::string line = "Skipping file " + fileNamePart(fullName) + ": " + message;
    if (!fileConvertError)
        c.logMessage(2, line);
    else if (reportAlways)
        c.writeLine(line);
    else
        c.logMessage(1, line);
    // An input that failed while a stop was requested may have failed for it.
    if (started)
        throwIfInterrupted();
}

} // namespace

} // namespace tsylib
