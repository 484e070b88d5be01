#include "converter/commandline.h"

#include <gtest/gtest.h>

#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/exception.h"

using namespace tsylib;

namespace {

// Owns argument words and hands out an argv-style vector over them.
struct Args {
    std::vector<std::string> text;
    std::vector<const char*> ptrs;

    explicit Args(std::vector<std::string> words) : text(std::move(words)) {
        text.insert(text.begin(), "prog");
        for (const auto& w : text)
            ptrs.push_back(w.c_str());
        ptrs.push_back(nullptr);
    }
    int32_t argc() const { return static_cast<int32_t>(text.size()); }
    const char* const* argv() const { return ptrs.data(); }
};

// A small option table in the shape the console programs use.
struct Table {
    CommandLine cl;
    CommandLineArgString o{&cl, 'o', "PDF file name", "out.pdf"};
    CommandLineArgBool r{&cl, 'r', "recurse into directories"};
    CommandLineArgString p{&cl, 'p', "profile name", "default"};
    CommandLineArgBool a{&cl, 'a', "a flag"};
    CommandLineArgMultiString P{&cl, 'P', "profile values"};
    CommandLineArgMultiString i{&cl, 'i', "info values"};

    explicit Table(const Args& args) : cl(args.argc(), args.argv()) {}
};

} // namespace

TEST(CommandLineParse, MalformedWordsThrowWithTheirMessage) {
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"-x"}, "Invalid command line option (-x)"},
        {{"-"}, "Invalid command line option (-)"},
        {{"--"}, "Invalid command line option (--)"},
        {{"-ab"}, "Parameter '-ab' should contain only one character"},
        {{"-o-"}, "Parameter '-o-' should contain only one character"},
        {{"-o"}, "No parameter specified For option '-o'"},
        {{"-o", "-r"}, "No parameter specified For option '-o'"},
        {{"-P"}, "No parameter specified For option '-P'"},
        {{"-i", "-x"}, "No parameter specified For option '-i'"},
        {{"file", "-r", "-Q"}, "Invalid command line option (-Q)"},
    };
    for (const auto& c : cases) {
        Args args(c.words);
        Table t(args);
        try {
            t.cl.parse();
            ADD_FAILURE() << "no exception for " << c.words.front();
        } catch (const ECommandLineError& e) {
            EXPECT_EQ(e.message, c.message);
            EXPECT_EQ(e.code, 1000);
        }
    }
}

TEST(CommandLineParse, ValuesWordsAndSeenFlags) {
    struct Case {
        std::vector<std::string> words;
        std::string o;
        bool oSeen;
        bool r;
        std::string p;
        std::list<std::string> P;
        std::deque<std::string> words_out;
    };
    const std::vector<Case> cases = {
        {{}, "out.pdf", false, false, "default", {}, {}},
        {{"a.txt", "-o", "x.pdf", "b.txt"}, "x.pdf", true, false, "default", {}, {"a.txt", "b.txt"}},
        // The value word is never examined as an option unless it looks like one.
        {{"-o", "-"}, "-", true, false, "default", {}, {}},
        {{"-o", "-abc"}, "-abc", true, false, "default", {}, {}},
        {{"-o", "first", "-o", "second"}, "second", true, false, "default", {}, {}},
        {{"-P", "k:1", "-P", "k:2"}, "out.pdf", false, false, "default", {"k:1", "k:2"}, {}},
        {{"-p", "lower", "-P", "upper"}, "out.pdf", false, false, "lower", {"upper"}, {}},
        {{""}, "out.pdf", false, false, "default", {}, {""}},
        {{"-r", "-r", "z", "y"}, "out.pdf", false, true, "default", {}, {"z", "y"}},
        // A value word is taken whole, a colon or not; checking it is the caller's job.
        {{"-P", "nocolon", "-i", "nocolon"}, "out.pdf", false, false, "default", {"nocolon"}, {}},
    };
    for (const auto& c : cases) {
        Args args(c.words);
        Table t(args);
        ASSERT_TRUE(t.cl.parse());
        SCOPED_TRACE(args.argc());
        EXPECT_EQ(static_cast<const std::string&>(t.o), c.o);
        EXPECT_EQ(t.o.defaultValue, "out.pdf");
        EXPECT_EQ(t.o.seen, c.oSeen);
        EXPECT_EQ(t.r.seen, c.r);
        EXPECT_EQ(t.r.value, c.r);
        EXPECT_EQ(static_cast<const std::string&>(t.p), c.p);
        EXPECT_EQ(static_cast<const std::list<std::string>&>(t.P), c.P);
        EXPECT_EQ(t.cl.words, c.words_out);
        EXPECT_FALSE(t.a.seen);
    }
}

TEST(CommandLineParse, StateBeforeAFailureStays) {
    Args args({"w1", "-o", "x.pdf", "-P", "a:b", "w2", "-r", "-p"});
    Table t(args);
    EXPECT_THROW(t.cl.parse(), ECommandLineError);
    EXPECT_EQ(static_cast<const std::string&>(t.o), "x.pdf");
    EXPECT_EQ(t.P.size(), 1u);
    EXPECT_TRUE(t.r.value);
    EXPECT_TRUE(t.p.seen); // the failing option was marked before its value was missed
    EXPECT_EQ(static_cast<const std::string&>(t.p), "default");
    EXPECT_EQ(t.cl.words, (std::deque<std::string>{"w1", "w2"}));
}

TEST(CommandLineParse, ProgramPathOnly) {
    Args args({});
    Table t(args);
    EXPECT_TRUE(t.cl.parse());
    EXPECT_TRUE(t.cl.words.empty());
    for (const auto& [letter, arg] : t.cl.options)
        EXPECT_FALSE(arg->seen) << letter;
}

TEST(CommandLineOptions, LaterOptionWithSameLetterTakesTheEntry) {
    Args args({"-x"});
    CommandLine cl(args.argc(), args.argv());
    CommandLineArgBool first(&cl, 'x', "first");
    CommandLineArgBool second(&cl, 'x', "second");
    EXPECT_EQ(cl.options.at('x'), &second);
    cl.parse();
    EXPECT_TRUE(second.seen);
    EXPECT_FALSE(first.seen);
    EXPECT_FALSE(first.value);
}

TEST(CommandLineOptions, DestroyedOptionLeavesTheTable) {
    Args args({"-x"});
    CommandLine cl(args.argc(), args.argv());
    {
        CommandLineArgBool gone(&cl, 'x', "short-lived");
        EXPECT_EQ(cl.options.count('x'), 1u);
    }
    EXPECT_EQ(cl.options.count('x'), 0u);
    // Parsing again after the option died is an ordinary unknown-letter error.
    try {
        cl.parse();
        ADD_FAILURE() << "no exception";
    } catch (const ECommandLineError& e) {
        EXPECT_EQ(e.message, "Invalid command line option (-x)");
    }
}

TEST(CommandLineOptions, ShadowedOptionDyingKeepsTheLaterOne) {
    Args args({"-x"});
    CommandLine cl(args.argc(), args.argv());
    CommandLineArgBool second(&cl, 'x', "second");
    {
        // Constructed later, so it takes the entry; destroying it must not
        // leave a dangling pointer behind.
        CommandLineArgBool later(&cl, 'x', "later");
    }
    EXPECT_EQ(cl.options.count('x'), 0u);

    auto early = std::make_unique<CommandLineArgBool>(&cl, 'y', "early");
    CommandLineArgBool over(&cl, 'y', "over");
    early.reset(); // shadowed: the entry belongs to `over` and stays
    EXPECT_EQ(cl.options.at('y'), &over);
}

TEST(CommandLineOptions, OptionOutlivingItsCommandLine) {
    // Options handed to a converter may be destroyed after the command line.
    Args args({"-P", "a:b"});
    auto cl = std::make_unique<CommandLine>(args.argc(), args.argv());
    auto values = std::make_unique<CommandLineArgMultiString>(cl.get(), 'P', "values");
    auto shadowed = std::make_unique<CommandLineArgMultiString>(cl.get(), 'P', "shadowed");
    cl->parse();
    cl.reset();
    EXPECT_EQ(shadowed->owner, nullptr);
    EXPECT_EQ(values->owner, nullptr);
    EXPECT_EQ(shadowed->front(), "a:b");
    values.reset();
    shadowed.reset();
}
