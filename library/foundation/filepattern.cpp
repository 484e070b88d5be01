#include "foundation/filepattern.h"

#include <cstring>
#include <vector>

#include "foundation/ostools.h"
#include "foundation/tsystring.h"

namespace tsylib {

namespace {

std::string stripBlanks(const std::string& s) { return TSYString(s).strip(' '); }

} // namespace

bool wildcardMatch(const char* name, const char* pattern) {
    if (!name)
        name = "";
    if (!pattern)
        pattern = "";

    // A '*' is one arbitrary character followed by a run of any length, so the
    // pattern is read as tokens where '*' becomes "?" plus a zero-or-more star.
    // The single-backtrack scan below then decides the match in at most
    // name length x pattern length steps.
    enum Kind : unsigned char { Literal, AnyOne, AnyRun };
    struct Token {
        Kind kind;
        char c;
    };
    std::vector<Token> tokens;
    for (const char* p = pattern; *p; ++p) {
        if (*p == '*') {
            tokens.push_back({AnyOne, 0});
            tokens.push_back({AnyRun, 0});
        } else if (*p == '?') {
            tokens.push_back({AnyOne, 0});
        } else {
            tokens.push_back({Literal, *p});
        }
    }

    const size_t n = std::strlen(name);
    const size_t m = tokens.size();
    size_t ni = 0;
    size_t ti = 0;
    size_t runToken = m; // the last AnyRun passed, m when none
    size_t runStart = 0; // where in the name that run currently ends
    while (ni < n) {
        if (ti < m && tokens[ti].kind == AnyRun) {
            runToken = ti++;
            runStart = ni;
        } else if (ti < m && (tokens[ti].kind == AnyOne || tokens[ti].c == name[ni])) {
            ++ti;
            ++ni;
        } else if (runToken != m) {
            // Let the last run take one more character and retry after it.
            ti = runToken + 1;
            ni = ++runStart;
        } else {
            return false;
        }
    }
    while (ti < m && tokens[ti].kind == AnyRun)
        ++ti;
    return ti == m;
}

bool matchFilePatterns(std::string name, std::string patterns, std::string separator) {
    const std::string upperName = TSYString(name).toUpper();
    const std::string list = TSYString(patterns).toUpper();
    separator = TSYString(separator).toUpper();

    std::vector<std::string> pieces;
    if (separator.empty()) {
        pieces.push_back(stripBlanks(list));
    } else {
        size_t start = 0;
        for (;;) {
            const size_t at = list.find(separator, start);
            if (at == std::string::npos)
                break;
            pieces.push_back(stripBlanks(list.substr(start, at - start)));
            start = at + separator.size();
        }
        pieces.push_back(stripBlanks(list.substr(start)));
    }

    for (const auto& piece : pieces) {
        if (wildcardMatch(upperName.c_str(), piece.c_str()))
            return true;
    }
    return false;
}

bool hasWildcards(std::string path) {
    const std::string name = fileNamePart(path);
    return name.find_first_of("*?") != std::string::npos;
}

} // namespace tsylib
