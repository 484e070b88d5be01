// quorbel and vintrel end to end: the built programs run in a fresh folder;
// their console output, exit statuses and files are checked, and the PDFs
// judged with qpdf, pdfinfo and pdftotext. Every printed card seed must give
// back the numbers drawn around it.
#include "generators/generatortest.h"
#include "quorbel/bingocard.h"
#include "quorbel/bingosettings.h"
#include "quorbel/cardlayout.h"
#include "support/pdftools.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace tsytest;

namespace {

// runIn changes to the working folder before it starts a program, so both paths have to hold from
// there: TSY_BIN_DIR must be absolute.
const std::string quorbel = std::string(TSY_BIN_DIR) + "/quorbel";
const std::string vintrel = std::string(TSY_BIN_DIR) + "/vintrel";

const std::string quorbelBanner = "**** Quorbel Card Generator\n"
                                  "**** Tessaly Tools version 3.0.1 April 4, 2005\n"
                                  "\n";
const std::string vintrelBanner = "**** Vintrel Generator\n"
                                  "**** Web site: https://tessaly.example/\n"
                                  "\n";

// A working folder, a folder for WINDIR and an empty user configuration.
class GeneratorRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(root.path().empty());
        for (const char* folder : {"work", "windows", "config"})
            ASSERT_EQ(::mkdir((root / folder).c_str(), 0700), 0);
    }

    std::string work(const std::string& name = "") const { return root / ("work/" + name); }
    std::string windir() const { return root / "windows"; }

    // The environment every run gets: no WINDIR unless asked, an empty
    // user configuration folder.
    std::vector<std::string> environment(bool withWindir) const
    {
        std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (root / "config")};
        if (withWindir)
            env.push_back("WINDIR=" + windir());
        return env;
    }

    // Joins everything into one shell line of the form cd work && env -u WINDIR settings program
    // arguments. The && keeps the program from running in the wrong folder when cd fails, and env
    // drops an inherited WINDIR before it applies the settings, so one from environment() still
    // counts.
    CommandResult runIn(const std::string& program, const std::vector<std::string>& args, bool withWindir = false)
    {
        std::string command("cd ");
        command.append(quote(work())).append(" && env -u WINDIR");
        for (const std::string& setting : environment(withWindir))
            command.append(1, ' ').append(quote(setting));
        command.append(1, ' ').append(quote(program));
        // Quoting matters even for plain-looking options: to the shell, an unquoted -? is a
        // pattern that would match a file in the folder such as -a.
        for (const std::string& a : args)
            command.append(1, ' ').append(quote(a));
        return run(command);
    }

    TempDir root{"genrun-"};
};

// qpdf's count (pdfinfo refuses a document without pages).
int pageCount(const std::string& pdf)
{
    // A failed qpdf gives -1, which no expected count equals, so it cannot be mistaken for the
    // valid count 0. stoi stops at the line end behind the number.
    const CommandResult count = runProgram({"qpdf", "--show-npages", pdf});
    return count.status == 0 ? std::stoi(count.output) : -1;
}

// -? wins over the rest of the command line: the second set also names a missing profile and two
// counts, each an error in the next test, yet it has to print the help and end with 0. The empty
// folder at the end shows that -o x.pdf made no file either.
TEST_F(GeneratorRun, UsageText)
{
    const std::string usage =
        "syntax: quorbel [-i key:value [-i key:value]] [-o outputfile] [-p profile] [-?] [#OfCards]\n"
        "        -i: info key and value\n"
        "        -o: output file name (default: bingo.pdf)\n"
        "        -p: profile name from quorbel.ini file (default: default)\n"
        "        -?: this help text\n"
        "        #OfCards: # of bingo cards to generate (default: 1)\n";
    for (const auto& args : std::vector<std::vector<std::string>>{{"-?"}, {"-o", "x.pdf", "-p", "nosuch", "-?", "3", "4"}}) {
        const CommandResult r = runIn(quorbel, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, quorbelBanner + usage);
    }
    const CommandResult maze = runIn(vintrel, {"-?", "-p", "nosuch"});
    EXPECT_EQ(maze.status, 0);
    EXPECT_EQ(maze.output,
              vintrelBanner +
                  "syntax: vintrel [-i key:value [-i key:value]] [-o outputfile] [-p profile] [-?] [#OfMazes]\n"
                  "        -i: info key and value\n"
                  "        -o: output file name (default: maze.pdf)\n"
                  "        -p: profile name from vintrel.ini file (default: default)\n"
                  "        -?: this help text\n"
                  "        #OfMazes: # of mazes to generate (default: 1)\n");
    EXPECT_TRUE(listDir(work()).empty());
}

// Each failure prints its one message, ends with status 1, and leaves the
// folder as it was: no new file, an earlier output untouched.
TEST_F(GeneratorRun, FailuresLeaveNothingBehind)
{
    // Each profile fails at a different point. The margins of tight add up to 612, the full width
    // of a 612 x 792 page; 0.5 is below the smallest cell size, 1; badcolor starts with a good
    // colour, so with 2 cards the run prints one dot before nosuch stops it.
    writeFile(windir() + "/quorbel.ini", "[default]\n[tight]\nleftmargin=300\nrightmargin=312\n"
                                         "[badcell]\ncellsize=0.5\n[badcolor]\ncardcolor=red,nosuch\n");
    writeFile(work("bingo.pdf"), "earlier output");
    writeFile(work("maze.pdf"), "earlier maze");
    const std::string programDirProfile = std::string(TSY_BIN_DIR) + "/quorbel.ini";
    const struct {
        const std::string* program;
        std::vector<std::string> args;
        bool windir;
        std::string message;
    } cases[] = {
        {&quorbel, {"-x", "-?"}, false, "Invalid command line option (-x)"},
        {&quorbel, {"-oo", "a.pdf"}, false, "Parameter '-oo' should contain only one character"},
        {&quorbel, {"-o"}, false, "No parameter specified For option '-o'"},
        {&quorbel, {"-i", "Title"}, false, "option -i parameter does not contain a colon (':')"},
        // In the order of the run's steps: -i, profile, output, count.
        {&quorbel, {"-i", "bad", "-p", "nosuch", "3", "4"}, false, "option -i parameter does not contain a colon (':')"},
        {&quorbel, {"-p", "nosuch", "-o", "nofolder/x.pdf"}, false,
         "Could not find profile \"nosuch\" in " + programDirProfile + " file"},
        {&quorbel, {"-o", "nofolder/x.pdf", "3", "4"}, false, "Could not create pdf file nofolder/x.pdf: No such file or directory"},
        {&quorbel, {"-o", ".", "1"}, false, "Could not create pdf file .: Is a directory"},
        {&quorbel, {"-o", "/dev/null"}, false, "Could not create pdf file /dev/null: not a regular file"},
        {&quorbel, {"3", "4"}, false, "Only one #ofCards value can be specified"},
        {&quorbel, {"1001"}, false, "Maximum card count is 1000"},
        {&quorbel, {"4294967297"}, false, "Maximum card count is 1000"}, // would wrap to 1 in 32 bits
        {&quorbel, {"-p", "tight"}, true, "Left and right margins are too big for page"},
        {&quorbel, {"-p", "badcell"}, true, "Cell size setting must be between 1 and 100"},
        {&quorbel, {"-p", "badcolor", "2"}, true, "nosuch is not a valid color name"},
        {&vintrel, {"-i", "Title"}, false, "option -i parameter does not contain a colon (':')"},
        {&vintrel, {"1", "2"}, false, "Only one #ofMazes value can be specified"},
        {&vintrel, {"1001"}, false, "Maximum maze count is 1000"},
        {&vintrel, {"-p", "nosuch"}, false,
         "Could not find profile \"nosuch\" in " + std::string(TSY_BIN_DIR) + "/vintrel.ini file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const CommandResult r = runIn(*c.program, c.args, c.windir);
        EXPECT_EQ(r.status, 1) << r.output;
        const std::string& banner = c.program == &quorbel ? quorbelBanner : vintrelBanner;
        // A failure while the pages are made ends their line of dots first.
        const std::string dots = c.message == "nosuch is not a valid color name" ? ".\n" : "";
        EXPECT_EQ(r.output, banner + dots + "**** Error: " + c.message + "\n");
        // The cases share one folder, so a file left by one of them would show up here for the
        // later ones too. The comparison depends on order: listDir has to return the names sorted.
        EXPECT_EQ(listDir(work()), (std::vector<std::string>{"bingo.pdf", "maze.pdf"}));
        EXPECT_EQ(readFile(work("bingo.pdf")), "earlier output");
        EXPECT_EQ(readFile(work("maze.pdf")), "earlier maze");
    }
    // The /dev/null case must not have swapped the device for a regular file, which a program that
    // renames its finished output into place could do when run with enough rights.
    struct stat device {};
    EXPECT_TRUE(::stat("/dev/null", &device) == 0 && S_ISCHR(device.st_mode));
}

TEST_F(GeneratorRun, FullDiskKeepsTheEarlierOutput)
{
    writeFile(work("bingo.pdf"), "earlier output");
    CommandResult r;
    {
        // The limit takes the place of a full disk and ends with the braces, before the test goes
        // on; r is declared outside so that the result outlives it. Without an active limit the
        // run would simply succeed, hence the assertion.
        FileSizeLimit full(4096);
        ASSERT_TRUE(full.active());
        r = runIn(quorbel, {"20"});
    }
    // Whichever file fills the disk first, the document's spill file or the
    // output, the run fails and says so.
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(std::regex_search(r.output, std::regex("\n\\*\\*\\*\\* Error: Could not write [^\n]*\n$")))
        << r.output;
    EXPECT_EQ(listDir(work()), std::vector<std::string>{"bingo.pdf"});
    EXPECT_EQ(readFile(work("bingo.pdf")), "earlier output");
}

TEST_F(GeneratorRun, CountsAndInfo)
{
    // One dot is expected per page. A word that is no number counts as 0, and 0 is not an error:
    // it gives a valid PDF without pages. All cases write bingo.pdf, so a run must also replace
    // the result of the run before.
    const struct {
        std::vector<std::string> args;
        std::string progress; // between the banner and the writing line
        int pages;
    } cases[] = {
        {{}, ".\n", 1},
        {{"3"}, "...\n", 3},
        {{"0"}, "\n", 0},
        {{"cards"}, "\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "none" : c.args.front());
        const CommandResult r = runIn(quorbel, c.args);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, quorbelBanner + c.progress + "writing PDF file bingo.pdf\n");
        expectQpdfClean(work("bingo.pdf"));
        EXPECT_EQ(pageCount(work("bingo.pdf")), c.pages);
    }

    // Four rules in one run: a repeated key keeps its last value, the value starts after the first
    // colon so a:b:c is key a with value b:c, Creator cannot be set by the user, and -o changes
    // the file name.
    const CommandResult r = runIn(quorbel, {"-i", "Title:Cards", "-i", "a:b:c", "-i", "Creator:x", "-i", "Title:Last",
                                            "-o", "info.pdf"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string info = runProgram({"pdfinfo", work("info.pdf")}).output;
    EXPECT_TRUE(std::regex_search(info, std::regex("Title:\\s+Last\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Creator:\\s+https://tessaly.example/\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("CreationDate:"))) << info;
    // The key a is not one of the standard entries, so it is looked for in the raw bytes of the
    // file. This works as long as the info dictionary is stored uncompressed.
    EXPECT_NE(readFile(work("info.pdf")).find("/a (b:c)"), std::string::npos);
}

TEST_F(GeneratorRun, ProfileComesFromWindirNeverFromTheWorkingFolder)
{
    // A profile planted in the working folder is not read; the one in
    // WINDIR is, in place of the one beside the program.
    writeFile(work("quorbel.ini"), "[default]\npaper=nosuch\n");
    writeFile(windir() + "/quorbel.ini", "[default]\npaper=a4\ncardsperpage=2\n");
    CommandResult r = runIn(quorbel, {"-o", "a.pdf"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(runProgram({"pdfinfo", work("a.pdf")}).output.find("612 x 792"), std::string::npos);
    r = runIn(quorbel, {"-o", "b.pdf"}, true);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(runProgram({"pdfinfo", work("b.pdf")}).output.find("842 x 595"), std::string::npos);
}

// One word of pdftotext -bbox: its text and its centre, y upwards as in PDF.
struct Word {
    std::string text;
    double x;
    double y;
};

// Cuts the output into pages and collects the words of each. pdftotext measures y from the top, so
// the centre is turned round with the page height: at height 792, yMin 100 and yMax 120 give 792 -
// 110 = 682. A wrong pageHeight shifts every word.
std::vector<std::vector<Word>> wordsByPage(const std::string& pdf, double pageHeight)
{
    const std::string html = runProgram({"pdftotext", "-bbox", pdf, "-"}).output;
    std::vector<std::vector<Word>> pages;
    // Expects the four attributes in this order and without minus signs; a word printed otherwise
    // is passed over. Entities in the text stay undecoded, which does not matter for digits.
    const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    size_t at = 0;
    while ((at = html.find("<page ", at)) != std::string::npos) {
        const size_t end = std::min(html.find("</page>", at), html.size());
        pages.emplace_back();
        const std::string page = html.substr(at, end - at);
        for (std::sregex_iterator it(page.begin(), page.end(), word), last; it != last; ++it) {
            const auto& m = *it;
            pages.back().push_back({m[5], (std::stod(m[1]) + std::stod(m[3])) / 2,
                                    pageHeight - (std::stod(m[2]) + std::stod(m[4])) / 2});
        }
        at = end;
    }
    return pages;
}

bool allDigits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Every card of every page: its printed seed draws exactly the numbers shown
// in its boxes, row 0 at the bottom, each column under its letter.
TEST_F(GeneratorRun, PrintedSeedsGiveBackTheNumbers)
{
    // Each list of pairs is used twice: as a section of the ini file for the program, and through
    // applyChanged to work out the same layout here. A pair added to a profile therefore reaches
    // both sides.
    const struct {
        const char* name;
        gentest::Settings settings;
    } profiles[] = {
        {"four", {{"cardsperpage", "4"}}},
        {"nine", {{"cardsperpage", "9"}, {"gridmargin", "12"}, {"sequential", "false"}}},
        {"six", {{"cardsperpage", "6"}, {"sequential", "false"}, {"cardcolor", "lightblue"}, {"textcolor", "red"}}},
    };
    std::string ini;
    for (const auto& p : profiles) {
        ini += std::string("[") + p.name + "]\ncompression=true\n";
        for (const auto& [key, value] : p.settings)
            ini += key + "=" + value + "\n";
    }
    writeFile(windir() + "/quorbel.ini", ini);
    for (const auto& p : profiles) {
        SCOPED_TRACE(p.name);
        const std::string file = std::string(p.name) + ".pdf";
        const CommandResult r = runIn(quorbel, {"-p", p.name, "-o", file, "3"}, true);
        ASSERT_EQ(r.status, 0) << r.output;
        expectQpdfClean(work(file));

        tsylib::BingoBase settings;
        ASSERT_EQ(gentest::applyChanged(tsylib::setBingoDefaults, tsylib::applyBingoSettings, p.settings, settings).code, 0);
        const tsylib::CardLayout layout = tsylib::layoutCards(settings);
        const auto pages = wordsByPage(work(file), layout.pageHeight);
        ASSERT_EQ(pages.size(), 3u);
        for (const auto& words : pages) {
            for (int32_t i = 0; i < settings.cardsPerPage; ++i) {
                const double x0 = layout.cardX(i), y0 = layout.cardY(i);
                const double w = layout.cardWidth, h = layout.cardHeight;
                std::vector<Word> mine;
                for (const Word& word : words)
                    if (word.x >= x0 && word.x <= x0 + w && word.y >= y0 && word.y <= y0 + h)
                        mine.push_back(word);
                // The bottom 4 percent of a card holds the seed: 12 points of a card 300 high. The
                // pointer leads into mine, which must not grow after this.
                const Word* seedWord = nullptr;
                for (const Word& word : mine)
                    if (word.y < y0 + 0.04 * h && allDigits(word.text))
                        seedWord = &word;
                ASSERT_NE(seedWord, nullptr) << "card " << i;
                EXPECT_GE(seedWord->text.size(), 5u);
                const tsylib::BingoCard card(static_cast<uint32_t>(std::stoul(seedWord->text)));
                int numbers = 0;
                for (const Word& word : mine) {
                    if (word.y < y0 + 0.04 * h || !allDigits(word.text))
                        continue;
                    // Five columns share the width. With w = 200 a box is 40 wide, and a centre 90
                    // to the right of x0 gives 90 / 40 = 2.25, column 2.
                    const int column = static_cast<int>((word.x - x0) / (w / 5));
                    // Rows are a sixth of the height and start above the seed strip. With h = 300
                    // a centre 137 above y0 gives (137 - 12) / 50 = 2.5, row 2. What lies above
                    // row 4 is left for the letters.
                    const int row = static_cast<int>((word.y - y0 - 0.04 * h) / (h / 6));
                    // Has to come before the lookup, since digits in the letter row would give row
                    // 5, past the five rows of a card.
                    ASSERT_TRUE(column >= 0 && column < 5 && row >= 0 && row < 5) << word.text;
                    EXPECT_EQ(card.numbers[row][column], std::stoi(word.text))
                        << "seed " << seedWord->text << " row " << row << " column " << column;
                    ++numbers;
                }
                // 25 boxes less the one without a number. The checks above look at words that are
                // there; this count finds those that are missing or printed twice.
                EXPECT_EQ(numbers, 24) << "seed " << seedWord->text;
            }
        }
    }
}

TEST_F(GeneratorRun, MazesWithSolutionPages)
{
    const CommandResult plain = runIn(vintrel, {});
    ASSERT_EQ(plain.status, 0) << plain.output;
    EXPECT_EQ(plain.output, vintrelBanner + ".\nwriting PDF file maze.pdf\n");
    expectQpdfClean(work("maze.pdf"));
    EXPECT_EQ(pageCount(work("maze.pdf")), 1);

    for (const char* profile : {"solved", "large", "a4"}) {
        SCOPED_TRACE(profile);
        const CommandResult r = runIn(vintrel, {"-p", profile, "-o", "mazes.pdf", "3"});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, vintrelBanner + "...\nwriting PDF file mazes.pdf\n");
        expectQpdfClean(work("mazes.pdf"));
        // solved adds a solution page to each maze, 3 x 2 = 6, while the progress line above still
        // has one dot per maze.
        EXPECT_EQ(pageCount(work("mazes.pdf")), std::string(profile) == "solved" ? 6 : 3);
    }

    const CommandResult none = runIn(vintrel, {"0"});
    EXPECT_EQ(none.output, vintrelBanner + "\nwriting PDF file maze.pdf\n");
    EXPECT_EQ(pageCount(work("maze.pdf")), 0);
}

TEST_F(GeneratorRun, ControlCLeavesNoPartialOutput)
{
    // Big mazes with solution pages, and 1000 of them, the largest count allowed, keep the program
    // busy long enough for the signal to arrive during the run.
    writeFile(windir() + "/vintrel.ini", "[default]\nwidth=600\nheight=600\nsolution=true\n");
    writeFile(work("maze.pdf"), "earlier maze");
    // Kept outside the working folder, or it would show up in the listing at the end.
    const std::string log = root / "log.txt";
    const pid_t pid = spawnProgram(vintrel, {"1000"}, work(), log, environment(true));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (readFile(log).find('.') == std::string::npos && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(pid, SIGINT);
    // 130 is 128 + 2, the usual status for an end by SIGINT, whose number is 2. The messages
    // checked below show that the program caught the signal and ended by itself.
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(120)), 130);
    const std::string output = readFile(log);
    EXPECT_NE(output.find("** Control-C detected, please wait **\n"), std::string::npos) << output;
    EXPECT_TRUE(output.ends_with("**** Error: program cancelled by user\n")) << output;
    EXPECT_EQ(listDir(work()), std::vector<std::string>{"maze.pdf"});
    EXPECT_EQ(readFile(work("maze.pdf")), "earlier maze");
}

} // namespace
