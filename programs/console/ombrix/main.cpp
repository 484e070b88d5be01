// ombrix: JPEG to PDF.
#include "console/lib/converterprogram.h"
#include "jpegbmp/jpegconverter.h"

int main(int argc, char** argv) {
    using namespace tsylib;
    return runConverterProgram<JPEGConverter>(argc, argv, {"JPEG to PDF", "ombrix.ini", "jpeg.pdf"},
                                              [](JPEGConverter& converter) {
                                                  // The run writes its PDF before it deletes or moves an input.
                                                  converter.imagesFromInputFiles = true;
                                              });
}
