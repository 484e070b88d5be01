/*
 * Steps through the tips by key instead of by index, looking the key up afresh each time.
 */
#include "gui/core/tiptable.h"

#include "foundation/exception.h"

namespace tsylib::gui {

void TipTable::load(const std::string& iniFilePath) {
    try {
        tips_.load(iniFilePath, "tips");
    } catch (const Exception&) {
        // No tips, or those read so far.
    }
}

void TipTable::start(const std::string& storedKey) {
    current_ = storedKey;
    if (current_.empty() && !tips_.empty())
        current_ = tips_.begin()->first;
}

std::string TipTable::currentText() { return current_.empty() ? std::string() : tips_[current_]; }

void TipTable::nextTip() {
    if (tips_.empty())
        return;
    auto found = tips_.find(current_);
    // The increment runs only for a key that was found, since end() must not be advanced; from the
    // last tip it reaches end() and wraps.
    if (found == tips_.end() || ++found == tips_.end())
        found = tips_.begin();
    current_ = found->first;
}

} // namespace tsylib::gui
