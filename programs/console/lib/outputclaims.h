// What a run knows of the per-file and per-folder outputs it meets, by
// absolute name: which input (a file, or a folder under -2) each one holds.
//
// An input claims its output when the run writes that output from it, or
// finds the output up to date for it. While the claim stands (its input
// exists, or the run itself moved or deleted it), another input meant for
// that output is refused instead of overwriting it, on every run alike, and
// the refusal is reported once while neither input changes. A watch loop
// walks the same inputs again and again: an input is converted again
// whenever its state changed since it was read, whatever its times say, and
// when it was kept in place after its output because it changed.
#pragma once

#include <sys/stat.h>

#include <map>
#include <string>

#include "foundation/filestate.h"

namespace tsylib {

class Converter;

class OutputClaims {
public:
    // The outputs the run wrote are those that `converter` records
    // (Converter::writtenOutputs).
    explicit OutputClaims(const Converter& converter) : converter_(converter) {}

    // What another input's claim on an output means for an input meant for it.
    enum class Standing {
        free,          // no other input claims it
        heldAnother,   // it holds an input that is gone since: nothing of this one
        refused,       // another input's claim stands: refuse this one, and say so
        refusedBefore, // the same, already reported with this input in this state
    };

    // The standing of `input` (in `state`) towards `output`. A claim whose
    // input is gone (not by the run) is dropped here.
    Standing standing(const std::string& output, const std::string& input, const FileState& state);
    // Whether the claim that refuses an input came from writing the output
    // (rather than finding it up to date).
    bool written(const std::string& output) const;

    // The up-to-date rule for `input` (in state `now`) and its output,
    // `output` by absolute name and `outputPath` as the run names it. Once
    // the run knows the output from this input, the input's state decides:
    // unchanged since then (and not kept in place for a change), with the
    // output still there. At the first look the times do: the output is a
    // PDF newer than both the input's modification and its change time. An
    // input found up to date claims its output.
    bool upToDate(const std::string& output, const std::string& outputPath, const std::string& input,
                  const struct stat& now);
    // `output` written from `input`, whose state was `state` before it was
    // read; `again` when the input was kept in place because it changed, so
    // that the next walk converts it again; `removed` when the run deleted
    // or moved it after the write. (Under the name it was meant for: when
    // that one was taken it went under NAME-2.pdf, which the converter
    // records.)
    void noteWritten(const std::string& output, const std::string& input, const FileState& state, bool again,
                     bool removed);
    // Whether `output` is one this run wrote or found up to date: a walk that
    // finds it passes it over.
    bool claimed(const std::string& output) const;

private:
    struct Claim {
        std::string input;
        bool written = false;  // written by this run (else found up to date)
        bool consumed = false; // its input moved or deleted by the run
        bool again = false;    // its input kept in place for a change
        FileState state;       // its input's state when read or found up to date
        // Inputs refused for this output, with their state when that was
        // reported.
        std::map<std::string, FileState> refused;
    };
    const Converter& converter_;
    std::map<std::string, Claim> claims_;
};

} // namespace tsylib
