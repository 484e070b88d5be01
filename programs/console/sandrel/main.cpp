// sandrel: every file to PDF through the shared library.
#include "console/lib/console.h"
#include "console/lib/consolerun.h"
#include "console/sandrel/fileconverter.h"
#include "converter/commandline.h"
#include "foundation/ostools.h"

// Prints the banner before touching the command line, then lets ConsoleRun drive the one converter
// and returns its result as exit status.
int main(int argc, char** argv) {
    using namespace tsylib;
    // Comes before the banner, which already opens a library handle to read the version.
    installControlCHandler();
    FileConverter converter;
    converter.printBanner();
    CommandLine commandLine(argc, argv);
    converter.programDirectory = executableDirectory();
    ConsoleRun run(converter);
    return run.run(commandLine);
}
