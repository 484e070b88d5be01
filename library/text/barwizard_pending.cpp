// Stand-in for the bar background until its own source file lands; delete it then.
#include "text/barwizard.h"
#include "foundation/exception.h"
#include "foundation/tsystring.h"
#include <cstdlib>
namespace tsylib {
BarWizard::BarWizard(TextConverter* o) : owner(o) { barColor = "#DFFFDF"; lineColor = "#BFDFBF"; numberColor = "#BFDFBF"; }
void BarWizard::setOptions(std::string options) {
    TSYLineParse t(options, ",");
    for (auto& tok : t.tokens) {
        auto c = tok.find(':');
        if (c == std::string::npos) continue;
        std::string k = TSYString(tok.substr(0, c)).toUpper();
        std::string v = tok.substr(c + 1);
        if (k == "BARHEIGHT") {
            float h = std::strtof(v.c_str(), nullptr);
            if (h < 1) throw Exception("Problem in BarWizardOptions with optionBarHeight: bar height must be at least 1 point");
            barHeight = h;
        }
    }
}
}
