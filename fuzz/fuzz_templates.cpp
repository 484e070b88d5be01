// Templates, titles, text-layer options and text-layer files on arbitrary
// bytes: every outcome is a text or a library exception, never a hang. A
// title also reads the same whole and in pieces, and as a text string.
#include "converter/converter.h"
#include "converter/textfilereader.h"
#include "fonts/fontbase.h"
#include "foundation/exception.h"
#include "foundation/utf8.h"
#include "pdf/pdftext.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tsylib;

namespace {

class FuzzConverter : public Converter {
public:
    IPdfDict* convertStream(std::istream&, std::string) override { return nullptr; }
};

// The input cut at NUL bytes into at most `count` pieces; the last takes the rest.
std::vector<std::string> pieces(const uint8_t* data, size_t size, size_t count) {
    std::vector<std::string> out;
    const std::string all(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    while (out.size() + 1 < count) {
        const size_t nul = all.find('\0', at);
        if (nul == std::string::npos)
            break;
        out.push_back(all.substr(at, nul - at));
        at = nul + 1;
    }
    out.push_back(at <= all.size() ? all.substr(at) : std::string());
    out.resize(count);
    return out;
}

void readLines(const std::string& path, const std::string& content, const std::string& spec, float width) {
    // One registry for every run, as a document lends its own to the text
    // layer: building one per reader would cost most of a run.
    static VFontBase registry;
    try {
        TextFileReader reader(spec, path, &registry);
        reader.maxWidth = width;
        if (reader.stream.fail())
            return;
        for (int pass = 0; pass < 2; ++pass) {
            size_t lines = 0, bytes = 0;
            std::string line;
            while (reader.getMetric(10.0f, line)) {
                bytes += line.size();
                if (++lines > 2 * content.size() + 1 || bytes > content.size())
                    std::abort(); // more display lines or text than the file holds
            }
            reader.rewind();
        }
    } catch (const Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536)
        return 0;
    const auto part = pieces(data, size, 5);
    const std::string& templ = part[0];
    const std::string& title = part[1];
    const std::string& options = part[2];
    const std::string& delimiter = part[3];
    const std::string& content = part[4];

    // The file contents through a memory file that opens like a regular file.
    const int fd = ::memfd_create("fuzz", 0);
    std::string path;
    if (fd >= 0) {
        if (::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()))
            path = "/proc/self/fd/" + std::to_string(fd);
    }

    FuzzConverter c;
    c.currentTitle = title;
    c.outputName = title;
    c.bookmarkDelimiter = delimiter.empty() ? std::string("\\") : delimiter;
    c.textLayerOptions = options;
    c.currentFileName = path;
    c.statistics->pageNumber = static_cast<int32_t>(size) - 100;
    try {
        c.expandPlaceholders(templ);
    } catch (const Exception&) {
    }
    c.bookmarkTitle();

    // UTF-16 comes in whole units; the rule gives the same characters
    // wherever the text is cut.
    const PdfTextBytes encoded = encodePdfText(title);
    if (encoded.form == PdfTextBytes::utf16 && encoded.bytes.size() % 2 != 0)
        std::abort();
    const size_t cut = size > 2 ? data[2] % (title.size() + 1) : 0;
    utf8::PieceDecoder decoder;
    std::string inPieces = decoder.toUtf8(std::string_view(title).substr(0, cut), false);
    inPieces += decoder.toUtf8(std::string_view(title).substr(cut), true);
    if (inPieces != utf8::toUtf8(title))
        std::abort();
    try {
        c.textLayerFileName(std::string());
        c.textLayerFileName(templ);
    } catch (const Exception&) {
    }

    if (!path.empty()) {
        const float width = size > 0 ? static_cast<float>(data[0]) - 20.0f : 30.0f;
        const uint8_t choice = size > 1 ? data[1] % 3 : 0;
        readLines(path, content, choice == 0 ? std::string("Courier WinAnsiEncoding")
                                 : choice == 1 ? std::string("Helvetica")
                                               : options,
                  width);
    }
    if (fd >= 0)
        ::close(fd);
    return 0;
}
