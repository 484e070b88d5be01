#include "converter/converter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <iostream>
#include <limits>

#include "converter/extrastext.h"
#include "foundation/interrupt.h"
#include "foundation/filedescriptor.h"
#include "foundation/inputfile.h"
#include "foundation/numbers.h"
#include "foundation/ostools.h"
#include "foundation/safeoutput.h"
#include "foundation/tsysfunc.h"
#include "foundation/tsystring.h"
#include "foundation/utf8.h"
#include "foundation/writerwatch.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfcontent.h"
#include "pdf/pdfdate.h"
#include "pdf/pdfindirect.h"
#include "pdf/pdfobject.h"

namespace tsylib {

namespace {

// A parameter map value; a missing key is entered with an empty value.
const std::string& param(IniProfile& map, const char* key) { return map[key]; }

bool paramBool(IniProfile& map, const char* key) { return parseBool(key, map[key]); }

enum class CopyResult { copied, alreadyThere, sameFile, refused };

bool sameContent(const std::string& a, const std::string& b) {
    InputFile fa(a), fb(b);
    if (!fa || !fb)
        return false;
    std::vector<char> ba(65536), bb(65536);
    for (;;) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        const auto na = fa.gcount(), nb = fb.gcount();
        if (na != nb || !std::equal(ba.begin(), ba.begin() + na, bb.begin()))
            return false;
        if (fa.bad() || fb.bad())
            return false;
        if (na == 0 || fa.eof() || fb.eof())
            return fa.eof() == fb.eof();
    }
}

// Where an input's copy would go, a file of its name that is not the same
// file nor the same bytes is never replaced nor taken for the copy.
constexpr const char* differentFileExists = "a different file of that name exists";

enum class AtTarget { nothing, sameFile, sameBytes, differentFile };

// What stands at `target` for the regular file `source` (whose stat is `src`).
AtTarget atTarget(const std::string& source, const struct stat& src, const std::string& target) {
    struct stat dst{};
    if (::stat(target.c_str(), &dst) != 0)
        return AtTarget::nothing;
    if (src.st_dev == dst.st_dev && src.st_ino == dst.st_ino)
        return AtTarget::sameFile;
    if (S_ISREG(dst.st_mode) && sameContent(source, target))
        return AtTarget::sameBytes;
    return AtTarget::differentFile;
}

// Copies `source` to `target` through a checked temporary file, never
// replacing a file that is already there. A refused copy gives its reason.
CopyResult copyChecked(const std::string& source, const std::string& target, std::string& reason) {
    struct stat src{};
    if (::stat(source.c_str(), &src) != 0) {
        reason = std::strerror(errno);
        return CopyResult::refused;
    }
    if (!S_ISREG(src.st_mode)) {
        reason = "not a regular file";
        return CopyResult::refused;
    }
    switch (atTarget(source, src, target)) {
    case AtTarget::sameFile:
        return CopyResult::sameFile;
    case AtTarget::sameBytes:
        return CopyResult::alreadyThere;
    case AtTarget::differentFile:
        reason = differentFileExists;
        return CopyResult::refused;
    case AtTarget::nothing:
        break;
    }
    if (copyFile(source, target, false))
        return CopyResult::copied;
    reason = std::strerror(errno);
    return CopyResult::refused;
}

} // namespace

// ---------------------------------------------------------------------------
// Base class

void ConverterStats::reset() {
    filesConverted = 0;
    pdfFilesWritten = 0;
    pagesInPdf = 0;
    pagesInFile = 0;
    pagesSkipped = 0;
    totalPages = 0;
    pageNumber = 1;
}

Converter::Converter(ConverterStats* stats)
    : statistics(stats), ownsStatistics(stats == nullptr),
      ownStatistics(stats ? nullptr : std::make_unique<ConverterStats>()) {
    if (ownStatistics)
        statistics = ownStatistics.get();
}

Converter::~Converter() {
    outputStream.reset();
    infoValues.reset();
    document.reset();
    profileValues.reset();
    tocStream.reset();
}

void Converter::logMessage(int32_t level, const std::string& text) {
    if (verboseLevel >= level)
        writeLine(text);
}

IPdfDict* Converter::convertFile(std::string fileName, std::string title) {
    InputFile input;
    if (!input.open(fileName))
        throw EFOpenError("Can not open file " + fileName);
    currentFileName = fileName;
    if (title.empty())
        title = fileName;
    return convertStream(input, std::move(title));
}

// ---------------------------------------------------------------------------
// Common parameters

void Converter::setCommonParameterDefaults() {
    static const char* const defaults[][2] = {
        {"bookmark", "false"},
        {"thumbnail", "false"},
        {"bookmarkfilenameextension", "false"},
        {"openaction", "none"},
        {"compression", "false"},
        {"icompression", "true"},
        {"flatelevel", "9"},
        {"defaultdpi", "300"},
        {"deletefiles", "false"},
        {"deletedirectories", "false"},
        {"copyfiles", "false"},
        {"copydirectory", ""},
        {"canvassize", ".5MB"},
        {"annotationtext", ""},
        {"annotationappearance", "0 0 1 rg"},
        {"annotationrectangle", "18 -38 -18 -18"},
        {"annotationfont", "Helvetica WinAnsiEncoding"},
        {"annotationfontheight", "10"},
        {"annotationoptions", "allpages=false"},
        {"verboselevel", "2"},
        {"info", ""},
        {"textlayer", "false"},
        {"textlayeroptions", ">@-###.txt"},
        {"bookmarkdelimiter", "\\"},
        {"bookmarkdisplay", "open"},
        {"weboptimize", "false"},
        {"resetpagenumber", "false"},
        {"toc", "false"},
        {"tocfilename", "tttoc.txt"},
        {"tocstring1", "&A ... &p"},
        {"tocstring2", "&A ... &p"},
        {"tocstring3", "&A ... &p"},
        {"tocstring4", "&A ... &p"},
        {"anglemode", "angle"},
        {"angle", "0"},
        {"garbagecollection", "true"},
        {"maxpages", "0"},
    };
    for (const auto& entry : defaults)
        parameters[entry[0]] = entry[1];
}

void Converter::applyCommonParameters() {
    IniProfile& p = parameters;
    bookmark = paramBool(p, "bookmark");
    thumbnail = paramBool(p, "thumbnail");
    bookmarkFileNameExtension = paramBool(p, "bookmarkfilenameextension");
    {
        // zlib knows the levels -1 (its default) to 9; anything else would fail
        // every page later.
        const int32_t level = readWhole(param(p, "flatelevel"));
        if (level < -1 || level > 9)
            throw Exception("The FlateLevel parameter must be between -1 and 9");
        flateLevel = level;
    }
    compression = paramBool(p, "compression");
    iCompression = paramBool(p, "icompression");
    deleteFiles = paramBool(p, "deletefiles");
    deleteDirectories = paramBool(p, "deletedirectories");
    if (deleteDirectories)
        deleteFiles = true;
    copyFiles = paramBool(p, "copyfiles");
    fileMatch = param(p, "filematch");
    copyDirectory = param(p, "copydirectory");
    if (!copyDirectory.empty())
        copyDirectory = endAsDirectory(copyDirectory);
    annotationText = param(p, "annotationtext");
    annotationRectangle = param(p, "annotationrectangle");
    {
        // A box the page can hold: each number within the largest page side.
        const auto box = extras::splitList(annotationRectangle, TSYLineParse::defaultDelimiters);
        if (box.size() == 4)
            for (const std::string& number : box)
                if (!(std::fabs(readDecimal(number)) <= largestPageSide))
                    throw Exception("The AnnotationRectangle parameter must hold four numbers between -14400 and 14400");
    }
    openAction = OpenActionMode::none;
    parseOpenAction(param(p, "openaction"));
    annotationAppearance = param(p, "annotationappearance");
    annotationFont = param(p, "annotationfont");
    defaultEncoding = param(p, "defaultencoding");
    annotationFontHeight = param(p, "annotationfontheight");
    annotationOptions = param(p, "annotationoptions");
    {
        // Whole blocks of 64 KiB, rounded up; kept within the 32-bit range.
        const int64_t n = p.parseNumber("canvassize", param(p, "canvassize"));
        constexpr int64_t block = 65536;
        constexpr int64_t largest = (int64_t(std::numeric_limits<int32_t>::max()) / block) * block;
        int64_t rounded = n <= 0 ? block : ((n - 1) / block + 1) * block;
        canvasSize = static_cast<int32_t>(std::min(rounded, largest));
    }
    textLayer = paramBool(p, "textlayer");
    setTextLayerOptions(param(p, "textlayeroptions"));
    setBookmarkDelimiter(param(p, "bookmarkdelimiter"));
    {
        const TSYString display(param(p, "bookmarkdisplay"));
        const std::string upper = display.toUpper();
        if (upper == "OPEN")
            bookmarkDisplay = true;
        else if (upper == "CLOSED")
            bookmarkDisplay = false;
        else
            throw Exception("Invalid value in BookmarkDisplay parameter");
    }
    resetPageNumber = paramBool(p, "resetpagenumber");
    webOptimize = paramBool(p, "weboptimize");
    toc = paramBool(p, "toc");
    setTocFileName(param(p, "tocfilename"));
    verboseLevel = readWhole(param(p, "verboselevel"));
    info = param(p, "info");
    {
        const double dpi = readDecimalOrSpecial(param(p, "defaultdpi"));
        // Only a finite value that fits a float is stored: anything else would
        // reach page sizes as infinity.
        const bool finite = fitsFloat(dpi);
        if (finite)
            defaultDpi = static_cast<float>(dpi);
        if (!finite || !(static_cast<double>(defaultDpi) > 0.0001))
            throw Exception("The DefaultDPI parameter must be greater than zero");
    }
    maxPages = readWhole(param(p, "maxpages"));
    {
        const std::string& rotate = param(p, "rotate");
        if (rotate == "+L" || rotate == "L")
            rotateMode = 2;
        else if (rotate == "-L")
            rotateMode = 3;
        else if (rotate == "+P" || rotate == "P")
            rotateMode = 0;
        else if (rotate == "-P")
            rotateMode = 1;
        else {
            rotateMode = 4;
            rotateAngle = readWhole(rotate);
        }
    }
}

// ---------------------------------------------------------------------------
// Open action

void Converter::parseOpenAction(std::string value) {
    if (!newDocument)
        return;
    const std::string lower = TSYString(value).toLower();
    if (lower.empty() || lower == "none")
        openAction = OpenActionMode::none;
    else if (lower == "fit")
        openAction = OpenActionMode::fit;
    else if (lower == "fith")
        openAction = OpenActionMode::fith;
    else if (lower == "fitv")
        openAction = OpenActionMode::fitv;
    else
        throw Exception("invalid OpenAction specified in ini file, use none, fit, fith, or fitv");
}

void Converter::setOpenAction(IPdfDict* page) {
    if (!page || !newDocument || openAction == OpenActionMode::none || !document)
        return;
    auto action = std::make_unique<PdfArray>();
    action->add(page);
    switch (openAction) {
    case OpenActionMode::fit:
        action->add(new PdfName("Fit"));
        break;
    case OpenActionMode::fith: {
        float top = 0.0f;
        if (auto* box = dynamic_cast<PdfArray*>(page->get("MediaBox")); box && !box->empty())
            if (auto* last = dynamic_cast<PdfFloat*>((*box)[box->size() - 1]))
                top = last->value;
        action->add(new PdfName("FitH"));
        action->add(new PdfFloat(top));
        break;
    }
    case OpenActionMode::fitv:
        action->add(new PdfName("FitV"));
        action->add(new PdfNumber(0));
        break;
    case OpenActionMode::none:
        return;
    }
    document->catalog->put("OpenAction", action.release());
}

// ---------------------------------------------------------------------------
// Output document

std::string Converter::lockFileName(const std::string& outputName) {
    return stripExtension(outputName) + ".lck";
}

void Converter::refuseLockedOutput(const std::string& outputName) {
    if (fileExists(lockFileName(outputName)))
        throw EConvertError("lock file present for " + outputName + ", cannot create file");
}

void Converter::checkOutputName(const std::string& name) const {
    // Its own lock file would lock it, and it another output, for good.
    if (TSYString(fileNamePart(name)).toLower().ends_with(".lck"))
        throw EFCreateError("Could not create pdf file " + name + ": it is named as a lock file");
    const std::string clash = runFiles.clash(name);
    if (!clash.empty())
        throw EFCreateError("Could not create pdf file " + name + ": " + clash);
}

void Converter::checkTocName(const std::string& pdf) const { checkTocName(tableOfContentsPath(), pdf); }

void Converter::checkTocName(const std::string& name, const std::string& pdf) const {
    // A later output or its lock could have such a name (one PDF per file or
    // folder): a table of contents is never one.
    const std::string extension = TSYString(fileNamePart(name)).toLower();
    if (extension.ends_with(".pdf"))
        throw Exception("Can't open table of contents file " + name + ": it is named as a PDF file");
    if (extension.ends_with(".lck"))
        throw Exception("Can't open table of contents file " + name + ": it is named as a lock file");
    std::string clash = runFiles.clash(name);
    if (clash.empty() && !pdf.empty() && samePlace(name, pdf))
        clash = "it is the PDF file " + pdf;
    if (!clash.empty())
        throw Exception("Can't open table of contents file " + name + ": " + clash);
}

std::string Converter::tableOfContentsPath() const {
    if (!hasDocument() || folderAtCreation.empty() || tocFileName.empty() || tocFileName[0] == '/' ||
        absolutePath(".") == folderAtCreation)
        return tocFileName;
    return endAsDirectory(folderAtCreation) + tocFileName;
}

void Converter::createPdf() {
    convertedFiles.clear();
    outputStream.reset();
    checkOutputName(outputName);
    refuseLockedOutput(outputName);

    // Test that the output can be written without leaving anything behind,
    // under the name it will take (in a run that moves or deletes its
    // inputs a name that may not be replaced gives way to the next free one).
    const std::string name = outputNameToWrite();
    std::string reason;
    canCreateOutput(name, &reason);
    newDocument = true;
    if (!reason.empty())
        throw EFCreateError("Could not create pdf file " + name + ": " + reason);
    // The table of contents goes with the PDF: a name it cannot be written
    // under stops the output before anything is written, as the PDF's own does.
    folderAtCreation = absolutePath(".");
    if (toc) {
        checkTocName(outputName);
        if (!canCreateOutput(tocFileName, &reason))
            throw Exception("Can't open table of contents file " + tocFileName + ": " + reason);
    }

    auto fresh = std::make_unique<PdfBase>(fontRegistry, documentBlockSize, documentBlocksPerBuffer,
                                           documentGrowBlocks, documentBufferCount);
    outlineRoot = nullptr;
    document = std::move(fresh);
    setDocumentInfo();
}

namespace {

// Whether anything stands under the name, a link to nothing among them.
bool nameTaken(const std::string& name) {
    struct stat st{};
    return ::lstat(name.c_str(), &st) == 0 || errno != ENOENT;
}

// Names tried beside a taken output (or a moved input's taken name) before
// the run gives up.
constexpr int maxOutputNumber = 100000;

} // namespace

std::string Converter::numberedName(const std::string& base, int k) {
    if (k == 1)
        return base;
    const std::string stem = stripExtension(base);
    return stem + "-" + std::to_string(k) + base.substr(stem.size());
}

bool Converter::freeOutputName(const std::string& name, int k) const {
    if (nameTaken(name))
        return false;
    // The lock file of the name asked for refused the output already.
    return k == 1 || (!nameTaken(lockFileName(name)) && runFiles.clash(name).empty());
}

bool Converter::mayReplace(const std::string& name) const {
    const auto found = writtenOutputs.find(absolutePath(name));
    struct stat st{};
    if (found == writtenOutputs.end() || ::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Written while the run kept its inputs, it lists none: what it holds is unknown.
    if (found->second.empty())
        return false;
    return std::all_of(found->second.begin(), found->second.end(), [](const ConvertedInput& input) {
        return !input.removed && FileState::of(input.path) == input.state;
    });
}

std::pair<std::string, int> Converter::writableOutputName(const std::string& base) const {
    for (int k = 1; k <= maxOutputNumber; ++k) {
        const std::string name = numberedName(base, k);
        if (freeOutputName(name, k) || mayReplace(name))
            return {name, k};
    }
    return {std::string(), 0};
}

std::string Converter::outputNameToWrite() const {
    if (!deleteFiles)
        return outputName;
    const std::string name = writableOutputName(outputName).first;
    return name.empty() ? outputName : name;
}

Converter::Commit Converter::settleOutputName() {
    outputBase = outputName;
    outputNumber = 1;
    if (!deleteFiles)
        return Commit::replacing;
    const auto [name, k] = writableOutputName(outputBase);
    if (k == 0)
        throw EFCreateError("Could not create pdf file " + outputName + ": no free name beside it");
    outputName = name;
    outputNumber = k;
    return nameTaken(name) ? Commit::replacing : Commit::neverReplacing;
}

std::string Converter::nextFreeOutputName() {
    for (int k = 1; k <= maxOutputNumber; ++k) {
        const std::string name = numberedName(outputBase, k);
        if (freeOutputName(name, k)) {
            outputName = name;
            outputNumber = k;
            return name;
        }
    }
    return {};
}

void Converter::recordOutput() { writtenOutputs[absolutePath(outputName)] = convertedFiles; }

void Converter::setDocumentInfo() {
    if (!document)
        return;
    if (!info.empty()) {
        const TSYLineParse items(info, ",", false);
        for (const std::string& item : items.tokens) {
            const auto colon = item.find(':');
            if (colon == std::string::npos)
                continue;
            document->setInfo(item.substr(0, colon).c_str(), item.substr(colon + 1).c_str());
        }
    }
    if (infoValues)
        setInfoOptions(*document, *infoValues);
    stampInfo(*document);
}

void setInfoOptions(PdfBase& document, const CommandLineArgMultiString& values) {
    for (const std::string& value : values) {
        const auto colon = value.find(':');
        if (colon == std::string::npos)
            throw ECommandLineError("option -i parameter does not contain a colon (':')");
        document.setInfo(value.substr(0, colon).c_str(), value.substr(colon + 1).c_str());
    }
}

void stampInfo(PdfBase& document) {
    document.setInfo("CreationDate", pdfDateString(nullptr));
    document.setInfo("Creator", makerWebAddress);
}

void Converter::writeDocument(std::ostream& out) { document->write(out, outputName); }

void Converter::discardDocument() {
    outputStream.reset();
    document.reset();
    outlineRoot = nullptr;
    tocStream.reset();
}

void Converter::closePdf() {
    if (statistics->pagesInPdf == 0 || !document) {
        if (perFileOutput || perDirectoryOutput)
            throw EFileConvertError("No pages to convert");
        throw Exception("No pages to convert");
    }

    // A stop requested before the write skips it; one during the write
    // discards it. Either way the earlier output stays, and so does the
    // earlier table of contents: it is staged beside its file before the PDF
    // is written, and put in place right after the PDF or not at all.
    bool committed = false;
    PendingInputs inputs(*this);
    if (!interruptRequested()) {
        const Commit commit = settleOutputName();
        const std::string planned = outputName;
        const std::unique_ptr<SafeOutputFile> stagedToc = stageTableOfContents();
        document->garbageCollection = paramBool(parameters, "garbagecollection");
        document->linearize = paramBool(parameters, "weboptimize");
        writeText("writing " + outputName);
        bool tocInPlace = true;
        std::function<std::string()> otherName;
        if (commit == Commit::neverReplacing)
            otherName = [&] { return nextFreeOutputName(); };
        try {
            committed = writeOutputFile(
                outputName, [&](std::ostream& out) { writeDocument(out); },
                [&] {
                    if (stagedToc)
                        tocInPlace = stagedToc->commit();
                },
                otherName);
        } catch (...) {
            writeLine(""); // end the "writing" line before the error is printed
            throw;
        }
        if (committed && outputName != planned)
            writeText(" (taken meanwhile: written as " + outputName + ")");
        writeLine("");
        if (!tocInPlace)
            warnAfterWrite("Could not write table of contents file " + stagedToc->target() + ": " +
                           std::strerror(stagedToc->error() != 0 ? stagedToc->error() : EIO));
    }
    if (committed) {
        ++statistics->pdfFilesWritten;
        statistics->pagesInFile = 0;
        statistics->pagesInPdf = 0;
    }
    document.reset();
    outlineRoot = nullptr;
    tocStream.reset();
    // Once the output is in place its inputs are handled whatever signal
    // comes now; a stopped output keeps them.
    if (committed) {
        inputs.handle();
        recordOutput();
    }
}

Converter::PendingInputs::PendingInputs(Converter& converter)
    : c(converter), undoneBefore(converter.undoneAfterWrite) {
    if (!c.convertedFiles.empty())
        held.emplace();
}

void Converter::PendingInputs::handle() {
    c.handleConvertedFiles();
    if (held)
        held->release(c.undoneAfterWrite > undoneBefore ? incompleteExitStatus : 0);
}

std::unique_ptr<SafeOutputFile> Converter::stageTableOfContents() {
    if (!tocStream)
        return nullptr;
    // Checked again: the name may have changed since the output was created.
    checkTocName(outputName);
    const std::string path = tableOfContentsPath();
    std::string reason;
    if (!canCreateOutput(path, &reason))
        throw Exception("Can't open table of contents file " + path + ": " + reason);
    auto out = std::make_unique<SafeOutputFile>(path);
    if (!out->isOpen())
        throw Exception("Can't open table of contents file " + path + ": " + std::strerror(out->error()));
    tocStream->clear();
    tocStream->seekg(0);
    StreamCopier copier;
    copier.copyAll(*tocStream, out->stream());
    const bool readOk = !tocStream->bad();
    if (!readOk || !out->stream() || !out->finish())
        throw Exception("Could not write table of contents file " + path + ": " +
                        std::strerror(out->error() != 0 ? out->error() : EIO));
    return out;
}

void Converter::noteConvertedFile(const std::string& path, const FileState& asRead, bool whole) {
    if (copyFiles || deleteFiles) {
        convertedFiles.push_back(ConvertedInput{path, asRead});
        convertedFiles.back().whole = whole;
    }
}

Converter::InputMark Converter::markInput() {
    InputMark mark;
    if (document) {
        mark.pages = document->pages.size();
        mark.serial = document->serialCount;
    }
    mark.statistics = *statistics;
    mark.tocLength = tocLength();
    return mark;
}

void Converter::dropInput(const InputMark& mark) {
    if (document) {
        while (document->pages.size() > mark.pages)
            document->deletePage(document->pages.back());
        document->lastPage = document->pages.empty() ? nullptr : document->pages.back();
        document->dropUnreferencedSince(mark.serial);
    }
    statistics->pagesInPdf = mark.statistics.pagesInPdf;
    statistics->pagesInFile = mark.statistics.pagesInFile;
    statistics->pagesSkipped = mark.statistics.pagesSkipped;
    statistics->totalPages = mark.statistics.totalPages;
    statistics->pageNumber = mark.statistics.pageNumber;
    trimTocStream(mark.tocLength);
}

void Converter::warnAfterWrite(const std::string& text) {
    ++undoneAfterWrite;
    raiseCompletedStatus(incompleteExitStatus);
    writeLine("**** Warning: " + text);
}

void Converter::handleConvertedFiles() {
    if (convertedFiles.empty())
        return;
    const std::string directory = copyDirectory.empty() ? directoryPart(outputName) : copyDirectory;
    for (ConvertedInput& input : convertedFiles) {
        if (!input.whole)
            continue;
        const std::string& file = input.path;
        const std::string target = directory + fileNamePart(file);
        // An input that the output has just replaced is the output now.
        if (deleteFiles && sameFile(file, outputName))
            continue;
        // The state check (InputHold) misses a writer that rewrote the input
        // in place within the file system's time granularity, leaving its size
        // and times as read, where no lease shows it (another user's file,
        // without CAP_LEASE): its folder's write events since do.
        if (deleteFiles && writerWatch && writerWatch->look(file) == WriterWatch::Seen::writing) {
            keepChanged(input, InputHold::Verdict::beingWritten);
            continue;
        }
        if (!copyFiles) {
            deleteInput(input);
        } else if (!deleteFiles) {
            std::string reason;
            if (copyChecked(file, target, reason) == CopyResult::refused)
                warnAfterWrite("Could not copy file " + file + " to " + target + ": " + reason);
        } else {
            moveInput(input, target);
        }
    }
}

void Converter::keepChanged(ConvertedInput& input, InputHold::Verdict verdict) {
    input.changed = true;
    const std::string text = "File " + input.path +
                             (verdict == InputHold::Verdict::beingWritten ? " is still being written"
                                                                          : " changed while it was converted") +
                             ", kept in place";
    if (retryChangedInputs)
        logMessage(2, text);
    else
        warnAfterWrite(text);
}

void Converter::deleteInput(ConvertedInput& input) {
    const std::string& file = input.path;
    struct stat st{};
    if (::lstat(file.c_str(), &st) != 0 && errno == ENOENT)
        return; // gone already: nothing to remove
    // (Something that is no regular file any more is left to unlink's refusal.)
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
        const InputHold hold(file, input.state);
        const InputHold::Verdict verdict = hold.verdict();
        if (verdict != InputHold::Verdict::whole)
            return keepChanged(input, verdict);
        if (removeName(file) || errno == ENOENT)
            return void(input.removed = true);
    } else if (removeName(file) || errno == ENOENT) {
        return void(input.removed = true);
    }
    warnAfterWrite("Could not delete file " + file + ", kept in place: " + std::strerror(errno));
}

bool Converter::renameWithoutReplacing(const std::string& from, const std::string& to) {
    return renameNoReplace(from, to);
}

bool Converter::removeName(const std::string& path) { return deleteFile(path); }

void Converter::moveInput(ConvertedInput& input, const std::string& target) {
    const std::string& file = input.path;
    std::string to = target; // where it goes: the target, or a free name beside it
    const auto refuse = [&](const std::string& reason) {
        if (fileExists(file))
            warnAfterWrite("Could not move file " + file + " to " + to + ", kept in place: " + reason);
        else
            warnAfterWrite("Could not copy file " + file + " to " + to + ": " + reason);
    };
    struct stat src{};
    if (::stat(file.c_str(), &src) != 0)
        return refuse(std::strerror(errno));
    if (!S_ISREG(src.st_mode))
        return refuse("not a regular file");
    const InputHold hold(file, input.state);
    InputHold::Verdict verdict = hold.verdict();
    if (verdict != InputHold::Verdict::whole)
        return keepChanged(input, verdict);
    // The names the input may take, in turn: its own, the number of the PDF
    // that holds it, then 2, 3, ... A name that a different file (or
    // anything else) has is passed over: a drop folder that brings a name
    // again keeps flowing, and no file of the copy folder is replaced.
    int number = 0;
    bool pdfNumberTried = outputNumber <= 1;
    const auto nextNumber = [&]() -> int {
        if (number == 0)
            return number = 1;
        if (!pdfNumberTried) {
            pdfNumberTried = true;
            return outputNumber;
        }
        number = number == 1 ? 2 : number + 1;
        if (number == outputNumber)
            ++number;
        return number <= maxOutputNumber ? number : 0;
    };
    int error = 0;
    for (int k = nextNumber();; k = nextNumber()) {
        if (k == 0)
            return refuse(differentFileExists);
        to = numberedName(target, k);
        if (k > 1) {
            if (nameTaken(to))
                continue;
        } else if (const AtTarget there = atTarget(file, src, to); there != AtTarget::nothing) {
            if (there == AtTarget::sameFile)
                return; // it already stands where it would go
            if (there == AtTarget::differentFile)
                continue;
            // Its copy is there already: only the input goes.
            if ((verdict = hold.verdict()) != InputHold::Verdict::whole)
                return keepChanged(input, verdict);
            if (!removeName(file) && errno != ENOENT)
                warnAfterWrite("Could not delete file " + file + ", kept in place: " + std::strerror(errno));
            else
                input.removed = true;
            return;
        }
        // In one step where the file system allows it, never over another
        // file (held signals cover the link and unlink that stand in for
        // it). A symbolic link named as the input is not moved itself: its
        // file is copied, and the link goes.
        struct stat named{};
        error = EXDEV;
        if (::lstat(file.c_str(), &named) == 0 && !S_ISLNK(named.st_mode)) {
            const StopSignalsHeld held;
            if (renameWithoutReplacing(file, to))
                return void(input.removed = true);
            error = errno;
        }
        if (error != EEXIST) // (taken meanwhile: the next name)
            break;
    }
    // A link made in place of the rename that could not be taken back.
    if (error != EXDEV && sameFile(file, to))
        return warnAfterWrite("Could not move file " + file + " to " + to + ": " + std::strerror(error) +
                              ", and it stands under both names");
    if (error != EXDEV)
        return refuse(std::strerror(error));
    // Across file systems: copied whole under a temporary name (which a
    // second signal removes), then put in place and the input removed with
    // the stop signals held, so that the input stands in one place only.
    // Each step's errno is taken right after it, never left from an earlier call.
    SafeOutputFile copy(to);
    const auto copyError = [&] { return copy.error() != 0 ? copy.error() : EIO; };
    std::vector<char> buffer(1 << 16);
    error = copy.isOpen() ? 0 : copyError();
    for (int64_t offset = 0; error == 0;) {
        const int64_t got = readAll(hold.descriptor(), buffer.data(), buffer.size(), offset);
        if (got < 0)
            error = errno != 0 ? errno : EIO;
        if (got <= 0)
            break;
        if (!copy.stream().write(buffer.data(), static_cast<std::streamsize>(got)))
            error = copyError();
        offset += got;
    }
    if (error == 0 && !copy.finish())
        error = copyError();
    if (error != 0) {
        copy.discard();
        return refuse(std::strerror(error));
    }
    const StopSignalsHeld held;
    if ((verdict = hold.verdict()) != InputHold::Verdict::whole) {
        copy.discard();
        return keepChanged(input, verdict);
    }
    const bool placed = copy.commitUnderFreeName([&]() -> std::string {
        for (int k = nextNumber(); k != 0; k = nextNumber())
            if (!nameTaken(numberedName(target, k)))
                return to = numberedName(target, k);
        return {};
    });
    if (!placed) {
        error = copyError();
        return refuse(error == EEXIST ? std::string(differentFileExists) : std::strerror(error));
    }
    // An input that cannot go takes its copy back: it stays in one place.
    if (removeName(file))
        return void(input.removed = true);
    error = errno;
    if (error == ENOENT)
        return void(input.removed = true);
    if (!removeName(to)) {
        const int takeBack = errno;
        return warnAfterWrite("Could not move file " + file + " to " + to + ": " + std::strerror(error) +
                              ", and its copy could not be removed: " + std::strerror(takeBack));
    }
    refuse(std::strerror(error));
}

// ---------------------------------------------------------------------------
// Outline

void Converter::addBookmark(IPdfDict* page, std::string path, std::string title) {
    if (title == "__none")
        return;
    if (!bookmark || !document || !page)
        return;
    if (newDocument)
        outlineRoot = nullptr;
    if (!outlineRoot) {
        outlineRoot = new IPdfDict(document.get());
        document->catalog->put("Outlines", outlineRoot);
    }

    // A given title is split into levels; one taken from the file name is a
    // single level, whatever characters the name holds.
    std::deque<std::string> levels;
    if (!title.empty()) {
        levels = TSYLineParse("\"" + title + "\"", bookmarkDelimiter, false).tokens;
    } else {
        const std::string name = fileNamePart(path);
        const std::string stem = stripExtension(name);
        levels.push_back(stem + (bookmarkFileNameExtension ? name.substr(stem.size()) : ""));
    }

    IPdfDict* current = outlineRoot;
    for (size_t i = 0; i < levels.size(); ++i) {
        const std::string& text = levels[i];
        IPdfDict* last = dynamic_cast<IPdfDict*>(current->get("Last"));
        IPdfDict* item = nullptr;
        if (last) {
            auto* lastTitle = dynamic_cast<PdfString*>(last->get("Title"));
            if (lastTitle && static_cast<const std::string&>(*lastTitle) == text)
                item = last;
        }
        if (!item) {
            countNewItem(current);
            item = new IPdfDict(document.get());
            item->put("Parent", current);
            item->put("Title", new PdfString(text, PdfString::text));
            if (last) {
                current->put("Last", item);
                last->put("Next", item);
                item->put("Prev", last);
            } else {
                current->put("Last", item);
                if (!current->get("First"))
                    current->put("First", item);
            }
        }
        current = item;
        if (i + 1 == levels.size()) {
            auto dest = std::make_unique<PdfArray>();
            dest->add(page);
            dest->add(new PdfName("XYZ"));
            dest->add(new PdfNull);
            dest->add(new PdfNull);
            dest->add(new PdfNull);
            item->put("Dest", dest.release());
        }
    }
    document->catalog->put("PageMode", new PdfName("UseOutlines"));
}

// A new item is about to appear below `parent`. Open items count all their
// visible descendants, closed ones hold minus the count they would show when
// opened, and the root counts every visible item. Only counts that can see the
// new item change: the walk up stops at the first closed item.
void Converter::countNewItem(IPdfDict* parent) {
    for (IPdfDict* node = parent; node;) {
        if (node == outlineRoot) {
            if (!bookmarkDisplay)
                return;
            if (auto* count = dynamic_cast<PdfNumber*>(node->get("Count"))) {
                count->value += 1;
            } else if (!node->get("Count")) {
                // Items added while the outline was closed are visible too.
                int32_t visible = 1;
                for (auto* child = dynamic_cast<IPdfDict*>(node->get("First")); child;
                     child = dynamic_cast<IPdfDict*>(child->get("Next"))) {
                    auto* childCount = dynamic_cast<PdfNumber*>(child->get("Count"));
                    visible += 1 + (childCount && childCount->value > 0 ? childCount->value : 0);
                }
                node->put("Count", new PdfNumber(visible));
            }
            return;
        }
        auto* count = dynamic_cast<PdfNumber*>(node->get("Count"));
        if (!count) {
            if (node->get("Count"))
                return;
            node->put("Count", new PdfNumber(bookmarkDisplay ? 1 : -1));
            if (!bookmarkDisplay)
                return;
        } else if (count->value > 0) {
            count->value += 1;
        } else {
            count->value -= 1;
            return;
        }
        node = dynamic_cast<IPdfDict*>(node->get("Parent"));
    }
}

// ---------------------------------------------------------------------------
// Profiles and the command line

std::string Converter::profilePath() {
    return findProfile(profileFileName, programDirectory);
}

void Converter::applyCommandLineParameters() {
    // A malformed -i value would only show when the first output is created;
    // report it with the other command-line errors.
    if (infoValues)
        for (const std::string& value : *infoValues)
            if (value.find(':') == std::string::npos)
                throw ECommandLineError("option -i parameter does not contain a colon (':')");
    if (!profileValues)
        return;
    for (const std::string& value : *profileValues) {
        const auto colon = value.find(':');
        if (colon == std::string::npos)
            throw ECommandLineError("-P parameter must contain a colon (':')");
        parameters[value.substr(0, colon)] = TSYString(value.substr(colon + 1)).strip(' ');
        applyCommonParameters();
        applyParameters();
    }
}

void CLIConverter::loadProfile(std::string profileName) {
    setCommonParameterDefaults();
    setParameterDefaults();
    parameters.load(profilePath(), profileName);
    applyCommonParameters();
    applyParameters();
}

bool CLIConverter::parseCommandLine(CommandLine& commandLine) {
    CommandLineArgString outputOption(&commandLine, 'o', "PDF file name", defaultOutputName);
    CommandLineArgBool recurseOption(&commandLine, 'r', "recurse into directories");
    CommandLineArgBool perFileOption(&commandLine, '1', "create a pdf file for each file");
    CommandLineArgBool perDirectoryOption(&commandLine, '2', "create a pdf file for each directory");
    CommandLineArgBool sortOption(&commandLine, 's', "sort filenames given on command line");
    CommandLineArgBool forceOption(&commandLine, 'f', "force PDF file creation");
    CommandLineArgString profileOption(&commandLine, 'p', "profile name from .ini file", "default");
    CommandLineArgBool helpOption(&commandLine, '?', "help on this command");
    CommandLineArgString commandFileOption(&commandLine, 'c', "name of command file", "");
    infoValues = std::make_unique<CommandLineArgMultiString>(&commandLine, 'i',
                                                             "Info field values ('Name:value')");
    profileValues = std::make_unique<CommandLineArgMultiString>(
        &commandLine, 'P', "Profile parameter values ('Name:value')");

    commandLine.parse();

    if (helpOption.seen || commandLine.argumentCount < 2) {
        printUsage();
        return false;
    }

    loadProfile(profileOption);
    applyCommandLineParameters();

    if (sortOption.seen)
        std::sort(commandLine.words.begin(), commandLine.words.end());
    if (recurseOption.seen)
        recurse = true;

    auto useOutputDirectory = [&](const char* message) {
        outputIsDirectory = true;
        if (!outputOption.empty())
            static_cast<std::string&>(outputOption) = endAsDirectory(outputOption);
        outputDirectory = outputOption;
        if (!isDirectory(outputOption))
            throw Exception(message);
    };
    if (perDirectoryOption.seen) {
        perDirectoryOutput = true;
        if (outputOption.seen)
            useOutputDirectory("-o option must point to existing directory when used with the -2 option");
    }
    if (perFileOption.seen) {
        if (perDirectoryOption.seen)
            throw Exception("Cannot use both -1 and -2 options");
        perFileOutput = true;
        if (outputOption.seen)
            useOutputDirectory("-o option must point to existing directory when used with the -1 option");
    }
    if (commandFileOption.seen)
        commandFileName = commandFileOption;
    if (forceOption.seen)
        force = true;
    if (!perFileOption.seen)
        outputName = outputOption.empty() ? defaultOutputName : static_cast<const std::string&>(outputOption);
    return true;
}

void CLIConverter::printUsage() {
    writeLine("syntax: " + programName + " [-1] [-2] [-c commandfile] [-f] " +
              "[-i key:value [-i key:value]] [-o outfile] [-p profile] [-P key:value [-P key:value]] "
              "[-r] [-s] [-?] [file1 file2 ...] [dir1 dir2 ...]");
    writeLine("        -1: create 1 PDF for each file");
    writeLine("        -2: create 1 PDF for each directory");
    writeLine("        -c: process specified command file");
    writeLine("        -f: force overwriting existing PDF file when using -1 option");
    writeLine("        -i: info key and value");
    writeLine("        -o: output file name (default: " + defaultOutputName + ")");
    writeLine("        -p: profile name from " + profileFileName + " file (default: default)");
    writeLine("        -P: profile parameter and value");
    writeLine("        -r: recurse into subdirectories");
    writeLine("        -s: sort filenames given on command line(default: no sort)");
    writeLine("        -?: this help text");
    writeLine("        file1 file2 ...: files to convert");
    writeLine("        dir1 dir2 ...: directories to process");
}

namespace {

// Console text as a UTF-8 terminal shows it: each character by the rule of
// every text (a UTF-8 sequence, else a Windows-1252 byte), and every control
// character but the tab and a final line end shown as '?', so a file name
// cannot move the cursor, clear the screen or fake a line of its own. One
// write, so a line never comes out in two pieces.
void writeConsole(std::string_view given, bool endLine) {
    std::string text;
    text.reserve(given.size() + 1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(given.data());
    for (size_t i = 0; i < given.size();) {
        const utf8::Step s = utf8::step(bytes + i, given.size() - i);
        const char32_t c = s.value;
        const bool control = (c < 0x20 && c != '\t') || (c >= 0x7F && c < 0xA0);
        if (control && !(c == '\n' && i + 1 == given.size()))
            text += '?';
        else
            utf8::append(text, c);
        i += s.length;
    }
    if (endLine)
        text += '\n';
    // Whatever the stream still holds goes first (a failed earlier write
    // leaves it failed: later lines are still to be tried). The line itself
    // goes through writeAll as every write of ours does, so one past the
    // file-size limit is counted and the library takes back its SIGXFSZ.
    if (!std::cout)
        std::cout.clear();
    std::cout.flush();
    writeAll(STDOUT_FILENO, text.data(), text.size());
}

} // namespace

void CLIConverter::writeLine(std::string text) { writeConsole(text, true); }

void CLIConverter::writeText(std::string text) { writeConsole(text, false); }

} // namespace tsylib
