// The "&" template language of annotations, table-of-contents lines and the
// text converter's headers and footers.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "converter/converter.h"
#include "converter/extrastext.h"
#include "foundation/ostools.h"
#include "foundation/tsystring.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfdate.h"

namespace tsylib {

namespace {

std::string dateText(const std::tm& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return text;
}

std::string timeText(const std::tm& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::tm localTime(std::time_t when) {
    std::tm t{};
    if (!localtime_r(&when, &t))
        t = std::tm{};
    return t;
}

std::tm inputFileTime(const std::string& path) {
    struct stat st{};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        throw Exception("error reading text file information");
    return localTime(st.st_mtime);
}

// The text of an Info entry when it is a string; null otherwise.
const std::string* infoText(const PdfBase* document, const char* key) {
    if (!document || !document->info)
        return nullptr;
    auto* value = dynamic_cast<PdfString*>(document->info->get(key));
    return value ? static_cast<const std::string*>(value) : nullptr;
}

} // namespace

std::string Converter::expandPlaceholders(std::string text) {
    // Built left to right; what a code inserts is never looked at again.
    std::string result;
    result.reserve(text.size());
    size_t at = 0;
    for (;;) {
        const size_t amp = text.find('&', at);
        if (amp == std::string::npos) {
            result.append(text, at, std::string::npos);
            break;
        }
        result.append(text, at, amp - at);
        if (amp + 1 >= text.size())
            break; // a lone "&" at the end goes like any unknown code
        switch (text[amp + 1]) {
        case '&':
            result += '&';
            break;
        case 'A':
            result += bookmarkTitle();
            break;
        case 'D':
            result += dateText(localTime(currentClock().now()));
            break;
        case 'T':
            result += timeText(localTime(currentClock().now()));
            break;
        case 'd':
            result += dateText(inputFileTime(currentFileName));
            break;
        case 't':
            result += timeText(inputFileTime(currentFileName));
            break;
        case 'f':
            result += outputFileName();
            break;
        case 'p':
            result += std::to_string(statistics->pageNumber);
            break;
        case 'r':
            result += TSYString(romanNumeral(statistics->pageNumber)).toLower();
            break;
        case 'R':
            result += romanNumeral(statistics->pageNumber);
            break;
        case 'a':
            if (const std::string* author = infoText(document.get(), "Author"))
                result += *author;
            break;
        case 's':
            if (const std::string* subject = infoText(document.get(), "Subject"))
                result += *subject;
            break;
        case 'w':
            if (const std::string* title = infoText(document.get(), "Title"))
                result += *title;
            else
                result += outputFileName();
            break;
        default:
            break;
        }
        at = amp + 2;
    }
    return result;
}

std::string Converter::bookmarkTitle() {
    std::string text = currentTitle;
    if (text.empty()) {
        text = outputFileName();
        if (!bookmarkFileNameExtension)
            text = stripExtension(text);
    }
    // Titles are names: an apostrophe in one is a letter, not a quote.
    const auto levels = extras::splitPlain(text, bookmarkDelimiter);
    return levels.empty() ? std::string() : levels.back();
}

std::string Converter::outputFileName() { return fileNamePart(outputName); }

std::string Converter::romanNumeral(int32_t n) {
    static const struct {
        const char* symbol;
        int32_t value;
    } pairs[] = {{"M", 1000}, {"CM", 900}, {"D", 500}, {"CD", 400}, {"C", 100}, {"XC", 90}, {"L", 50},
                 {"XL", 40},  {"X", 10},   {"IX", 9},   {"V", 5},    {"IV", 4},   {"I", 1}};
    constexpr size_t longest = 19;
    // Beyond 19 thousands the M's alone are too long.
    if (n <= 0 || n >= 20000)
        return std::string();
    std::string numeral;
    for (const auto& pair : pairs) {
        while (n >= pair.value) {
            numeral += pair.symbol;
            n -= pair.value;
        }
        if (n == 0)
            break;
    }
    return numeral.size() > longest ? std::string() : numeral;
}

} // namespace tsylib
