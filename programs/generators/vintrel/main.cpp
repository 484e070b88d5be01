// vintrel: pages of mazes, each with its solution page when asked.
#include "common/generatorrun.h"
#include "foundation/maker.h"
#include "vintrel/maze.h"
#include "vintrel/mazepages.h"
#include "vintrel/mazesettings.h"

#include <iostream>
#include <optional>

namespace {

using namespace tsylib;

// The calls depend on each other: begin and addItem dereference layout_, which is empty until
// readSettings has run, and addItem passes on the array and generator that begin stores.
class Vintrel : public GeneratorProgram {
public:
    void readSettings(PdfBase& document, const std::string& profileName,
                      const std::string& programDirectory) override
    {
        layout_.emplace(&document);
        // The directory and file name must be in the layout before readMazeSettings, which takes
        // them from there to load the profile.
        layout_->programDirectory = programDirectory;
        layout_->profileFileName = "vintrel.ini";
        IniProfile profile;
        readMazeSettings(profile, profileName, *layout_);
    }

    void begin(PdfBase&) override
    {
        procSet_ = newMazeProcSet(*layout_);
        random_ = runGenerator();
    }

    // random_ goes by reference; a copy would restart the sequence and carve the same maze at
    // every call.
    void addItem(PdfBase&) override { addMazePages(*layout_, procSet_, random_); }

private:
    // Empty at first because a layout is built from the document's address, which arrives with
    // readSettings.
    std::optional<MazeLayout> layout_;
    IPdfArray* procSet_ = nullptr; // the document's
    TSYRandom31 random_;
};

} // namespace

int main(int argc, char** argv)
{
    // Banner; program name, default output, count word and its help; count messages.
    const GeneratorTexts texts{{"**** Vintrel Generator", std::string("**** Web site: ") + makerWebAddress, ""},
                               "vintrel", "maze.pdf", "#OfMazes", "# of mazes to generate",
                               "Only one #ofMazes value can be specified", "Maximum maze count is 1000"};
    Vintrel program;
    return runGeneratorProgram(program, texts, argc, argv, std::cout);
}
