// The desktop's association files on arbitrary bytes: a mimeapps.list is
// changed line by line and reads back as set, a desktop entry's values and
// Exec arguments are read without failing, and any argument written into an
// Exec value reads back whole.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/exception.h"
#include "gui/platform/desktopfiles.h"

using namespace tsylib;
namespace df = tsylib::gui::desktopfiles;

namespace {

constexpr const char* type = "application/x-tessaly-command-file";
constexpr const char* ours = "tessaly-wtessaly.desktop";

void mimeApps(const std::string& text) {
    const std::string set = df::withDefaultApplication(text, type, ours);
    if (df::defaultApplication(set, type) != ours)
        std::abort(); // the default reads back as set
    if (!df::defaultApplication(df::withoutDefaultApplication(set, type), type).empty())
        std::abort(); // and is gone once removed
    if (df::withoutDefaultApplication(text, type).size() > text.size())
        std::abort(); // removing only takes lines away
    df::defaultApplication(text, type);
}

void entry(const std::string& text) {
    for (const char* group : {"Desktop Entry", "Desktop Action Execute", ""})
        for (const char* key : {"Exec", "Name", ""})
            df::execArguments(df::entryValue(text, group, key));
    df::execArguments(text);
}

void argument(const std::string& text) {
    const auto back = df::execArguments(df::execArgument(text));
    if (back.size() != 1 || back[0] != text)
        std::abort(); // one argument in, the same one out
    try {
        const std::string written = df::frontEndEntry(text, type);
        const auto program = df::execArguments(df::entryValue(written, "Desktop Action Execute", "Exec"));
        if (program.empty() || program[0] != text)
            std::abort(); // the entry runs the program it was made for
    } catch (const Exception&) {
        // a path with a control character has no entry
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    mimeApps(text);
    entry(text);
    if (!text.empty())
        argument(text);
    return 0;
}
