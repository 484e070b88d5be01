// Where the console run puts its outputs, and the check before its first
// write that none of them would replace a file the run reads.
//
// Each output is named by one function here, the run's walk and every check
// alike: a file's own PDF (-1), a folder's PDF (-2), the -o folder. A name
// the run holds relative is opened in the folder current when the output
// starts, so a `create` line's name and the table of contents take effect
// after the `cd` lines that come before the output's first input.
//
// OutputPlan follows what a run will do before it does any of it: a command
// file's lines in file order (the `cd`, `create`, `param` and `profile`
// lines as the run will take them), then the command line's words. It places
// every output and table of contents where the run will open it and notes
// every folder walk and pattern that will read files. check() then stops the
// run before anything is written where an output would replace a file the
// run reads: a named input, the command file, or a file a walk or pattern
// reads that is no earlier output (for a PDF: a file that begins with
// "%PDF-"; for a table of contents: no image the program converts). A PDF
// of a line that a watch loop repeats meets such a walked file only as the
// run comes to it (holdsInput), and in a run that deletes its inputs a PDF
// never replaces a file it did not write: it takes the next free name.
//
//     OutputPlan plan(converter);
//     plan.changeFolder("sub");              // a cd line
//     plan.file("a.txt", 3);                 // a file line, its line number
//     plan.words(commandLine.words);         // the words after the job
//     int32_t line = 0;
//     plan.check(converter, line);           // throws; `line` names the line
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tsylib {

class CLIConverter;

// What decides where one PDF per file or per folder goes.
struct OutputPlace {
    bool outputIsDirectory = false; // -o or a create line names the folder
    std::string outputDirectory;    // that folder: "" or ending in '/'
};

// The PDF that one PDF per file makes of `relativePath` below
// `inputDirectory`: the input's name with ".pdf" for its extension, in the
// named output folder or beside the input.
std::string perFileOutputName(const OutputPlace& place, const std::string& inputDirectory,
                              const std::string& relativePath);
// The PDF that one PDF per folder makes of `directory`: beside its output
// folder (the named one, else the folder itself), named after it. Throws
// Exception when no PDF can be named after that folder (the root, "..").
std::string folderOutputName(const OutputPlace& place, const std::string& directory);
// The named output folder by absolute name (the walk passes it over); empty
// when none is named.
std::string outputFolderName(const OutputPlace& place);
// Whether the file is a PDF, as every output of ours is: it begins with
// "%PDF-". Only such a file at an output's name can be an earlier output.
bool isPdfFile(const std::string& path);

// What decides which files a walk reads and where their outputs go.
struct WalkSettings {
    bool perFile = false;      // -1
    bool perDirectory = false; // -2: the top folder's subfolders are walked too
    bool recurse = false;      // -r
    std::string fileMatch;
    OutputPlace place;

    static WalkSettings of(const CLIConverter& c);
    // Whether a walk takes up a file of that name: it matches the file
    // match, and a PDF only when the file match asks for PDFs.
    bool wanted(const std::string& name) const;
};

// The files a walk of `folder` converts, by the walk's own rules (file
// match, subfolders, links to folders not followed below the top, the -o
// folder passed over), each with the PDF that one PDF per file makes of it.
void forEachWalkedFile(const WalkSettings& settings, const std::string& folder,
                       const std::function<void(const std::string& input, const std::string& output)>& visit);
// The PDFs that one PDF per folder makes for `folder` and the subfolders it walks.
std::vector<std::string> plannedFolderOutputs(const WalkSettings& settings, const std::string& folder);
// What a pattern takes up, as the walk does: each file and folder of its
// folder whose name it matches, but links to folders and the -o folder.
void forEachPatternMatch(const WalkSettings& settings, const std::string& pattern,
                         const std::function<void(const std::string& path, bool isFolder)>& visit);

class OutputPlan {
public:
    // Starts from the converter's settings (-o, -1, -2, -r, the parameters).
    explicit OutputPlan(const CLIConverter& c);

    // The lines of a command file, in file order; `line` is each one's number.
    void changeFolder(const std::string& target);
    // A create line, as the run takes it (ConsoleRun::Command::CreateLine).
    void perFileOutput(const std::string& outputDirectory, bool folderNamed);
    void perDirectoryOutput(const std::string* outputDirectory);
    void singleOutput(const std::string& name, int32_t line);
    // A parameter that a param or profile line sets (only the ones that
    // decide names or what a walk reads count).
    void setParameter(const std::string& key, const std::string& value, int32_t line);
    void file(const std::string& path, int32_t line);
    void folder(const std::string& path, bool recurse, int32_t line);
    // Lines `first` to `last` run again and again: a goto back to a label.
    void loop(int32_t first, int32_t last);
    // The command line's words, converted after the command file.
    void words(const std::deque<std::string>& words);

    // The files named to convert, as they are reached from the working
    // folder at the start: the run must not write over any of them.
    const std::vector<std::string>& namedInputs() const { return namedInputs_; }

    // Throws the refusal of the first output (in the order of the lines)
    // that would replace a file the run reads: EFCreateError for a PDF,
    // Exception for a table of contents. `line` is set to the line that
    // named it, 0 for the command line.
    void check(const CLIConverter& c, int32_t& line) const;
    // Whether the file at `path` (as named from the working folder now) is
    // one the run reads and no earlier output of it: a regular file that is
    // no PDF, which a walk or pattern of the run takes up. A PDF written
    // there would replace an input.
    bool holdsInput(const std::string& path) const;

private:
    struct Planned {
        int32_t line = 0;
        std::string path;     // as reached from the working folder at the start
        bool toc = false;     // a table of contents
        std::string pdf;      // a table of contents' PDF
        std::string input;    // an output's only input (one PDF per file)
        bool deletes = false; // the run deletes or moves its inputs then
    };
    // A folder walk, or a pattern (`namePattern` not empty) in `folder`, by
    // absolute names: the run asks after its cd lines too.
    struct Walk {
        std::string folder;
        std::string namePattern;
        WalkSettings settings; // its output folder by absolute name
    };

    bool makesToc_;
    std::string base_; // the folder the cd lines led to: "" or ending in '/'
    WalkSettings settings_;
    bool toc_;
    std::string tocFileName_;
    int32_t tocLine_ = 0;
    bool deleteFiles_;       // deletefiles, or copyfiles with it (a move)
    bool deleteDirectories_; // deletedirectories, which deletes files too
    // The one output of the run, while no input has started it.
    std::string outputName_;
    int32_t outputLine_ = 0;
    bool outputStarted_ = false;
    std::string lastPlacement_; // where it was last placed
    std::string outputBase_;    // the folder it started in

    std::vector<Planned> planned_;
    std::vector<Walk> walks_;
    std::vector<std::string> namedInputs_;
    std::vector<std::pair<int32_t, int32_t>> loops_; // first and last line

    std::string placed(const std::string& name, const std::string& base) const;
    std::string placed(const std::string& name) const { return placed(name, base_); }
    WalkSettings placedSettings() const;
    void plan(const std::string& path, int32_t line, const std::string& pdfInput = {});
    void planToc(const std::string& pdf);
    // A walking line: the one output, when it is not started yet, starts in
    // the current folder, surely when `starts`, or perhaps.
    void meetsInput(bool starts);
    void walkFolder(const std::string& folder, int32_t line);
    void walkPattern(const std::string& pattern, int32_t line);
    void namedFile(const std::string& path, const std::string& inputDirectory, const std::string& relativePath,
                   int32_t line);
    void noteWalk(const std::string& folder, const std::string& namePattern, WalkSettings settings);
    bool readByWalk(const std::string& path) const;
    bool inLoop(int32_t line) const;
};

} // namespace tsylib
