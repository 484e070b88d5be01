// Key/value lists and the quoting that carries any text through the line
// tokenizer.
#include <gtest/gtest.h>

#include <random>

#include "gui/core/keyvaluelist.h"

using namespace tsylib;
using namespace tsylib::gui;

namespace {

// Keys come out in upper case and in map order, not in the order of the text. The colon is looked
// for in the whole item before '=' is tried, so "a=b:c" has the key "A=B".
TEST(KeyValueListTest, ParsesItems) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<std::string, std::string>> entries; // in map order
    };
    const std::vector<Case> cases = {
        {"colon items", "title:Pad,priority:2", {{"PRIORITY", "2"}, {"TITLE", "Pad"}}},
        {"colon searched before equals", "a=b:c", {{"A=B", "c"}}},
        {"equals without colon", "key=value", {{"KEY", "value"}}},
        {"item without separator ignored", "plain,x:1", {{"X", "1"}}},
        {"quoted value keeps commas", "files:\"Text (*.txt,*.asc)|*.txt\",ini:c.ini",
         {{"FILES", "Text (*.txt,*.asc)|*.txt"}, {"INI", "c.ini"}}},
        {"single quotes group too", "t:'a,b'", {{"T", "a,b"}}},
        {"blanks of a value kept", "name: Courier New ", {{"NAME", " Courier New "}}},
        {"later item replaces", "k:1,K:2", {{"K", "2"}}},
        {"empty text", "", {}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        KeyValueMap map;
        parseKeyValueList(map, tc.text, ",");
        std::vector<std::pair<std::string, std::string>> got(map.begin(), map.end());
        EXPECT_EQ(got, tc.entries);
    }
}

// The list is taken over whole or not at all: "x:1" stands before the broken item and is still not
// added. valueOf() gives an empty text for a missing key, so a caller cannot tell it from an empty
// value.
TEST(KeyValueListTest, AddsToTheMapAndKeepsItOnAnUnterminatedQuote) {
    KeyValueMap map;
    map["OLD"] = "kept";
    parseKeyValueList(map, "new:1", ",");
    EXPECT_EQ(map.size(), 2u);
    EXPECT_THROW(parseKeyValueList(map, "x:1,title:O'Brien", ","), EStringError);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(valueOf(map, "old"), "kept");
    EXPECT_EQ(valueOf(map, "missing"), "");
}

TEST(KeyValueListTest, FormatsInKeyOrderAndReadsBack) {
    KeyValueMap map;
    parseKeyValueList(map, "TITLE:Pad,EXE:pad.exe", ",");
    EXPECT_EQ(formatKeyValueList(map, ","), "EXE:\"pad.exe\",TITLE:\"Pad\"");
    EXPECT_EQ(formatKeyValueList(KeyValueMap(), ","), "");

    // Values that bare quotes would have broken or changed come back whole.
    KeyValueMap odd;
    odd["OPENFILE"] = "/home/u/John's \"draft\", v2.txt";
    odd["SAVEFILE"] = "/tmp/ends with\\";
    odd["EXE"] = "\"%TTHOME%/quorbel\" -o %o%";
    KeyValueMap back;
    parseKeyValueList(back, formatKeyValueList(odd, ","), ",");
    EXPECT_EQ(back, odd);
}

TEST(KeyValueListTest, ContainsTokenIgnoresCase) {
    const TSYLineParse params("console, NUMBER");
    EXPECT_TRUE(containsToken(params, "CONSOLE"));
    EXPECT_TRUE(containsToken(params, "number"));
    EXPECT_FALSE(containsToken(params, "open"));
}

// quoteWord against the tokenizer itself, on random texts made of the
// characters that matter to it.
TEST(KeyValueListTest, QuotedWordsReadBackUnchanged) {
    const std::string alphabet = "a \"'\\,\t";
    // The fixed seed gives the same texts on each run, so a failure can be repeated. Lengths run
    // from 0 to 8, which includes the empty text.
    std::mt19937 random(35);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const size_t length = random() % 9;
        for (size_t i = 0; i < length; ++i)
            text += alphabet[random() % alphabet.size()];
        for (const char* delimiters : {TSYLineParse::defaultDelimiters, ","}) {
            // The word is placed twice, after a blank and after a comma. When blanks delimit, the
            // tokens are "cmd", text, text. With "," alone, "cmd " and the first word form one
            // token, which also tries a quoted word that follows bare text.
            const TSYLineParse words("cmd " + quoteWord(text) + "," + quoteWord(text), delimiters);
            const size_t first = std::string(delimiters).find(' ') == std::string::npos ? 0 : 1;
            // An empty word must still make a token, or the count is short and the indexes below
            // would run past the end.
            ASSERT_EQ(words.tokens.size(), first + 2) << "[" << text << "]";
            EXPECT_EQ(words.tokens[first], first ? text : "cmd " + text) << "[" << text << "]";
            EXPECT_EQ(words.tokens[first + 1], text) << "[" << text << "]";
        }
    }
}

// The answer is yes when the words, joined again by single blanks, give the same text. "a, b"
// loses its comma, "two  blanks" loses a blank, and quotes are taken as grouping. Empty and blank
// texts hold no word and count as no.
TEST(KeyValueListTest, ReadsBackAsWords) {
    EXPECT_TRUE(readsBackAsWords("Annual report 2005"));
    EXPECT_FALSE(readsBackAsWords(""));
    EXPECT_FALSE(readsBackAsWords("   "));
    EXPECT_FALSE(readsBackAsWords("a, b"));
    EXPECT_FALSE(readsBackAsWords("two  blanks"));
    EXPECT_FALSE(readsBackAsWords("O'Brien"));
    EXPECT_FALSE(readsBackAsWords("\"quoted\""));
}

} // namespace
