// ombrix: JPEG to PDF.
#include "console/lib/console.h"
#include "console/lib/consolerun.h"
#include "converter/commandline.h"
#include "fonts/fontbase.h"
#include "foundation/ostools.h"
#include "jpegbmp/jpegconverter.h"

int main(int argc, char** argv) {
    using namespace tsylib;
    installControlCHandler();
    // The registry outlives the converter, whose document is built on it.
    VFontBase fontRegistry;
    JPEGConverter converter;
    CommandLine commandLine(argc, argv);
    converter.programDescription = "JPEG to PDF";
    converter.profileFileName = "ombrix.ini";
    converter.defaultOutputName = "jpeg.pdf";
    converter.fontRegistry = &fontRegistry;
    converter.programDirectory = executableDirectory();
    // The run writes its PDF before it deletes or moves an input.
    converter.imagesFromInputFiles = true;
    ConsoleRun run(converter);
    return run.run(commandLine);
}
