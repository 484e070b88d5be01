// The tips of the day: the entries of the "tips" profile of wtessaly.ini (with
// those of its "_common" section), in the order of their upper-cased keys, and
// the key of the tip shown next, which the front end keeps between runs
// ("Settings\nexttip").
#pragma once

#include <string>

#include "foundation/tsyini.h"

namespace tsylib::gui {

class TipTable {
public:
    // Reads the tips; a file or profile that cannot be read leaves the tips
    // read before the failure, which is not reported.
    void load(const std::string& iniFilePath);
    // The key to show next: the stored one, or the first tip's without one.
    void start(const std::string& storedKey);

    size_t size() const { return tips_.size(); }
    bool empty() const { return tips_.empty(); }
    const std::string& currentKey() const { return current_; }
    // The current tip's text (empty without a key). A key that names no tip
    // gets an empty one, which then comes up in the cycle like the others.
    std::string currentText();
    // Moves to the tip after the current one (letter case of the key ignored),
    // the first after the last, or the first when the key names none.
    void nextTip();

private:
    IniProfile tips_;
    std::string current_;
};

} // namespace tsylib::gui
