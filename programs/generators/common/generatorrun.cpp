#include "common/generatorrun.h"

#include "console/lib/console.h"
#include "converter/commandline.h"
#include "converter/converter.h"
#include "converter/interrupt.h"
#include "foundation/exception.h"
#include "foundation/numbers.h"
#include "foundation/ostools.h"
#include "foundation/safeoutput.h"
#include "pdf/pdfbase.h"

#include <ostream>

namespace tsylib {

namespace {

// Writes the document into a temporary file and puts it in place as the
// output. The temporary file exists only while the PDF is written, and
// nothing is put in place when Control-C came before the rename; once it is
// in place, the run is done whatever signal comes later.
void writeOutput(PdfBase& document, const std::string& name)
{
    document.linearize = false;
    armCompletedStatus(exitDone);
    if (!writeOutputFile(name, [&](std::ostream& out) { document.write(out, name); }))
        throw EConsoleInterruptError(cancelledMessage);
}

} // namespace

std::vector<std::string> generatorUsage(const GeneratorTexts& t)
{
    const std::string indent(8, ' ');
    return {
        "syntax: " + t.programName + " [-i key:value [-i key:value]] [-o outputfile] [-p profile] [-?] [" +
            t.countWord + "]",
        indent + "-i: info key and value",
        indent + "-o: output file name (default: " + t.defaultOutput + ")",
        indent + "-p: profile name from " + t.programName + ".ini file (default: default)",
        indent + "-?: this help text",
        indent + t.countWord + ": " + t.countHelp + " (default: 1)",
    };
}

int32_t generatorCount(const std::vector<std::string>& words, const GeneratorTexts& texts)
{
    if (words.empty())
        return 1;
    if (words.size() > 1)
        throw Exception(texts.tooManyCounts);
    const int32_t count = readWhole(words.front());
    if (count > maxGeneratorCount)
        throw Exception(texts.countTooLarge);
    return count;
}

int runGeneratorProgram(GeneratorProgram& program, const GeneratorTexts& texts, int argc, const char* const* argv,
                        std::ostream& console)
{
    for (const std::string& line : texts.banner)
        console << line << std::endl;
    // Control-C from here on sets the interrupt flag, which the item loop and
    // the write test.
    installControlCHandler();
    forgetCompletedStatus();
    // An error after some progress dots starts a line of its own.
    bool dotsPending = false;
    const auto report = [&](const std::string& message) {
        // (The Control-C notice has ended the line already.)
        if (dotsPending && !interruptRequested())
            console << '\n';
        console << "**** Error: " << message << std::endl;
    };
    try {
        CommandLine commandLine(argc, argv);
        PdfBase document(program.fontRegistry(), 1024, 8, 20, 4);
        CommandLineArgString output(&commandLine, 'o', "PDF file name", texts.defaultOutput);
        CommandLineArgMultiString info(&commandLine, 'i', "info field values ('Name:value')");
        CommandLineArgString profile(&commandLine, 'p', "profile name from " + texts.programName + ".ini file",
                                     "default");
        CommandLineArgBool help(&commandLine, '?', "help on this command");
        commandLine.parse();
        if (help.seen) {
            for (const std::string& line : generatorUsage(texts))
                console << line << '\n';
            console.flush();
            return exitDone;
        }

        setInfoOptions(document, info);
        stampInfo(document);
        program.readSettings(document, profile, executableDirectory());

        const std::string outputName = output;
        std::string reason;
        if (!canCreateOutput(outputName, &reason))
            throw EFCreateError("Could not create pdf file " + outputName + ": " + reason);
        const int32_t count =
            generatorCount(std::vector<std::string>(commandLine.words.begin(), commandLine.words.end()), texts);

        program.begin(document);
        for (int32_t i = 0; i < count; ++i) {
            throwIfInterrupted();
            console << '.' << std::flush;
            dotsPending = true;
            program.addItem(document);
        }
        dotsPending = false;
        console << std::endl << "writing PDF file " << outputName << std::endl;
        writeOutput(document, outputName);
        return exitDone;
    } catch (const EConsoleInterruptError& e) {
        report(e.message);
        return exitInterrupted;
    } catch (const Exception& e) {
        report(e.message);
        return exitError;
    } catch (...) {
        report("an unspecified error occurred");
        return exitError;
    }
}

} // namespace tsylib
