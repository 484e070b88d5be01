/*
 * Follows a run's settings and lines without converting anything, works out where each PDF and
 * table of contents would open, and compares those places with the files the run reads. The
 * OutputPlan constructor copies the converter's settings; the line methods then change that copy
 * or add to planned_, walks_ and namedInputs_, so they must be called in the order in which the
 * run will act. base_ holds the folder reached so far, and placed() puts it before relative names
 * as outputs are planned. check() goes through planned_ in order, asking readByWalk() whether a
 * noted walk takes up the file at a name.
 */
#include "console/lib/outputplan.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "console/lib/console.h"
#include "converter/converter.h"
#include "foundation/filepattern.h"
#include "foundation/inputfile.h"
#include "foundation/ostools.h"
#include "foundation/tsyini.h"
#include "foundation/tsystring.h"

namespace tsylib {

namespace {

// The folder without its trailing separators; "." and ".." parts at its end
// are resolved, so the name is a real folder name. The root and the empty
// path name no folder.
std::string folderPath(const std::string& directory) {
    std::string path = directory;
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    const std::string last = fileNamePart(path);
    if (!path.empty() && (last == "." || last == "..")) {
        // With a null buffer realpath allocates the result, hence the free. If it fails, the dots
        // stay in the path and the test below throws.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
        // The real name may be the root itself: "/" becomes empty here and is then refused.
        while (!path.empty() && path.back() == '/')
            path.pop_back();
    }
    if (path.empty() || fileNamePart(path).empty() || fileNamePart(path) == "." || fileNamePart(path) == "..")
        throw Exception("cannot name a PDF file after the directory \"" + directory + "\"");
    return path;
}

// The folder by its real name, links resolved; empty when it is none.
std::string realFolder(const std::string& folder) {
    std::string real;
    // An empty name stands for the working folder, which realpath would not accept as "".
    if (char* resolved = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr)) {
        real = resolved;
        std::free(resolved);
    }
    return real;
}

// stat follows links, so a link to a regular file counts; an empty or missing name does not.
bool isRegularFile(const std::string& path) {
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// When the chosen folder is empty, the directory part of relativePath is kept: "docs/a.txt" gives
// "docs/a.pdf". Otherwise only its last part is used: with "out/" named, the same input gives
// "out/a.pdf". Inputs that differ only in extension share one output name.
std::string perFileOutputName(const OutputPlace& place, const std::string& inputDirectory,
                              const std::string& relativePath) {
    const std::string folder = place.outputIsDirectory ? place.outputDirectory : endAsDirectory(inputDirectory);
    const std::string cut = stripExtension(relativePath);
    return folder.empty() ? cut + ".pdf" : folder + fileNamePart(cut) + ".pdf";
}

// The trailing separator is dropped before ".pdf" is added: "docs/" gives "docs.pdf" beside the
// folder, not a file inside it.
std::string folderOutputName(const OutputPlace& place, const std::string& directory) {
    const bool named = place.outputIsDirectory && !place.outputDirectory.empty();
    return folderPath(named ? place.outputDirectory : directory) + ".pdf";
}

std::string outputFolderName(const OutputPlace& place) {
    return place.outputIsDirectory && !place.outputDirectory.empty() ? absolutePath(place.outputDirectory)
                                                                     : std::string();
}

bool isPdfFile(const std::string& path) { return fileBeginsWith(path, "%PDF-"); }

WalkSettings WalkSettings::of(const CLIConverter& c) {
    WalkSettings settings;
    settings.perFile = c.perFileOutput;
    settings.perDirectory = c.perDirectoryOutput;
    settings.recurse = c.recurse;
    settings.fileMatch = c.fileMatch;
    settings.place = OutputPlace{c.outputIsDirectory, c.outputDirectory};
    return settings;
}

// The file match is tried on the literal text "*.pdf" to learn whether it asks for PDFs.
// "*.txt,*.pdf" does, so b.pdf is wanted; "a*" matches a.pdf but not that text, so a.pdf is passed
// over.
bool WalkSettings::wanted(const std::string& name) const {
    // PDF files are passed over unless the file match itself asks for them.
    return matchFilePatterns(name, fileMatch, ",") &&
           (matchFilePatterns("*.pdf", fileMatch, ",") || !matchFilePatterns(name, "*.pdf", ","));
}

OutputPlan::OutputPlan(const CLIConverter& c)
    : makesToc_(c.makesTableOfContents()), settings_(WalkSettings::of(c)), toc_(c.toc), tocFileName_(c.tocFileName),
      deleteFiles_(c.deleteFiles), deleteDirectories_(c.deleteDirectories), outputName_(c.outputName) {}

// An empty name stays empty, so "none named" never turns into the base folder.
std::string OutputPlan::placed(const std::string& name, const std::string& base) const {
    return name.empty() || name[0] == '/' ? name : base + name;
}

// Works on a copy: settings_ keeps the folder as it was given, so that it is placed afresh after a
// later folder change.
WalkSettings OutputPlan::placedSettings() const {
    WalkSettings settings = settings_;
    settings.place.outputDirectory = placed(settings.place.outputDirectory);
    return settings;
}

// Relative targets add up: "a" and then "b" leads to "a/b/", while an absolute target replaces the
// base.
void OutputPlan::changeFolder(const std::string& target) {
    // An output under way stays where it was started: it is placed already.
    base_ = endAsDirectory(placed(target));
}

void OutputPlan::perFileOutput(const std::string& outputDirectory, bool folderNamed) {
    settings_.perFile = true;
    settings_.place.outputIsDirectory = folderNamed;
    if (folderNamed)
        settings_.place.outputDirectory = outputDirectory;
    outputStarted_ = false;
}

// A null pointer leaves the folder named earlier in force.
void OutputPlan::perDirectoryOutput(const std::string* outputDirectory) {
    settings_.perDirectory = true;
    if (outputDirectory) {
        settings_.place.outputDirectory = *outputDirectory;
        settings_.place.outputIsDirectory = true;
    }
}

// Plans nothing yet, as the folder may still change; meetsInput does it. Clearing lastPlacement_
// makes even an unchanged name be planned again, under the new line.
void OutputPlan::singleOutput(const std::string& name, int32_t line) {
    settings_.perFile = false;
    outputName_ = name;
    outputLine_ = line;
    outputStarted_ = false;
    lastPlacement_.clear();
}

void OutputPlan::setParameter(const std::string& key, const std::string& value, int32_t line) {
    const std::string name = TSYString(key).toLower();
    if (name == "toc") {
        // A value that does not parse throws before either assignment, so the earlier setting and
        // line stay.
        try {
            toc_ = makesToc_ && parseBool(key, value);
            tocLine_ = line;
        } catch (const Exception&) {
            // The line fails when it runs, before anything of it takes effect.
        }
    } else if (name == "tocfilename") {
        tocFileName_ = value;
        tocLine_ = line;
    } else if (name == "filematch") {
        settings_.fileMatch = value;
        return;
    } else if (name == "deletefiles" || name == "deletedirectories") {
        try {
            (name == "deletefiles" ? deleteFiles_ : deleteDirectories_) = parseBool(key, value);
        } catch (const Exception&) {
        }
        return;
    } else {
        return;
    }
    // The output under way writes its table of contents under the name in
    // force when it is written, in the folder it was started in.
    if (toc_ && outputStarted_ && !settings_.perFile)
        planned_.push_back(Planned{tocLine_, placed(tocFileName_, outputBase_), true, lastPlacement_, {}, false});
}

// The delete settings are taken as they stand now; a later parameter line does not alter outputs
// already planned.
void OutputPlan::plan(const std::string& path, int32_t line, const std::string& pdfInput) {
    planned_.push_back(Planned{line, path, false, std::string(), pdfInput, deleteFiles_ || deleteDirectories_});
}

void OutputPlan::planToc(const std::string& pdf) {
    if (!toc_)
        return;
    planned_.push_back(Planned{tocLine_, placed(tocFileName_), true, pdf, std::string(), false});
}

// With `starts` false the output is planned but stays unstarted, so one name may get several
// places: a folder walk plans "out.pdf", and after a change to "sub" the next one plans
// "sub/out.pdf" too. An unchanged place is not planned twice. The test for an empty planned_ lets
// the first output through even if its name equals the initially empty lastPlacement_.
void OutputPlan::meetsInput(bool starts) {
    if (settings_.perFile || outputStarted_)
        return;
    const std::string output = placed(outputName_);
    if (output != lastPlacement_ || planned_.empty()) {
        plan(output, outputLine_);
        planToc(output);
        lastPlacement_ = output;
    }
    outputStarted_ = starts;
    outputBase_ = base_;
}

void OutputPlan::walkFolder(const std::string& folder, int32_t line) {
    const WalkSettings settings = placedSettings();
    noteWalk(endAsDirectory(folder), std::string(), settings);
    if (settings.perDirectory) {
        for (const std::string& output : plannedFolderOutputs(settings, folder)) {
            plan(output, line);
            planToc(output);
        }
    }
    if (settings.perFile) {
        forEachWalkedFile(settings, endAsDirectory(folder), [&](const std::string& input, const std::string& output) {
            // The input goes along so that check() can recognize a file that is its own output.
            plan(output, line, input);
            planToc(output);
        });
    }
    // Whether the folder holds anything to convert is not known here, so this is no sure start.
    if (!settings.perFile && !settings.perDirectory)
        meetsInput(false);
}

void OutputPlan::walkPattern(const std::string& pattern, int32_t line) {
    const WalkSettings settings = placedSettings();
    const std::string folder = parentDirectory(pattern);
    noteWalk(folder, fileNamePart(pattern), settings);
    forEachPatternMatch(settings, pattern, [&](const std::string& path, bool isFolder) {
        // A matched folder is noted as a walk of its own, because the pattern's entry covers only
        // names directly in its folder.
        if (isFolder) {
            walkFolder(path, line);
        } else if (settings.perFile) {
            const std::string output = perFileOutputName(settings.place, std::string(), path);
            plan(output, line, path);
            planToc(output);
        } else {
            meetsInput(false);
        }
    });
}

void OutputPlan::namedFile(const std::string& path, const std::string& inputDirectory, const std::string& relativePath,
                           int32_t line) {
    namedInputs_.push_back(path);
    if (settings_.perFile) {
        const std::string output = perFileOutputName(placedSettings().place, inputDirectory, relativePath);
        plan(output, line, path);
        planToc(output);
    } else {
        // Only a regular file there now counts as a sure start; otherwise a later input may still
        // place the output elsewhere.
        meetsInput(isRegularFile(path));
    }
}

void OutputPlan::file(const std::string& path, int32_t line) {
    // The disk is asked about the placed name, but the spelling tests use the name as given, so
    // wildcards in the base folder make no pattern of it. The empty name is tested first because
    // back() needs a character.
    const std::string at = placed(path);
    // As the walk takes it: a folder, else a pattern that names no file, else a file.
    if (path.empty() || (isDirectory(at) && path.back() != '.'))
        walkFolder(at, line);
    else if (hasWildcards(path) && !fileExists(at))
        walkPattern(at, line);
    else
        namedFile(at, std::string(), at, line);
}

void OutputPlan::folder(const std::string& path, bool recurse, int32_t line) {
    // Set before the walk, which copies the settings, and still in force for later lines.
    settings_.recurse = recurse;
    walkFolder(placed(path), line);
}

void OutputPlan::loop(int32_t first, int32_t last) { loops_.emplace_back(first, last); }

void OutputPlan::words(const std::deque<std::string>& words) {
    for (const std::string& word : words) {
        const std::string at = placed(word);
        if (isDirectory(at))
            walkFolder(at, 0);
        else if (fileExists(at))
            namedFile(at, directoryPart(at), fileNamePart(at), 0);
    }
}

void OutputPlan::noteWalk(const std::string& folder, const std::string& namePattern, WalkSettings settings) {
    // An empty folder must stay empty, since outputFolderName reads that as none named.
    if (!settings.place.outputDirectory.empty())
        settings.place.outputDirectory = absolutePath(settings.place.outputDirectory);
    walks_.push_back(Walk{absolutePath(folder), namePattern, std::move(settings)});
}

// Judges by folder and name alone: the folder must exist, the file need not. Real folder names are
// compared, so a path through a link still meets its walk.
bool OutputPlan::readByWalk(const std::string& path) const {
    const std::string name = fileNamePart(path);
    const std::string here = realFolder(directoryPart(path));
    if (here.empty())
        return false;
    for (const Walk& walk : walks_) {
        const std::string top = realFolder(walk.folder);
        if (top.empty())
            continue;
        if (!walk.namePattern.empty()) {
            if (here == top && matchFilePatterns(name, walk.namePattern, ","))
                return true;
            continue;
        }
        if (!walk.settings.wanted(name))
            continue;
        if (here == top)
            return true;
        // The added slash keeps "/a/bc" from counting as below "/a/b"; the root already ends in
        // one.
        const std::string prefix = top == "/" ? top : top + "/";
        if (!here.starts_with(prefix))
            continue;
        const std::string below = here.substr(prefix.size());
        // Counts levels below the top: for "/data" and "/data/x/y" the rest is "x/y", one slash,
        // so depth 2. Without recursion only depth 1 is read, and that only with one PDF per
        // folder.
        const auto depth = std::count(below.begin(), below.end(), '/') + 1;
        if (!walk.settings.recurse && !(walk.settings.perDirectory && depth == 1))
            continue;
        // The -o folder below the walked one holds outputs and is not walked.
        const std::string named = outputFolderName(walk.settings.place);
        const std::string outputs = named.empty() ? std::string() : realFolder(named);
        // If the walked folder is itself the output folder, its files are still read.
        if (!outputs.empty() && outputs != top && (here == outputs || here.starts_with(outputs + "/")))
            continue;
        if (depth <= checkRecursion::maxDepth)
            return true;
    }
    return false;
}

bool OutputPlan::inLoop(int32_t line) const {
    return std::any_of(loops_.begin(), loops_.end(),
                       [line](const auto& loop) { return loop.first <= line && line <= loop.second; });
}

bool OutputPlan::holdsInput(const std::string& path) const {
    return isRegularFile(path) && !isPdfFile(path) && readByWalk(path);
}

void OutputPlan::check(const CLIConverter& c, int32_t& line) const {
    for (const Planned& output : planned_) {
        // Set before the tests, so that the caller has the line when one of them throws.
        line = output.line;
        if (output.toc) {
            c.checkTocName(output.path, output.pdf);
            // A regular file that is no convertible image passes as an earlier table of contents.
            if (isRegularFile(output.path) && c.holdsConvertibleImage(output.path) && readByWalk(output.path))
                throw Exception("Can't open table of contents file " + output.path + ": it is the input " +
                                output.path);
            continue;
        }
        // An input that is its own output is refused when it comes.
        if (!output.input.empty() && sameFile(output.input, output.path))
            continue;
        c.checkOutputName(output.path);
        // A run that deletes its inputs writes such a PDF under the next
        // free name; a watch loop meets the file as it comes to the PDF, and
        // goes on.
        if (!output.deletes && !inLoop(output.line) && holdsInput(output.path))
            throw EFCreateError("Could not create pdf file " + output.path + ": it is the input " + output.path);
    }
    // Nothing was refused, so the last output's line must not be left behind.
    line = 0;
}

} // namespace tsylib
