/*
 * Buffers bytes in one block and answers position queries from the base offset plus what is
 * buffered, so the output is asked only when bytes move or a seek happens. Buffered bytes leave
 * through drain, which the seeks, the flush and oversized writes call first to keep the byte
 * order. A failure sets a flag that is not reset, and later writes then report failure. Without an
 * output the same calls only advance the base.
 */
#include "pdf/pdfoutput.h"

#include <cstring>

namespace tsylib {

// A block size of 0 becomes 1, because overflow stores a character right after draining and needs
// room for it.
PdfOutputBuffer::PdfOutputBuffer(std::ostream& output, std::streamoff start, std::size_t blockSize)
    : out(&output), block(blockSize ? blockSize : 1), base(start)
{
    setp(block.data(), block.data() + block.size());
}

PdfOutputBuffer::PdfOutputBuffer(std::streamoff start, std::string* record) : out(nullptr), kept(record), base(start)
{
    // With no put area, single characters arrive in overflow one by one, and the position is the
    // base alone.
    setp(nullptr, nullptr);
}

PdfOutputBuffer::~PdfOutputBuffer()
{
    drain();
}

// True means only that nothing was thrown; callers test the stream's state as well, since a stream
// may go bad silently.
template <class Operation>
bool PdfOutputBuffer::onOutput(Operation operation)
{
    try {
        operation();
        return true;
    } catch (...) {
        thrown = std::current_exception();
        broken = true;
        return false;
    }
}

void PdfOutputBuffer::rethrowOutputException() const
{
    if (thrown)
        std::rethrow_exception(thrown);
}

bool PdfOutputBuffer::drain()
{
    const std::streamsize pending = pptr() - pbase();
    if (pending > 0) {
        if (!broken && out && (!onOutput([&] { out->write(pbase(), pending); }) || !*out))
            broken = true;
        // The base advances even when the write failed, so the position stays continuous: base
        // 1000 with 200 pending becomes 1200 with none.
        base += pending;
    }
    if (out)
        setp(block.data(), block.data() + block.size());
    return !broken;
}

PdfOutputBuffer::int_type PdfOutputBuffer::overflow(int_type c)
{
    if (!out) {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            ++base;
            if (kept)
                kept->push_back(traits_type::to_char_type(c));
        }
        // Called with eof there is no character to store, and not_eof turns that into a success
        // value.
        return traits_type::not_eof(c);
    }
    if (!drain())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize PdfOutputBuffer::xsputn(const char* data, std::streamsize count)
{
    if (broken || count <= 0)
        return broken ? 0 : count;
    if (!out) {
        base += count;
        if (kept)
            kept->append(data, static_cast<std::size_t>(count));
        return count;
    }
    const std::streamsize room = epptr() - pptr();
    if (count <= room) {
        std::memcpy(pptr(), data, static_cast<std::size_t>(count));
        pbump(static_cast<int>(count));
        return count;
    }
    if (!drain())
        return 0;
    // With a block of 100 and 80 bytes buffered, 30 more are buffered after the drain, while 250
    // go straight to the output.
    if (count >= static_cast<std::streamsize>(block.size())) {
        if (!onOutput([&] { out->write(data, count); }) || !*out) {
            broken = true;
            return 0;
        }
        base += count;
        return count;
    }
    std::memcpy(pptr(), data, static_cast<std::size_t>(count));
    pbump(static_cast<int>(count));
    return count;
}

// The result falls short of count when the source ends early or the output fails, so callers must
// compare the two.
std::streamoff PdfOutputBuffer::copyFrom(std::streambuf& source, std::streamoff count)
{
    if (!out) {
        skip(count);
        return count;
    }
    std::streamoff copied = 0;
    while (copied < count) {
        if (pptr() == epptr() && !drain())
            break;
        const std::streamoff room = epptr() - pptr();
        const std::streamoff want = count - copied < room ? count - copied : room;
        const std::streamsize got = source.sgetn(pptr(), static_cast<std::streamsize>(want));
        if (got <= 0)
            break;
        pbump(static_cast<int>(got));
        copied += got;
    }
    return copied;
}

void PdfOutputBuffer::skip(std::streamoff count)
{
    if (out)
        return;
    if (count > 0)
        base += count;
    // Marks where the kept text splits around the uncounted body, even for a count of 0.
    if (kept)
        lastSkip = kept->size();
}

char* PdfOutputBuffer::freeSpace(std::size_t& available)
{
    available = 0;
    if (!out || broken)
        return nullptr;
    if (pptr() == epptr() && !drain())
        return nullptr;
    available = static_cast<std::size_t>(epptr() - pptr());
    return pptr();
}

// A count beyond the free room is ignored, which keeps the put pointer inside the block.
void PdfOutputBuffer::commit(std::size_t count)
{
    if (out && count <= static_cast<std::size_t>(epptr() - pptr()))
        pbump(static_cast<int>(count));
}

int PdfOutputBuffer::sync()
{
    if (!drain())
        return -1;
    if (!out)
        return 0;
    if (!onOutput([&] { out->flush(); }) || !*out) {
        broken = true;
        return -1;
    }
    return 0;
}

PdfOutputBuffer::pos_type PdfOutputBuffer::seekoff(off_type offset, std::ios_base::seekdir way,
                                                   std::ios_base::openmode which)
{
    if (!(which & std::ios_base::out) || broken)
        return pos_type(off_type(-1));
    if (way == std::ios_base::cur && offset == 0)
        return pos_type(here());
    if (!drain())
        return pos_type(off_type(-1));
    std::streamoff target;
    if (way == std::ios_base::beg) {
        target = offset;
    } else if (way == std::ios_base::cur) {
        // After the drain nothing is buffered, so the base is the current position.
        target = base + offset;
    } else {
        if (!out)
            return pos_type(off_type(-1));
        if (!onOutput([&] { out->seekp(offset, std::ios_base::end); }))
            return pos_type(off_type(-1));
        if (!*out) {
            // A refused seek is reported by the return value alone; clearing the state lets later
            // writes go on.
            out->clear();
            return pos_type(off_type(-1));
        }
        target = out->tellp();
        base = target;
        return pos_type(target);
    }
    if (target < 0)
        return pos_type(off_type(-1));
    if (out) {
        if (!onOutput([&] { out->seekp(target); }))
            return pos_type(off_type(-1));
        if (!*out) {
            out->clear();
            return pos_type(off_type(-1));
        }
    }
    base = target;
    return pos_type(target);
}

PdfOutputBuffer::pos_type PdfOutputBuffer::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

} // namespace tsylib
