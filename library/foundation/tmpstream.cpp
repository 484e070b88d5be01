#include "foundation/tmpstream.h"

#include "foundation/exception.h"
#include "foundation/filedescriptor.h"
#include "foundation/ostools.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <locale>
#include <unistd.h>

namespace tsylib {

// ---------------------------------------------------------------- block table

template <class CharT>
basic_tmpstreamfat<CharT>::basic_tmpstreamfat(basic_tmpstreambase<CharT>* owner, int32_t growBy)
    : store(owner), growBlocks(growBy < 1 ? 1 : growBy) {}

template <class CharT>
basic_tmpstreamfat<CharT>::~basic_tmpstreamfat() = default;

template <class CharT>
void basic_tmpstreamfat<CharT>::markFree(int32_t b, bool isFree) {
    uint64_t bit = uint64_t{1} << (b & 63);
    if (isFree)
        freeMap[static_cast<size_t>(b) >> 6] |= bit;
    else
        freeMap[static_cast<size_t>(b) >> 6] &= ~bit;
}

template <class CharT>
int32_t basic_tmpstreamfat<CharT>::follow(int32_t b, int64_t n) const {
    if (b < 0)
        return b;
    const int32_t len = length();
    if (n >= 0) {
        for (int64_t i = 0; i < n; ++i) {
            if (b >= len)
                return -1;
            b = table[static_cast<size_t>(b)];
            if (b < 0)
                return -1;
        }
        return b;
    }
    while (b < len && table[static_cast<size_t>(b)] >= 0)
        b = table[static_cast<size_t>(b)];
    return b;
}

template <class CharT>
void basic_tmpstreamfat<CharT>::grow(int32_t n) {
    if (n <= 0)
        return;
    const int64_t newLength = int64_t{length()} + n;
    if (newLength > std::numeric_limits<int32_t>::max())
        throw EMemoryError("Temporary block table is full");
    table.resize(static_cast<size_t>(newLength), freeBlock);
    freeMap.resize(static_cast<size_t>((newLength + 63) / 64), 0);
    for (int64_t b = newLength - n; b < newLength; ++b)
        markFree(static_cast<int32_t>(b), true);
}

template <class CharT>
int32_t basic_tmpstreamfat<CharT>::allocateBlock(int32_t head) {
    return allocateAfter(follow(head, -1));
}

template <class CharT>
int32_t basic_tmpstreamfat<CharT>::allocateAfter(int32_t last) {
    int32_t found = -1;
    for (size_t w = static_cast<size_t>(firstFree) >> 6; w < freeMap.size(); ++w) {
        uint64_t bits = freeMap[w];
        if (w == (static_cast<size_t>(firstFree) >> 6))
            bits &= ~uint64_t{0} << (firstFree & 63);
        if (bits) {
            found = static_cast<int32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
            break;
        }
    }
    if (found < 0 || found >= length()) {
        found = std::max(length(), firstFree);
        while (found >= length())
            grow(growBlocks);
    }
    firstFree = found + 1;
    table[static_cast<size_t>(found)] = endOfChain;
    markFree(found, false);
    if (last >= 0 && last < length() && last != found)
        table[static_cast<size_t>(last)] = found;
    return found;
}

template <class CharT>
void basic_tmpstreamfat<CharT>::freeChain(int32_t head) {
    int32_t b = head;
    while (b >= 0 && b < length()) {
        int32_t next = table[static_cast<size_t>(b)];
        if (next == freeBlock)
            break;
        if (b < firstFree)
            firstFree = b;
        table[static_cast<size_t>(b)] = freeBlock;
        markFree(b, true);
        b = next;
    }
}

// ---------------------------------------------------------------- window buffer

template <class CharT>
basic_tmpblockbuf<CharT>::basic_tmpblockbuf(int32_t bytes)
    : data(new CharT[static_cast<size_t>(bytes)]), capacity(bytes) {}

template <class CharT>
basic_tmpblockbuf<CharT>::~basic_tmpblockbuf() = default;

// ---------------------------------------------------------------- store

template <class CharT>
basic_tmpstreambase<CharT>::basic_tmpstreambase(int32_t blockSize_, int32_t blocksPerBuffer_, int32_t growBlocks_,
                                                int32_t bufferCount_)
    : blockSize(blockSize_), blocksPerBuffer(blocksPerBuffer_), bufferBytes(0), growBlocks(growBlocks_),
      bufferCount(bufferCount_) {
    if (blockSize < 1 || blocksPerBuffer < 1 || growBlocks < 1 || bufferCount < 0)
        throw Exception("Invalid temporary store geometry");
    const int64_t bytes = int64_t{blockSize} * blocksPerBuffer;
    if (bytes > std::numeric_limits<int32_t>::max())
        throw Exception("Invalid temporary store geometry");
    bufferBytes = static_cast<int32_t>(bytes);
    fat = std::make_unique<basic_tmpstreamfat<CharT>>(this, growBlocks);
    buffers.reserve(static_cast<size_t>(bufferCount));
    for (int32_t i = 0; i < bufferCount; ++i)
        buffers.push_back(std::make_unique<basic_tmpblockbuf<CharT>>(bufferBytes));
}

template <class CharT>
basic_tmpstreambase<CharT>::~basic_tmpstreambase() {
    if (firstStream) {
        // Its owner would delete it later, or it would go on using this store.
        std::fputs("tsylib: a block stream outlives its store\n", stderr);
        std::abort();
    }
    buffers.clear();
    fat.reset();
}

template <class CharT>
void basic_tmpstreambase<CharT>::freeze(bool on) {
    if (on) {
        for (auto& b : buffers)
            if (b->holder)
                b->holder->sync();
    }
    frozen = on;
}

template <class CharT>
std::string basic_tmpstreambase<CharT>::tempFileName() {
    const char* dir = nullptr;
    for (const char* var : {"TMP", "TMPDIR"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            dir = v;
            break;
        }
    }
    return endAsDirectory(dir ? dir : "/tmp") + "tmpsXXXXXX";
}

template <class CharT>
bool basic_tmpstreambase<CharT>::openTempFile() {
    std::string pattern = tempFileName();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        fileName = pattern;
        return false;
    }
    fileName = name.data();
    ::unlink(fileName.c_str()); // private: nothing is left behind, even after a crash
    fileHandle = FileDescriptor(fd);
    return true;
}

template <class CharT>
void basic_tmpstreambase<CharT>::fail(const char* what, int err) const {
    std::string msg = std::string(what) + " temporary file " + fileName;
    if (err)
        msg += std::string(": ") + std::strerror(err);
    throw EStoreError(msg);
}

template <class CharT>
void basic_tmpstreambase<CharT>::releaseChain(const tmpchain& chain) {
    if (fat)
        fat->freeChain(chain.head);
}

template <class CharT>
basic_tmpblockbuf<CharT>* basic_tmpstreambase<CharT>::acquireBuffer(basic_tmpstreambuf<CharT>* s) {
    if (buffers.empty())
        throw Exception("Temporary store has no shared buffer");
    basic_tmpblockbuf<CharT>* buf = buffers[nextBuffer].get();
    nextBuffer = (nextBuffer + 1) % buffers.size();
    if (buf->holder)
        buf->holder->releaseBuffer(true);
    s->attachBuffer(buf);
    return buf;
}

template <class CharT>
void basic_tmpstreambase<CharT>::collectWindow(int32_t first, int64_t count, std::vector<int32_t>& out) const {
    out.clear();
    int32_t b = first;
    for (int64_t j = 0; j < count && b >= 0; ++j) {
        out.push_back(b);
        b = fat->follow(b, 1);
    }
}

// Moves the blocks' bytes between data and the file; adjacent blocks move with one call.
template <class CharT>
void basic_tmpstreambase<CharT>::transferBlocks(char* data, const std::vector<int32_t>& blocks, bool reading) {
    const char* what = reading ? "Could not read" : "Could not write";
    const size_t bytesPerBlock = static_cast<size_t>(blockSize) * sizeof(CharT);
    size_t j = 0;
    while (j < blocks.size()) {
        size_t run = 1;
        while (j + run < blocks.size() && blocks[j + run] == blocks[j] + static_cast<int32_t>(run))
            ++run;
        if (reading && (!fileHandle.isOpen() || blocks[j] + static_cast<int64_t>(run) > fileBlocks))
            fail(what, 0);
        const size_t bytes = run * bytesPerBlock;
        const int64_t offset = static_cast<int64_t>(blocks[j]) * static_cast<int64_t>(bytesPerBlock);
        if (transferBytes(data + j * bytesPerBlock, bytes, offset, reading) < bytes)
            fail(what, 0);
        j += run;
    }
}

template <class CharT>
size_t basic_tmpstreambase<CharT>::transferBytes(char* data, size_t count, int64_t offset, bool reading) {
    const char* what = reading ? "Could not read" : "Could not write";
    errno = 0; // a write that takes nothing fails without a reason
    if (!reading) {
        if (!writeAll(fileHandle.get(), data, count, offset))
            fail(what, errno);
        return count;
    }
    const int64_t got = readAll(fileHandle.get(), data, count, offset);
    if (got < 0)
        fail(what, errno);
    return static_cast<size_t>(got);
}

template <class CharT>
void basic_tmpstreambase<CharT>::readBlocks(CharT* data, const std::vector<int32_t>& blocks) {
    transferBlocks(reinterpret_cast<char*>(data), blocks, true);
}

template <class CharT>
void basic_tmpstreambase<CharT>::writeBlocks(const CharT* data, const std::vector<int32_t>& blocks) {
    // Only written from: the bytes stay as they are.
    transferBlocks(const_cast<char*>(reinterpret_cast<const char*>(data)), blocks, false);
}

template <class CharT>
void basic_tmpstreambase<CharT>::loadBuffer(basic_tmpblockbuf<CharT>* buf) {
    if (buf->firstBlock < 0)
        return;
    collectWindow(buf->firstBlock, blocksPerBuffer, scratch);
    readBlocks(buf->data.get(), scratch);
}

// Writes n blocks of window w of h's stream from data; blocks the chain lacks are appended.
template <class CharT>
int32_t basic_tmpstreambase<CharT>::writeWindow(basic_tmpstreambuf<CharT>* h, int64_t w, int64_t n,
                                                const CharT* data) {
    const int64_t existing = h->blocksInWindow(w);
    collectWindow(h->windowFirstBlock(w), existing, scratch);
    while (static_cast<int64_t>(scratch.size()) < n)
        scratch.push_back(h->appendBlock());
    const int32_t highest = *std::max_element(scratch.begin(), scratch.end());
    while (highest >= fileBlocks)
        extendFile(growBlocks);
    writeBlocks(data, scratch);
    return scratch.front();
}

template <class CharT>
int32_t basic_tmpstreambase<CharT>::writeBuffer(basic_tmpblockbuf<CharT>* buf) {
    basic_tmpstreambuf<CharT>* h = buf->holder;
    const int64_t existing = h->blocksInWindow(h->window);
    const int64_t start = h->window * int64_t{bufferBytes};
    const int64_t bytes = std::clamp<int64_t>(h->stream->highWater - start, 0, bufferBytes);
    int64_t n = blocksPerBuffer;
    if (existing < blocksPerBuffer)
        n = std::max<int64_t>({(bytes + blockSize - 1) / blockSize, 1, existing});
    // The blocks' bytes past the data were never written: they go to the
    // file as zeros, not as whatever the buffer held.
    std::fill(buf->data.get() + bytes, buf->data.get() + n * blockSize, CharT());
    buf->firstBlock = writeWindow(h, h->window, n, buf->data.get());
    return buf->firstBlock;
}

template <class CharT>
void basic_tmpstreambase<CharT>::extendFile(int32_t n) {
    if (!fileCreated) {
        if (!openTempFile())
            fail("Could not create", errno);
        fileCreated = true;
        n = std::max(n, fat->length());
    }
    const int64_t blocks = int64_t{fileBlocks} + n;
    if (blocks > std::numeric_limits<int32_t>::max())
        fail("Could not extend", EFBIG);
    // The file is private and every block is written before it is first read, so it
    // grows by those writes; the count only keeps block numbers within bounds.
    fileBlocks = static_cast<int32_t>(blocks);
}

// ---------------------------------------------------------------- stream buffer

template <class CharT>
basic_tmpstreambuf<CharT>::basic_tmpstreambuf(basic_tmpstream<CharT>* owner, basic_tmpstreambase<CharT>* blockStore,
                                              bool usePrivate)
    : stream(owner), store(blockStore), privateBuffer(usePrivate) {
    if (privateBuffer) {
        ownBuffer = std::make_unique<basic_tmpblockbuf<CharT>>(store->bufferBytes);
        buffer = this->ownBuffer.get();
        buffer->holder = this;
    } else {
        store->acquireBuffer(this);
    }
}

template <class CharT>
basic_tmpstreambuf<CharT>::basic_tmpstreambuf(basic_tmpstream<CharT>* owner, basic_tmpstreambase<CharT>* blockStore,
                                              bool usePrivate, const tmpchain& chain)
    : stream(owner), store(blockStore), privateBuffer(usePrivate) {
    // The chain's shape is read back from the block table: its last block and
    // the first block of every window after the first.
    const auto& table = *store->fat;
    int32_t b = chain.head;
    while (b >= 0 && b < table.length()) {
        if (chainBlocks > 0 && chainBlocks % store->blocksPerBuffer == 0)
            windowStarts.push_back(b);
        chainTail = b;
        ++chainBlocks;
        b = table.entry(b);
    }
    if (chainBlocks > 0)
        chainHead = chain.head;
    const int64_t wb = windowBytes();
    const int64_t size = std::clamp<int64_t>(chain.size, 0, chainBlocks * int64_t{store->blockSize});
    // The put position at the end, in the window that holds the last byte.
    window = size == 0 ? 0 : (size - 1) / wb;
    stream->highWater = size;
    stream->putBase = window * wb;
    savedPut = size - stream->putBase;
    if (privateBuffer) {
        ownBuffer = std::make_unique<basic_tmpblockbuf<CharT>>(store->bufferBytes);
        attachBuffer(ownBuffer.get());
    }
}

template <class CharT>
basic_tmpstreambuf<CharT>::~basic_tmpstreambuf() {
    if (buffer && !privateBuffer)
        buffer->holder = nullptr; // given back unsaved: the data dies with the stream
    buffer = nullptr;
    if (store->fat)
        store->fat->freeChain(chainHead);
}

template <class CharT>
int64_t basic_tmpstreambuf<CharT>::blocksInWindow(int64_t w) const {
    return std::clamp<int64_t>(chainBlocks - w * store->blocksPerBuffer, 0, store->blocksPerBuffer);
}

template <class CharT>
int32_t basic_tmpstreambuf<CharT>::windowFirstBlock(int64_t w) const {
    if (w == 0)
        return chainHead;
    return w > 0 && w <= static_cast<int64_t>(windowStarts.size()) ? windowStarts[static_cast<size_t>(w - 1)] : -1;
}

template <class CharT>
int32_t basic_tmpstreambuf<CharT>::appendBlock() {
    const int32_t b = store->fat->allocateAfter(chainTail);
    if (chainHead < 0)
        chainHead = b;
    chainTail = b;
    if (chainBlocks > 0 && chainBlocks % store->blocksPerBuffer == 0)
        windowStarts.push_back(b);
    ++chainBlocks;
    return b;
}

// Bytes enter the put area without a call into the buffer: note them before any change.
template <class CharT>
void basic_tmpstreambuf<CharT>::settle() {
    if (!this->pbase())
        return;
    if (this->pptr() != putMark) {
        dirty = true;
        putMark = this->pptr();
    }
    const int64_t p = stream->putBase + (this->pptr() - this->pbase());
    if (p > stream->highWater)
        stream->highWater = p;
}

template <class CharT>
void basic_tmpstreambuf<CharT>::ensureBuffer() {
    if (!buffer)
        store->acquireBuffer(this);
}

template <class CharT>
int64_t basic_tmpstreambuf<CharT>::getPosition() const {
    return stream->getBase + (this->eback() ? this->gptr() - this->eback() : savedGet);
}

template <class CharT>
int64_t basic_tmpstreambuf<CharT>::putPosition() const {
    return stream->putBase + (this->pbase() ? this->pptr() - this->pbase() : savedPut);
}

template <class CharT>
void basic_tmpstreambuf<CharT>::saveAreas() {
    settle();
    if (this->eback()) {
        savedGet = this->gptr() - this->eback();
        this->setg(nullptr, nullptr, nullptr);
    }
    if (this->pbase()) {
        savedPut = this->pptr() - this->pbase();
        this->setp(nullptr, nullptr);
        putMark = nullptr;
    }
}

template <class CharT>
void basic_tmpstreambuf<CharT>::writeBack() {
    settle();
    if (!dirty || !buffer)
        return;
    const int32_t first = store->writeBuffer(buffer);
    if (windowBlock < 0)
        windowBlock = first;
    dirty = false;
}

template <class CharT>
void basic_tmpstreambuf<CharT>::moveToWindow(int64_t w) {
    if (w == window)
        return;
    writeBack();
    saveAreas();
    window = w;
    windowBlock = windowFirstBlock(w);
    buffer->firstBlock = windowBlock;
    try {
        store->loadBuffer(buffer);
    } catch (...) {
        window = -1; // the buffer holds no window now; the next access loads again
        windowBlock = -1;
        throw;
    }
}

template <class CharT>
int basic_tmpstreambuf<CharT>::sync() {
    if (store->frozen)
        return 0;
    writeBack();
    return 0;
}

template <class CharT>
basic_tmpblockbuf<CharT>* basic_tmpstreambuf<CharT>::releaseBuffer(bool syncFirst) {
    if (privateBuffer || !buffer)
        return nullptr;
    if (syncFirst)
        writeBack(); // also while frozen: changed data must reach the file
    saveAreas();
    dirty = false;
    basic_tmpblockbuf<CharT>* b = buffer;
    b->holder = nullptr;
    buffer = nullptr;
    return b;
}

template <class CharT>
void basic_tmpstreambuf<CharT>::attachBuffer(basic_tmpblockbuf<CharT>* buf) {
    buffer = buf;
    buf->holder = this;
    windowBlock = windowFirstBlock(window);
    buf->firstBlock = windowBlock;
    try {
        store->loadBuffer(buf);
    } catch (...) {
        buf->holder = nullptr;
        buffer = nullptr;
        throw;
    }
}

template <class CharT>
void basic_tmpstreambuf<CharT>::reset() {
    store->fat->freeChain(chainHead);
    clearChain();
}

template <class CharT>
tmpchain basic_tmpstreambuf<CharT>::detach() {
    writeBack(); // also while frozen: the chain must hold every byte
    saveAreas();
    const tmpchain chain{stream->highWater, chainHead, static_cast<int32_t>(chainBlocks)};
    if (buffer && !privateBuffer) {
        buffer->holder = nullptr;
        buffer = nullptr;
    }
    clearChain();
    return chain;
}

// Forgets the chain without freeing it: the stream is empty.
template <class CharT>
void basic_tmpstreambuf<CharT>::clearChain() {
    this->setg(nullptr, nullptr, nullptr);
    this->setp(nullptr, nullptr);
    putMark = nullptr;
    chainHead = chainTail = -1;
    chainBlocks = 0;
    windowStarts.clear();
    stream->highWater = stream->putBase = stream->getBase = 0;
    window = 0;
    windowBlock = -1;
    savedGet = savedPut = 0;
    dirty = false;
    if (buffer)
        buffer->firstBlock = -1;
}

template <class CharT>
bool basic_tmpstreambuf<CharT>::storedChain(tmpchain& chain) {
    if (buffer)
        return false;
    chain = tmpchain{size(), chainHead, static_cast<int32_t>(chainBlocks)};
    return true;
}

template <class CharT>
std::streamoff basic_tmpstreambuf<CharT>::size() {
    settle();
    return stream->highWater;
}

// Moves one side to position p (already checked against the bounds).
template <class CharT>
bool basic_tmpstreambuf<CharT>::seekSide(int64_t p, bool output) {
    const int64_t wb = windowBytes();
    CharT* data = buffer->data.get();
    if (output) {
        const int64_t w = p == 0 ? 0 : (p - 1) / wb;
        moveToWindow(w);
        stream->putBase = w * wb;
        if (p > stream->highWater) {
            // The byte skipped over reads as zero, never as what the buffer held before.
            std::fill(data + (stream->highWater - stream->putBase), data + (p - stream->putBase), CharT());
            stream->highWater = p;
            dirty = true;
        }
        this->setp(data, data + wb);
        this->pbump(static_cast<int>(p - stream->putBase));
        putMark = this->pptr();
        savedPut = 0;
    } else {
        const int64_t w = p / wb;
        moveToWindow(w);
        stream->getBase = w * wb;
        const int64_t readable = std::clamp<int64_t>(stream->highWater - stream->getBase, 0, wb);
        this->setg(data, data + (p - stream->getBase), data + readable);
        savedGet = 0;
    }
    return true;
}

template <class CharT>
typename basic_tmpstreambuf<CharT>::pos_type
basic_tmpstreambuf<CharT>::seekoff(off_type off, std::ios_base::seekdir way, std::ios_base::openmode which) {
    const pos_type failed(off_type(-1));
    const bool out = (which & std::ios_base::out) != 0;
    const bool in = (which & std::ios_base::in) != 0;
    if (!out && !in)
        return failed;
    settle();
    const int64_t size = stream->highWater;
    int64_t base;
    if (way == std::ios_base::beg)
        base = 0;
    else if (way == std::ios_base::end)
        base = size;
    else if (in && out)
        return failed;
    else
        base = out ? putPosition() : getPosition();
    int64_t p;
    if (__builtin_add_overflow(base, static_cast<int64_t>(off), &p))
        return failed;
    if (p < 0 || (out && p > size + 1) || (in && p > size))
        return failed;
    if (way == std::ios_base::cur && off == 0)
        return pos_type(p); // a position query moves nothing
    ensureBuffer();
    if (out)
        seekSide(p, true);
    if (in)
        seekSide(p, false);
    return pos_type(p);
}

template <class CharT>
typename basic_tmpstreambuf<CharT>::pos_type basic_tmpstreambuf<CharT>::seekpos(pos_type pos,
                                                                                 std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

template <class CharT>
typename basic_tmpstreambuf<CharT>::int_type basic_tmpstreambuf<CharT>::underflow() {
    settle();
    const int64_t p = getPosition();
    if (p >= stream->highWater)
        return traits_type::eof();
    ensureBuffer();
    seekSide(p, false);
    return traits_type::to_int_type(*this->gptr());
}

// Large reads take whole windows straight from the file, past the window buffer.
template <class CharT>
std::streamsize basic_tmpstreambuf<CharT>::xsgetn(CharT* s, std::streamsize n) {
    const int64_t wb = windowBytes();
    std::streamsize done = 0;
    while (done < n) {
        const std::streamsize avail = this->egptr() - this->gptr();
        if (avail > 0) {
            const std::streamsize take = std::min(avail, n - done);
            traits_type::copy(s + done, this->gptr(), static_cast<size_t>(take));
            this->gbump(static_cast<int>(take));
            done += take;
            continue;
        }
        settle();
        const int64_t p = getPosition();
        const int64_t w = p / wb;
        if (p % wb == 0 && n - done >= wb && p + wb <= stream->highWater && w != window &&
            blocksInWindow(w) == store->blocksPerBuffer) {
            store->collectWindow(windowFirstBlock(w), store->blocksPerBuffer, store->scratch);
            store->readBlocks(s + done, store->scratch);
            this->setg(nullptr, nullptr, nullptr);
            stream->getBase = p + wb;
            savedGet = 0;
            done += wb;
            continue;
        }
        if (traits_type::eq_int_type(underflow(), traits_type::eof()))
            break;
    }
    return done;
}

// Large writes put whole windows straight into the file, past the window buffer.
template <class CharT>
std::streamsize basic_tmpstreambuf<CharT>::xsputn(const CharT* s, std::streamsize n) {
    const int64_t wb = windowBytes();
    std::streamsize done = 0;
    while (done < n) {
        const std::streamsize room = this->epptr() - this->pptr();
        if (room > 0) {
            const std::streamsize take = std::min(room, n - done);
            traits_type::copy(this->pptr(), s + done, static_cast<size_t>(take));
            this->pbump(static_cast<int>(take));
            done += take;
            continue;
        }
        settle();
        const int64_t p = putPosition();
        const int64_t w = p / wb;
        if (p % wb == 0 && n - done >= wb && w != window) {
            writeBack(); // the window being left goes first, so the chain stays in order
            if (chainBlocks >= w * store->blocksPerBuffer) {
                saveAreas();
                store->writeWindow(this, w, store->blocksPerBuffer, s + done);
                stream->putBase = p;
                savedPut = wb;
                if (p + wb > stream->highWater)
                    stream->highWater = p + wb;
                done += wb;
                continue;
            }
        }
        if (traits_type::eq_int_type(overflow(traits_type::to_int_type(s[done])), traits_type::eof()))
            break;
        ++done;
    }
    return done;
}

template <class CharT>
typename basic_tmpstreambuf<CharT>::int_type basic_tmpstreambuf<CharT>::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    settle();
    ensureBuffer();
    const int64_t wb = windowBytes();
    int64_t offset = putPosition() - stream->putBase;
    if (offset >= wb) { // the window is full: go on at the start of the next one
        saveAreas();      // under the old base
        stream->putBase += wb;
        offset = 0;
    }
    moveToWindow(stream->putBase / wb);
    CharT* data = buffer->data.get();
    this->setp(data, data + wb);
    this->pbump(static_cast<int>(offset));
    savedPut = 0;
    *this->pptr() = traits_type::to_char_type(c);
    this->pbump(1);
    dirty = true;
    putMark = this->pptr();
    settle();
    return c;
}

// ---------------------------------------------------------------- stream

template <class CharT>
basic_tmpstream<CharT>::basic_tmpstream(basic_tmpstreambase<CharT>& blockStore, int32_t mode)
    : store(&blockStore), buf(this, store, (mode & 1) != 0) {
    enlist();
}

template <class CharT>
basic_tmpstream<CharT>::basic_tmpstream(basic_tmpstreambase<CharT>& blockStore, int32_t mode, const tmpchain& chain)
    : store(&blockStore), buf(this, store, (mode & 1) != 0, chain) {
    enlist();
}

template <class CharT>
void basic_tmpstream<CharT>::enlist() {
    this->attach(&buf);
    this->imbue(std::locale::classic());
    nextStream = store->firstStream;
    if (nextStream)
        nextStream->previousStream = this;
    store->firstStream = this;
    ++store->registeredStreams;
}

template <class CharT>
basic_tmpstream<CharT>::~basic_tmpstream() {
    if (previousStream)
        previousStream->nextStream = nextStream;
    else
        store->firstStream = nextStream;
    if (nextStream)
        nextStream->previousStream = previousStream;
    --store->registeredStreams;
}

template <class CharT>
std::streamoff basic_tmpstream<CharT>::size() {
    return buf.size();
}

template <class CharT>
void basic_tmpstream<CharT>::reset() {
    buf.reset();
    this->clear();
}

template <class CharT>
tmpchain basic_tmpstream<CharT>::detach() {
    const tmpchain chain = buf.detach();
    this->clear();
    return chain;
}

template class basic_tmpstreamfat<char>;
template class basic_tmpblockbuf<char>;
template class basic_tmpstreambase<char>;
template class basic_tmpstreambuf<char>;
template class basic_tmpstream<char>;

} // namespace tsylib
