// A Tools menu line of wtessaly.ini on arbitrary bytes, with prompts that
// answer values full of placeholders, quotes and separators: every outcome is
// a run or a library exception; and the bytes given as an answered file reach
// the program as one word, never split and never expanded again.
#include "foundation/exception.h"
#include "gui/core/toolcommand.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace tsylib;
using namespace tsylib::gui;

namespace {

const std::string answeredFile = "/in/%TTHOME% \"a\",b'c %n%";

class AnsweringPrompts : public ToolPrompts {
public:
    bool askNumber(int32_t& value, int32_t, int32_t, const std::string&) override {
        value = -7;
        return true;
    }
    std::optional<std::string> chooseFile(const FileDialogOptions&) override { return answeredFile; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    ToolContext context;
    context.programFolder = "/opt/t/";
    context.startFolder = "/nonexistent";
    context.textViewer = "viewer";
    context.environment = [](const std::string& name) -> std::optional<std::string> {
        return name == "P" ? std::optional<std::string>("%P%") : std::nullopt;
    };
    AnsweringPrompts prompts;
    try {
        const auto run = prepareToolRun(line, prompts, context);
        if (!run)
            std::abort(); // the prompts never cancel
        if ((run->kind == ToolRunKind::none) != run->command.empty())
            std::abort();
        // A file answered for %i% or %o% reaches the program as part of one word.
        if (run->kind != ToolRunKind::none && !run->outputFile.empty() && run->outputFile != answeredFile)
            std::abort();
    } catch (const Exception&) {
    }
    // The bytes as an answered file: each reaches the program as one word, unchanged.
    if (!line.empty()) {
        const ToolTemplateValues values{1, line, line};
        if (expandToolCommand("prog %i% %o%", values, context) != std::vector<std::string>{"prog", line, line})
            std::abort();
    }
    return 0;
}
