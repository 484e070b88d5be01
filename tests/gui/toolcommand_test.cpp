// The Tools menu's commands without a display: every placeholder expanded
// into one argument vector, values that are never split or scanned again,
// missing values, the prompts in their order, cancels and what a run
// remembers for the next one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>
#include <map>

#include "foundation/exception.h"
#include "foundation/ostools.h"
#include "gui/core/toolcommand.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsylib::gui;
using namespace tsytest;

namespace {

using Words = std::vector<std::string>;

// Every test starts from these fixed values, and variables come from the lambda instead of the
// process environment, so results don't depend on the machine. The program folder ends in a slash,
// yet "%TTHOME%/quorbel" must become "/opt/tessaly/bin/quorbel", with a single slash at the join.
ToolContext context() {
    ToolContext c;
    c.programFolder = "/opt/tessaly/bin/";
    c.startFolder = "/home/user/work";
    c.textViewer = "/usr/bin/kate";
    c.environment = [](const std::string& name) -> std::optional<std::string> {
        // PERCENT and SELF hold placeholders of their own: a second scan of the result would turn
        // %PERCENT% into /home/user, and could go on expanding %SELF% without end.
        static const std::map<std::string, std::string> variables{
            {"HOME", "/home/user"}, {"PERCENT", "%HOME%"}, {"SPACED", "a b,c"}, {"SELF", "%SELF%"}};
        const auto found = variables.find(name);
        // An undefined name gives nullopt, which keeps it distinct from a variable that is set but
        // empty.
        return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    return c;
}

// Answers the prompts from a script; a missing answer cancels.
class ScriptedPrompts : public ToolPrompts {
public:
    // A nullopt entry is a scripted cancel that uses up its turn; an exhausted queue cancels as
    // well.
    std::deque<std::optional<int32_t>> numbers;
    std::deque<std::optional<std::string>> files;
    struct NumberAsked {
        int32_t start, lowest, highest;
        std::string label;
    };
    std::vector<NumberAsked> numbersAsked;
    std::vector<FileDialogOptions> filesAsked;

    bool askNumber(int32_t& value, int32_t lowest, int32_t highest, const std::string& label) override {
        // Recorded before the answer overwrites value, so start holds the default the prompt was
        // opened with.
        numbersAsked.push_back({value, lowest, highest, label});
        // The empty test has to come first, since front() of an empty deque is undefined. On a
        // cancel value stays as it was.
        if (numbers.empty() || !numbers.front()) {
            if (!numbers.empty())
                numbers.pop_front();
            return false;
        }
        value = *numbers.front();
        numbers.pop_front();
        return true;
    }
    std::optional<std::string> chooseFile(const FileDialogOptions& dialog) override {
        filesAsked.push_back(dialog);
        if (files.empty())
            return std::nullopt;
        // A nullopt entry needs no case of its own here: it is taken off the queue and returned as
        // the cancel.
        auto file = files.front();
        files.pop_front();
        return file;
    }
};

TEST(ToolCommandTest, ExpandsEveryPlaceholderIntoOneArgumentVector) {
    const struct {
        const char* exe;
        // In the order number, input file, output file: {5, "", "/tmp/my cards.pdf"} fills
        // %nt:Cards% with 5 and %o% with the path, whose blank does not split it.
        ToolTemplateValues values;
        Words words;
    } cases[] = {
        {"notepad", {}, {"notepad"}},
        {"%TTHOME%/quorbel -o %o% %nt:Cards%",
         {5, "", "/tmp/my cards.pdf"},
         {"/opt/tessaly/bin/quorbel", "-o", "/tmp/my cards.pdf", "5"}},
        {"%tthome%/x %i%",
         {std::nullopt, "/in/a \"b\" 'c',d.txt", ""},
         {"/opt/tessaly/bin/x", "/in/a \"b\" 'c',d.txt"}},
        {"prog -n%n% --file=%i%", {-12, "/in/%HOME%.txt", ""}, {"prog", "-n-12", "--file=/in/%HOME%.txt"}},
        // A value is never scanned again, nor split at its blanks or commas.
        {"echo %PERCENT% %SPACED%", {}, {"echo", "%HOME%", "a b,c"}},
        {"echo %SELF%", {}, {"echo", "%SELF%"}},
        // Undefined and empty names give nothing; an empty value leaves no word.
        {"echo %NOSUCH% x%%y %", {}, {"echo", "xy", "%"}},
        {"a %i% %i% b", {std::nullopt, "/f", ""}, {"a", "/f", "b"}}, // the second %i% is the variable I
        {"\"%TTHOME%/my prog\" 'x y',z", {}, {"/opt/tessaly/bin/my prog", "x y", "z"}}, // quoting of the template
        {"a \\\"b", {}, {"a", "\"b"}},
        {"%o%", {std::nullopt, "", "-rf"}, {"-rf"}},
        {"%N% %n%", {7, "", ""}, {"7"}}, // a capital N is a variable
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandToolCommand(c.exe, c.values, context()), c.words) << c.exe;
}

TEST(ToolCommandTest, ABadTemplateFailsBeforeAnyPrompt) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"title:T,EXE:\"prog %o% %nt:Count\"", "Bad format for number parameter"},
        {"title:T,EXE:\"prog %o% 'open\"", "unterminated"},
        {"title:T,EXE:prog %o%,PARAMS:\"'console\"", "unterminated"},
    };
    for (const auto& c : cases) {
        // No answers are scripted, so a prompt shown too early would cancel and prepareToolRun
        // would return without throwing, which reaches ADD_FAILURE below. The first two templates
        // have a valid %o% ahead of their fault, and in the third the fault is in PARAMS, so the
        // whole entry has to be checked before the first question.
        ScriptedPrompts prompts;
        try {
            prepareToolRun(c.line, prompts, context());
            ADD_FAILURE() << c.line;
        } catch (const Exception& e) {
            EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
        }
        EXPECT_TRUE(prompts.numbersAsked.empty() && prompts.filesAsked.empty()) << c.line;
    }
}

TEST(ToolCommandTest, AConsoleRunAsksInOrderAndRemembersItsValues) {
    // The keys are in mixed case on purpose. Of the title only the part after the backslash
    // reaches the status text, without its single ampersand, while the doubled one stays doubled.
    const std::string line = "title:\"Generators\\&Bingo && Cards...\",EXE:\"%TTHOME%/quorbel -o %o% "
                             "%nt:Copies,d:2,m:1,x:9% %i%\",params:\"Console, OPEN\",Input:\"Text|*.txt\","
                             "inputext:txt,OUTPUT:\"PDF|*.pdf\",OUTPUTEXT:pdf,SAVEFILE:bingo.pdf";
    ScriptedPrompts prompts;
    prompts.numbers = {5};
    // The input file is asked for first although %o% stands before %i% in the template; the
    // arguments still come out in template order.
    prompts.files = {"/in/list.txt", "/out/cards.pdf"};
    const auto run = prepareToolRun(line, prompts, context());
    // An ASSERT, because the lines below dereference run.
    ASSERT_TRUE(run);
    EXPECT_EQ(run->kind, ToolRunKind::console);
    EXPECT_EQ(run->command.program, "/opt/tessaly/bin/quorbel");
    EXPECT_EQ(run->command.arguments, (Words{"-o", "/out/cards.pdf", "5", "/in/list.txt"}));
    EXPECT_EQ(run->outputFile, "/out/cards.pdf");
    EXPECT_EQ(run->fileToOpen, "/out/cards.pdf");
    EXPECT_EQ(run->statusText, "Running Bingo && Cards...");
    ASSERT_EQ(prompts.numbersAsked.size(), 1u);
    // The template's d:2, m:1 and x:9 arrive as start, lowest and highest.
    EXPECT_EQ(prompts.numbersAsked[0].start, 2);
    EXPECT_EQ(prompts.numbersAsked[0].lowest, 1);
    EXPECT_EQ(prompts.numbersAsked[0].highest, 9);
    EXPECT_EQ(prompts.numbersAsked[0].label, "Copies");
    ASSERT_EQ(prompts.filesAsked.size(), 2u);
    EXPECT_FALSE(prompts.filesAsked[0].save);
    EXPECT_EQ(prompts.filesAsked[0].filter, "Text|*.txt");
    EXPECT_EQ(prompts.filesAsked[0].defaultExtension, "txt");
    EXPECT_TRUE(prompts.filesAsked[1].save && prompts.filesAsked[1].confirmOverwrite);
    EXPECT_EQ(prompts.filesAsked[1].fileName, "bingo.pdf");
    EXPECT_EQ(prompts.filesAsked[1].filter, "PDF|*.pdf");

    // The next run starts from what this one entered.
    ScriptedPrompts again;
    // Cancels at the number prompt, which has by then recorded its start: 5 as entered in the
    // first run, no longer the 2 of d:2.
    again.numbers = {std::nullopt};
    EXPECT_FALSE(prepareToolRun(run->entryText, again, context()));
    ASSERT_EQ(again.numbersAsked.size(), 1u);
    EXPECT_EQ(again.numbersAsked[0].start, 5);
    again.numbers = {6};
    again.files = {"/in/other.txt", std::nullopt}; // the output prompt cancelled
    EXPECT_FALSE(prepareToolRun(run->entryText, again, context()));
    // The remembered path replaces the SAVEFILE name bingo.pdf. Both checks count from the end of
    // the list because again has served two runs.
    EXPECT_EQ(again.filesAsked.back().fileName, "/out/cards.pdf");
    EXPECT_EQ(again.filesAsked[again.filesAsked.size() - 2].fileName, "/in/list.txt");
}

TEST(ToolCommandTest, DefaultsOfTheNumberPrompt) {
    // Without d, m and x the prompt gets start 1, lowest 0 and highest -1. Numbers are read up to
    // the first character that doesn't fit, so " 12abc" gives 12; "junk" gives 0, unlike a missing
    // x, which gives -1. A NUMBER entry wins over d: 8 is offered, not 4. An empty d falls back to
    // 1.
    const struct {
        const char* line;
        int32_t start, lowest, highest;
        const char* label;
    } cases[] = {
        {"EXE:\"x %n%\"", 1, 0, -1, ""},
        {"EXE:\"x %nd: 12abc,m:-3,x:junk%\"", 12, -3, 0, ""},
        {"EXE:\"x %nd:4%\",NUMBER:\"  8\"", 8, 0, -1, ""},
        {"EXE:\"x %nt:Label text,d:%\"", 1, 0, -1, "Label text"},
    };
    for (const auto& c : cases) {
        // With no answer scripted each run ends at its number prompt, after the values to compare
        // have been recorded.
        ScriptedPrompts prompts;
        EXPECT_FALSE(prepareToolRun(c.line, prompts, context()));
        ASSERT_EQ(prompts.numbersAsked.size(), 1u) << c.line;
        EXPECT_EQ(prompts.numbersAsked[0].start, c.start) << c.line;
        EXPECT_EQ(prompts.numbersAsked[0].lowest, c.lowest) << c.line;
        EXPECT_EQ(prompts.numbersAsked[0].highest, c.highest) << c.line;
        EXPECT_EQ(prompts.numbersAsked[0].label, c.label) << c.line;
    }
}

TEST(ToolCommandTest, ViewerAndShellRuns) {
    TempDir dir;
    writeFile(dir / "readme.txt", "read me");
    ::mkdir((dir / "folder").c_str(), 0755);
    ToolContext c = context();
    // Relative names are looked up in the start folder: readme.txt and folder exist there and
    // become documents with their full path, while notepad is not found and stays a program name.
    c.startFolder = dir.path();
    const struct {
        const char* line;
        const char* viewer;
        ToolRunKind kind;
        ShellTarget target;
        Words command; // program first
    } cases[] = {
        {"title:Edit,EXE:%i%,PARAMS:edit",
         "/usr/bin/kate",
         ToolRunKind::viewer,
         ShellTarget::program,
         {"/usr/bin/kate", "/in/notes; rm -rf ~.txt"}},
        // Without a viewer "edit" runs as the shell would: the file is opened.
        {"title:Edit,EXE:readme.txt,PARAMS:edit", "", ToolRunKind::shell, ShellTarget::document, {dir / "readme.txt"}},
        {"title:Pad,EXE:notepad", "", ToolRunKind::shell, ShellTarget::program, {"notepad"}},
        {"title:Docs,EXE:\"%TTHOME%/../docs/index.html extra\"",
         "",
         ToolRunKind::shell,
         ShellTarget::program,
         {"/opt/tessaly/bin/../docs/index.html", "extra"}},
        {"title:Folder,EXE:folder", "", ToolRunKind::shell, ShellTarget::document, {dir / "folder"}},
        {"title:Web,EXE:https://tessaly.example/",
         "",
         ToolRunKind::shell,
         ShellTarget::address,
         {"https://tessaly.example/"}},
        {"title:Empty,EXE:\"%NOSUCH% ,\"", "", ToolRunKind::none, ShellTarget::program, {""}},
    };
    for (const auto& t : cases) {
        c.textViewer = t.viewer;
        ScriptedPrompts prompts;
        // Only the template with %i% uses this answer. Its blanks and semicolon must reach the
        // viewer as part of one argument.
        prompts.files = {"/in/notes; rm -rf ~.txt"};
        const auto run = prepareToolRun(t.line, prompts, c);
        // Even the entry that expands to nothing returns a run, of kind none with an empty
        // program; no value at all is the sign of a cancel.
        ASSERT_TRUE(run) << t.line;
        EXPECT_EQ(run->kind, t.kind) << t.line;
        EXPECT_EQ(run->target, t.target) << t.line;
        Words command{run->command.program};
        command.insert(command.end(), run->command.arguments.begin(), run->command.arguments.end());
        EXPECT_EQ(command, t.command) << t.line;
        EXPECT_FALSE(run->entryText.empty());
    }
}

TEST(ToolCommandTest, CancelsAndRefusalsStartNothing) {
    TempDir dir;
    writeFile(dir / "in.txt", "x");
    const std::string line = "EXE:\"conv %i% %o%\"";
    // At 0 the input prompt finds no answer, so one file prompt is recorded; at 1 the input is
    // answered and the output prompt cancels, so two are.
    for (int cancelAt = 0; cancelAt < 2; ++cancelAt) {
        ScriptedPrompts prompts;
        if (cancelAt == 1)
            prompts.files = {dir / "in.txt"};
        EXPECT_FALSE(prepareToolRun(line, prompts, context()));
        EXPECT_EQ(prompts.filesAsked.size(), static_cast<size_t>(cancelAt + 1));
    }
    // One file for input and output: deleting the output would lose the input.
    ScriptedPrompts same;
    // Two spellings of one file, which a plain comparison of the strings would take for different
    // files.
    same.files = {dir / "in.txt", dir / "./in.txt"};
    EXPECT_THROW(prepareToolRun(line, same, context()), Exception);
    EXPECT_TRUE(fileExists(dir / "in.txt"));
    // Nothing of the prompts deletes the output: that is left to the caller.
    ScriptedPrompts fine;
    // The old output exists beforehand, so finding it after the call shows that preparing a run
    // leaves it in place.
    writeFile(dir / "out.pdf", "old");
    fine.files = {dir / "in.txt", dir / "out.pdf"};
    const auto run = prepareToolRun(line, fine, context());
    ASSERT_TRUE(run);
    EXPECT_EQ(run->outputFile, dir / "out.pdf");
    EXPECT_TRUE(fileExists(dir / "out.pdf"));
}

} // namespace
