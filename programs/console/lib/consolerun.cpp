// The console run shared by the console converter programs.
#include <chrono>
#include <exception>
#include <string>

#include "console/lib/command.h"
#include "console/lib/console.h"
#include "converter/converter.h"
#include "converter/interrupt.h"
#include "foundation/ostools.h"
#include "pdf/pdfbase.h"

namespace tsylib {

namespace {

std::string twoDigits(int64_t value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

} // namespace

std::string totalsText(const ConverterStats& stats, int64_t elapsed) {
    const int64_t hours = elapsed / 3600;
    const int64_t minutes = (elapsed - hours * 3600) / 60;
    const int64_t seconds = elapsed - hours * 3600 - minutes * 60;
    return "processed " + std::to_string(stats.totalPages) + " page(s)/" + std::to_string(stats.filesConverted) +
           " files(s)/" + std::to_string(stats.pdfFilesWritten) + " pdf(s) in " + std::to_string(hours) + ":" +
           twoDigits(minutes) + ":" + twoDigits(seconds) + "\n";
}

namespace {

// Converts one file or directory word of the command line.
void processWord(CLIConverter& c, std::string word) {
    if (isDirectory(word)) {
        word = endAsDirectory(word);
        c.currentInputPath = word;
        if ((c.perFileOutput || c.perDirectoryOutput) && !c.outputIsDirectory)
            c.outputDirectory = word;
        c.processPath("", "");
    } else if (fileExists(word)) {
        c.currentInputPath = endAsDirectory(directoryPart(word));
        if (c.perFileOutput && !c.outputIsDirectory)
            c.outputDirectory = c.currentInputPath;
        c.processPath(fileNamePart(word), "");
    } else {
        ++c.inputsFailed;
        c.writeLine("**** Warning: " + word + " is not an existing file or directory");
    }
}

} // namespace

int CLIConverter::run(CommandLine& commandLine) {
    inputsFailed = 0;
    try {
        if (!parseCommandLine(commandLine))
            return exitDone;
        const auto start = std::chrono::steady_clock::now();
        if (!commandFileName.empty()) {
            Command command(this);
            command.processFile(commandFileName);
        }

        for (const std::string& word : commandLine.words) {
            try {
                processWord(*this, word);
            } catch (const EFileConvertError& e) {
                ++inputsFailed;
                logMessage(1, "Skipping file " + fileNamePart(word) + ": " + e.message);
            } catch (const Exception& e) {
                discardOutput(*this);
                writeLine("**** Error: " + e.message);
                return interruptRequested() ? exitInterrupted : exitError;
            }
        }

        if (!perFileOutput && statistics->pagesInPdf >= 1) {
            closePdf();
        } else if (!perFileOutput && document && !newDocument) {
            // Inputs went into the single output, but it got no page.
            ++inputsFailed;
            writeLine("**** Warning: No pages to convert, " + outputName + " not written");
        }
        if (interruptRequested()) {
            // Cancelled while the output was being written: it was not written.
            discardOutput(*this);
            writeLine(std::string("**** Error: ") + cancelledMessage);
            return exitInterrupted;
        }

        const auto elapsed =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
        writeLine("");
        writeLine(totalsText(*statistics, elapsed));
        return inputsFailed > 0 ? exitIncomplete : exitDone;
    } catch (const ECommandLineError& e) {
        writeLine("**** Error: error in command line: " + e.message);
        writeLine("Use -? for command line syntax");
    } catch (const Exception& e) {
        writeLine("**** Error: " + e.message);
    } catch (const std::exception& e) {
        writeLine(std::string("**** Error: Programming error: ") + e.what());
    } catch (const char* text) {
        writeLine(std::string("**** Error: ") + (text ? text : ""));
    } catch (const std::string& text) {
        writeLine("**** Error: " + text);
    } catch (...) {
        writeLine("**** Error: unspecified exception occurred");
    }
    discardOutput(*this);
    return interruptRequested() ? exitInterrupted : exitError;
}

} // namespace tsylib
