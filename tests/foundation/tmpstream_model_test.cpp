// Random tables of operations on many block streams of a tiny store, each stream
// checked against a plain string with its own get and put positions.
#include "foundation/tmpstream.h"

#include "support/rng.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace tsylib;
using tsytest::Rng;

namespace {

// The expected state of one stream. Both positions stay within 0 and the size of the data, which
// shrinks only when the whole model is replaced; the substr and replace calls below rely on that.
struct Model {
    std::string data;
    int64_t getPos = 0;
    int64_t putPos = 0;
};

struct Geometry {
    const char* name;
    // Block size times blocks per buffer is the window, the piece of a stream held in memory at
    // one time. With fewer shared buffers than streams of mode 2, these streams must take buffers
    // from one another.
    int32_t blockSize, blocksPerBuffer, growBlocks, bufferCount;
    std::vector<int32_t> modes; // one stream per entry
    int steps;
};

// GoogleTest finds this by argument lookup and prints the name where it would otherwise dump the
// raw bytes of the struct.
void PrintTo(const Geometry& g, std::ostream* os) {
    *os << g.name;
}

class TmpStreamModel : public ::testing::TestWithParam<Geometry> {};

// Letters only, so a zero byte in the data can come only from a seek past the end.
std::string randomBytes(Rng& rng, int64_t n) {
    std::string s;
    for (int64_t i = 0; i < n; ++i)
        s.push_back(static_cast<char>('a' + rng.below(26)));
    return s;
}

// A failed ASSERT leaves only this function, so a caller has to look for the failure itself.
void checkSize(tmpstream& s, const Model& m, const std::string& where) {
    ASSERT_EQ(s.size(), static_cast<std::streamoff>(m.data.size())) << where;
}

// Runs one table of steps. Every choice is drawn from the seeded generator, so the seed in a
// failure message is enough to repeat the run.
void runTable(const Geometry& g, uint64_t seed) {
    Rng rng(seed);
    tmpstreambase store(g.blockSize, g.blocksPerBuffer, g.growBlocks, g.bufferCount);
    const int64_t wb = int64_t{g.blockSize} * g.blocksPerBuffer;
    // Declared after the store and so destroyed before it, also when an ASSERT returns early: a
    // store must not go while streams are registered with it.
    std::vector<std::unique_ptr<tmpstream>> streams;
    std::vector<Model> models(g.modes.size());
    for (int32_t mode : g.modes)
        streams.push_back(std::make_unique<tmpstream>(store, mode));

    for (int step = 0; step < g.steps; ++step) {
        const size_t k = static_cast<size_t>(rng.below(static_cast<int64_t>(streams.size())));
        tmpstream& s = *streams[k];
        Model& m = models[k];
        const int64_t size = static_cast<int64_t>(m.data.size());
        const int op = static_cast<int>(rng.below(100));
        // Printed before the operation runs, so the last line names the step that crashed or hung.
        if (std::getenv("TSY_TRACE"))
            std::fprintf(stderr, "step %d stream %zu op %d size %lld g %lld p %lld\n", step, k, op,
                         static_cast<long long>(size), static_cast<long long>(m.getPos),
                         static_cast<long long>(m.putPos));
        const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " stream " +
                                  std::to_string(k) + " op " + std::to_string(op);
        if (op < 30) { // write, often across windows
            // One time in four the length may span windows: with 8-byte windows it is 0 to 23,
            // otherwise 0 to 5. Zero bytes are a valid write.
            const int64_t n = rng.below(rng.below(4) == 0 ? 3 * wb : 6);
            std::string bytes = randomBytes(rng, n);
            if (rng.below(2))
                s.write(bytes.data(), static_cast<std::streamsize>(n));
            else
                for (char c : bytes)
                    s.put(c);
            ASSERT_TRUE(s.good()) << where;
            // The string grows first, then the bytes are replaced in place. With 10 bytes, putPos
            // 8 and n 5 it becomes 13 long and positions 8 to 12 change.
            if (m.putPos + n > static_cast<int64_t>(m.data.size()))
                m.data.resize(static_cast<size_t>(m.putPos + n));
            m.data.replace(static_cast<size_t>(m.putPos), static_cast<size_t>(n), bytes);
            m.putPos += n;
        } else if (op < 55) { // read
            const int64_t n = rng.below(rng.below(4) == 0 ? 3 * wb : 6);
            std::string got(static_cast<size_t>(n), '\0');
            s.read(got.data(), static_cast<std::streamsize>(n));
            // With 10 bytes, getPos 7 and n 5, three bytes arrive and eof is set. With n 3 the
            // read stops exactly at the end and eof stays clear.
            const int64_t expect = std::min(n, size - m.getPos);
            ASSERT_EQ(s.gcount(), expect) << where;
            ASSERT_EQ(got.substr(0, static_cast<size_t>(expect)),
                      m.data.substr(static_cast<size_t>(m.getPos), static_cast<size_t>(expect)))
                << where;
            ASSERT_EQ(s.eof(), expect < n) << where;
            m.getPos += expect;
            // A short read sets eofbit and failbit, which would make the later steps on this
            // stream fail.
            s.clear();
        } else if (op < 67) { // seekp, sometimes out of bounds
            // One time in four the target is anything from -1 to size + 2, which covers both
            // bounds. Otherwise it is the start of a window: with size 20 and 8-byte windows 0, 8,
            // 16 or 24, of which 24 is refused.
            const int64_t p = rng.below(4) == 0 ? rng.below(size + 4) - 1 : (rng.below(size / wb + 2)) * wb;
            s.seekp(p);
            // The put position may go one past the end; the model then gains a zero byte at once,
            // before anything is written there.
            const bool ok = p >= 0 && p <= size + 1;
            ASSERT_EQ(!s.fail(), ok) << where << " p " << p;
            s.clear();
            if (ok) {
                if (p > size)
                    m.data.resize(static_cast<size_t>(p), '\0');
                m.putPos = p;
            }
            // A refused seek must leave the old position. The state was cleared first because
            // tellp returns -1 on a failed stream.
            ASSERT_EQ(static_cast<int64_t>(s.tellp()), m.putPos) << where;
        } else if (op < 82) { // seekg, sometimes out of bounds
            const int64_t p = rng.below(4) == 0 ? rng.below(size + 4) - 1 : (rng.below(size / wb + 2)) * wb;
            s.seekg(p);
            // Unlike the put side, reading may not be placed beyond the end.
            const bool ok = p >= 0 && p <= size;
            ASSERT_EQ(!s.fail(), ok) << where << " p " << p;
            s.clear();
            if (ok)
                m.getPos = p;
            ASSERT_EQ(static_cast<int64_t>(s.tellg()), m.getPos) << where;
        } else if (op < 86) { // seek relative to the end
            // Goes back two windows at most, and never before the start of a shorter stream.
            const int64_t off = -rng.below(std::min<int64_t>(size, 2 * wb) + 1);
            s.seekg(off, std::ios_base::end);
            ASSERT_TRUE(s.good()) << where;
            m.getPos = size + off;
        } else if (op < 89) {
            checkSize(s, m, where);
        } else if (op < 91) {
            s.flush();
            ASSERT_TRUE(s.good()) << where;
        } else if (op < 94) {
            // This switches the whole store, so the steps on all streams run in the new state
            // until the next switch.
            store.freeze(!store.isFrozen());
        } else if (op < 96) {
            s.reset();
            m = Model{};
            checkSize(s, m, where);
        } else if (op < 98) { // replace the stream by a new one of the same mode
            // The old stream goes first. A plain assignment would build the new one while the old
            // one still held its blocks and buffer.
            streams[k].reset();
            streams[k] = std::make_unique<tmpstream>(store, g.modes[k]);
            m = Model{};
        } else {
            ASSERT_EQ(static_cast<int64_t>(s.tellp()), m.putPos) << where;
            ASSERT_EQ(static_cast<int64_t>(s.tellg()), m.getPos) << where;
        }
        // Catches a failure inside checkSize, which does not return from here by itself.
        if (::testing::Test::HasFatalFailure())
            return;
    }

    // Every stream reads back whole, after a final round of buffer hand-overs.
    store.freeze(false);
    for (size_t k = 0; k < streams.size(); ++k) {
        tmpstream& s = *streams[k];
        checkSize(s, models[k], "final");
        s.seekg(0);
        // One byte more than expected is asked for, so a stream that is too long shows in gcount.
        std::string all(models[k].data.size() + 1, '\0');
        s.read(all.data(), static_cast<std::streamsize>(all.size()));
        ASSERT_EQ(s.gcount(), static_cast<std::streamsize>(models[k].data.size())) << "seed " << seed;
        all.resize(static_cast<size_t>(s.gcount()));
        ASSERT_EQ(all, models[k].data) << "seed " << seed << " stream " << k;
    }
    // With the streams gone every chain must have been given back; -2 marks a free block.
    streams.clear();
    const auto& fat = store.blockTable();
    for (int32_t b = 0; b < fat.length(); ++b)
        ASSERT_EQ(fat.entry(b), -2) << "block " << b << " still in use, seed " << seed;
}

TEST_P(TmpStreamModel, RandomTablesMatchPlainStrings) {
    const Geometry& g = GetParam();
    // Stops at the first seed that fails, since the next ones would only bury its message.
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        runTable(g, seed);
        if (HasFatalFailure())
            return;
    }
}

// The windows are 8, 8, 3 and 15 bytes, so short operations already cross them. The last geometry
// has no shared buffers and can therefore hold only streams of mode 3. The names become part of
// the test names, which must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Geometries, TmpStreamModel,
    ::testing::Values(Geometry{"FiveStreamsTwoSharedBuffers", 4, 2, 3, 2, {2, 2, 2, 2, 2}, 3000},
                      Geometry{"SharedAndPrivate", 4, 2, 3, 2, {2, 3, 2, 3, 2}, 3000},
                      Geometry{"OneBlockWindows", 3, 1, 1, 1, {2, 2, 3}, 2000},
                      Geometry{"PrivateOnly", 5, 3, 2, 0, {3, 3}, 2000}),
    [](const ::testing::TestParamInfo<Geometry>& info) { return std::string(info.param.name); });

} // namespace
