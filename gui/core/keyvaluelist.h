// Key/value lists of the front end ("title:Pad,priority:2"), as the entries of
// wtessaly.ini and several stored settings hold them, and the quoting that
// lets any text pass through the line tokenizer unchanged.
//
// Reading goes through TSYLineParse, so a part of an item in double or single
// quotes may hold delimiters, and an unterminated quote throws EStringError.
#pragma once

#include <map>
#include <string>

#include "foundation/tsystring.h"

namespace tsylib::gui {

// Key to value; keys compare without regard to ASCII letter case.
using KeyValueMap = std::map<TSYCIString, std::string>;

// Adds the items of `text`, split at the characters of `delimiters`, to the map
// (which is not emptied first). An item is split at its first ':' or, without
// one, its first '='; the key is upper-cased, the value kept as it is; an item
// with neither is ignored and a later item replaces an earlier one of the same
// key. An unterminated quote throws EStringError and leaves the map as it was.
void parseKeyValueList(KeyValueMap& map, std::string text, std::string delimiters);

// The entries in map order, each as key, ':' and the value quoted as by
// quoteWord, joined by `separator`: parseKeyValueList reads the text back into
// the same entries. An empty map gives the empty text.
std::string formatKeyValueList(const KeyValueMap& map, std::string separator);

// True when a token of the split line equals the word, letter case ignored.
bool containsToken(const TSYLineParse& line, std::string word);

// The value under a key; the empty text when the key is missing.
std::string valueOf(const KeyValueMap& map, const std::string& key);

// The text in double quotes, written so that TSYLineParse reads it back as one
// token equal to the text, whatever delimiters it splits at: each double quote
// gets a backslash before it, and backslashes that end the text stand after the
// closing quote, where they cannot make it literal. A text without double
// quotes and without a final backslash simply gets its two quotes.
std::string quoteWord(const std::string& text);

// True when splitting the text at the command-file delimiters and joining the
// words with single blanks gives the text back, so it needs no quotes after a
// command word. False for an empty text and for one with an unterminated quote.
bool readsBackAsWords(const std::string& text);

} // namespace tsylib::gui
