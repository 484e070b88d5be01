#include "converter/extrastext.h"

#include "foundation/exception.h"
#include "foundation/tsystring.h"
#include "pdf/pdfobject.h"

namespace tsylib::extras {

std::deque<std::string> splitPlain(const std::string& text, const std::string& delimiters) {
    std::deque<std::string> pieces;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find_first_of(delimiters, begin);
        if (end == std::string::npos)
            end = text.size();
        if (end > begin)
            pieces.emplace_back(text, begin, end - begin);
        begin = end + 1;
    }
    return pieces;
}

std::deque<std::string> splitList(const std::string& text, const std::string& delimiters) {
    try {
        return TSYLineParse(text, delimiters, false).tokens;
    } catch (const EStringError&) {
        return splitPlain(text, delimiters);
    }
}

void mediaBoxCorner(const PdfDict& page, float& right, float& top) {
    PdfObject* value = page.get("MediaBox");
    if (!value)
        throw Exception("Can't find MediaBox object");
    auto* box = dynamic_cast<PdfArray*>(value);
    if (!box)
        throw Exception("Expecting MediaBox object as an array");
    auto number = [&](size_t index, float& out) {
        PdfObject* element = box->size() > index ? box->at(index) : nullptr;
        if (auto* real = dynamic_cast<PdfFloat*>(element))
            out = real->value;
        else if (auto* whole = dynamic_cast<PdfNumber*>(element))
            out = static_cast<float>(whole->value);
        else
            throw Exception("Expecting MediaBox object as an array of four numbers");
    };
    number(2, right);
    number(3, top);
}

} // namespace tsylib::extras
