/*
 * Turns a tool line into a ToolRun that says what to start and in which way. templatePieces cuts
 * the EXE text into literals and placeholders, prepareToolRun asks the user for the values these
 * need, and splitWords fills them in while forming the words. The cutting comes before any value
 * is known, so blanks, quotes or percent signs in a chosen file name are not taken for template
 * syntax. The answers are also written back into the entry, whose text is returned with the run.
 */
#include "gui/core/toolcommand.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include "foundation/exception.h"
#include "foundation/numbers.h"
#include "foundation/ostools.h"
#include "foundation/tsystring.h"
#include "gui/core/keyvaluelist.h"

namespace tsylib::gui {

namespace {

// One stretch of a command template: its own text, or a placeholder.
struct Piece {
    enum Kind : uint8_t { literal, number, input, output, variable };
    Kind kind = literal;
    std::string text; // the template's text; the number's options; the variable's name
};

// Splits the first text piece holding the pattern around it.
void claimFirst(std::vector<Piece>& pieces, std::string_view pattern, Piece::Kind kind) {
    // Only the first match becomes a placeholder: "cp %i% x" turns into "cp ", the input and " x".
    // A second "%i%" stays text here and is later read by templatePieces as a variable named "i".
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].kind != Piece::literal)
            continue;
        // A copy, because the piece's own text is shortened before the rest behind the pattern is
        // taken from it.
        const std::string whole = pieces[i].text;
        const auto at = whole.find(pattern);
        if (at == std::string::npos)
            continue;
        pieces[i].text = whole.substr(0, at);
        pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                      {Piece{kind, std::string()}, Piece{Piece::literal, whole.substr(at + pattern.size())}});
        return;
    }
}

std::vector<Piece> templatePieces(const std::string& exe) {
    std::vector<Piece> pieces{{Piece::literal, exe}};
    // The number is cut out first so that its options are not searched for other placeholders. In
    // "%nd=5,m=1%" the options are "d=5,m=1". The match is case-sensitive, so "%NAME%" remains a
    // variable.
    if (const auto n = exe.find("%n"); n != std::string::npos) {
        const auto close = exe.find('%', n + 1);
        if (close == std::string::npos)
            throw Exception("Bad format for number parameter");
        pieces = {{Piece::literal, exe.substr(0, n)},
                  {Piece::number, exe.substr(n + 2, close - n - 2)},
                  {Piece::literal, exe.substr(close + 1)}};
    }
    claimFirst(pieces, "%i%", Piece::input);
    claimFirst(pieces, "%o%", Piece::output);
    // Every other pair of '%' within the template's own text names a variable.
    std::vector<Piece> all;
    for (Piece& piece : pieces) {
        if (piece.kind != Piece::literal) {
            all.push_back(std::move(piece));
            continue;
        }
        // Pairs are sought within one piece, so a pair cannot reach across a placeholder.
        // "%HOME%/bin" gives an empty literal, the variable HOME and "/bin"; a '%' without a
        // partner stays text. Empty literals add nothing in splitWords.
        std::string_view rest = piece.text;
        for (;;) {
            const auto open = rest.find('%');
            const auto close = open == std::string_view::npos ? open : rest.find('%', open + 1);
            if (close == std::string_view::npos)
                break;
            all.push_back({Piece::literal, std::string(rest.substr(0, open))});
            all.push_back({Piece::variable, std::string(rest.substr(open + 1, close - open - 1))});
            rest = rest.substr(close + 1);
        }
        all.push_back({Piece::literal, std::string(rest)});
    }
    return all;
}

std::string variableValue(const std::string& name, const ToolContext& context) {
    const std::string upper = TSYString(name).toUpper();
    // Answered from the context before the environment is asked. The folder's last character, its
    // final slash, is dropped so that "%TTHOME%/bin" does not get two.
    if (upper == "TTHOME")
        return context.programFolder.empty() ? std::string()
                                             : context.programFolder.substr(0, context.programFolder.size() - 1);
    // "%%" arrives here as an empty name and expands to nothing; a name with '=' cannot exist in
    // the environment.
    if (upper.empty() || upper.find('=') != std::string::npos)
        return std::string();
    if (context.environment)
        return context.environment(upper).value_or(std::string());
    const char* value = std::getenv(upper.c_str());
    return value ? std::string(value) : std::string();
}

std::string pieceValue(const Piece& piece, const ToolTemplateValues& values, const ToolContext& context) {
    switch (piece.kind) {
    case Piece::number:
        return values.number ? std::to_string(*values.number) : std::string();
    case Piece::input:
        return values.inputFile;
    case Piece::output:
        return values.outputFile;
    case Piece::variable:
        return variableValue(piece.text, context);
    case Piece::literal:
        break;
    }
    return std::string();
}

bool isWordDelimiter(char c) {
    return std::string_view(TSYLineParse::defaultDelimiters).find(c) != std::string_view::npos;
}
bool isQuote(char c) { return c == '"' || c == '\''; }

std::vector<std::string> splitWords(const std::vector<Piece>& pieces, const ToolTemplateValues& values,
                                    const ToolContext& context, const std::string& exe) {
    // The word, its state and the open quote carry over from piece to piece, so "--out=%o%" forms
    // one word. inWord is kept apart from the word's text so that a quoted empty string in the
    // template still yields an empty word, while plain delimiters yield none.
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (const Piece& piece : pieces) {
        if (piece.kind != Piece::literal) {
            // A value joins the word it stands in, whatever it holds; an
            // empty one leaves no word behind.
            const std::string value = pieceValue(piece, values, context);
            word += value;
            inWord = inWord || !value.empty();
            continue;
        }
        const std::string& t = piece.text;
        for (size_t i = 0; i < t.size(); ++i) {
            const char c = t[i];
            // Outside quotes a backslash escapes either quote character, inside them only the one
            // that is open. Before anything else it is an ordinary character, so "a\b" keeps it.
            const bool escapedQuote = c == '\\' && i + 1 < t.size() && (quote ? t[i + 1] == quote : isQuote(t[i + 1]));
            if (escapedQuote) {
                word += t[++i];
                inWord = true;
            } else if (quote) {
                if (c == quote)
                    quote = 0;
                else
                    word += c;
            } else if (isWordDelimiter(c)) {
                if (inWord)
                    words.push_back(std::move(word));
                // Needed after the move as well, which leaves the string with unspecified
                // contents.
                word.clear();
                inWord = false;
            } else {
                inWord = true;
                if (isQuote(c))
                    quote = c;
                else
                    word += c;
            }
        }
    }
    // Only literals open or close quotes, so this depends on the template and not on the values.
    if (quote)
        throw EStringError("unterminated string found in \"" + exe + "\"");
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

const Piece* findPiece(const std::vector<Piece>& pieces, Piece::Kind kind) {
    for (const Piece& piece : pieces)
        if (piece.kind == kind)
            return &piece;
    return nullptr;
}

// A number of the tool line or its options: a missing or empty one gives the default.
int32_t numberOr(const KeyValueMap& map, const char* key, int32_t fallback) {
    const std::string text = valueOf(map, key);
    return text.empty() ? fallback : readWhole(text);
}

} // namespace

std::vector<std::string> expandToolCommand(const std::string& exe, const ToolTemplateValues& values,
                                           const ToolContext& context) {
    return splitWords(templatePieces(exe), values, context, exe);
}

ShellTarget shellTarget(const std::string& word, const std::string& startFolder) {
    // Comes before the file test, so a word with "://" is an address even if a file of that name
    // exists.
    if (word.find("://") != std::string::npos)
        return ShellTarget::address;
    const std::string path = !word.empty() && word[0] == '/' ? word : endAsDirectory(startFolder) + word;
    struct stat st {};
    // A folder is tested apart from files because its execute bits mean search permission. A
    // regular file is a document only without any execute bit: mode 0644 is one, 0755 is a
    // program. A word that names nothing in the start folder, such as a bare command name, falls
    // through to program.
    if (!word.empty() && ::stat(path.c_str(), &st) == 0 &&
        (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0)))
        return ShellTarget::document;
    return ShellTarget::program;
}

bool runsInOutputTab(const std::string& toolLine) {
    // Looks at the parameters alone and asks the user nothing. A line that fails with EStringError
    // answers false here, while prepareToolRun passes the same error on to its caller.
    try {
        KeyValueMap entry;
        parseKeyValueList(entry, toolLine, ",");
        return containsToken(TSYLineParse(valueOf(entry, "PARAMS")), "console");
    } catch (const EStringError&) {
        return false;
    }
}

std::optional<ToolRun> prepareToolRun(const std::string& toolLine, ToolPrompts& prompts, const ToolContext& context) {
    KeyValueMap entry;
    parseKeyValueList(entry, toolLine, ",");
    // Everything that can fail on the tool line itself fails before any prompt.
    const TSYLineParse params(valueOf(entry, "PARAMS"));
    const TSYLineParse titleParts(valueOf(entry, "TITLE"), "\\");
    const std::string exe = valueOf(entry, "EXE");
    const std::vector<Piece> pieces = templatePieces(exe);
    // A trial split whose words are discarded: empty values reveal an unterminated quote just as
    // the real ones would.
    splitWords(pieces, {}, context, exe);
    KeyValueMap options;
    const Piece* number = findPiece(pieces, Piece::number);
    if (number)
        parseKeyValueList(options, number->text, ",");
    const bool console = containsToken(params, "console");
    const bool openOutput = containsToken(params, "open");
    const bool edit = containsToken(params, "edit");

    ToolTemplateValues values;
    if (number) {
        // The suggestion is the entry's NUMBER, else the option "d", else 1. With "d=5" the first
        // run suggests 5; once 8 is answered, the returned entry holds 8 and a run from it
        // suggests that.
        int32_t value = numberOr(entry, "NUMBER", numberOr(options, "d", 1));
        if (!prompts.askNumber(value, numberOr(options, "m", 0), numberOr(options, "x", -1), valueOf(options, "t")))
            return std::nullopt;
        values.number = value;
        entry["NUMBER"] = std::to_string(value);
    }
    // A tool without a command that opens or edits asks for its file all the same.
    if (findPiece(pieces, Piece::input) || (exe.empty() && (openOutput || edit))) {
        FileDialogOptions dialog;
        dialog.filter = valueOf(entry, "INPUT");
        dialog.defaultExtension = valueOf(entry, "INPUTEXT");
        dialog.fileName = valueOf(entry, "OPENFILE");
        const auto file = prompts.chooseFile(dialog);
        // Cancelling any prompt returns no run, and the answers already written into the entry are
        // lost with it.
        if (!file)
            return std::nullopt;
        values.inputFile = *file;
        entry["OPENFILE"] = *file;
    }
    if (findPiece(pieces, Piece::output)) {
        FileDialogOptions dialog;
        dialog.filter = valueOf(entry, "OUTPUT");
        dialog.defaultExtension = valueOf(entry, "OUTPUTEXT");
        dialog.fileName = valueOf(entry, "SAVEFILE");
        dialog.save = true;
        dialog.confirmOverwrite = true;
        const auto file = prompts.chooseFile(dialog);
        if (!file)
            return std::nullopt;
        // Refused before anything starts, since the tool could otherwise overwrite the file it is
        // reading. Without an input placeholder or dialog there is nothing to compare.
        if (!values.inputFile.empty() && sameFile(values.inputFile, *file))
            throw Exception("The output file " + *file + " is the input file");
        values.outputFile = *file;
        entry["SAVEFILE"] = *file;
    }

    ToolRun run;
    // Filled in before the command is examined, so that a tool without one still returns the
    // answers to remember.
    run.entryText = formatKeyValueList(entry, ",");
    run.outputFile = values.outputFile;
    std::vector<std::string> words = splitWords(pieces, values, context, exe);
    // Also reached when the template expands to nothing, as with a single unset variable; the run
    // then has no command.
    if (words.empty() || words[0].empty())
        return run;
    // Copies the words, because the branches below still use them.
    ProgramCommand command{words[0], std::vector<std::string>(words.begin() + 1, words.end())};
    if (console) {
        run.kind = ToolRunKind::console;
        run.command = std::move(command);
        if (openOutput)
            run.fileToOpen = values.outputFile;
        // The last part of the title names the tool, without its first '&': "Files\&Split" gives
        // "Running Split".
        std::string name = titleParts.tokens.empty() ? std::string() : titleParts.tokens.back();
        if (const auto amp = name.find('&'); amp != std::string::npos)
            name.erase(amp, 1);
        run.statusText = "Running " + name;
    } else if (edit && !context.textViewer.empty()) {
        run.kind = ToolRunKind::viewer;
        // The viewer is the program here, and all the words, the first included, become its
        // arguments.
        run.command = ProgramCommand{context.textViewer, std::move(words)};
    } else {
        run.kind = ToolRunKind::shell;
        run.target = shellTarget(words[0], context.startFolder);
        // Only a program keeps its arguments; a document or an address is passed on alone. A
        // relative document gets the start folder in front, which is the path shellTarget
        // examined.
        if (run.target == ShellTarget::program)
            run.command = std::move(command);
        else if (run.target == ShellTarget::document && words[0][0] != '/')
            run.command = ProgramCommand{endAsDirectory(context.startFolder) + words[0], {}};
        else
            run.command = ProgramCommand{words[0], {}};
    }
    return run;
}

} // namespace tsylib::gui
