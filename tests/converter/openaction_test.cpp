/*
 * Checks the open action a converter puts into the catalog, once in written files as mutool reads
 * them and once as objects in memory. The written test passes the mode as a word through
 * applyCommonParameters; the others set openAction directly and call setOpenAction themselves. In
 * memory the order is createPdf, newPage, setOpenAction, since page and catalog come from the open
 * document.
 */
#include <gtest/gtest.h>

#include <regex>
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

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// The first object reference in a mutool rendering of an array.
std::string firstReference(const std::string& text) {
    std::smatch m;
    // Gives the object number alone: "7 0 R" yields "7", and text without a reference yields an
    // empty string.
    return std::regex_search(text, m, std::regex(R"((\d+) 0 R)")) ? m[1].str() : "";
}

// The open action of a written two-input document, as mutool shows it with the
// page reference replaced by PAGE, and whether it names the first page.
TEST(OpenAction, WrittenForTheFirstInputOnly) {
    struct Case {
        std::string word;
        std::string shown; // empty: no open action
    };
    const std::vector<Case> cases = {
        {"fit", "[ PAGE /Fit ]"},   {"FIT", "[ PAGE /Fit ]"},
        {"fith", "[ PAGE /FitH 792 ]"}, {"FitH", "[ PAGE /FitH 792 ]"},
        {"fitv", "[ PAGE /FitV 0 ]"}, {"FITV", "[ PAGE /FitV 0 ]"},
        {"none", ""}, {"NONE", ""}, {"", ""},
    };
    TempDir dir;
    tsytest::writeFile(dir / "a.txt", "a");
    tsytest::writeFile(dir / "b.txt", "b");
    for (const Case& t : cases) {
        SCOPED_TRACE(t.word);
        const std::string out = dir / "out.pdf";
        PageConverter c;
        c.useDefaults();
        c.parameters["openaction"] = t.word;
        c.applyCommonParameters();
        c.outputName = out;
        c.convertAll({dir / "a.txt", dir / "b.txt"});
        tsytest::expectQpdfClean(out);
        auto shown = tsytest::run("mutool show '" + out + "' trailer/Root/OpenAction");
        if (t.shown.empty()) {
            // Without an entry mutool may still print something, so the check is for a missing
            // array, not for empty output.
            EXPECT_EQ(trim(shown.output).find("[ "), std::string::npos) << shown.output;
            continue;
        }
        const std::string text = trim(shown.output);
        const std::string page = firstReference(text);
        // Object numbers depend on how the file was written, so "[ 7 0 R /Fit ]" is compared as "[
        // PAGE /Fit ]".
        EXPECT_EQ(std::regex_replace(text, std::regex(R"(\d+ 0 R)"), "PAGE"), t.shown);
        // The first of the Kids is the first input's page; equal numbers show that the second
        // input left the action alone.
        auto kids = tsytest::run("mutool show '" + out + "' trailer/Root/Pages/Kids");
        EXPECT_EQ(page, firstReference(kids.output)) << kids.output;
    }
}

TEST(OpenAction, ArrayForEachModeAndPage) {
    struct Case {
        OpenActionMode mode;
        float width, height;
        std::string name;  // second element; empty: no open action
        std::string third; // "" when there is none, else the value as text
    };
    const std::vector<Case> cases = {
        {OpenActionMode::fit, 612, 792, "Fit", ""},
        {OpenActionMode::fith, 612, 792, "FitH", "792"},
        {OpenActionMode::fith, 842, 595, "FitH", "595"},
        {OpenActionMode::fith, 0, 0, "FitH", "0"}, // no /MediaBox
        {OpenActionMode::fitv, 612, 792, "FitV", "0"},
        {OpenActionMode::none, 612, 792, "", ""},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name + " " + std::to_string(t.height));
        TempDir dir;
        PageConverter c;
        c.useDefaults();
        c.outputName = dir / "out.pdf";
        c.createPdf();
        c.openAction = t.mode;
        IPdfDict* page = c.document->newPage(t.width, t.height);
        c.setOpenAction(page);
        // A missing entry and one of another type both give null here, as dynamic_cast passes a
        // null pointer through.
        auto* action = dynamic_cast<PdfArray*>(c.document->catalog->get("OpenAction"));
        if (t.name.empty()) {
            EXPECT_EQ(action, nullptr);
            continue;
        }
        ASSERT_NE(action, nullptr);
        // /Fit needs no value, so two elements; /FitH and /FitV add one number.
        ASSERT_EQ(action->size(), t.third.empty() ? 2u : 3u);
        EXPECT_EQ((*action)[0], page);
        auto* name = dynamic_cast<PdfName*>((*action)[1]);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string(*name), t.name);
        // The top edge is a PdfFloat and the left edge a PdfNumber, so each needs its own cast;
        // 595.0 is cut to 595 for the text comparison.
        if (t.mode == OpenActionMode::fith) {
            auto* top = dynamic_cast<PdfFloat*>((*action)[2]);
            ASSERT_NE(top, nullptr);
            EXPECT_EQ(std::to_string(static_cast<int>(top->value)), t.third);
        } else if (t.mode == OpenActionMode::fitv) {
            auto* zero = dynamic_cast<PdfNumber*>((*action)[2]);
            ASSERT_NE(zero, nullptr);
            EXPECT_EQ(zero->value, 0);
        }
    }
}

TEST(OpenAction, NothingForANullPageOrAnOldDocument) {
    TempDir dir;
    PageConverter c;
    c.useDefaults();
    c.outputName = dir / "out.pdf";
    c.createPdf();
    c.openAction = OpenActionMode::fit;
    c.setOpenAction(nullptr);
    EXPECT_EQ(c.document->catalog->get("OpenAction"), nullptr);
    // The page is real and the mode still fit, so it is the flag alone that keeps the entry out.
    c.newDocument = false;
    c.setOpenAction(c.document->newPage(612, 792));
    EXPECT_EQ(c.document->catalog->get("OpenAction"), nullptr);
}

} // namespace
