// The bingo and maze profiles on arbitrary bytes: a profile either ends in a
// library exception or in settings that lay out finite, positive cards and
// maze cells; a small maze from them is a solvable tree whose walls join, and
// a page of cards or a maze with its solution page is drawn from them.
#include "fonts/fontbase.h"
#include "foundation/exception.h"
#include "foundation/tsyini.h"
#include "pdf/pdfbase.h"
#include "quorbel/bingosettings.h"
#include "quorbel/cardlayout.h"
#include "quorbel/cardpages.h"
#include "vintrel/maze.h"
#include "vintrel/mazegeometry.h"
#include "vintrel/mazepages.h"
#include "vintrel/mazesettings.h"
#include "vintrel/pagefit.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

using namespace tsylib;

namespace {

bool positive(float value)
{
    return std::isfinite(value) && value > 0.0f;
}

void bingo(const std::string& text)
{
    IniProfile profile;
    setBingoDefaults(profile);
    BingoBase settings;
    try {
        std::istringstream in(text);
        profile.load(in, "quorbel.ini", "default");
        applyBingoSettings(profile, settings);
    } catch (const Exception&) {
        return;
    }
    const CardLayout layout = layoutCards(settings);
    if (!positive(layout.cardWidth) || !positive(layout.cardHeight) || !std::isfinite(layout.xOffset) ||
        !std::isfinite(layout.yOffset))
        std::abort();
    if (settings.cellSize < 1.0f || settings.cellSize > 100.0f || settings.borderLineWidth > 1.0f)
        std::abort();
    splitColorList(settings.cardColors);

    // One page of cards; only a colour name may still be refused. The
    // registry reads its fonts once for the whole run.
    static VFontBase fonts;
    PdfBase document(&fonts, 1024, 8, 20, 4);
    settings.document = &document;
    uint32_t seed = static_cast<uint32_t>(text.size());
    try {
        compressPageContents(settings, addCardPage(settings, seed));
    } catch (const Exception&) {
        return;
    }
    if (document.pages.size() != 1 || seed > 32767)
        std::abort();
}

void mazes(const std::string& text)
{
    IniProfile profile;
    setMazeDefaults(profile);
    MazeLayout layout(nullptr);
    try {
        std::istringstream in(text);
        profile.load(in, "vintrel.ini", "default");
        applyMazeSettings(profile, layout);
    } catch (const Exception&) {
        return;
    }
    if (layout.width < 5 || layout.height < 5 || int64_t{layout.width} * layout.height > maze::maxCells)
        std::abort();
    const MazePageFit fit = fitMazePage(layout);
    if (!positive(fit.cell) || !std::isfinite(fit.originX) || !std::isfinite(fit.originY))
        std::abort();
    if (int64_t{layout.width} * layout.height > 4096)
        return;
    TSYRandom31 random(static_cast<uint32_t>(text.size()));
    maze m(layout.width, layout.height, random);
    m.solve();
    if (m.path().empty() || m.path().back().row != layout.height)
        std::abort();
    const MazeGeometry geometry(m, layout);
    if (geometry.polylines.empty())
        std::abort();

    PdfBase document(nullptr, 1024, 8, 20, 4);
    layout.document = &document;
    addMazePages(layout, newMazeProcSet(layout), random);
    if (document.pages.size() != (layout.solution ? 2u : 1u))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    bingo(text);
    mazes(text);
    return 0;
}
