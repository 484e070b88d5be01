#include "console/sandrel/dllclient.h"

#include <charconv>
#include <system_error>
#include <vector>

#include "tsylib.h"

namespace tsydll {

namespace {

// The length the library's error text is read with. The text is cleared
// once read, so there is one read: room for any message the library makes,
// whose names are paths of at most PATH_MAX bytes each.
constexpr int32_t errorTextLength = 65536;

} // namespace

Handle::Handle() : number_(createHandle()) {
    if (number_ < 1)
        throw DLLException(-1, "Invalid PDF handle passed to TSYLIB.DLL");
}

Handle::~Handle() { releaseHandle(number_); }

void Handle::check(int32_t status) {
    if (status != 0)
        throw DLLException(status, infoText("ERROR", errorTextLength));
}

void Handle::setParameter(const std::string& name, const std::string& value) {
    ::setParameter(number_, name.c_str(), value.c_str());
}

void Handle::setInfo(const std::string& key, const std::string& value) {
    ::setInfo(number_, key.c_str(), value.c_str());
}

void Handle::convertFile(const std::string& converterName, const std::string& fileName, const std::string& title) {
    check(::convertFile(number_, converterName.c_str(), fileName.c_str(), title.c_str()));
}

int32_t Handle::pageCount() {
    int32_t count = 0;
    check(::getPageCount(number_, &count));
    return count;
}

void Handle::writePdf(const std::string& fileName) { check(::writePdf(number_, fileName.c_str())); }

int32_t Handle::skippedPages() {
    const std::string text = infoText("SKIPPED_PAGES", 16);
    int32_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    return error == std::errc() && end == text.data() + text.size() && count > 0 ? count : 0;
}

std::string Handle::infoText(const char* key, int32_t length) {
    std::vector<char> buffer(static_cast<size_t>(length), '\0');
    if (::getInfoText(number_, key, buffer.data(), length) != 0)
        return std::string();
    return std::string(buffer.data());
}

std::string libraryVersion() {
    try {
        Handle banner;
        return banner.infoText("VERSION_NUMBER", 256) + " " + banner.infoText("VERSION_DATE", 256);
    } catch (const DLLException&) {
        return "?";
    }
}

} // namespace tsydll
