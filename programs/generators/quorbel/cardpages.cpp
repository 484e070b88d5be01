/*
 * Builds a page by drawing one card object again and again at different places. For each card the
 * colours are set, new numbers are drawn from the running seed, and the drawing is written between
 * a "q" and a "Q" that confine its placement. The running seed belongs to the caller and carries
 * on from page to page, while settings.seed is what the next page's card object is constructed
 * with.
 */
#include "quorbel/cardpages.h"

#include "pdf/contentstreams.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfcontent.h"
#include "pdf/pdfdate.h"
#include "quorbel/bingosettings.h"
#include "quorbel/cardlayout.h"
#include "quorbel/quorbelcard.h"

#include <string>
#include <vector>

namespace tsylib {

namespace {

constexpr uint32_t seedRange = 32767;

uint32_t nextSequentialSeed(uint32_t seed)
{
    // 32766 + 1 gives 0 after the modulo and is turned into 1, because generate takes a seed of 0
    // as a request to use nextSeed instead.
    const uint32_t next = (seed + 1) % seedRange;
    return next == 0 ? 1 : next;
}

} // namespace

IPdfDict* addCardPage(BingoBase& settings, uint32_t& seed)
{
    const CardLayout layout = layoutCards(settings);
    PdfBase& document = *settings.document;

    QuorbelCard card(&document, settings.seed);
    card.borderLineWidth = settings.borderLineWidth;
    card.lineWidth = settings.lineWidth;
    card.cellSize = settings.cellSize;

    IPdfDict* page = document.newPaperPage(settings.paperCode, layout.grid.portrait);
    const std::vector<std::string> cardColors = splitColorList(settings.cardColors);
    const std::vector<std::string> textColors = splitColorList(settings.textColors);
    if (seed == 0)
        seed = static_cast<uint32_t>(currentClock().now()) % seedRange;

    PdfContent placement;
    for (int32_t i = 0; i < settings.cardsPerPage; ++i) {
        if (const std::string* color = colorForCard(cardColors, i))
            card.setCardColor(*color);
        if (const std::string* color = colorForCard(textColors, i))
            card.setTextColor(*color);
        IPdfStream* contents = document.getContents(page);

        card.generate(seed);
        // The random seed must be taken after generate, which reseeds the card's generator; this
        // way it depends on the seed just used.
        seed = settings.sequential ? nextSequentialSeed(seed) : static_cast<uint32_t>(card.random.next());

        const float scale = layout.cardHeight;
        // The matrix scales the card, whose height is 1, to cardHeight points and moves its lower
        // left corner into place. It has to reach the stream before draw writes there, and the
        // closing "Q" keeps it from adding up with the next card's matrix.
        placement.op("q").real(scale).raw("0 0 ").real(scale).real(layout.cardX(i)).real(layout.cardY(i)).op("cm ");
        placement.writeTo(contents->body());
        card.draw(contents->body());
        placement.op("Q").writeTo(contents->body());
    }
    settings.seed = card.nextSeed;
    parkContents(page);
    return page;
}

void compressPageContents(BingoBase& settings, IPdfDict* page)
{
    if (page && settings.compression)
        compressContents(*settings.document, page, 9);
}

} // namespace tsylib
