// The run of a generator program (bingo cards, mazes), from the command line
// to the written PDF: the banner, the options -o, -i, -p and -?, the usage
// text, the document's Info entries, the program's settings, the count word,
// one item after another (a page of cards, a maze with its solution page) and
// the document written in one piece.
//
// Every check (options, settings, count, the output's folder) runs before any
// page is made, and the PDF goes through a temporary file beside the output
// that is renamed only once complete: an error or Control-C never leaves an
// empty or half-written file, and an earlier file of that name stays.
//
// Exit statuses as the console programs': 0 done (also after the usage text),
// 1 an error, 130 interrupted.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace tsylib {

class PdfBase;
class VFontBase;

// What one generator program adds to the run.
class GeneratorProgram {
public:
    virtual ~GeneratorProgram() = default;

    // The font registry the document is built on; null for none.
    virtual VFontBase* fontRegistry() { return nullptr; }
    // Reads and checks the settings of the named profile; the document is the
    // one the items go into.
    virtual void readSettings(PdfBase& document, const std::string& profileName,
                              const std::string& programDirectory) = 0;
    // Once, after the count passed and before the first item.
    virtual void begin(PdfBase& document) = 0;
    // The pages of one item.
    virtual void addItem(PdfBase& document) = 0;
};

// A program's own texts.
struct GeneratorTexts {
    std::vector<std::string> banner; // each line printed with a line end
    std::string programName;         // "quorbel"; its profile file is "quorbel.ini"
    std::string defaultOutput;       // "bingo.pdf"
    std::string countWord;           // "#OfCards", as the usage text shows it
    std::string countHelp;           // "# of bingo cards to generate"
    std::string tooManyCounts;       // "Only one #ofCards value can be specified"
    std::string countTooLarge;       // "Maximum card count is 1000"
};

// The usage text's lines.
std::vector<std::string> generatorUsage(const GeneratorTexts& texts);

// The most items one run makes.
inline constexpr int32_t maxGeneratorCount = 1000;

// Runs the program over the command line, printing to console; returns the
// exit status. The profile is looked up as every program looks up its own,
// beside the running executable last.
int runGeneratorProgram(GeneratorProgram& program, const GeneratorTexts& texts, int argc, const char* const* argv,
                        std::ostream& console);

// The count of the words that are not options: 1 for none, the whole number
// of one word as atol reads it (saturated at the 32-bit range, so no huge
// count wraps to a small one), refused above maxGeneratorCount. Two or more
// words throw Exception(tooMany).
int32_t generatorCount(const std::vector<std::string>& words, const GeneratorTexts& texts);

} // namespace tsylib
