#include "converter/commandline.h"

#include <cstring>
#include <utility>

#include "foundation/exception.h"

namespace tsylib {

namespace {

// A missing entry inside argc cannot come from main(); read it as an empty word
// rather than dereferencing null.
const char* wordAt(const char* const* arguments, int32_t i) {
    const char* w = arguments ? arguments[i] : nullptr;
    return w ? w : "";
}

} // namespace

CommandLine::CommandLine(int32_t argc, const char* const* argv)
    : argumentCount(argc), arguments(argv) {}

CommandLine::~CommandLine() {
    for (CommandLineArg* arg : registered_)
        arg->owner = nullptr;
}

bool CommandLine::parse() {
    for (int32_t i = 1; i < argumentCount; ++i) {
        const char* w = wordAt(arguments, i);
        if (w[0] != '-') {
            words.emplace_back(w);
            continue;
        }
        const std::string word(w);
        if (word.size() > 2)
            throw ECommandLineError("Parameter '" + word + "' should contain only one character");

        // For the word "-" this looks up the terminating NUL, which no option has.
        auto found = options.find(w[1]);
        if (found == options.end() || w[1] == '\0')
            throw ECommandLineError("Invalid command line option (" + word + ")");

        CommandLineArg* arg = found->second;
        arg->seen = true;
        const int32_t count = arg->wordCount();
        if (count == 1) {
            arg->setValue("");
        } else if (count == 2) {
            const bool haveNext = i + 1 < argumentCount;
            const char* next = haveNext ? wordAt(arguments, i + 1) : "";
            if (!haveNext || (std::strlen(next) == 2 && next[0] == '-'))
                throw ECommandLineError("No parameter specified For option '" + word + "'");
            arg->setValue(next);
        }
        // The option's value words are consumed; a count below 1 still moves on,
        // so a faulty option class cannot stall the walk.
        if (count > 1)
            i = (count - 1 >= argumentCount - i) ? argumentCount : i + (count - 1);
    }
    return true;
}

CommandLineArg::CommandLineArg(CommandLine* owner_, char letter_, std::string helpText_)
    : owner(owner_), letter(letter_), helpText(std::move(helpText_)), seen(false) {
    if (owner) {
        owner->options[letter] = this;
        owner->registered_.insert(this);
    }
}

CommandLineArg::~CommandLineArg() { detach(); }

void CommandLineArg::detach() {
    if (!owner)
        return;
    // A later option with the same letter may have taken the entry; leave it.
    auto it = owner->options.find(letter);
    if (it != owner->options.end() && it->second == this)
        owner->options.erase(it);
    owner->registered_.erase(this);
    owner = nullptr;
}

CommandLineArgBool::CommandLineArgBool(CommandLine* owner_, char letter_, std::string helpText_)
    : CommandLineArg(owner_, letter_, std::move(helpText_)), value(false) {}

void CommandLineArgBool::setValue(const char*) { value = true; }

CommandLineArgString::CommandLineArgString(CommandLine* owner_, char letter_,
                                           std::string helpText_, std::string defaultValue_)
    : CommandLineArg(owner_, letter_, std::move(helpText_)),
      std::string(defaultValue_), defaultValue(std::move(defaultValue_)) {}

void CommandLineArgString::setValue(const char* text) { assign(text ? text : ""); }

CommandLineArgMultiString::CommandLineArgMultiString(CommandLine* owner_, char letter_,
                                                     std::string helpText_)
    : CommandLineArg(owner_, letter_, std::move(helpText_)) {}

void CommandLineArgMultiString::setValue(const char* text) { push_back(text ? text : ""); }

} // namespace tsylib
