// The writer's view of its output: a stream buffer that collects output in
// large blocks, knows its position without asking the output (so the many
// position queries of the object writers cost nothing), and remembers a
// failed write so the writer can report it.
#pragma once

#include <ostream>
#include <streambuf>
#include <vector>

namespace tsylib {

class PdfOutputBuffer : public std::streambuf {
public:
    // start: the output's put position now.
    PdfOutputBuffer(std::ostream& output, std::streamoff start, std::size_t blockSize = 1 << 20);
    ~PdfOutputBuffer() override;
    PdfOutputBuffer(const PdfOutputBuffer&) = delete;
    PdfOutputBuffer& operator=(const PdfOutputBuffer&) = delete;

    // A write to the output failed; everything after it was dropped.
    bool failed() const { return broken; }

    // Reads count bytes from the source straight into the output buffer;
    // returns how many the source gave.
    std::streamoff copyFrom(std::streambuf& source, std::streamoff count);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;
    // Position queries are answered here; other seeks (set-backs of a
    // linearised layout) pass the buffered bytes on and seek the output.
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    bool drain();
    std::streamoff here() const { return base + (pptr() - pbase()); }

    std::ostream& out;
    std::vector<char> block;
    std::streamoff base;  // output position of the first buffered byte
    bool broken = false;
};

} // namespace tsylib
