// The run both generator programs share, with a program of the test's own:
// the count word, and what a failed write or a Control-C leaves behind.
#include "common/generatorrun.h"

#include "converter/interrupt.h"
#include "generators/generatortest.h"
#include "pdf/pdfbase.h"
#include "support/pdfsupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace tsylib;
using gentest::Thrown;
using gentest::thrownBy;

namespace {

GeneratorTexts testTexts()
{
    return {{"**** Test"}, "test", "test.pdf", "#OfTests", "# of tests", "Only one count", "Count too large"};
}

TEST(GeneratorCount, WordsToCount)
{
    const struct {
        std::vector<std::string> words;
        int32_t count;
        std::string message;
    } cases[] = {
        {{}, 1, ""},
        {{"1000"}, 1000, ""},
        {{" 12abc"}, 12, ""},
        {{"cards"}, 0, ""},
        {{"+7"}, 7, ""},
        {{"1001"}, 0, "Count too large"},
        {{"4294967297"}, 0, "Count too large"},  // 1 if it wrapped
        {{"99999999999999999999"}, 0, "Count too large"},
        {{"3", "4"}, 0, "Only one count"},
    };
    const GeneratorTexts texts = testTexts();
    for (const auto& c : cases) {
        int32_t count = 0;
        const Thrown thrown = thrownBy([&] { count = generatorCount(c.words, texts); });
        EXPECT_EQ(thrown.message, c.message) << (c.words.empty() ? "" : c.words.front());
        if (c.message.empty()) {
            EXPECT_EQ(count, c.count);
        }
    }
}

// Pages of a few kilobytes of content each, kept in the store's memory.
class PagesOfText : public GeneratorProgram {
public:
    void readSettings(PdfBase&, const std::string&, const std::string&) override {}
    void begin(PdfBase&) override {}
    void addItem(PdfBase& document) override
    {
        if (++items == interruptAt)
            requestInterrupt();
        IPdfDict* page = document.newPage(612, 792);
        std::string text;
        for (int i = 0; i < 100; ++i)
            text += "BT /F0 10 Tf 72 " + std::to_string(700 - i) + " Td (line) Tj ET\n";
        document.getContents(page)->body() << text;
    }

    int items = 0;
    int interruptAt = -1;
};

class GeneratorFrame : public tsytest::PdfFileTest {
protected:
    GeneratorFrame() : PdfFileTest("generatorrun-") {}
    void TearDown() override
    {
        clearInterrupt();
        PdfFileTest::TearDown();
    }

    int run(PagesOfText& program, std::vector<std::string> args)
    {
        args.insert(args.begin(), "test");
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        console.str("");
        return runGeneratorProgram(program, testTexts(), static_cast<int>(argv.size()), argv.data(), console);
    }

    std::ostringstream console;
};

TEST_F(GeneratorFrame, AFailedWriteKeepsTheEarlierOutput)
{
    const std::string out = path("out.pdf");
    tsytest::writeFile(out, "earlier output");
    PagesOfText program;
    int status = 0;
    {
        tsytest::FileSizeLimit full(2048);
        ASSERT_TRUE(full.active());
        status = run(program, {"-o", out, "1"});
    }
    EXPECT_EQ(status, 1);
    // The document's temporary store reaches the limit first; its failure
    // names that file and the system's reason.
    const std::string text = console.str();
    const std::string start = "**** Test\n.\nwriting PDF file " + out + "\n**** Error: Could not write temporary file ";
    EXPECT_EQ(text.rfind(start, 0), 0u) << text;
    EXPECT_TRUE(text.ends_with(": File too large\n")) << text;
    EXPECT_EQ(tsytest::readFile(out), "earlier output");
    EXPECT_EQ(tsytest::listDir(folder.path()), std::vector<std::string>{"out.pdf"});

    // With room the same run puts the file in place.
    EXPECT_EQ(run(program, {"-o", out, "2"}), 0) << console.str();
    EXPECT_EQ(tsytest::readFile(out).substr(0, 8), "%PDF-1.2");
}

TEST_F(GeneratorFrame, ControlCStopsBeforeTheNextItem)
{
    const std::string out = path("out.pdf");
    tsytest::writeFile(out, "earlier output");
    PagesOfText program;
    program.interruptAt = 2;
    EXPECT_EQ(run(program, {"-o", out, "5"}), 130);
    EXPECT_EQ(program.items, 2);
    // (The signal handler's notice ends the line of dots; none came here.)
    EXPECT_EQ(console.str(), "**** Test\n..**** Error: program cancelled by user\n");
    EXPECT_EQ(tsytest::readFile(out), "earlier output");
    EXPECT_EQ(tsytest::listDir(folder.path()), std::vector<std::string>{"out.pdf"});
}

} // namespace
