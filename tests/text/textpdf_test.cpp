// Whole texts to PDF files, judged by the standard tools: qpdf must find
// nothing wrong and pdftotext must give the words back in order.
#include "layoutrig.h"
#include "support/pdftools.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

using namespace layouttest;

namespace {

// Each entry is made of letters only, so it survives wordsOf as one piece, and none equals the
// header word x that the test filters out.
const char* const vocabulary[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel",
                                  "india", "juliet", "kilo", "lima", "mike", "november", "oscar", "papa",
                                  "quebec", "romeo", "sierra", "tango", "uniform", "victor", "whiskey"};

// Paragraphs of words with tabs, indented and empty lines, a URL now and
// then, a column break and a page break; blank lines before and after.
std::string sampleText(int words, uint32_t seed, std::vector<std::string>& order)
{
    std::string text = "   \n\n   \n";
    std::string line;
    for (int i = 0; i < words; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same text on every platform.
        // The word is picked from bits 16 and up because the low bits of such a generator repeat
        // after short periods.
        seed = seed * 1103515245u + 12345u;
        std::string word = vocabulary[(seed >> 16) % (sizeof vocabulary / sizeof vocabulary[0])];
        if (i % 97 == 13)
            word = "www.example" + std::to_string(i) + ".com";
        // The list is appended to and never cleared, so two calls with one vector leave the words
        // of both texts in sequence.
        order.push_back(word);
        line += word;
        // Bits 8 and 9 are both zero for about one word in four, which is then followed by a tab.
        line += (seed & 0x300) == 0 ? "\t" : " ";
        if (line.size() > 60) {
            text += line + "\n";
            // The next line is indented when bits 12 to 14 are zero, about one time in eight; bits
            // 15 to 17 decide likewise on an empty line.
            line = (seed & 0x7000) == 0 ? "    " : "";
            if ((seed & 0x38000) == 0)
                text += "\n";
        }
        // The unfinished line goes out before the break character, so no word changes places. With
        // 1500 words the column break follows word 500 and the page break word 1000, counted from
        // 0.
        if (i == words / 3)
            text += line + "\v", line.clear();
        if (i == 2 * words / 3)
            text += line + "\f", line.clear();
    }
    text += line + "\n";
    for (int i = 0; i < 130; ++i)
        text += "  \r\n";
    return text;
}

// Splits at white space and keeps only pieces with at least one letter, so a bare number such as
// 12 in a header or footer drops out.
std::vector<std::string> wordsOf(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    // The added blank ends the last word, which would otherwise never be pushed.
    for (const char c : text + " ") {
        // The cast matters for Latin1 bytes above 0x7F: a negative char passed to isspace is
        // undefined.
        if (std::isspace(static_cast<unsigned char>(c))) {
            bool letters = false;
            for (const char w : word)
                letters = letters || std::isalpha(static_cast<unsigned char>(w));
            if (letters)
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// With wordsInOrder false a case is judged by qpdf alone. Both cases that set it wrap at words.
struct PdfCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> parameters;
    bool wordsInOrder;
};

} // namespace

TEST(TextPdf, StandardToolsAcceptTheOutput)
{
    const std::vector<std::pair<std::string, std::string>> everything = {
        {"wrapmode", "word"},         {"justification", "full"},   {"columns", "2"},
        {"columnlinewidth", "0.5"},   {"header", "true"},          {"footer", "true"},
        {"headerlinewidth", "0.5"},   {"footerlinewidth", "0.5"},  {"headerstring", "www.header.com|&p|x"},
        {"barwizard", "true"},        {"weblink", "true"},         {"articles", "true"},
        {"articlemargin", "2"},       {"pagetrim", "both"},        {"forcepage", "odd"},
        {"duplex", "true"},           {"paragraphwizard", "true"}, {"compression", "true"},
        {"leftmargin", "54"},         {"resetpagenumber", "true"}, {"bookmark", "true"}};
    const std::vector<PdfCase> cases = {
        {"every feature", everything, true},
        {"centred, one column", {{"wrapmode", "word"}, {"justification", "center"}, {"weblink", "true"}}, true},
        {"margin wrap, landscape", {{"wrapmode", "margin"}, {"orientation", "landscape"}, {"columns", "3"}}, false},
        {"truncate, trimming", {{"wrapmode", "truncate"}, {"pagetrim", "both"}, {"articles", "true"}}, false},
        {"legacy, duplex", {{"wrapmode", "legacy"}, {"duplex", "true"}, {"footer", "true"}}, false},
    };

    // One folder serves all cases and each writes the same out.pdf, so a file has to be judged
    // before the next round replaces it.
    TempDir folder("tsylayout-");
    for (const PdfCase& c : cases) {
        LayoutRig rig;
        rig.set(c.parameters);
        std::vector<std::string> order;
        const std::string first = sampleText(1500, 7, order);
        const std::string second = sampleText(700, 99, order);
        rig.tc.addBookmark(rig.convert(first, "first"), "first.txt", "first");
        rig.tc.addBookmark(rig.convert(second, "second"), "second.txt", "second");
        const std::string path = folder / "out.pdf";
        rig.write(path);

        {
            // The trace puts the case name into failures reported inside expectQpdfClean, which is
            // given only the path.
            SCOPED_TRACE(c.name);
            expectQpdfClean(path);
        }

        if (c.wordsInOrder) {
            // Raw mode keeps the order of the content stream, so two columns are not read across
            // as one line. The final dash sends the text to standard output.
            const CommandResult text = run("pdftotext -raw -enc Latin1 '" + path + "' -");
            ASSERT_EQ(text.status, 0) << c.name;
            std::vector<std::string> extracted = wordsOf(text.output);
            // The header's own words are not the input's.
            std::erase_if(extracted, [](const std::string& w) { return w == "www.header.com" || w == "x"; });
            // Counts the leading words that agree, which is also the index of the first
            // difference.
            size_t same = 0;
            while (same < extracted.size() && same < order.size() && extracted[same] == order[same])
                ++same;
            EXPECT_EQ(same, order.size()) << c.name << ": first difference at word " << same << " of "
                                          << extracted.size() << " / " << order.size() << ": '"
                                          << (same < extracted.size() ? extracted[same] : "") << "' for '"
                                          << (same < order.size() ? order[same] : "") << "'";
            // Catches extra words at the end: 2201 extracted against 2200 expected would still
            // pass the check above.
            EXPECT_EQ(extracted.size(), order.size()) << c.name;
        }
    }
}
