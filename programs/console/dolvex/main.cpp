// dolvex: BMP to PDF.
#include "console/lib/converterprogram.h"
#include "jpegbmp/bmpconverter.h"

int main(int argc, char** argv) {
    using namespace tsylib;
    // What the shared program returns becomes the exit status of the process.
    return runConverterProgram<BmpConverter>(argc, argv, {"BMP to PDF", "dolvex.ini", "bmp.pdf"});
}
