// Table-of-contents lines: one per input, for the input's first page, from
// the template of the input title's level.
#include <algorithm>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "converter/converter.h"
#include "converter/extrastext.h"
#include "foundation/tmpstream.h"

namespace tsylib {

namespace {

// The store comes first so that it outlives the stream built on it.
struct ScratchStore {
    tmpstreambase scratchStore{4096, 4, 16, 0};
};

// A private scratch stream: kept in memory, spilling to an unlinked temporary
// file of its own, so nothing with a fixed name appears in any folder.
class ScratchStream : private ScratchStore, public tmpstream {
public:
    ScratchStream() : ScratchStore(), tmpstream(scratchStore, 3) {}
};

// The scratch stream's state, as a status line of the converter's output.
void printStatus(Converter& converter, std::iostream& stream) {
    const std::streamoff get = stream.tellg();
    const std::streamoff put = stream.tellp();
    converter.writeLine("g: " + std::to_string(get) + " p: " + std::to_string(put) +
                        " bad: " + (stream.bad() ? "1" : "0") + " fail: " + (stream.fail() ? "1" : "0") +
                        " eof: " + (stream.eof() ? "1" : "0"));
}

} // namespace

void Converter::openTocStream() {
    if (toc && !tocStream)
        tocStream = std::make_unique<ScratchStream>();
}

int64_t Converter::tocLength() {
    if (!tocStream)
        return -1;
    tocStream->clear();
    tocStream->seekp(0, std::ios::end);
    return static_cast<int64_t>(tocStream->tellp());
}

void Converter::trimTocStream(int64_t length) {
    if (!tocStream || length < 0 || tocLength() <= length)
        return;
    // A block stream cannot be shortened: the kept part goes to a new one.
    auto kept = std::make_unique<ScratchStream>();
    tocStream->clear();
    tocStream->seekg(0);
    std::vector<char> chunk(4096);
    for (int64_t left = length; left > 0;) {
        const auto want = static_cast<std::streamsize>(std::min<int64_t>(left, static_cast<int64_t>(chunk.size())));
        tocStream->read(chunk.data(), want);
        const std::streamsize got = tocStream->gcount();
        if (got <= 0)
            break;
        kept->write(chunk.data(), got);
        left -= got;
    }
    kept->flush();
    tocStream = std::move(kept);
}

void Converter::addTocEntry(std::string title) {
    if (!toc || statistics->pagesInFile != 0 || !tocStream)
        return;
    const size_t level = extras::splitPlain(title, bookmarkDelimiter).size();
    const auto entry = parameters.find("tocstring" + std::to_string(level));
    const std::string line =
        expandPlaceholders(entry == parameters.end() ? std::string() : entry->second) + "\n";
    tocStream->clear();
    printStatus(*this, *tocStream);
    tocStream->write(line.data(), static_cast<std::streamsize>(line.size()));
    tocStream->flush();
    printStatus(*this, *tocStream);
}

} // namespace tsylib
