// The console run shared by the console converter programs.
#include <sys/stat.h>

#include <chrono>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "console/lib/command.h"
#include "console/lib/console.h"
#include "console/lib/consolerun.h"
#include "console/lib/outputplan.h"
#include "converter/converter.h"
#include "foundation/interrupt.h"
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
void processWord(ConsoleRun& run, std::string word) {
    CLIConverter& c = run.converter;
    if (isDirectory(word)) {
        word = endAsDirectory(word);
        c.currentInputPath = word;
        if ((c.perFileOutput || c.perDirectoryOutput) && !c.outputIsDirectory)
            c.outputDirectory = word;
        run.processPath("", "");
    } else if (fileExists(word)) {
        c.currentInputPath = endAsDirectory(directoryPart(word));
        if (c.perFileOutput && !c.outputIsDirectory)
            c.outputDirectory = c.currentInputPath;
        run.processPath(fileNamePart(word), "");
    } else {
        ++run.inputsFailed;
        c.writeLine("**** Warning: " + word + " is not an existing file or directory");
    }
}

} // namespace

void checkPlan(CLIConverter& c, const OutputPlan& plan, int32_t& line) {
    for (const std::string& input : plan.namedInputs())
        c.runFiles.addInput(input);
    plan.check(c, line);
}

void checkRunOutputs(const CLIConverter& c) {
    const std::string single = c.perFileOutput ? std::string() : c.outputName;
    if (!single.empty())
        c.checkOutputName(single);
    if (c.toc)
        c.checkTocName(single);
}

int ConsoleRun::completedStatus() const {
    return inputsFailed > 0 || converter.undoneAfterWrite > 0 ? exitIncomplete : exitDone;
}

ConsoleRun::ConsoleRun(CLIConverter& c) : converter(c), claims(c) {}

ConsoleRun::~ConsoleRun() { converter.writerWatch = nullptr; }

int ConsoleRun::run(CommandLine& commandLine) {
    CLIConverter& c = converter;
    inputsFailed = 0;
    c.undoneAfterWrite = 0;
    filesFound = 0;
    walked = false;
    forgetCompletedStatus();
    try {
        if (!c.parseCommandLine(commandLine))
            return exitDone;
        const auto start = std::chrono::steady_clock::now();
        // No output of the run may replace what it reads: the command file
        // and the files named on the command line (the `file` lines add theirs).
        c.runFiles.addCommandFile(c.commandFileName);
        for (const std::string& word : commandLine.words)
            c.runFiles.addInput(word);
        // Every output is checked before the first write, where the run
        // will open it: the command file's lines are followed before its
        // first command, and the words come after them.
        const auto addWords = [&](OutputPlan& plan) { plan.words(commandLine.words); };
        if (!c.commandFileName.empty()) {
            // What a command file does next is not known before it is read.
            const WorkFollows unknown(walk, true);
            Command command(this);
            command.processFile(c.commandFileName, addWords);
        } else {
            plan = std::make_unique<OutputPlan>(c);
            addWords(*plan);
            int32_t line = 0;
            checkPlan(c, *plan, line);
        }

        const auto& words = commandLine.words;
        // Words that name no file or folder are no work, only inputs the run
        // will count as not converted: a run whose later words are all such
        // knows its last output before it reaches them.
        std::vector<bool> names;
        size_t namedLater = 0;
        for (const std::string& word : words) {
            names.push_back(isDirectory(word) || fileExists(word));
            namedLater += names.back() ? 1 : 0;
        }
        for (size_t i = 0; i < words.size(); ++i) {
            const std::string& word = words[i];
            if (names[i])
                --namedLater;
            try {
                const WorkFollows more(walk, namedLater > 0, namedLater == 0 && i + 1 < words.size());
                processWord(*this, word);
            } catch (const EFileConvertError& e) {
                ++inputsFailed;
                c.logMessage(1, "Skipping file " + fileNamePart(word) + ": " + e.message);
            } catch (const Exception& e) {
                c.discardDocument();
                c.writeLine("**** Error: " + e.message);
                return interruptRequested() ? exitInterrupted : exitError;
            } catch (const std::bad_alloc&) {
                c.discardDocument();
                c.writeLine(std::string("**** Error: ") + outOfMemoryMessage);
                return exitError;
            }
        }

        const bool singleOutput = !c.perFileOutput && !c.perDirectoryOutput;
        const auto status = [&] { return completedStatus(); };
        const bool lastOutputDue = !c.perFileOutput && c.statistics->pagesInPdf >= 1;
        if (lastOutputDue) {
            // The last output: once it is in place the run is complete.
            armCompletedStatus(status());
            c.closePdf();
        } else if (!c.perFileOutput && c.hasDocument() && !c.newDocument) {
            // Inputs went into the single output, but it got no page.
            ++inputsFailed;
            c.writeLine("**** Warning: No pages to convert, " + c.outputName + " not written");
        } else if (walked && filesFound == 0) {
            // The folders and patterns named held no file to convert.
            ++inputsFailed;
            c.writeLine(singleOutput ? "**** Warning: No pages to convert, " + c.outputName + " not written"
                                     : std::string("**** Warning: No pages to convert"));
        }
        // Otherwise every output is written already: after a stop the walk
        // goes on only to see whether work was left, and ends with its
        // exception where it meets some (an input it would convert, an output
        // it could not write), so one that came now cut nothing short.
        if (!lastOutputDue)
            completeRun(status());
        if (!settleCompletedStatus(status())) {
            // Stopped before the last output was in place: it was not written.
            c.discardDocument();
            c.writeLine(std::string("**** Error: ") + cancelledMessage);
            return exitInterrupted;
        }

        const auto elapsed =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
        c.writeLine("");
        c.writeLine(totalsText(*c.statistics, elapsed));
        return status();
    } catch (const ECommandLineError& e) {
        c.writeLine("**** Error: error in command line: " + e.message);
        c.writeLine("Use -? for command line syntax");
    } catch (const Exception& e) {
        c.writeLine("**** Error: " + e.message);
    } catch (const std::bad_alloc&) {
        c.writeLine(std::string("**** Error: ") + outOfMemoryMessage);
    } catch (const std::exception&) {
        // A fault of ours, not of the input; the standard library's own text
        // means nothing to a user.
        c.writeLine("**** Error: Programming error: internal failure");
    } catch (const char* text) {
        c.writeLine(std::string("**** Error: ") + (text ? text : ""));
    } catch (const std::string& text) {
        c.writeLine("**** Error: " + text);
    } catch (...) {
        c.writeLine("**** Error: unspecified exception occurred");
    }
    c.discardDocument();
    return interruptRequested() && !runCompleted() ? exitInterrupted : exitError;
}

} // namespace tsylib
