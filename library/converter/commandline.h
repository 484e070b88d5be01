// Command-line options of the console programs: a table of one-letter options
// ("-o value", "-r", ...) and the plain words between them.
//
// Usage: build a CommandLine from argc/argv, construct one option object per
// letter with it as owner (each registers itself), call parse() once, then read
// each option's `seen` flag and value and the command line's `words`.
//
// Only the foundation layer is used here, so programs that need no converter
// classes can link this unit on its own.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <string>

namespace tsylib {

class CommandLineArg;

class CommandLine {
public:
    int32_t argumentCount;
    const char* const* arguments;           // not owned
    std::map<char, CommandLineArg*> options; // not owning; keyed by the letter, case-sensitive
    std::deque<std::string> words;          // non-option words, in command-line order

    CommandLine(int32_t argc, const char* const* argv);
    ~CommandLine();

    // Options keep a pointer to their command line, so it must stay where it is.
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Walks the words after the program path. Returns true; malformed option
    // words throw ECommandLineError.
    bool parse();

private:
    friend class CommandLineArg;
    // Every option constructed with this owner, shadowed ones included, so that
    // neither side is left holding a pointer to the other once it is gone.
    std::set<CommandLineArg*> registered_;
};

class CommandLineArg {
public:
    CommandLine* owner; // not owned; null once the command line is gone
    char letter;
    std::string helpText;
    bool seen;

    CommandLineArg(CommandLine* owner, char letter, std::string helpText);
    virtual ~CommandLineArg();

    CommandLineArg(const CommandLineArg&) = delete;
    CommandLineArg& operator=(const CommandLineArg&) = delete;

    // Number of argument words the option takes, its own word included.
    virtual int32_t wordCount() const = 0;
    virtual void setValue(const char* text) = 0;

private:
    friend class CommandLine;
    void detach();
};

// A flag: "-r".
class CommandLineArgBool : public virtual CommandLineArg {
public:
    bool value;

    CommandLineArgBool(CommandLine* owner, char letter, std::string helpText);

    int32_t wordCount() const override { return 1; }
    void setValue(const char* text) override;
};

// An option with one value: "-o out.pdf". The string itself is the current value;
// a later occurrence replaces an earlier one.
class CommandLineArgString : public virtual CommandLineArg, public std::string {
public:
    std::string defaultValue;

    CommandLineArgString(CommandLine* owner, char letter, std::string helpText,
                         std::string defaultValue);

    int32_t wordCount() const override { return 2; }
    void setValue(const char* text) override;
};

// An option that may be repeated: "-P a:1 -P b:2". The list holds every value
// in the order given.
class CommandLineArgMultiString : public virtual CommandLineArg, public std::list<std::string> {
public:
    CommandLineArgMultiString(CommandLine* owner, char letter, std::string helpText);

    int32_t wordCount() const override { return 2; }
    void setValue(const char* text) override;
};

} // namespace tsylib
