/*
 * Checks the bookmark tree that addBookmark builds, as objects in memory and as written files read
 * back with mutool. render and countText flatten the linked items into one string, so a case
 * compares titles, nesting, counts and destinations at once. A document must be open before
 * addBookmark gets its page, path and title. Where one document takes several titles, newDocument
 * is cleared after each call so that later ones join the root made by the first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/converter.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfobject.h"
#include "support/pdftools.h"
#include "testconverter.h"

using namespace tsylib;
using namespace tsytest;

namespace {

// A leaf has no /Count and adds nothing; a closed item keeps its minus sign, as in {-2}.
std::string countText(PdfDict* d) {
    auto* n = dynamic_cast<PdfNumber*>(d->get("Count"));
    return n ? "{" + std::to_string(n->value) + "}" : "";
}

// The outline below `node` as text: each item is its title, its /Count in
// braces, '*' when it has a destination, and its children in brackets.
std::string render(PdfDict* node) {
    std::string text;
    // Siblings hang on /Next and children on /First, so the loop goes along a level and the
    // recursion goes down. A with the children B and C gives A{2}[B*,C*]. The count of `node`
    // itself is left out; callers that want it put it in front.
    for (auto* item = dynamic_cast<IPdfDict*>(node->get("First")); item;
         item = dynamic_cast<IPdfDict*>(item->get("Next"))) {
        if (!text.empty())
            text += ",";
        auto* title = dynamic_cast<PdfString*>(item->get("Title"));
        text += title ? std::string(*title) : "?";
        text += countText(item);
        if (item->get("Dest"))
            text += "*";
        if (item->get("First"))
            text += "[" + render(item) + "]";
    }
    return text;
}

// One addBookmark call. The path supplies the text only when the title is empty.
struct Call {
    std::string path;
    std::string title;
};

struct OutlineCase {
    const char* name;
    std::vector<Call> calls;
    std::string tree; // root count in braces, then the items
    bool display = true;
    bool withExtension = false;
    std::string delimiter = "\\";
};

// A converter with an open document to put bookmarks into.
struct OpenDocument {
    // Members are destroyed in reverse order, so the converter goes before the folder it writes
    // to.
    TempDir dir;
    PageConverter c;
    explicit OpenDocument(bool bookmark = true) {
        c.useDefaults();
        c.bookmark = bookmark;
        c.outputName = dir / "out.pdf";
        c.createPdf();
    }
};

const std::string Q = "\"";   // a double quote
const std::string B = "\\";   // the default delimiter, one backslash
const std::string L = "|";    // a delimiter set by a profile

TEST(Outline, TreeFromTitles) {
    // A title splits only where the delimiter stands between two double quotes: A"|"B gives A
    // above B, while A\B stays one item. An item is reused only if it is the last on its level and
    // has the same title, so Intro, Summary, Intro makes three items, but R"|"x and R"|"y share
    // one R. Plain quotes vanish from a title and \" keeps one. Text taken from the path skips all
    // this: a|b.txt stays a|b.
    const std::vector<OutlineCase> cases = {
        {"one title", {{"", "Intro"}}, "{1}Intro*"},
        {"file name without extension", {{"/data/report.final.txt", ""}}, "{1}report.final*"},
        {"file name with extension", {{"/data/report.final.txt", ""}}, "{1}report.final.txt*", true, true},
        {"empty title and path", {{"", ""}}, "{1}*"},
        {"delimiter without quotes stays one level", {{"", "A" + B + "B"}}, "{1}A\\B*"},
        {"quoted delimiter splits", {{"", "A" + Q + L + Q + "B"}, {"", "A" + Q + L + Q + "C"}},
         "{3}A{2}[B*,C*]", true, false, L},
        {"three levels", {{"", "A" + Q + L + Q + "B" + Q + L + Q + "C"}}, "{3}A{2}[B{1}[C*]]", true, false, L},
        {"closed items count negative", {{"", "A" + Q + L + Q + "B"}, {"", "A" + Q + L + Q + "C"}},
         "A{-2}[B*,C*]", false, false, L},
        {"closed three levels", {{"", "A" + Q + L + Q + "B" + Q + L + Q + "C"}}, "A{-1}[B{-1}[C*]]", false, false, L},
        {"same title twice is one item", {{"", "Intro"}, {"", "Intro"}}, "{1}Intro*"},
        {"only the last sibling is matched", {{"", "Intro"}, {"", "Summary"}, {"", "Intro"}},
         "{3}Intro*,Summary*,Intro*"},
        {"quotes are removed", {{"", "say " + Q + "hi" + Q}}, "{1}say hi*"},
        {"escaped quote is kept", {{"", "a" + B + Q + "b"}}, "{1}a\"b*"},
        {"grouping under a shared parent",
         {{"", "R" + Q + L + Q + "x"}, {"", "R" + Q + L + Q + "y"}, {"", "S"}},
         "{4}R{2}[x*,y*],S*", true, false, L},
        {"a file name is never split", {{"/data/a|b.txt", ""}}, "{1}a|b*", true, false, L},
        // A two-level title: Part 1, a quote, the delimiter, a quote, Chapter 2.
        {"quoted default delimiter splits", {{"", "Part 1" + Q + B + Q + "Chapter 2"}}, "{2}Part 1{1}[Chapter 2*]"},
        {"a file name keeps its backslash", {{"/data/x" + B + ".txt", ""}}, "{1}x\\*"},
        {"a file name keeps its quotes", {{"/data/a" + Q + "b" + Q + "c.txt", ""}}, "{1}a\"b\"c*"},
    };
    for (const OutlineCase& t : cases) {
        SCOPED_TRACE(t.name);
        TempDir dir;
        PageConverter c;
        c.useDefaults();
        c.parameters["bookmark"] = "true";
        c.parameters["bookmarkdisplay"] = t.display ? "open" : "closed";
        c.parameters["bookmarkfilenameextension"] = t.withExtension ? "true" : "false";
        c.parameters["bookmarkdelimiter"] = t.delimiter;
        c.applyCommonParameters();
        c.outputName = dir / "out.pdf";
        c.createPdf();
        for (const Call& call : t.calls) {
            c.addBookmark(c.document->newPage(612, 792), call.path, call.title);
            c.newDocument = false;
        }
        auto* root = dynamic_cast<IPdfDict*>(c.document->catalog->get("Outlines"));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root, c.outlineRoot);
        // An open item counts everything visible below it, so A"|"B"|"C gives 3 at the root, 2 on
        // A and 1 on B. A closed item holds, as a negative, what opening it would show: -1 on A,
        // because B is closed too. With closed items the root has no /Count, so the text starts
        // with the title.
        EXPECT_EQ(countText(root) + render(root), t.tree);
        auto* mode = dynamic_cast<PdfName*>(c.document->catalog->get("PageMode"));
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(std::string(*mode), "UseOutlines");
    }
}

TEST(Outline, NothingWithoutTheSwitchOrForNone) {
    struct Case {
        bool on;
        std::string title;
    };
    // The title __none suppresses the bookmark even with the switch on, and a skipped bookmark
    // leaves no empty root behind.
    for (const Case& t : std::vector<Case>{{true, "__none"}, {false, "Intro"}, {false, "__none"}}) {
        OpenDocument doc(t.on);
        PageConverter& c = doc.c;
        c.addBookmark(c.document->newPage(612, 792), "", t.title);
        EXPECT_EQ(c.document->catalog->get("Outlines"), nullptr);
        EXPECT_EQ(c.document->catalog->get("PageMode"), nullptr);
        EXPECT_EQ(c.outlineRoot, nullptr);
    }
    // In capitals it is an ordinary title.
    OpenDocument doc;
    PageConverter& c = doc.c;
    c.addBookmark(c.document->newPage(612, 792), "", "__NONE");
    EXPECT_EQ(render(c.outlineRoot), "__NONE*");
}

TEST(Outline, SameTitleMovesTheDestination) {
    OpenDocument doc;
    PageConverter& c = doc.c;
    IPdfDict* first = c.document->newPage(612, 792);
    IPdfDict* second = c.document->newPage(612, 792);
    c.addBookmark(first, "", "Intro");
    c.newDocument = false;
    c.addBookmark(second, "", "Intro");
    auto* item = dynamic_cast<IPdfDict*>(c.outlineRoot->get("First"));
    ASSERT_NE(item, nullptr);
    auto* dest = dynamic_cast<PdfArray*>(item->get("Dest"));
    ASSERT_NE(dest, nullptr);
    // Page, /XYZ, then left, top and zoom; null for these three tells a viewer to keep its current
    // values.
    ASSERT_EQ(dest->size(), 5u);
    EXPECT_EQ((*dest)[0], second);
    EXPECT_EQ(std::string(*dynamic_cast<PdfName*>((*dest)[1])), "XYZ");
    for (size_t i = 2; i < 5; ++i)
        EXPECT_NE(dynamic_cast<PdfNull*>((*dest)[i]), nullptr);
    EXPECT_EQ(item->get("Next"), nullptr);
    EXPECT_EQ(c.outlineRoot->get("Last"), item);
}

TEST(Outline, UnterminatedTitle) {
    OpenDocument doc;
    PageConverter& c = doc.c;
    try {
        // The title is put in quotes before it is parsed, and the trailing backslash escapes the
        // closing quote, so the string never ends.
        c.addBookmark(c.document->newPage(612, 792), "", "abc" + B);
        FAIL() << "no exception";
    } catch (const EStringError& e) {
        EXPECT_EQ(e.message, "unterminated string found in \"\"abc\\\"\"");
        EXPECT_EQ(e.code, 2600);
    }
    // The root is made and linked before the title is parsed, and /PageMode is set only
    // afterwards, so a failure leaves an empty root and no mode.
    ASSERT_NE(c.outlineRoot, nullptr);
    EXPECT_EQ(c.document->catalog->get("Outlines"), c.outlineRoot);
    EXPECT_EQ(c.outlineRoot->get("First"), nullptr);
    EXPECT_EQ(c.document->catalog->get("PageMode"), nullptr);
}

TEST(Outline, NewDocumentStartsANewRoot) {
    TempDir dir;
    tsytest::writeFile(dir / "a.txt", "a");
    PageConverter c;
    c.useDefaults();
    c.bookmark = true;
    c.outputName = dir / "one.pdf";
    c.convertAll({dir / "a.txt"}, "First");
    c.outputName = dir / "two.pdf";
    c.createPdf();
    c.addBookmark(c.document->newPage(612, 792), "", "Second");
    // A root carried over from one.pdf would show up here as First*,Second* or as a catalog entry
    // other than outlineRoot.
    EXPECT_EQ(c.document->catalog->get("Outlines"), c.outlineRoot);
    EXPECT_EQ(render(c.outlineRoot), "Second*");
}

// Written files: qpdf accepts them and mutool reads the expected tree ('-' an
// open item with children, '+' a closed one, '|' a leaf).
TEST(Outline, WrittenOutlineReadsBack) {
    struct Case {
        const char* name;
        std::vector<std::string> titles;
        bool display;
        std::vector<std::string> shown;
    };
    // Tabs before the title give the depth: x under R has two. Groups point nowhere themselves, so
    // their lines end at the tab.
    const std::vector<Case> cases = {
        {"flat", {"One", "Two", "A" + B + "B"}, true,
         {"|\t\"One\"\t#page=1", "|\t\"Two\"\t#page=2", "|\t\"A\\\\B\"\t#page=3"}}, // mutool escapes the backslash
        {"nested open", {"R" + Q + L + Q + "x", "R" + Q + L + Q + "y" + Q + L + Q + "z", "S"}, true,
         {"-\t\"R\"\t", "|\t\t\"x\"\t#page=1", "-\t\t\"y\"\t", "|\t\t\t\"z\"\t#page=2", "|\t\"S\"\t#page=3"}},
        {"nested closed", {"R" + Q + L + Q + "x", "R" + Q + L + Q + "y"}, false,
         {"+\t\"R\"\t", "|\t\t\"x\"\t#page=1", "|\t\t\"y\"\t#page=2"}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        TempDir dir;
        std::vector<std::string> inputs;
        PageConverter c;
        c.useDefaults();
        c.parameters["bookmark"] = "true";
        c.parameters["bookmarkdisplay"] = t.display ? "open" : "closed";
        c.parameters["bookmarkdelimiter"] = "\\|";
        c.applyCommonParameters();
        c.outputName = dir / "out.pdf";
        c.createPdf();
        for (size_t i = 0; i < t.titles.size(); ++i) {
            const std::string in = dir / ("in" + std::to_string(i) + ".txt");
            tsytest::writeFile(in, "x");
            IPdfDict* page = c.convertFile(in, t.titles[i]);
            c.addBookmark(page, in, t.titles[i]);
            c.newDocument = false;
        }
        c.closePdf();
        const std::string out = dir / "out.pdf";
        tsytest::expectQpdfClean(out);
        auto shown = tsytest::run("mutool show '" + out + "' outline");
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < shown.output.size()) {
            size_t end = shown.output.find('\n', start);
            // A last line without a line end runs to the end of the output; start then passes the
            // size and the loop stops.
            if (end == std::string::npos)
                end = shown.output.size();
            std::string line = shown.output.substr(start, end - start);
            // Keep the page of a destination and drop the view that follows it.
            if (auto amp = line.find("&zoom"); amp != std::string::npos)
                line.erase(amp);
            // rfind at position 0 tests only the start of the line; warnings can be mixed into the
            // output and must not count as items.
            if (line.rfind("warning", 0) != 0 && !line.empty())
                lines.push_back(line);
            start = end + 1;
        }
        // Items without a destination show "(null)"; compare up to the tab.
        for (auto& line : lines)
            if (auto n = line.find("(null)"); n != std::string::npos)
                line.erase(n);
        EXPECT_EQ(lines, t.shown) << shown.output;
    }
}

} // namespace
