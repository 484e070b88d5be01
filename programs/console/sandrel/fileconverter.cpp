#include "console/sandrel/fileconverter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "foundation/interrupt.h"
#include "foundation/maker.h"
#include "foundation/ostools.h"
#include "foundation/safeoutput.h"
#include "foundation/tsyini.h"
#include "pdf/pdfdate.h"

namespace tsylib {

namespace {

// Blanks and tabs around a key or a value of the converter table.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A failed library call as the run takes it: the library's store failure
// and its stop end the run, as they do in the other converters; anything
// else is a `Failure` with the library's message and code. The library
// shares the interrupt state, so a cancel (code 1000) while a stop is
// requested is that stop.
template <class Failure>
[[noreturn]] void throwLibraryFailure(const tsydll::DLLException& e) {
    if (e.code == storeErrorCode)
        throw EStoreError(e.message);
    if (e.code == 1000 && interruptRequested())
        throw EConsoleInterruptError(cancelledMessage);
    throw Failure(e.message, e.code);
}

} // namespace

FileConverter::FileConverter() {
    programName = "sandrel";
    programDescription = "All files to PDF";
    defaultOutputName = "file.pdf";
    profileFileName = "sandrel.ini";
}

FileConverter::~FileConverter() = default;

void FileConverter::addBookmark(IPdfDict*, std::string, std::string) {}

void FileConverter::setOpenAction(IPdfDict*) {}

void FileConverter::printBanner() {
    writeLine("**** " + programDescription + " Converter");
    writeLine(std::string("**** Tessaly Tools version ") + toolsVersion);
    writeLine("**** DLL Version " + tsydll::libraryVersion());
    writeLine("");
}

void FileConverter::applyParameters() {
    // The library's conversions make no table of contents, so no name of one
    // is checked or kept open here.
    toc = false;
    IniProfile section;
    section.loadSection(profilePath(), "_converter");
    for (const auto& [key, value] : section) {
        const std::string name = trimmed(key);
        for (const std::string& token : TSYLineParse(value, ", \t").tokens) {
            const std::string extension = trimmed(token);
            if (!extension.empty())
                converterTable[TSYCIString(extension)] = name;
        }
    }
}

std::string FileConverter::converterFor(const std::string& fileName) const {
    const std::string name = fileNamePart(fileName);
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? name : name.substr(dot + 1);
    const auto found = converterTable.find(TSYCIString(extension));
    return found == converterTable.end() ? std::string() : found->second;
}

void FileConverter::createPdf() {
    // A handle that got no input yet (a folder's output started before its
    // first file) gives way to the new one.
    handle.reset();
    convertedFiles.clear();
    inputsWithPages.clear();
    checkOutputName(outputName);
    refuseLockedOutput(outputName);
    // An output that cannot be written stops the run before anything is
    // converted for it, as in the other converters.
    const std::string name = outputNameToWrite();
    std::string reason;
    if (!canCreateOutput(name, &reason)) {
        newDocument = true;
        throw EFCreateError("Could not create pdf file " + name + ": " + reason);
    }
    try {
        handle = std::make_unique<tsydll::Handle>();
    } catch (const tsydll::DLLException& e) {
        throw EConvertError(e.message, e.code == -1 ? 1000 : e.code);
    }
    newDocument = true;
    for (const auto& [key, value] : parameters)
        handle->setParameter(key, value);
    setDocumentInfo();
}

void FileConverter::setDocumentInfo() {
    if (!handle)
        return;
    const auto pass = [&](const std::string& item) {
        const size_t colon = item.find(':');
        handle->setInfo(item.substr(0, colon), item.substr(colon + 1));
    };
    if (!info.empty())
        for (const std::string& item : TSYLineParse(info, ",").tokens)
            if (item.find(':') != std::string::npos)
                pass(item);
    if (infoValues)
        for (const std::string& value : *infoValues) {
            if (value.find(':') == std::string::npos)
                throw ECommandLineError("option -i parameter does not contain a colon (':')");
            pass(value);
        }
    handle->setInfo("CreationDate", pdfDateString(nullptr));
    handle->setInfo("Creator", makerWebAddress);
}

IPdfDict* FileConverter::convertStream(std::istream&, std::string) { return nullptr; }

IPdfDict* FileConverter::convertFile(std::string fileName, std::string title) {
    if (!handle)
        throw EFileConvertError("Invalid PDF handle passed to TSYLIB.DLL");
    std::optional<std::string> limitReached;
    try {
        const int32_t before = handle->pageCount();
        try {
            handle->convertFile(converterFor(fileName), fileName, title);
        } catch (const tsydll::DLLException& e) {
            // The page limit is no failure: the pages up to it stay and count.
            if (e.code != pageLimitCode)
                throw;
            limitReached = e.message;
        }
        const int32_t after = handle->pageCount();
        statistics->pagesInPdf = after;
        statistics->pagesInFile = after - before;
        statistics->totalPages += after - before;
        statistics->pagesSkipped = handle->skippedPages();
        if (after > before)
            inputsWithPages.insert(absolutePath(fileName));
    } catch (const tsydll::DLLException& e) {
        throwLibraryFailure<EFileConvertError>(e); // otherwise an ordinary failed input
    }
    if (limitReached)
        throw EMaxPagesExceeded(*limitReached);
    return nullptr;
}

void FileConverter::discardDocument() {
    handle.reset();
    CLIConverter::discardDocument();
}

void FileConverter::closePdf() {
    if (!handle)
        return;
    // Whatever happens from here, the handle goes with this output.
    const std::unique_ptr<tsydll::Handle> current = std::move(handle);
    if (interruptRequested())
        return;
    if (statistics->pagesInPdf == 0) {
        if (perFileOutput)
            throw EFileConvertError("No pages to convert");
        if (perDirectoryOutput)
            return;
        throw EConvertError("No pages to convert");
    }
    std::erase_if(convertedFiles, [&](const ConvertedInput& input) { return !inputsWithPages.count(input.path); });
    PendingInputs inputs(*this);
    const Commit commit = settleOutputName();
    const std::string planned = outputName;
    writeText("writing " + outputName);
    try {
        if (commit == Commit::replacing)
            current->writePdf(outputName);
        else if (!writeUnderFreeName(*current)) {
            writeLine("");
            return;
        }
    } catch (const tsydll::DLLException& e) {
        writeLine("");
        // Stopped while the library wrote: it kept the earlier output, and
        // the run ends as cancelled.
        if (interruptRequested())
            return;
        throwLibraryFailure<EFCreateError>(e);
    } catch (const EFCreateError&) {
        writeLine("");
        throw;
    }
    if (outputName != planned)
        writeText(" (taken meanwhile: written as " + outputName + ")");
    writeLine("");
    ++statistics->pdfFilesWritten;
    statistics->pagesInFile = 0;
    statistics->pagesInPdf = 0;
    // The output is in place: its inputs are handled whatever signal comes now.
    inputs.handle();
    recordOutput();
}

bool FileConverter::writeUnderFreeName(tsydll::Handle& current) {
    // The library's write would replace a file made under the name meanwhile:
    // it writes onto a file of our own beside the output, which then takes
    // the name only while it is free. Until then the library's commit is not
    // the output's, so it makes no completed status stand.
    CompletedStatusHeldBack notYet;
    SafeOutputFile staged(outputName);
    const auto failure = [&] {
        const int error = staged.error() != 0 ? staged.error() : EIO;
        return EFCreateError("Could not write pdf file " + staged.target() + ": " + std::strerror(error));
    };
    if (!staged.isOpen() || !staged.finish())
        throw failure();
    current.writePdf(staged.temporaryPath());
    const StopSignalsHeld held;
    if (interruptRequested())
        return false;
    if (!staged.commitUnderFreeName([&] { return nextFreeOutputName(); }))
        throw failure();
    notYet.release(0);
    return true;
}

} // namespace tsylib
