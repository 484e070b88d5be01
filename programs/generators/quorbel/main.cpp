// quorbel: pages of bingo cards.
#include "common/generatorrun.h"
#include "fonts/fontbase.h"
#include "foundation/maker.h"
#include "pdf/pdfdate.h"
#include "quorbel/bingosettings.h"
#include "quorbel/cardpages.h"

#include <iostream>

namespace {

using namespace tsylib;

// Connects the bingo settings and pages to the shared generator run. readSettings has to come
// before addItem, because the page code dereferences the document pointer stored there; pageSeed_
// lives here so that sequential seeds continue across pages.
class Quorbel : public GeneratorProgram {
public:
    VFontBase* fontRegistry() override { return &fonts_; }

    void readSettings(PdfBase& document, const std::string& profileName,
                      const std::string& programDirectory) override
    {
        settings_.document = &document;
        settings_.seed = static_cast<uint32_t>(currentClock().now());
        // The directory and file name are needed by readBingoSettings to find the profile, so they
        // are set before the call.
        settings_.programDirectory = programDirectory;
        settings_.profileFileName = "quorbel.ini";
        IniProfile profile;
        readBingoSettings(profile, profileName, settings_);
    }

    // The start value lies between 0 and 32766; a 0 is replaced by addCardPage when the first page
    // is made.
    void begin(PdfBase&) override { pageSeed_ = static_cast<uint32_t>(currentClock().now()) % 32767u; }

    // Compression takes the page that addCardPage returns, so it runs once all cards of that page
    // are written.
    void addItem(PdfBase&) override { compressPageContents(settings_, addCardPage(settings_, pageSeed_)); }

private:
    VFontBase fonts_; // outlives the document, which is built on it
    BingoBase settings_;
    uint32_t pageSeed_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // Banner; program name, default output, count word and its help; count messages.
    const GeneratorTexts texts{{"**** Quorbel Card Generator", std::string("**** Tessaly Tools version ") + toolsVersion, ""},
                               "quorbel", "bingo.pdf", "#OfCards", "# of bingo cards to generate",
                               "Only one #ofCards value can be specified", "Maximum card count is 1000"};
    Quorbel program;
    return runGeneratorProgram(program, texts, argc, argv, std::cout);
}
