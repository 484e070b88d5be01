/*
 * Checks how a text file is cut into display lines that fit a width, and how the reader treats
 * fonts and files it cannot use. A reader takes a font spec and a path, its limits are then set as
 * plain fields, and getMetric is called until it returns false. Bad fonts throw from the
 * constructor, while unusable files only leave the stream failed and yield no lines.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "converter/textfilereader.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsytest;

namespace {

// Every display line until the reader says no more.
std::vector<std::string> readAll(TextFileReader& reader, float size) {
    std::vector<std::string> lines;
    std::string line;
    while (reader.getMetric(size, line)) {
        lines.push_back(line);
        if (lines.size() > 1000)
            break; // a reader that never ends
    }
    return lines;
}

using Lines = std::vector<std::string>;

// Courier, every glyph 600 units: 6 points a character at size 10, five to a
// line of 30 points.
TEST(TextFileReader, DisplayLines) {
    const struct {
        // A string with its own length, so the case with a zero byte keeps what follows it; the
        // reader drops that byte and gives "ab".
        std::string bytes;
        // In "aaa bbb ccc" the first five characters fill the 30 points and the next b would make
        // 36, so the line goes back to the blank and drops it. A blank that starts a line is no
        // place to break: " abcdefg" is cut after " abcd".
        Lines lines;
    } cases[] = {
        {"ab\ncd", {"ab", "cd"}},
        {"ab\r\ncd\r\n", {"ab", "cd"}},
        {"ab\rcd", {"ab", "cd"}},
        {"ab\r\rcd", {"ab", "cd"}},
        {"ab\n\ncd", {"ab", "", "cd"}},
        {"ab\fcd", {"ab", "cd"}},
        {std::string("a\0b", 3), {"ab"}},
        {"aaa bbb ccc", {"aaa", "bbb", "ccc"}},
        {"abcdefgh", {"abcde", "fgh"}},
        {" abcdefg", {" abcd", "efg"}},
        {"ab", {"ab"}},
        {"", {}},
        {"abcde\nf", {"abcde", "f"}},             // exactly as wide as the line
        {"a  bcdefgh", {"a ", "bcdef", "gh"}},    // blanks before the last stay
        {"\n", {""}},
        {"x\r", {"x"}},
        {"(a)\\b", {"(a)\\b"}},
    };
    TempDir dir;
    for (const auto& t : cases) {
        const std::string path = dir / "page.txt";
        writeFile(path, t.bytes);
        TextFileReader reader("Courier WinAnsiEncoding", path);
        reader.maxWidth = 30.0f;
        ASSERT_FALSE(reader.stream.fail());
        EXPECT_EQ(readAll(reader, 10.0f), t.lines) << "bytes " << t.bytes;
        std::string line = "old";
        EXPECT_FALSE(reader.getMetric(10.0f, line)) << "still false after the end";
        // The stream has hit its end by now, so rewind has to make it readable again as well as
        // return to the first byte.
        reader.rewind();
        EXPECT_EQ(readAll(reader, 10.0f), t.lines) << "after rewind, bytes " << t.bytes;
    }
}

TEST(TextFileReader, WithoutWordWrapBreaksAtTheOverflow) {
    TempDir dir;
    writeFile(dir / "p.txt", "aaa bbb ccc");
    TextFileReader reader("Courier", dir / "p.txt");
    reader.maxWidth = 30.0f;
    reader.wordWrap = false;
    // Eleven characters are cut into five, five and one, and the blanks stay where they fall.
    EXPECT_EQ(readAll(reader, 10.0f), (Lines{"aaa b", "bb cc", "c"}));
}

TEST(TextFileReader, Construction) {
    TempDir dir;
    writeFile(dir / "p.txt", "x");
    TextFileReader reader("Courier", dir / "p.txt");
    // Without an encoding in the spec the metrics are the Default ones, while fontSpec still gets
    // an encoding name added.
    EXPECT_EQ(reader.metrics->encodingName, "Default");
    EXPECT_EQ(reader.fontSpec, "Courier WinANSIEncoding");
    EXPECT_EQ(reader.maxWidth, 72.0f);
    EXPECT_EQ(reader.fontSize, 12.0f);
    EXPECT_TRUE(reader.wordWrap);
    EXPECT_EQ(reader.fileName, dir / "p.txt");

    EXPECT_EQ(TextFileReader::getFontName("Times-Roman|WinAnsiEncoding"), "Times-Roman");
    EXPECT_EQ(TextFileReader::getEncodingName("Times-Roman,MacRomanEncoding"), "MacRomanEncoding");
    EXPECT_EQ(TextFileReader::getEncodingName("Times-Roman"), "Default");
    EXPECT_EQ(TextFileReader::getFontName(""), "");
}

// A registry at hand is used: building one per reader is what costs.
TEST(TextFileReader, MeasuresWithAGivenRegistry) {
    // Declared before the reader, so it outlives the reader that points into it.
    VFontBase registry;
    TextFileReader reader("Courier WinAnsiEncoding", "", &registry);
    EXPECT_EQ(reader.ownFonts, nullptr);
    EXPECT_EQ(reader.metrics, registry.getMetrics("Courier", "WinAnsiEncoding"));
}

TEST(TextFileReader, UnknownFontsThrowWhetherOrNotTheFileOpens) {
    TempDir dir;
    writeFile(dir / "p.txt", "x");
    for (const char* spec : {"Garamond", "Courier NoSuchEncoding", ""}) {
        for (const std::string& path : {dir / "p.txt", dir / "missing.txt"}) {
            try {
                TextFileReader reader(spec, path);
                ADD_FAILURE() << "font spec " << spec;
            } catch (const EFontError& e) {
                EXPECT_EQ(e.code, 2400);
            }
        }
    }
}

TEST(TextFileReader, OnlyRegularFilesAreRead) {
    TempDir dir;
    ::mkdir((dir / "folder").c_str(), 0700);
    // Opening a pipe for reading normally waits for a writer, so a reader that did so here would
    // hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    for (const std::string& path : {dir / "missing.txt", dir / "folder", dir / "pipe"}) {
        TextFileReader reader("Courier", path);
        EXPECT_TRUE(reader.stream.fail()) << path;
        std::string line;
        EXPECT_FALSE(reader.getMetric(10.0f, line)) << path;
    }
    TextFileReader unopened("Courier", "");
    std::string line;
    EXPECT_FALSE(unopened.getMetric(10.0f, line));
}

TEST(TextFileReader, ReadErrorEndsTheLines) {
    // A file that opens but cannot be read: the first page of the process's
    // memory is never mapped.
    TextFileReader reader("Courier", "/proc/self/mem");
    // Skipping leaves the whole test, including the second half below.
    if (reader.stream.fail())
        GTEST_SKIP() << "no /proc/self/mem";
    EXPECT_TRUE(readAll(reader, 10.0f).empty());

    // The same for a stream that goes bad part-way.
    TempDir dir;
    // Two lines are still unread when the stream is broken, so the false comes from the stream's
    // state, not from the end of the file.
    writeFile(dir / "p.txt", "ab\ncd\nef\n");
    TextFileReader broken("Courier", dir / "p.txt");
    std::string line;
    ASSERT_TRUE(broken.getMetric(10.0f, line));
    broken.stream.setstate(std::ios::badbit);
    EXPECT_FALSE(broken.getMetric(10.0f, line));
}

} // namespace
