/*
 * Tests streams that keep their data in windows over numbered blocks, the store they belong to and
 * the table that links blocks into chains. Streams of mode 2 share the store's few buffers: when
 * one takes another's buffer, a changed window first goes to a temporary file, which is created at
 * the first such write. Streams of mode 3 have a window of their own. The tests write patterned
 * data, force windows out by opening more streams or writing further, and read everything back.
 * Each store is made before its streams and outlives them. The error tests provoke failures of the
 * file, partly through stores that open it in their own way.
 */
#include "foundation/exception.h"
#include "foundation/ostools.h"
#include "foundation/tmpstream.h"
#include "foundation/tsysfunc.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tsylib;

namespace {

// The store of the library's documents: 1 KiB blocks, 8-block windows, 4 shared buffers.
constexpr int32_t kBlock = 1024, kWindow = 8192;

// The product alone repeats every 256 bytes, so all blocks would look alike. The term i / 251
// shifts it: bytes 0 and 256 are 0 and 1, and equal offsets in neighbouring blocks or windows
// differ. A block read back from the wrong place therefore shows. The salt gives each stream its
// own data.
std::string pattern(size_t n, unsigned salt = 0) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + i / 251 + salt * 17) & 0xff);
    return s;
}

void writeAll(tmpstream& s, const std::string& data) {
    s.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Everything from the current get position to the end; checks that the end is met.
std::string readRest(tmpstream& s) {
    std::string out;
    char chunk[4096];
    // The count is tested and not the stream state, because the last short chunk arrives together
    // with failbit and must still be appended.
    while (s.read(chunk, sizeof chunk), s.gcount() > 0)
        out.append(chunk, static_cast<size_t>(s.gcount()));
    EXPECT_TRUE(s.eof());
    // Meeting the end leaves eofbit and failbit set; without this the caller's next seek or write
    // would fail.
    s.clear();
    return out;
}

// The stream must not be in a failed state, or the seek does nothing.
std::string readFromStart(tmpstream& s) {
    s.seekg(0);
    return readRest(s);
}

// Counts the entries that are not -2, the mark of a free block. Data that is still only in a
// window has no block yet and is not counted.
int usedBlocks(const tmpstreambase& store) {
    int used = 0;
    for (int32_t b = 0; b < store.blockTable().length(); ++b)
        used += store.blockTable().entry(b) != -2;
    return used;
}

TEST(TmpStream, NewStreamIsEmpty) {
    tmpstreambase store(kBlock, 8, 20, 4);
    tmpstream s(store, 2);
    EXPECT_EQ(s.size(), 0);
    EXPECT_EQ(s.get(), EOF);
    EXPECT_TRUE(s.eof());
    s.clear();
    // Position 0 is the end of an empty stream and can be reached; 1 lies beyond it.
    EXPECT_TRUE(s.seekg(0).good());
    EXPECT_TRUE(s.seekg(1).fail());
}

TEST(TmpStream, WrittenBytesReadBackOnceAndThenEnd) {
    // The sizes lie just below, on and just above the window of 8192 bytes, plus two full windows
    // and a last one that is partly filled.
    for (size_t n : {size_t{0}, size_t{1}, size_t{8191}, size_t{8192}, size_t{8193}, size_t{16384}, size_t{20000}}) {
        for (int32_t mode : {2, 3}) {
            SCOPED_TRACE("size " + std::to_string(n) + " mode " + std::to_string(mode));
            tmpstreambase store(kBlock, 8, 20, 4);
            tmpstream s(store, mode);
            const std::string data = pattern(n);
            writeAll(s, data);
            EXPECT_EQ(s.size(), static_cast<std::streamoff>(n));
            EXPECT_EQ(s.tellp(), static_cast<std::streamoff>(n));
            EXPECT_EQ(readFromStart(s), data);
        }
    }
}

TEST(TmpStream, OverwritingInsideKeepsTheSize) {
    // The patches lie inside a window, across the edge at 8192, right up to the end of the data,
    // and over a whole window.
    struct Case {
        size_t total, at, count;
    } cases[] = {{20000, 100, 10}, {5000, 100, 10}, {20000, 8190, 10}, {16384, 16380, 4}, {8192, 0, 8192}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " at " + std::to_string(c.at));
        tmpstreambase store(kBlock, 8, 20, 4);
        tmpstream s(store, 2);
        std::string data = pattern(c.total);
        writeAll(s, data);
        const std::string patch = pattern(c.count, 7);
        s.seekp(static_cast<std::streamoff>(c.at));
        writeAll(s, patch);
        data.replace(c.at, c.count, patch);
        EXPECT_EQ(s.size(), static_cast<std::streamoff>(c.total));
        EXPECT_EQ(readFromStart(s), data);
    }
}

TEST(TmpStream, SeekBoundsAndFailedSeeksKeepThePosition) {
    tmpstreambase store(kBlock, 8, 20, 4);
    tmpstream s(store, 2);
    writeAll(s, pattern(100));
    s.seekp(50);
    // One past the end is allowed and lengthens the stream at once, without a write.
    EXPECT_TRUE(s.seekp(101).good());
    EXPECT_EQ(s.size(), 101);
    // The size is 101 by now, so 102 would still be accepted and 103 is the first position
    // refused.
    EXPECT_TRUE(s.seekp(103).fail());
    s.clear();
    EXPECT_EQ(s.tellp(), 101);
    EXPECT_TRUE(s.seekp(-1).fail());
    s.clear();
    EXPECT_EQ(s.tellp(), 101);

    EXPECT_TRUE(s.seekg(100).good());
    EXPECT_EQ(s.get(), 0); // the byte skipped by the seek
    EXPECT_EQ(s.get(), EOF);
    s.clear();
    EXPECT_TRUE(s.seekg(30).good());
    // The get side ends at the size itself, 101.
    EXPECT_TRUE(s.seekg(102).fail());
    s.clear();
    EXPECT_EQ(s.tellg(), 30);
    EXPECT_TRUE(s.seekg(-5, std::ios_base::cur).good());
    EXPECT_EQ(s.tellg(), 25);
    EXPECT_TRUE(s.seekg(-1, std::ios_base::end).good());
    EXPECT_EQ(s.tellg(), 100);
}

// A seek one past the end exposes a zero, never bytes the window buffer held before.
TEST(TmpStream, SkippedByteIsZero) {
    // With 8191 the skipped byte is the last of a window; with 8192 and 16384 it is the first of a
    // new one.
    for (size_t n : {size_t{100}, size_t{8191}, size_t{8192}, size_t{16384}}) {
        SCOPED_TRACE(n);
        tmpstreambase store(kBlock, 8, 20, 1);
        tmpstream s(store, 2);
        // Leaves x bytes in the store's only buffer, which the same stream uses again after the
        // reset.
        writeAll(s, std::string(n + 300, 'x'));
        s.flush();
        s.reset();
        writeAll(s, std::string(n, 'y'));
        ASSERT_TRUE(s.seekp(static_cast<std::streamoff>(n + 1)).good());
        // Lands at n + 1, so the byte at n is written by nobody and has to come out as zero.
        s.put('z');
        EXPECT_EQ(readFromStart(s), std::string(n, 'y') + '\0' + 'z');
    }
}

// Five streams on four buffers: in each round at least one must take a buffer from another. Every
// stream reaches 12000 bytes, so its data also runs into a second window.
TEST(TmpStream, SharedStreamsTakeTurnsWithoutLosingData) {
    tmpstreambase store(kBlock, 8, 20, 4);
    std::vector<std::unique_ptr<tmpstream>> streams;
    std::vector<std::string> data(5);
    for (int i = 0; i < 5; ++i)
        streams.push_back(std::make_unique<tmpstream>(store, 2));
    for (int round = 0; round < 120; ++round) {
        for (int i = 0; i < 5; ++i) {
            std::string piece = pattern(100, static_cast<unsigned>(round * 5 + i));
            writeAll(*streams[static_cast<size_t>(i)], piece);
            data[static_cast<size_t>(i)] += piece;
        }
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(readFromStart(*streams[static_cast<size_t>(i)]), data[static_cast<size_t>(i)]) << i;
}

TEST(TmpStream, FullWindowGoesOnInTheNextAfterLosingItsBuffer) {
    tmpstreambase store(kBlock, 8, 20, 4);
    auto a = std::make_unique<tmpstream>(store, 2);
    const std::string data = pattern(kWindow);
    writeAll(*a, data);
    std::vector<std::unique_ptr<tmpstream>> others;
    // Opening a stream already takes a buffer, so four new ones leave none for the first.
    for (int i = 0; i < 4; ++i)
        others.push_back(std::make_unique<tmpstream>(store, 2));
    EXPECT_FALSE(a->rdbuf()->holdsBuffer());
    // The put position is 8192, exactly the edge. The byte must open the second window and not
    // fall into the first when that is fetched again.
    a->put('z');
    EXPECT_EQ(a->size(), kWindow + 1);
    EXPECT_EQ(a->tellp(), kWindow + 1);
    EXPECT_EQ(readFromStart(*a), data + 'z');
}

TEST(TmpStream, ResetEmptiesAndFreesBlocks) {
    tmpstreambase store(kBlock, 8, 20, 4);
    tmpstream s(store, 2);
    writeAll(s, pattern(20000));
    s.flush();
    // 20000 bytes fill 19 blocks and part of a twentieth.
    EXPECT_EQ(usedBlocks(store), 20);
    // Set by hand to show that a reset also clears the state.
    s.setstate(std::ios_base::failbit);
    s.reset();
    EXPECT_TRUE(s.good());
    EXPECT_EQ(s.size(), 0);
    EXPECT_EQ(s.tellp(), 0);
    EXPECT_EQ(s.tellg(), 0);
    EXPECT_EQ(usedBlocks(store), 0);
    writeAll(s, "abc");
    EXPECT_EQ(s.size(), 3);
    EXPECT_EQ(readFromStart(s), "abc");
    s.flush();
    EXPECT_EQ(s.rdbuf()->getChainHead(), 0); // the freed blocks are taken again
}

TEST(TmpStream, PrivateWindowNeverTouchesTheFile) {
    tmpstreambase store(kBlock, 8, 20, 4);
    tmpstream priv(store, 3);
    // Exactly one window, so the private stream never has to move on to another.
    const std::string data = pattern(kWindow);
    writeAll(priv, data);
    // Each of these streams is gone before the next opens, so the four shared buffers suffice and
    // no changed window is pushed out.
    for (int i = 0; i < 20; ++i) {
        tmpstream shared(store, 2);
        shared.put('q');
    }
    EXPECT_EQ(readFromStart(priv), data);
    // Freezing saves changed windows of shared streams only; the private one stays in memory and
    // its chain stays empty, shown as -1.
    store.freeze(true);
    store.freeze(false);
    EXPECT_FALSE(store.isFileCreated());
    EXPECT_EQ(priv.rdbuf()->getChainHead(), -1);
}

TEST(TmpStream, DestroyingAStreamFreesItsWholeChain) {
    tmpstreambase store(kBlock, 8, 20, 4);
    auto keep = std::make_unique<tmpstream>(store, 2);
    writeAll(*keep, pattern(3000));
    keep->flush();
    auto s = std::make_unique<tmpstream>(store, 2);
    writeAll(*s, pattern(12 * kBlock));
    s->flush();
    EXPECT_EQ(s->rdbuf()->getChainBlocks(), 12);
    // 3000 bytes take 3 blocks, the other stream 12.
    EXPECT_EQ(usedBlocks(store), 15);
    // Ends the stream, as this is the unique_ptr's reset and not the stream's own.
    s.reset();
    EXPECT_EQ(usedBlocks(store), 3);
    EXPECT_EQ(readFromStart(*keep), pattern(3000));
}

// A stream hands its chain over and a new stream opens on it: the data, the
// size and the blocks are the same, writing goes on at the end.
TEST(TmpStream, DetachedChainOpensAgainWithItsData) {
    // The sizes are empty, one byte, one block, one window, just over a window and several
    // windows, in both modes. A frozen store must not keep detach from saving the data.
    struct Case {
        size_t size;
        int32_t mode;
        bool frozen;
    };
    const std::vector<Case> cases = {
        {0, 2, false},          {1, 2, false},          {kBlock, 2, false},
        {kWindow, 2, false},    {kWindow + 1, 2, true}, {3 * kWindow + 500, 2, false},
        {3 * kWindow + 500, 3, false}, {700, 3, true},  {2 * kWindow, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " mode " + std::to_string(c.mode) +
                     (c.frozen ? " frozen" : ""));
        tmpstreambase store(kBlock, 8, 20, 2);
        const std::string data = pattern(c.size);
        tmpchain chain;
        {
            tmpstream s(store, c.mode);
            writeAll(s, data);
            store.freeze(c.frozen);
            chain = s.detach();
            // The blocks now belong to the chain value alone, which is why the stream has to look
            // empty.
            EXPECT_EQ(s.size(), 0);
            EXPECT_EQ(s.rdbuf()->getChainHead(), -1);
        } // destroying the emptied stream frees nothing
        EXPECT_EQ(chain.size, static_cast<std::streamoff>(c.size));
        // Rounded up to whole blocks: 8193 bytes give 9, and 0 bytes give none.
        EXPECT_EQ(chain.blocks, static_cast<int32_t>((c.size + kBlock - 1) / kBlock));
        EXPECT_EQ(usedBlocks(store), chain.blocks);
        // Other streams take the shared buffers in between.
        for (int i = 0; i < 3; ++i)
            writeAll(*std::make_unique<tmpstream>(store, 2), pattern(kWindow, 9));
        store.freeze(false);

        // The put position starts at the end and the get position at 0, so the next read needs no
        // seek.
        tmpstream again(store, c.mode, chain);
        EXPECT_EQ(again.size(), static_cast<std::streamoff>(c.size));
        EXPECT_EQ(again.tellp(), static_cast<std::streamoff>(c.size));
        EXPECT_EQ(again.tellg(), 0);
        EXPECT_EQ(readRest(again), data);
        writeAll(again, "tail");
        EXPECT_EQ(readFromStart(again), data + "tail");
        // Overwrites the first four bytes, so the size stays. With the empty chain it is "tail"
        // itself that becomes "head".
        again.seekp(0);
        writeAll(again, "head");
        EXPECT_EQ(readFromStart(again), "head" + (data + "tail").substr(4));
        EXPECT_EQ(again.size(), static_cast<std::streamoff>(c.size + 4));
    }
}

TEST(TmpStream, ReleasedChainFreesItsBlocks) {
    tmpstreambase store(kBlock, 8, 20, 4);
    tmpstream keep(store, 2);
    writeAll(keep, pattern(3000));
    keep.flush();
    // Between detach and releaseChain only this value knows the 13 blocks; the end of the stream
    // does not free them.
    tmpchain chain;
    {
        tmpstream s(store, 2);
        writeAll(s, pattern(12 * kBlock + 5));
        chain = s.detach();
    }
    EXPECT_EQ(usedBlocks(store), 3 + 13);
    store.releaseChain(chain);
    EXPECT_EQ(usedBlocks(store), 3);
    EXPECT_EQ(readFromStart(keep), pattern(3000));
    store.releaseChain(tmpchain()); // an empty chain holds no block
    EXPECT_EQ(usedBlocks(store), 3);
}

// Writing and reading alternate without seeks in between: each side keeps its own position.
TEST(TmpStream, GetAndPutPositionsAreIndependent) {
    // Windows of 8 bytes and one buffer: reading at 3 and writing at 16 lie in different windows,
    // so the two sides have to swap the buffer each time.
    tmpstreambase store(4, 2, 3, 1);
    tmpstream s(store, 2);
    writeAll(s, "0123456789abcdef");
    s.seekg(3);
    EXPECT_EQ(s.get(), '3');
    writeAll(s, "XY");
    EXPECT_EQ(s.get(), '4');
    s.seekg(14);
    EXPECT_EQ(s.get(), 'e');
    writeAll(s, "Z");
    // 16 bytes, then XY at 16 and 17 and Z at 18. The reads in between have not moved the put
    // position.
    EXPECT_EQ(s.tellp(), 19);
    EXPECT_EQ(s.get(), 'f');
    EXPECT_EQ(s.get(), 'X');
    EXPECT_EQ(readFromStart(s), "0123456789abcdefXYZ");
}

TEST(TmpStream, FormatsInTheClassicLocale) {
    tmpstreambase store(kBlock, 8, 20, 4);
    tmpstream s(store, 2);
    // Digit grouping or a decimal comma from another locale would change this text and break
    // reading it back.
    s << 1234567 << ' ' << 2.5;
    EXPECT_EQ(readFromStart(s), "1234567 2.5");
    s.seekg(0);
    int i = 0;
    double d = 0;
    s >> i >> d;
    EXPECT_EQ(i, 1234567);
    EXPECT_EQ(d, 2.5);
}

// ---------------------------------------------------------------- the store

TEST(TmpStore, NoFileUntilAWindowIsWrittenBack) {
    tmpstreambase store(kBlock, 8, 20, 4);
    {
        tmpstream a(store, 2), b(store, 3);
        // Fills the window to its last byte without needing a second one.
        writeAll(a, pattern(kWindow));
        writeAll(b, pattern(100));
        EXPECT_EQ(readFromStart(a), pattern(kWindow));
    }
    // The changed windows of both streams were dropped with them, not written.
    EXPECT_FALSE(store.isFileCreated());
    EXPECT_EQ(store.getFileName(), "");
}

TEST(TmpStore, FileStartsAtTheTableLengthAndGrowsByTheStep) {
    tmpstreambase store(16, 1, 20, 1);
    tmpstream s(store, 2);
    writeAll(s, pattern(16));
    s.flush();
    EXPECT_TRUE(store.isFileCreated());
    // The file counts 20 blocks as soon as it exists, although the stream uses one.
    EXPECT_EQ(store.getFileBlocks(), 20);
    // The stream now needs 21 blocks, one more than the table has, so the table grows by its step
    // to 40 and the file follows.
    writeAll(s, pattern(20 * 16));
    s.flush();
    EXPECT_EQ(store.blockTable().length(), 40);
    EXPECT_EQ(store.getFileBlocks(), 40);
    EXPECT_EQ(readFromStart(s), pattern(16) + pattern(20 * 16));
}

TEST(TmpStore, TempFileIsPrivateAndInTheChosenFolder) {
    struct Case {
        const char* tmp;
        const char* tmpdir;
        std::string folder;
    };
    // The cases keep pointers into this string, so it has to live as long as they do.
    const std::string here = ::testing::TempDir();
    // TMP comes first, then TMPDIR, then /tmp. An empty TMP counts as not set.
    const Case cases[] = {{here.c_str(), "/nonexistent-b", here}, {nullptr, here.c_str(), here}, {"", nullptr, "/tmp"}};
    for (const Case& c : cases) {
        // Set before any data is written, because the folder matters when the file is created.
        tsytest::ScopedEnvVar tmp("TMP", c.tmp), tmpdir("TMPDIR", c.tmpdir);
        tmpstreambase store(kBlock, 1, 4, 1);
        tmpstream s(store, 2);
        // The window is one block, so the extra byte forces the first window out and the file into
        // being.
        writeAll(s, pattern(kBlock + 1));
        ASSERT_TRUE(store.isFileCreated());
        EXPECT_EQ(directoryPart(store.getFileName()), endAsDirectory(c.folder));
        EXPECT_EQ(fileNamePart(store.getFileName()).substr(0, 4), "tmps");
        EXPECT_FALSE(fileExists(store.getFileName())); // unlinked while open
        // An unlinked file stays usable through its open descriptor, so the data is still there.
        EXPECT_EQ(readFromStart(s), pattern(kBlock + 1));
    }
}

TEST(TmpStore, FifthStreamTakesTheFirstBufferAndItsChangedWindowIsSaved) {
    struct Case {
        bool frozen, written;
    };
    // Freezing holds back flushes but must not hold back the saving of a window whose buffer is
    // taken; the frozen case with changes checks that.
    for (Case c : {Case{false, true}, Case{true, true}, Case{false, false}, Case{true, false}}) {
        SCOPED_TRACE(std::string(c.frozen ? "frozen" : "thawed") + (c.written ? " written" : " read only"));
        tmpstreambase store(kBlock, 8, 20, 4);
        std::vector<std::unique_ptr<tmpstream>> s;
        for (int i = 0; i < 4; ++i) {
            s.push_back(std::make_unique<tmpstream>(store, 2));
            if (c.written)
                writeAll(*s.back(), pattern(10, static_cast<unsigned>(i)));
        }
        store.freeze(c.frozen);
        if (c.frozen && c.written) { // windows saved by the freeze are clean again: change one
            // Changes the first window after the freeze saved it, so the file's copy is out of
            // date when the buffer goes.
            s[0]->seekp(0);
            s[0]->put('!');
        }
        const bool fileBefore = store.isFileCreated();
        s.push_back(std::make_unique<tmpstream>(store, 2));
        EXPECT_FALSE(s[0]->rdbuf()->holdsBuffer());
        EXPECT_TRUE(s[1]->rdbuf()->holdsBuffer());
        // A window that was never changed needs no saving, so without writes there is still no
        // file.
        EXPECT_EQ(store.isFileCreated(), c.written);
        if (!c.frozen) {
            EXPECT_FALSE(fileBefore);
        }
        store.freeze(false);
        std::string first = c.written ? pattern(10, 0) : "";
        if (c.frozen && c.written)
            first[0] = '!';
        EXPECT_EQ(readFromStart(*s[0]), first);
    }
}

TEST(TmpStore, FreezeSavesEveryChangedSharedWindowAndStopsFlushing) {
    tmpstreambase store(kBlock, 8, 20, 4);
    tmpstream a(store, 2), b(store, 2), idle(store, 2);
    writeAll(a, pattern(10));
    writeAll(b, pattern(20));
    // Thawing a store that is not frozen does nothing.
    store.freeze(false);
    EXPECT_FALSE(store.isFileCreated());
    store.freeze(true);
    EXPECT_EQ(a.rdbuf()->getChainBlocks(), 1);
    EXPECT_EQ(b.rdbuf()->getChainBlocks(), 1);
    // A stream without data gets no block.
    EXPECT_EQ(idle.rdbuf()->getChainHead(), -1);
    // Now 2010 bytes, still in the first window, so nothing but the flush could write them back.
    writeAll(a, pattern(2000));
    a.flush();
    EXPECT_EQ(a.rdbuf()->getChainBlocks(), 1); // a flush while frozen writes nothing back
    store.freeze(false);
    a.flush();
    // The same flush now saves the window: 2010 bytes need two blocks.
    EXPECT_EQ(a.rdbuf()->getChainBlocks(), 2);
}

// While frozen, a stream written through many windows while other streams take the
// shared buffers keeps all its data (a document written to a pipe goes this way).
TEST(TmpStore, StreamWrittenWhileFrozenKeepsItsData) {
    // Six bodies and the output compete for four buffers, so windows are taken while the store is
    // frozen.
    tmpstreambase store(kBlock, 8, 48, 4);
    std::vector<std::unique_ptr<tmpstream>> bodies;
    std::string expected;
    for (unsigned i = 0; i < 6; ++i) {
        bodies.push_back(std::make_unique<tmpstream>(store, 2));
        writeAll(*bodies.back(), pattern(20000 + i * 777, i));
    }
    store.freeze(true);
    tmpstream out(store, 2);
    StreamCopier copier;
    copier.bufferSize = 65536;
    for (unsigned i = 0; i < bodies.size(); ++i) {
        bodies[i]->clear();
        bodies[i]->seekg(0);
        copier.copyAll(*bodies[i], out);
        expected += pattern(20000 + i * 777, i);
    }
    out.flush();
    // Read back before the thaw, so the frozen store also has to deliver windows it saved.
    EXPECT_EQ(readFromStart(out), expected);
    store.freeze(false);
}

// Streams belong to their creators: a store that would go while one is
// still registered stops the program instead of deleting it.
TEST(TmpStoreDeathTest, RefusesToGoWhileStreamsAreRegistered) {
    auto store = std::make_unique<tmpstreambase>(kBlock, 8, 20, 2);
    std::vector<std::unique_ptr<tmpstream>> streams;
    for (int i = 0; i < 3; ++i) {
        // The middle stream is private; the count of three shows that such streams are registered
        // too.
        streams.push_back(std::make_unique<tmpstream>(*store, i == 1 ? 3 : 2));
        writeAll(*streams.back(), pattern(kWindow + 10));
    }
    EXPECT_EQ(store->streamCount(), 3u);
    // The statement runs in a child process, so this process still has the store and must end the
    // streams before it.
    EXPECT_DEATH(store.reset(), "outlives its store");
    streams.clear();
    EXPECT_EQ(store->streamCount(), 0u);
    store.reset();
}

TEST(TmpStore, RejectsBadGeometry) {
    // Zero block size, zero blocks per buffer, zero growth, a negative buffer count, and a window
    // of 65536 times 65536 bytes, more than 32 bits hold. Zero buffers alone is valid, as the
    // store below shows.
    struct Case {
        int32_t block, perBuffer, grow, buffers;
    } cases[] = {{0, 8, 20, 4}, {1024, 0, 20, 4}, {1024, 8, 0, 4}, {1024, 8, 20, -1}, {65536, 65536, 8, 0}};
    for (const Case& c : cases)
        EXPECT_THROW(tmpstreambase(c.block, c.perBuffer, c.grow, c.buffers), Exception);
    tmpstreambase privateOnly(65536, 2, 8, 0);
    // A mode 2 stream has no buffer to share here.
    EXPECT_THROW(tmpstream(privateOnly, 2), Exception);
    tmpstream ok(privateOnly, 3);
    // The window is 131072 bytes, so the private stream needs a second one.
    writeAll(ok, pattern(200000));
    EXPECT_EQ(readFromStart(ok), pattern(200000));
}

// ---------------------------------------------------------------- block table

TEST(TmpBlockTable, FollowWalksChains) {
    tmpstreambase store(16, 1, 10, 0);
    struct Case {
        int32_t from;
        int64_t steps;
        int32_t result;
    };
    basic_tmpstreamfat<char> t(&store, 10);
    // Takes all ten blocks as chains of one, so that a block freed next is the only free one and
    // the following allocation has to return it.
    for (int i = 0; i < 10; ++i)
        t.allocateAfter(-1);
    // chain 2 -> 9 -> 6 among single blocks
    t.freeChain(9);
    EXPECT_EQ(t.allocateBlock(2), 9);
    t.freeChain(6);
    EXPECT_EQ(t.allocateBlock(2), 6);
    // Zero steps stay on the block, walking past the end gives -1, and so does starting at -1. A
    // step count of -1 goes to the last block: from 2 that is 6.
    for (Case c : {Case{5, 0, 5}, Case{-1, 3, -1}, Case{2, 5, -1}, Case{2, -1, 6}, Case{2, 1, 9}, Case{2, 2, 6},
                   Case{6, -1, 6}})
        EXPECT_EQ(t.follow(c.from, c.steps), c.result) << c.from << " " << c.steps;
}

TEST(TmpBlockTable, AllocationGrowsAFullTableAndLinksTheChain) {
    tmpstreambase store(16, 1, 48, 0);
    basic_tmpstreamfat<char> fat(&store, 48);
    // Passing -1 starts a new chain.
    int32_t head = fat.allocateBlock(-1);
    EXPECT_EQ(head, 0);
    EXPECT_EQ(fat.length(), 48);
    for (int i = 1; i < 48; ++i)
        fat.allocateBlock(head);
    // All 48 blocks are taken, so the table grows by its step and returns the first new block.
    EXPECT_EQ(fat.allocateBlock(head), 48);
    EXPECT_EQ(fat.length(), 96);
    // The new block hangs on the last block of the chain, although the head was passed.
    EXPECT_EQ(fat.entry(47), 48);
    EXPECT_EQ(fat.follow(head, -1), 48);
}

TEST(TmpBlockTable, FreedChainsAreReusedLowestFirst) {
    tmpstreambase store(16, 1, 10, 0);
    basic_tmpstreamfat<char> fat(&store, 10);
    for (int i = 0; i < 10; ++i)
        fat.allocateAfter(-1);
    // build 3 -> 7 -> 4
    fat.freeChain(7);
    EXPECT_EQ(fat.allocateBlock(3), 7);
    fat.freeChain(4);
    EXPECT_EQ(fat.allocateBlock(3), 4);
    EXPECT_EQ(fat.follow(3, 1), 7);
    EXPECT_EQ(fat.follow(3, 2), 4);
    // All ten blocks are in use here, 5 as well. The value follows the last allocation, block 4,
    // and marks where to look next; it does not promise a free block.
    EXPECT_EQ(fat.firstFreeBlock(), 5);
    fat.freeChain(3);
    for (int32_t b : {3, 7, 4})
        EXPECT_EQ(fat.entry(b), -2) << b;
    EXPECT_EQ(fat.firstFreeBlock(), 3);
    fat.freeChain(3); // already free: no change
    EXPECT_EQ(fat.allocateBlock(-1), 3);
    EXPECT_EQ(fat.allocateBlock(-1), 4);
    // 7 is still free from the earlier chain, so it has to be handed out before 8 although 8 was
    // freed later.
    fat.freeChain(8); // a chain of one block
    EXPECT_EQ(fat.entry(8), -2);
    EXPECT_EQ(fat.allocateBlock(-1), 7);
    EXPECT_EQ(fat.allocateBlock(-1), 8);
    // Blocks 0 to 9 are all in use again, so the table has to grow.
    EXPECT_EQ(fat.allocateBlock(-1), 10);
}

// ---------------------------------------------------------------- failures of the file

TEST(TmpStoreErrors, UncreatableFileThrowsWithItsPath) {
    tsytest::ScopedEnvVar tmp("TMP", "/nonexistent-tsy-dir");
    tmpstreambase store(kBlock, 1, 4, 1);
    tmpstream s(store, 2);
    try {
        // Three blocks through a window of one, so the file is needed while the write is still
        // running. Standard stream functions turn an exception from their buffer into badbit
        // unless the exception mask asks for it; here it has to reach the caller.
        writeAll(s, pattern(3 * kBlock));
        FAIL() << "no error";
    } catch (const EStoreError& e) {
        EXPECT_NE(e.message.find("/nonexistent-tsy-dir/tmps"), std::string::npos) << e.message;
        EXPECT_EQ(e.code, 2003);
    }
}

// A full disk, simulated by a file-size limit.
TEST(TmpStoreErrors, FailedWriteThrowsInsteadOfLosingData) {
    const tsytest::FileSizeLimit limit(64 * 1024);
    // Without the limit the write would succeed and the test would fail for the wrong reason.
    ASSERT_TRUE(limit.active());
    bool thrown = false;
    {
        // Stream and store end in this inner block while the limit still holds, so their cleanup
        // after a failed write is part of the test.
        tmpstreambase store(kBlock, 8, 16, 1);
        tmpstream s(store, 2);
        try {
            writeAll(s, pattern(256 * 1024));
        } catch (const EStoreError& e) {
            thrown = true;
            EXPECT_NE(e.message.find("tmps"), std::string::npos) << e.message;
        }
    }
    EXPECT_TRUE(thrown);
}

// A store whose file cannot be read back.
class WriteOnlyStore : public tmpstreambase {
public:
    WriteOnlyStore() : tmpstreambase(kBlock, 8, 16, 1) {}
    bool openTempFile() override {
        // The override fills in the base's name and descriptor. The name is kept after the unlink
        // because the error message quotes it.
        fileName = ::testing::TempDir() + "tsy-write-only";
        fileHandle = FileDescriptor(::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        ::unlink(fileName.c_str());
        return fileHandle.isOpen();
    }
};

TEST(TmpStoreErrors, FailedReadThrowsWithThePath) {
    WriteOnlyStore store;
    tmpstream s(store, 2);
    // With one buffer of one window, the earlier windows have to go to the file, which works.
    writeAll(s, pattern(3 * kWindow));
    try {
        // Going back to position 0 needs the first window from the file, and reading from a
        // write-only descriptor fails.
        readFromStart(s);
        FAIL() << "no error";
    } catch (const EStoreError& e) {
        EXPECT_NE(e.message.find("tsy-write-only"), std::string::npos) << e.message;
    }
}

// A store whose file stays readable by name, so a test can look at its bytes.
class VisibleStore : public tmpstreambase {
public:
    VisibleStore() : tmpstreambase(kBlock, 8, 16, 1) {}
    // Removes the name when the store goes, since this store does not unlink the file on opening.
    ~VisibleStore() override { ::unlink(fileName.c_str()); }
    bool openTempFile() override {
        fileName = ::testing::TempDir() + "tsy-visible-store";
        fileHandle = FileDescriptor(::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        return fileHandle.isOpen();
    }
};

// The last block of a stream reaches the file with zeros after the data,
// never with what its window buffer held before (another stream's bytes, or
// memory never written).
TEST(TmpStoreFile, BytesPastTheDataAreZeros) {
    VisibleStore store;
    {
        tmpstream earlier(store, 2);
        writeAll(earlier, std::string(kWindow, 'x')); // fills the one shared buffer
    }
    tmpstream s(store, 2);
    const std::string data = pattern(kBlock + 100);
    writeAll(s, data);
    s.flush();
    // Releasing the chain frees its blocks in the table but leaves their bytes in the file, where
    // they are read next.
    store.releaseChain(s.detach()); // writes the window back
    const std::string file = tsytest::readFile(store.getFileName());
    // 1124 bytes take two blocks, so the last 924 bytes of the file are padding.
    ASSERT_EQ(file.size(), size_t{2 * kBlock});
    EXPECT_EQ(file.substr(0, data.size()), data);
    EXPECT_EQ(file.substr(data.size()), std::string(2 * kBlock - data.size(), '\0'));
}

// Blocks far into the file sit beyond 2 GiB; their offsets must not wrap.
class CrowdedStore : public tmpstreambase {
public:
    CrowdedStore() : tmpstreambase(4096, 1, 4096, 1) {}
    // Marks blocks as used in the table only; no stream writes to them.
    void occupy(int32_t blocks) {
        for (int32_t i = 0; i < blocks; ++i)
            fat->allocateAfter(-1);
    }
};

TEST(TmpStore, OffsetsBeyondTwoGiB) {
    CrowdedStore store;
    // 600000 blocks of 4096 bytes are 2,457,600,000 bytes, above 2,147,483,647, the largest signed
    // 32-bit value. The stream's blocks all come after them.
    store.occupy(600000);
    tmpstream s(store, 2);
    // Four blocks through a window of one, so several offsets beyond the limit are written and
    // read.
    const std::string data = pattern(3 * 4096 + 5);
    writeAll(s, data);
    s.flush();
    EXPECT_GE(s.rdbuf()->getChainHead(), 600000);
    EXPECT_GT(int64_t{store.getFileBlocks()} * 4096, int64_t{1} << 31);
    EXPECT_EQ(readFromStart(s), data);
}

} // namespace
