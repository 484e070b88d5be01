// The writer's view of its output: a stream buffer that collects output in
// large blocks, knows its position without asking the output (so the many
// position queries of the object writers cost nothing), and remembers a
// failed write so the writer can report it.
//
// Without an output it only counts: the linearised layout measures every
// object on such a sink before it writes the file, and a stream body is then
// counted by its size without being read.
#pragma once

#include <cstddef>
#include <exception>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace tsylib {

class PdfOutputBuffer : public std::streambuf {
public:
    // start: the output's put position now.
    PdfOutputBuffer(std::ostream& output, std::streamoff start, std::size_t blockSize = 1 << 17);
    // A counting sink whose first byte stands at start; with a record, the
    // bytes given to it are kept there (counted bodies are not).
    explicit PdfOutputBuffer(std::streamoff start, std::string* record = nullptr);
    ~PdfOutputBuffer() override;
    PdfOutputBuffer(const PdfOutputBuffer&) = delete;
    PdfOutputBuffer& operator=(const PdfOutputBuffer&) = delete;

    // A write to the output failed; everything after it was dropped.
    bool failed() const { return broken; }
    // Throws again what the output threw when it failed (a spill stream's
    // temporary store, for example), so the writer does not report it as a
    // write failure of its own; nothing when the output only went bad.
    void rethrowOutputException() const;
    // Counts only; nothing reaches an output.
    bool measuring() const { return out == nullptr; }

    // Reads count bytes from the source straight into the output buffer;
    // returns how many the source gave.
    std::streamoff copyFrom(std::streambuf& source, std::streamoff count);
    // Counts bytes that are not given (a measured stream body).
    void skip(std::streamoff count);
    // Size of the record when skip was last called.
    std::size_t skippedAt() const { return lastSkip; }
    // The free part of the block, passing the full block on first; null when
    // the output failed. Bytes put there count once commit is called.
    char* freeSpace(std::size_t& available);
    void commit(std::size_t count);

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
    // Runs an operation on the output; false when it threw, which is kept
    // and counts as a failed write.
    template <class Operation>
    bool onOutput(Operation operation);
    std::streamoff here() const { return base + (pptr() - pbase()); }

    std::ostream* out;
    std::string* kept = nullptr;
    std::size_t lastSkip = 0;
    std::vector<char> block;
    std::streamoff base;  // output position of the first buffered byte
    bool broken = false;
    std::exception_ptr thrown;
};

} // namespace tsylib
