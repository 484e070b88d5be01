// The base of every file converter: the parameter map and the settings read
// from it, the life cycle of one output PDF, outlines, the open action, the
// console messages and the command line of the console converters.
//
// A concrete converter supplies convertStream() (one opened input to pages) and
// usually setParameterDefaults() and applyParameters() for its own keys. Call
// order per output document: createPdf(); per input convertFile(), then, when it
// returned a page, addBookmark() and setOpenAction() with that page, after which
// the caller clears newDocument; at the end closePdf().
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "converter/commandline.h"
#include "converter/outputdocument.h"
#include "converter/runfiles.h"
#include "foundation/exception.h"
#include "foundation/filestate.h"
#include "foundation/interrupt.h"
#include "foundation/maker.h"
#include "foundation/tsyini.h"

namespace tsylib {

class PdfBase;
class IPdfDict;
class SafeOutputFile;
class VFontBase;
class WriterWatch;
struct TSYPdfCanvasSettings;

// The counters of one run, shared by every converter of a run or library handle.
class ConverterStats {
public:
    int32_t filesConverted;
    int32_t pdfFilesWritten;
    int32_t pagesInPdf;
    int32_t pagesInFile;
    // Pages of the current input left out for a fault (a TIFF page that could
    // not be read); pages passed over on purpose, such as thumbnails, are not.
    int32_t pagesSkipped;
    int32_t totalPages;
    int32_t pageNumber;

    ConverterStats() { reset(); }
    void reset();
};

// How a viewer shows the first page when it opens the document.
enum class OpenActionMode : uint8_t { none = 0, fit = 1, fith = 2, fitv = 3 };

class Converter {
public:
    // Made by createPdf and owned, or lent by its owner (a library handle).
    OutputDocument document;
    VFontBase* fontRegistry = nullptr; // not owned
    // The counters in use: shared ones, or ownStatistics.
    ConverterStats* statistics;
    // True when the converter made its own counters.
    const bool ownsStatistics;
    // Held only while createPdf() tests the output; kept for isPdfOpen().
    std::unique_ptr<std::ostream> outputStream;
    std::string commandFileName;
    std::string currentTitle;
    std::string currentFileName;
    std::string outputName;
    std::string currentInputPath;
    std::string outputDirectory;
    std::string copyDirectory;
    std::string annotationText;
    std::string annotationAppearance;
    std::string annotationRectangle;
    std::string annotationFont;
    std::string annotationFontHeight;
    std::string annotationOptions;
    // Completes every font spec of one word (withDefaultEncoding).
    std::string defaultEncoding;
    bool textLayer = false;
    std::string textLayerOptions;
    std::string bookmarkDelimiter = "\\";
    bool bookmarkDisplay = true;
    bool webOptimize = false;
    bool resetPageNumber = true;
    int32_t canvasSize = 524288;
    bool toc = false;
    std::string tocFileName;
    // The table of contents of the current document: opened by the console run,
    // written by the page extras, copied into tocFileName by closePdf() with
    // the PDF (and dropped with the document when the PDF is not written).
    std::unique_ptr<std::iostream> tocStream;
    std::string fileMatch = "*.*";
    bool perFileOutput = false;
    bool perDirectoryOutput = false;
    bool force = false;
    bool recurse = false;
    bool newDocument = true;
    bool bookmark = false;
    bool thumbnail = false;
    bool bookmarkFileNameExtension = false;
    bool compression = false;
    bool iCompression = true;
    int32_t flateLevel = 9;
    OpenActionMode openAction = OpenActionMode::none;
    bool outputIsDirectory = false;
    std::string defaultOutputName = "default.pdf";
    std::string profileFileName;
    std::string programName;
    std::string programDescription;
    std::string programDirectory; // ends with '/'
    std::string info;
    std::unique_ptr<CommandLineArgMultiString> infoValues;    // the -i values
    std::unique_ptr<CommandLineArgMultiString> profileValues; // the -P values
    IPdfDict* outlineRoot = nullptr; // owned by the document
    bool deleteFiles = false;
    bool deleteDirectories = false;
    bool copyFiles = false;
    int32_t verboseLevel = 2;
    float defaultDpi = 300.0f;
    int32_t rotateAngle = 0;
    int8_t rotateMode = 4;
    int32_t maxPages = 0;
    int32_t documentBlockSize = 2048;
    int32_t documentBlocksPerBuffer = 16;
    int32_t documentGrowBlocks = 48;
    int32_t documentBufferCount = 4;
    // An input of the current document that closePdf() copies, moves or
    // deletes: its state when it was read, and whether it was kept in place
    // because it had changed since (or was still being written).
    struct ConvertedInput {
        std::string path;
        FileState state;
        bool changed = false;
        bool removed = false; // deleted or moved by closePdf
        // Wholly in the document: only such an input is copied, moved or
        // deleted. One with a page left out for a fault stays where it is,
        // and the document still holds what was read of it.
        bool whole = true;
    };
    std::vector<ConvertedInput> convertedFiles;
    // Set while a watch loop walks: an input kept because it changed is
    // converted again at a later scan, so keeping it is no warning.
    bool retryChangedInputs = false;
    // Set by such a loop when it deletes or moves its inputs (not owned): an
    // input its folder's events show still being written stays in place.
    WriterWatch* writerWatch = nullptr;
    // What closePdf() could not do after its PDF was in place (an input kept
    // where it was, a table of contents not put in place beside the PDF),
    // counted over the run: each was a warning, and each leaves the run
    // incomplete.
    int32_t undoneAfterWrite = 0;
    // Every output this run wrote, by absolute name, with the inputs it
    // holds (in a run that copies, moves or deletes them): each one's state
    // when it was read and what the run did with it. The one record of what
    // the run wrote and did; mayReplace() and the console run's walk read it.
    std::map<std::string, std::vector<ConvertedInput>> writtenOutputs;
    // What the run reads and no output of it may replace; the console run
    // fills it.
    RunFiles runFiles;
    IniProfile parameters;

    // Shares `stats` when given (never releases it); otherwise owns its own.
    explicit Converter(ConverterStats* stats = nullptr);
    virtual ~Converter();

    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    virtual void addBookmark(IPdfDict* page, std::string path, std::string title);
    virtual void setOpenAction(IPdfDict* page);
    virtual void setParameterDefaults() {}
    virtual void applyParameters() {}
    virtual void closePdf();
    virtual void createPdf();
    virtual bool isPdfOpen() { return outputStream != nullptr; }
    // Whether an output document is under way (created, not yet written or
    // dropped), and dropping it unwritten. The console run goes through these
    // rather than `document`, so a converter whose document lives elsewhere
    // (inside the shared library) takes part in the run. Dropping touches
    // nothing on disk: no output file exists before closePdf writes it, and an
    // earlier output of that name stays as it is (its table of contents too).
    virtual bool hasDocument() const { return document != nullptr; }
    virtual void discardDocument();
    virtual void setDocumentInfo();
    // Converts one opened input into pages of `document`; returns the first page
    // it produced, or null.
    virtual IPdfDict* convertStream(std::istream& input, std::string title) = 0;
    virtual IPdfDict* convertFile(std::string fileName, std::string title);
    // The message convertFile would fail with for `fileName` before reading
    // anything (sandrel: no converter for its extension); empty when none.
    virtual std::string knownRefusal(const std::string& fileName) const {
        (void)fileName;
        return {};
    }
    // Whether `toc` on makes this converter write a table of contents.
    virtual bool makesTableOfContents() const { return true; }
    // Whether the file holds an image of a kind this converter converts (by
    // its first bytes). A table of contents never does: a file at its name
    // that holds none is an earlier one, and one that does is an input.
    virtual bool holdsConvertibleImage(const std::string& fileName) const {
        (void)fileName;
        return false;
    }
    virtual void loadProfile(std::string profileName) { (void)profileName; }
    virtual bool parseCommandLine(CommandLine& commandLine) {
        (void)commandLine;
        return true;
    }
    // The converter's output: messages, status lines and progress marks. Library
    // code writes only through these; the base drops everything, CLIConverter
    // writes to standard output, the shared library and the GUI put them where
    // they want. writeLine ends a line, writeText does not.
    virtual void writeLine(std::string text) { (void)text; }
    virtual void writeText(std::string text) { (void)text; }

    // Writes `text` as a line when verboseLevel is at least `level`.
    void logMessage(int32_t level, const std::string& text);
    // Whether the line that reports an input failed with `failure` is written
    // whatever verboseLevel says.
    virtual bool reportsFailureAlways(const Exception& failure) const {
        (void)failure;
        return false;
    }

    // Page extras: every converter calls addPageExtras once for each page it
    // has finished. It adds the annotation, the text layer and the
    // table-of-contents line, counts the page, compresses its contents when
    // asked to and throws EMaxPagesExceeded once the document is full.
    void addPageExtras(IPdfDict* page);
    void addPageAnnotation(IPdfDict* page);
    void addTextLayer(IPdfDict* page);
    void addTocEntry(std::string title);
    // The name of the current page's text-layer file, relative to the input's
    // folder; an empty pattern takes the FILENAME of textLayerOptions.
    std::string textLayerFileName(std::string pattern);
    // Opens the table of contents' private scratch stream when toc is on and
    // none is open; the console run calls it before each input.
    void openTocStream();

    // The template language: "&p", "&A", "&D", ... replaced by their values.
    std::string expandPlaceholders(std::string text);
    // The last level of the current title (or of the output name).
    std::string bookmarkTitle();
    // The output PDF's file name without its folder.
    std::string outputFileName();
    // Upper-case Roman numeral; empty for n <= 0 or a numeral over 19 letters.
    static std::string romanNumeral(int32_t n);

    void setCommonParameterDefaults();
    void applyCommonParameters();
    // What the image converters copy into the document's canvas settings
    // before each canvas page: Flate level, thumbnails (on or off), the turn,
    // image compression and the default resolution.
    void copyCanvasSettings(TSYPdfCanvasSettings& settings) const;
    void parseOpenAction(std::string value);
    void setTextLayerOptions(std::string value) { textLayerOptions = std::move(value); }
    void setBookmarkDelimiter(std::string value) { bookmarkDelimiter = std::move(value); }
    void setTocFileName(std::string value) { tocFileName = std::move(value); }
    void applyCommandLineParameters();
    std::string profilePath();

    // Lists an input converted into the current document, with its state
    // when it was read, when copyfiles or deletefiles will act on it after
    // the document is written; `whole` false when a page of it was left out,
    // so that it stays where it is.
    void noteConvertedFile(const std::string& path, const FileState& asRead, bool whole = true);

    // Whether this run wrote the output of that absolute name.
    bool wroteOutput(const std::string& absoluteName) const { return writtenOutputs.count(absoluteName) != 0; }
    // Whether a run that moves or deletes its inputs may replace the file
    // `name`: an output it wrote itself, none of whose inputs it moved or
    // deleted, each still there as it was read (same file, same state).
    // Otherwise the output may hold the only copy of an earlier input.
    bool mayReplace(const std::string& name) const;
    // The name the current document would be written under now: outputName,
    // or in a run that moves or deletes its inputs the first name from it on
    // that is free or that it may replace (see settleOutputName).
    std::string outputNameToWrite() const;

    // What the current document and the page counters held before an input
    // went in, so that an input that fails part-way can be taken out again.
    struct InputMark {
        size_t pages = 0;
        uint64_t serial = 0;
        ConverterStats statistics;
        int64_t tocLength = -1; // -1: no table of contents open
    };
    InputMark markInput();
    // Takes out what the input added since `mark`: its pages (with their
    // annotations, links and beads), the objects nothing refers to any more,
    // its table-of-contents line and its page counts. Outline entries are
    // made only after an input has been converted, so it has none.
    void dropInput(const InputMark& mark);

    // The lock-file name that blocks writing `outputName`: beside it, with its
    // extension replaced by ".lck".
    static std::string lockFileName(const std::string& outputName);
    // Refuses an output whose lock file exists: EConvertError "lock file
    // present for NAME, cannot create file".
    static void refuseLockedOutput(const std::string& outputName);

    // Refuse names under which writing would replace a file of the run, before
    // anything is written. An output named like a lock file (".lck"), or that
    // is a file the run reads: EFCreateError "Could not create pdf file NAME:
    // it is ...". A table of contents named like a PDF or a lock file, or that
    // is the PDF `pdf` (empty: none yet) or a file the run reads: Exception
    // "Can't open table of contents file NAME: it is ...". The first form
    // checks tableOfContentsPath(), the second the table of contents `name`.
    void checkOutputName(const std::string& name) const;
    void checkTocName(const std::string& pdf) const;
    void checkTocName(const std::string& name, const std::string& pdf) const;
    // Where the table of contents goes: tocFileName in the folder that was
    // current when the output under way was created, so a later change of
    // folder moves it no more than the PDF; with none under way, as it reads.
    std::string tableOfContentsPath() const;

protected:
    // Writes the document onto the open temporary output.
    virtual void writeDocument(std::ostream& out);
    // Copies, moves or deletes the inputs of the output just written
    // (convertedFiles), as copyfiles and deletefiles say, one at a time. An
    // input is moved or deleted only while it is still the file that was
    // read (InputHold); one that changed is kept in place (marked `changed`).
    // An input that cannot be copied, moved or deleted stays where it is with
    // a warning (warnAfterWrite): its PDF is in place, and the other inputs
    // go on. A stop never leaves an input in two places or none; closePdf
    // holds the run's completed status back until the last one is handled.
    void handleConvertedFiles();
    // Made before an output is committed: while its inputs are still to be
    // copied, moved or deleted the run is not done, so the completed status
    // is held back and a second signal meanwhile ends the run as stopped.
    class PendingInputs {
    public:
        explicit PendingInputs(Converter& converter);
        // Once the output is in place: handles its inputs
        // (handleConvertedFiles) and lets the completed status stand,
        // incomplete when one of them was kept.
        void handle();

    private:
        Converter& c;
        const int32_t undoneBefore;
        std::optional<CompletedStatusHeldBack> held;
    };
    // A warning about something left undone once an output is in place: the
    // run goes on, and its completed status (even one that stands already)
    // becomes the incomplete one.
    void warnAfterWrite(const std::string& text);
    // Deleting or moving one input for handleConvertedFiles, and what it says
    // of one kept in place because it changed. A move into a folder where a
    // different file has the input's name takes the next free name beside
    // it, the PDF's number first (scan-2.txt with scan-2.pdf), then
    // NAME-2, NAME-3, ...: every input moved stays, under some name.
    void deleteInput(ConvertedInput& input);
    void moveInput(ConvertedInput& input, const std::string& target);
    void keepChanged(ConvertedInput& input, InputHold::Verdict verdict);
    // The steps of a move or a delete that the file system may refuse (errno
    // set), apart so that a test can refuse one as a file system would: a
    // rename that never replaces a file, and the removal of a name.
    virtual bool renameWithoutReplacing(const std::string& from, const std::string& to);
    virtual bool removeName(const std::string& path);
    // How the commit of a document treats a file at its name.
    enum class Commit {
        replacing,     // an earlier output of that name is replaced
        neverReplacing // the name was free: a file made there meanwhile stays, and the next free name is taken
    };
    // Where the document goes, settled right before it is written. In a run
    // that moves or deletes its inputs an existing output may hold the only
    // copy of an earlier input: it is replaced only when mayReplace() says
    // so, else the document takes the first free name NAME-2.pdf,
    // NAME-3.pdf, ... (no file, no lock file, no file the run reads), and
    // its commit never replaces a file (nextFreeOutputName). Sets outputName.
    // Other runs keep their name and replace.
    Commit settleOutputName();
    // The first free name from the one asked for on; empty when none.
    std::string nextFreeOutputName();
    // Once an output is in place and its inputs handled: what it holds and
    // what the run did with each of its inputs (writtenOutputs).
    void recordOutput();

private:
    // The name asked for, before settleOutputName, and the number of the
    // name taken (1: the name asked for; k: NAME-k.pdf).
    std::string outputBase;
    int outputNumber = 1;
    // Name k from `base` on: the name itself, then NAME-2.pdf, NAME-3.pdf, ...
    static std::string numberedName(const std::string& base, int k);
    // Whether nothing stands under name k from `base` on, nor its lock file
    // (but for the name asked for, whose lock refused the output already),
    // nor is it a file the run reads.
    bool freeOutputName(const std::string& name, int k) const;
    // The first name from `base` on that is free or that may be replaced,
    // with its number; 0 when there is none.
    std::pair<std::string, int> writableOutputName(const std::string& base) const;
    std::unique_ptr<ConverterStats> ownStatistics;
    // The working folder when the output under way was created.
    std::string folderAtCreation;

    // The table of contents written to a temporary file beside tocFileName,
    // to be committed right after the PDF; null when there is none. Throws
    // before anything is in place when it cannot be written.
    std::unique_ptr<SafeOutputFile> stageTableOfContents();
    // The table of contents' scratch stream cut back to `length` bytes.
    void trimTocStream(int64_t length);
    int64_t tocLength();
    void countNewItem(IPdfDict* parent);
};

// Enters "-i Key:Value" option values into the document's Info.
void setInfoOptions(PdfBase& document, const CommandLineArgMultiString& values);
// CreationDate and Creator, which every document we make carries.
void stampInfo(PdfBase& document);

class CLIConverter : public Converter {
public:
    explicit CLIConverter(ConverterStats* stats = nullptr) : Converter(stats) {}

    void loadProfile(std::string profileName) override;
    bool parseCommandLine(CommandLine& commandLine) override;
    void writeLine(std::string text) override;
    void writeText(std::string text) override;
    virtual void printUsage();
};

} // namespace tsylib
