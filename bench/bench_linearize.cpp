// Writes one 20,000-page document (about 100 MB of page contents, one font
// shared by every page) in the plain layout and linearised, in turns, and
// compares the fastest linearised write with the fastest plain one.
#include "benchsupport.h"
#include "pdf/pdfbase.h"

#include <algorithm>
#include <cstdio>
#include <string>

using namespace tsylib;
using namespace benchsupport;

namespace {

double timedWrite(PdfBase& doc, bool linearized, const std::string& path)
{
    doc.linearize = linearized;
    return benchsupport::timedWrite(doc, path);
}

} // namespace

int main()
{
    const ScratchFolder folder("benchlin");
    const std::string plainPath = folder / "plain.pdf";
    const std::string linearPath = folder / "linear.pdf";

    const int pageCount = 20000;
    const auto buildStart = Clock::now();
    PdfBase doc(nullptr, 2048, 16, 48, 4);
    auto* font = new IPdfDict(&doc, "Font");
    font->put("Subtype", new PdfName("Type1"));
    font->put("BaseFont", new PdfName("Helvetica"));
    addTextPages(doc, pageCount, font);
    const double buildTime = seconds(buildStart);

    // Turns, so that both layouts meet the same state of the machine.
    double plainTime = 1e30;
    double linearTime = 1e30;
    for (int round = 0; round < 9; ++round) {
        plainTime = std::min(plainTime, timedWrite(doc, false, plainPath));
        linearTime = std::min(linearTime, timedWrite(doc, true, linearPath));
    }

    std::printf("pages %d, plain file %lld bytes, linearised file %lld bytes, document built in %.3f s\n", pageCount,
                fileSize(plainPath), fileSize(linearPath), buildTime);
    std::printf("plain write %.3f s, linearised write %.3f s, ratio %.2f (target at most 2)\n", plainTime, linearTime,
                linearTime / plainTime);
    return 0;
}
