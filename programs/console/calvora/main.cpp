// calvora: plain text to PDF.
#include "console/lib/converterprogram.h"
#include "text/textconverter.h"

int main(int argc, char** argv) {
    using namespace tsylib;
    return runConverterProgram<TextConverter>(argc, argv, {"Text to PDF", "calvora.ini", "text.pdf"});
}
