// calvora: plain text to PDF.
#include "console/lib/console.h"
#include "console/lib/consolerun.h"
#include "converter/commandline.h"
#include "fonts/fontbase.h"
#include "foundation/ostools.h"
#include "text/textconverter.h"

int main(int argc, char** argv) {
    using namespace tsylib;
    installControlCHandler();
    // The registry outlives the converter, whose document is built on it.
    VFontBase fontRegistry;
    TextConverter converter;
    CommandLine commandLine(argc, argv);
    converter.programDescription = "Text to PDF";
    converter.profileFileName = "calvora.ini";
    converter.defaultOutputName = "text.pdf";
    converter.fontRegistry = &fontRegistry;
    converter.programDirectory = executableDirectory();
    ConsoleRun run(converter);
    return run.run(commandLine);
}
