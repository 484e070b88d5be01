// dolvex: BMP to PDF.
#include "console/lib/console.h"
#include "console/lib/consolerun.h"
#include "converter/commandline.h"
#include "fonts/fontbase.h"
#include "foundation/ostools.h"
#include "jpegbmp/bmpconverter.h"

int main(int argc, char** argv) {
    using namespace tsylib;
    installControlCHandler();
    // The registry outlives the converter, whose document is built on it.
    VFontBase fontRegistry;
    BmpConverter converter;
    CommandLine commandLine(argc, argv);
    converter.programDescription = "BMP to PDF";
    converter.profileFileName = "dolvex.ini";
    converter.defaultOutputName = "bmp.pdf";
    converter.fontRegistry = &fontRegistry;
    converter.programDirectory = executableDirectory();
    ConsoleRun run(converter);
    return run.run(commandLine);
}
