// The base of the test converters: every message is captured instead of
// printed, and the parameters can be set up as a console run would. Capturing
// puts this on any converter class; CapturingConverter is the framework's
// command-line converter with it.
#pragma once

#include <string>
#include <vector>

#include "converter/converter.h"

namespace tsytest {

template <class Base>
class Capturing : public Base {
public:
    std::vector<std::string> lines; // finished message lines
    std::string pending;            // text written without a line end yet

    using Base::Base;

    void writeLine(std::string text) override {
        lines.push_back(pending + text);
        pending.clear();
    }
    void writeText(std::string text) override { pending += text; }

    // Everything written so far, one line per entry, pending text last.
    std::string output() const {
        std::string all;
        for (const auto& l : lines)
            all += l + "\n";
        return all + pending;
    }
    bool printed(const std::string& line) const {
        for (const auto& l : lines)
            if (l == line)
                return true;
        return false;
    }

    // Sets up the parameters as a console run would, without a profile file.
    void useDefaults() {
        this->setCommonParameterDefaults();
        this->setParameterDefaults();
        this->applyCommonParameters();
        this->applyParameters();
    }
};

using CapturingConverter = Capturing<tsylib::CLIConverter>;

} // namespace tsytest
