/*
 * Decides whether the file list shows an entry, with one test for its name and a separate one for
 * its attributes. splitMask prepares the patterns, and maskMatches tries them in order until
 * patternMatches accepts one. The split list can serve a whole folder, since matching does not
 * change it.
 */
#include "gui/core/filelistmask.h"

namespace tsylib::gui {

namespace {

// Folds ASCII only, whatever the locale, so the bytes of a multi-byte UTF-8 character keep their
// values.
unsigned char fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

// The position after the character at `at`: a UTF-8 lead byte takes its
// continuation bytes along.
size_t nextCharacter(std::string_view text, size_t at) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

std::string trimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

} // namespace

std::vector<std::string> splitMask(const std::string& mask) {
    if (mask.empty())
        return {"*"};
    std::vector<std::string> patterns;
    size_t start = 0;
    for (;;) {
        const size_t end = mask.find(';', start);
        // An empty part, as after the ';' in "*.txt;", stays in the list as a pattern that matches
        // only an empty name.
        patterns.push_back(trimBlanks(std::string_view(mask).substr(start, end - start)));
        if (end == std::string::npos)
            return patterns;
        start = end + 1;
    }
}

bool patternMatches(std::string_view name, std::string_view pattern) {
    // Without this case the pattern would demand a dot, and "README" would not match.
    if (pattern == "*.*")
        return true;
    // Greedy, going back only to the last '*': a later '*' can take whatever
    // an earlier one would have, so no other choice needs trying.
    size_t n = 0, p = 0;
    size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            n = nextCharacter(name, n);
            ++p;
        } else if (p < pattern.size() && fold(pattern[p]) == fold(name[n])) {
            ++n;
            ++p;
        } else if (star != std::string_view::npos) {
            // Lets the last '*' take one more whole character and retries the pattern behind it.
            // With "aab" and "*ab", the 'b' fails against the second 'a', so the star takes the
            // first 'a' and "ab" then matches.
            p = star + 1;
            resume = nextCharacter(name, resume);
            n = resume;
        } else {
            return false;
        }
    }
    // The name is used up; only stars, which may stand for nothing, can still be left over.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool maskMatches(std::string_view name, const std::vector<std::string>& patterns) {
    for (const std::string& pattern : patterns)
        if (patternMatches(name, pattern))
            return true;
    return false;
}

bool attributesAccepted(int32_t attributes, int32_t searchAttributes) {
    namespace fa = fileattributes;
    // A hidden folder has 0x12; a search for folders alone (0x10) leaves 0x02 over, so the entry
    // is refused.
    const int32_t restricted = attributes & (fa::hidden | fa::systemFile | fa::volumeLabel | fa::folder);
    return (restricted & ~searchAttributes) == 0;
}

} // namespace tsylib::gui
