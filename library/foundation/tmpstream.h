// Temporary block streams: any number of seekable read/write byte streams whose data
// lives in fixed-size blocks of one block store. The store keeps a few window buffers
// in memory (each holds blocksPerBuffer consecutive blocks of one stream) and spills
// to one private temporary file, created on the first write-back and unlinked at once.
//
// A stream either takes turns at the store's shared window buffers (mode 2) or owns a
// private one (mode 3). Only windows whose bytes changed are written back, also while
// the store is frozen, so no data is ever dropped. Every temporary-file operation is
// checked: a failure (create, extend, write, read) throws EStoreError with the
// file's path and the system's reason in the message. Positions and sizes are 64-bit.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "foundation/filedescriptor.h"
#include "foundation/stagestream.h"

namespace tsylib {

template <class CharT> class basic_tmpstreambase;
template <class CharT> class basic_tmpstreambuf;
template <class CharT> class basic_tmpstream;

// A stream's data without the stream: its chain of blocks in the store and
// its size, all it takes to open the stream again. Every byte is in the
// store's file.
struct tmpchain {
    int64_t size = 0;  // bytes of data
    int32_t head = -1; // first block; -1: none
    int32_t blocks = 0;
};

// Block table: entry b is the next block of b's chain, -1 for a chain's last block,
// -2 for a free block.
template <class CharT>
class basic_tmpstreamfat {
public:
    static constexpr int32_t endOfChain = -1;
    static constexpr int32_t freeBlock = -2;

    basic_tmpstreamfat(basic_tmpstreambase<CharT>* owner, int32_t growBy);
    virtual ~basic_tmpstreamfat();

    // n steps along the chain from b (-1 once the chain ends); a negative n walks to
    // the chain's last block. A negative b is returned unchanged.
    int32_t follow(int32_t b, int64_t n) const;
    // Takes the lowest free block and appends it to the chain that starts at head
    // (-1: a new chain). Returns the block.
    int32_t allocateBlock(int32_t head);
    // The same when the chain's last block is already known (-1: a new chain).
    int32_t allocateAfter(int32_t last);
    // Frees every block of the chain that starts at head.
    void freeChain(int32_t head);
    // Appends n free entries.
    void grow(int32_t n);

    int32_t length() const { return static_cast<int32_t>(table.size()); }
    int32_t entry(int32_t b) const { return table.at(static_cast<size_t>(b)); }
    int32_t firstFreeBlock() const { return firstFree; }

    basic_tmpstreambase<CharT>* store;

private:
    void markFree(int32_t b, bool isFree);

    std::vector<int32_t> table;
    std::vector<uint64_t> freeMap; // one bit per entry, set when free: finds the lowest free block fast
    int32_t firstFree = 0;         // no free entry lies below this index
    int32_t growBlocks;
};

// One window buffer: room for blocksPerBuffer blocks.
template <class CharT>
class basic_tmpblockbuf {
public:
    explicit basic_tmpblockbuf(int32_t bytes);
    virtual ~basic_tmpblockbuf();
    basic_tmpblockbuf(const basic_tmpblockbuf&) = delete;
    basic_tmpblockbuf& operator=(const basic_tmpblockbuf&) = delete;

    std::unique_ptr<CharT[]> data;
    int32_t capacity;
    int32_t firstBlock = -1;                       // chain block at the start of data; -1: none yet
    basic_tmpstreambuf<CharT>* holder = nullptr;  // stream buffer using it
};

// The block store.
template <class CharT>
class basic_tmpstreambase {
public:
    // blockSize, blocksPerBuffer and growBlocks at least 1, bufferCount at least 0;
    // blockSize * blocksPerBuffer must fit in 32 bits. Bad values throw Exception.
    basic_tmpstreambase(int32_t blockSize, int32_t blocksPerBuffer, int32_t growBlocks, int32_t bufferCount);
    // Frees the buffers and the table and closes the temporary file. Every stream on
    // the store belongs to its creator and must be gone first: a store that still has
    // one ends the program (the stream would use freed memory otherwise).
    virtual ~basic_tmpstreambase();
    basic_tmpstreambase(const basic_tmpstreambase&) = delete;
    basic_tmpstreambase& operator=(const basic_tmpstreambase&) = delete;

    // true: every shared window that holds unsaved data is written to the file; a flush
    // of a stream then writes nothing until freeze(false). Changed windows are still
    // written back when they leave their buffer.
    void freeze(bool on);
    bool isFrozen() const { return frozen; }

    // mkstemp template for the temporary file: $TMP, else $TMPDIR, else /tmp, then "tmps".
    virtual std::string tempFileName();
    // Creates and opens the temporary file (and unlinks it); false when that failed.
    virtual bool openTempFile();

    bool isFileCreated() const { return fileCreated; }
    int32_t getFileBlocks() const { return fileBlocks; }
    const std::string& getFileName() const { return fileName; }
    size_t streamCount() const { return registeredStreams; }
    const basic_tmpstreamfat<CharT>& blockTable() const { return *fat; }
    // Frees the blocks of a chain that a stream handed over (detach).
    void releaseChain(const tmpchain& chain);

    // Used by the stream buffers.
    basic_tmpblockbuf<CharT>* acquireBuffer(basic_tmpstreambuf<CharT>* s);
    void loadBuffer(basic_tmpblockbuf<CharT>* buf);
    int32_t writeBuffer(basic_tmpblockbuf<CharT>* buf);
    void extendFile(int32_t n);
    int32_t writeWindow(basic_tmpstreambuf<CharT>* h, int64_t w, int64_t n, const CharT* data);

protected:
    std::string fileName;
    int32_t blockSize;
    int32_t blocksPerBuffer;
    int32_t bufferBytes;
    int32_t growBlocks;
    bool fileCreated = false;
    bool frozen = false;
    int32_t fileBlocks = 0;
    int32_t bufferCount;
    // The streams on this store, linked through the streams themselves so a
    // document with many small streams pays no list node for each.
    basic_tmpstream<CharT>* firstStream = nullptr;
    size_t registeredStreams = 0;
    std::vector<std::unique_ptr<basic_tmpblockbuf<CharT>>> buffers;
    size_t nextBuffer = 0;
    std::unique_ptr<basic_tmpstreamfat<CharT>> fat;
    FileDescriptor fileHandle; // the temporary file, read and written with pread/pwrite

    // Moves count bytes between memory and the file at offset. A read stops
    // early only at the file's end and returns what it got; errors throw
    // EStoreError.
    size_t transferBytes(char* data, size_t count, int64_t offset, bool reading);

private:
    friend class basic_tmpstreambuf<CharT>;
    friend class basic_tmpstream<CharT>;

    void collectWindow(int32_t first, int64_t count, std::vector<int32_t>& out) const;
    void readBlocks(CharT* data, const std::vector<int32_t>& blocks);
    void writeBlocks(const CharT* data, const std::vector<int32_t>& blocks);
    void transferBlocks(char* data, const std::vector<int32_t>& blocks, bool reading);
    [[noreturn]] void fail(const char* what, int err) const;

    std::vector<int32_t> scratch; // block numbers of the window being moved
};

// The stream buffer of one block stream.
template <class CharT>
class basic_tmpstreambuf : public std::basic_streambuf<CharT> {
public:
    using traits_type = std::char_traits<CharT>;
    using int_type = typename traits_type::int_type;
    using pos_type = typename traits_type::pos_type;
    using off_type = typename traits_type::off_type;

    basic_tmpstreambuf(basic_tmpstream<CharT>* owner, basic_tmpstreambase<CharT>* blockStore, bool usePrivate);
    // The same on a chain handed over by detach; a shared window buffer is
    // taken only when the data is first touched.
    basic_tmpstreambuf(basic_tmpstream<CharT>* owner, basic_tmpstreambase<CharT>* blockStore, bool usePrivate,
                       const tmpchain& chain);
    ~basic_tmpstreambuf() override;
    basic_tmpstreambuf(const basic_tmpstreambuf&) = delete;
    basic_tmpstreambuf& operator=(const basic_tmpstreambuf&) = delete;

    // Used by the store.
    basic_tmpblockbuf<CharT>* releaseBuffer(bool syncFirst);
    void attachBuffer(basic_tmpblockbuf<CharT>* buf);
    int sync() override;

    void reset();
    std::streamoff size();
    tmpchain detach();
    // The chain as it stands, when every byte of it is in the store's file
    // (the stream holds no window buffer); false otherwise.
    bool storedChain(tmpchain& chain);
    int32_t getChainHead() const { return chainHead; }
    int64_t getChainBlocks() const { return chainBlocks; }
    bool holdsBuffer() const { return buffer != nullptr; }

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir way, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
    int_type underflow() override;
    std::streamsize xsgetn(CharT* s, std::streamsize n) override;
    std::streamsize xsputn(const CharT* s, std::streamsize n) override;
    int_type overflow(int_type c) override;

private:
    friend class basic_tmpstreambase<CharT>;

    int64_t windowBytes() const { return store->bufferBytes; }
    void clearChain();
    int64_t blocksInWindow(int64_t w) const;
    int32_t windowFirstBlock(int64_t w) const;
    int32_t appendBlock();
    void settle();
    void ensureBuffer();
    void saveAreas();
    void moveToWindow(int64_t w);
    void writeBack();
    int64_t getPosition() const;
    int64_t putPosition() const;
    bool seekSide(int64_t p, bool output);

    basic_tmpblockbuf<CharT>* buffer = nullptr;
    basic_tmpstream<CharT>* stream;
    basic_tmpstreambase<CharT>* store;
    int32_t chainHead = -1;
    int32_t chainTail = -1;
    int64_t chainBlocks = 0;
    int64_t window = 0;
    int32_t windowBlock = -1;
    bool privateBuffer;
    bool dirty = false;   // the window in the buffer has bytes the file lacks
    int64_t savedGet = 0; // get offset while no get area is set
    int64_t savedPut = 0; // put offset while no put area is set
    CharT* putMark = nullptr;
    // First block of each window after the first that the chain reaches (the
    // first window starts at chainHead), so a one-window stream allocates none.
    std::vector<int32_t> windowStarts;
    std::unique_ptr<basic_tmpblockbuf<CharT>> ownBuffer;
};

// A block stream. Mode bit 1 gives it a private window buffer; without it the stream
// uses the store's shared buffers (callers pass 2 or 3). The stream throws the store's
// file errors (a stage stream) and formats in the classic locale.
template <class CharT>
class basic_tmpstream : public basic_stagestream<CharT> {
public:
    basic_tmpstream(basic_tmpstreambase<CharT>& store, int32_t mode);
    // Opens a stream again on the chain an earlier one handed over (detach);
    // the new stream owns it. The put position is at the end of the data, the
    // get position at the start.
    basic_tmpstream(basic_tmpstreambase<CharT>& store, int32_t mode, const tmpchain& chain);
    ~basic_tmpstream() override;
    basic_tmpstream(const basic_tmpstream&) = delete;
    basic_tmpstream& operator=(const basic_tmpstream&) = delete;

    // Number of bytes of data: the highest put position reached.
    std::streamoff size();
    // Empties the stream: frees its blocks, size and both positions 0, state cleared.
    void reset();
    // Writes back what the store's file lacks (also while the store is frozen),
    // gives back the window buffer and hands the chain over: the caller frees
    // it (releaseChain) or opens a stream on it again. The stream is left empty.
    tmpchain detach();

    basic_tmpstreambuf<CharT>* rdbuf() const { return &buf; }
    basic_tmpstreambase<CharT>& getStore() const { return *store; }

private:
    friend class basic_tmpstreambuf<CharT>;
    friend class basic_tmpstreambase<CharT>;

    void enlist();

    basic_tmpstreambase<CharT>* store;
    int64_t highWater = 0;
    int64_t putBase = 0;
    int64_t getBase = 0;
    // Neighbours in the store's list of streams.
    basic_tmpstream<CharT>* previousStream = nullptr;
    basic_tmpstream<CharT>* nextStream = nullptr;
    mutable basic_tmpstreambuf<CharT> buf;
};

extern template class basic_tmpstreamfat<char>;
extern template class basic_tmpblockbuf<char>;
extern template class basic_tmpstreambase<char>;
extern template class basic_tmpstreambuf<char>;
extern template class basic_tmpstream<char>;

using tmpstreambase = basic_tmpstreambase<char>;
using tmpstream = basic_tmpstream<char>;

} // namespace tsylib
