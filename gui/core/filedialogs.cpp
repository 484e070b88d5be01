/*
 * Turns a filter string into the texts a dialog lists. The string is cut at '|' and read in pairs,
 * and the pattern half of each pair is cut at ';' and joined again with blanks. A pair without
 * patterns gives no entry, so positions in the result need not match those in the filter.
 */
#include "gui/core/filedialogs.h"

#include "foundation/tsystring.h"

namespace tsylib::gui {

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        // For the last part end is npos, and the length is then large enough to take all that
        // remains.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

std::string withoutPatternNote(const std::string& description) {
    std::string text = TSYString(description).strip(' ');
    const size_t open = text.rfind('(');
    // Only the last '(' counts: "Text (old) (*.txt)" keeps "Text (old)".
    if (!text.empty() && text.back() == ')' && open != std::string::npos)
        text = TSYString(text.substr(0, open)).strip(' ');
    return text;
}

} // namespace

std::vector<std::string> dialogNameFilters(const std::string& filter) {
    std::vector<std::string> filters;
    const std::vector<std::string> parts = split(filter, '|');
    // The bound i + 1 drops a description left over at the end without a partner.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns;
        for (const std::string& pattern : split(parts[i + 1], ';')) {
            const std::string p = TSYString(pattern).strip(' ');
            if (p.empty())
                continue;
            if (!patterns.empty())
                patterns += ' ';
            patterns += p == "*.*" ? "*" : p;
        }
        if (patterns.empty())
            continue;
        const std::string description = withoutPatternNote(parts[i]);
        filters.push_back((description.empty() ? "(" : description + " (") + patterns + ")");
    }
    return filters;
}

} // namespace tsylib::gui
