/*
 * Reads and writes key/value lists on top of the line tokenizer, and decides how a text must be
 * quoted to survive it. Keys are upper-cased on reading, and values are quoted on writing so that
 * separators inside them do not split an item.
 */
#include "gui/core/keyvaluelist.h"

namespace tsylib::gui {

void parseKeyValueList(KeyValueMap& map, std::string text, std::string delimiters) {
    // The whole text is split before the map is touched, which is why an unterminated quote leaves
    // the map unchanged.
    const TSYLineParse items(std::move(text), std::move(delimiters));
    for (const std::string& item : items.tokens) {
        auto split = item.find(':');
        // A ':' wins even when a '=' stands before it: a=b:c gives the key A=B and the value c.
        if (split == std::string::npos)
            split = item.find('=');
        if (split == std::string::npos)
            continue;
        map[TSYString(item.substr(0, split)).toUpper()] = item.substr(split + 1);
    }
}

std::string formatKeyValueList(const KeyValueMap& map, std::string separator) {
    std::string text;
    for (const auto& [key, value] : map) {
        if (!text.empty())
            text += separator;
        text += key;
        text += ':';
        text += quoteWord(value);
    }
    return text;
}

bool containsToken(const TSYLineParse& line, std::string word) {
    const std::string wanted = TSYString(word).toUpper();
    for (const std::string& token : line.tokens)
        if (TSYString(token).toUpper() == wanted)
            return true;
    return false;
}

std::string valueOf(const KeyValueMap& map, const std::string& key) {
    const auto found = map.find(key);
    return found == map.end() ? std::string() : found->second;
}

std::string quoteWord(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == '\\')
        --end;
    std::string word(1, '"');
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '"')
            word += '\\';
        word += text[i];
    }
    word += '"';
    word.append(text, end, std::string::npos);
    return word;
}

bool readsBackAsWords(const std::string& text) {
    try {
        const TSYLineParse words(text);
        std::string joined;
        for (const std::string& w : words.tokens) {
            if (!joined.empty())
                joined += ' ';
            joined += w;
        }
        // Quotes are lost in splitting, so "a b" c joins to a b c and counts as different.
        return !text.empty() && joined == text;
    } catch (const EStringError&) {
        return false;
    }
}

} // namespace tsylib::gui
