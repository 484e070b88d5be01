#include "console/lib/outputclaims.h"

#include <unistd.h>

#include "console/lib/outputplan.h"
#include "converter/converter.h"

namespace tsylib {

OutputClaims::Standing OutputClaims::standing(const std::string& output, const std::string& input,
                                              const FileState& state) {
    const auto found = claims_.find(output);
    if (found == claims_.end() || found->second.input == input)
        return Standing::free;
    Claim& claim = found->second;
    if (!claim.consumed && ::access(claim.input.c_str(), F_OK) != 0) {
        claims_.erase(found);
        return Standing::heldAnother;
    }
    // An unchanged conflict is reported once, not at every walk of a loop.
    const auto [entry, added] = claim.refused.try_emplace(input, state);
    if (!added && entry->second == state)
        return Standing::refusedBefore;
    entry->second = state;
    return Standing::refused;
}

bool OutputClaims::written(const std::string& output) const {
    const auto found = claims_.find(output);
    return found != claims_.end() && found->second.written;
}

bool OutputClaims::upToDate(const std::string& output, const std::string& outputPath, const std::string& input,
                            const struct stat& now) {
    // A folder or anything else at the name is no PDF of it.
    struct stat made{};
    if (::stat(outputPath.c_str(), &made) != 0 || !S_ISREG(made.st_mode))
        return false;
    const auto known = claims_.find(output);
    if (known != claims_.end() && known->second.input == input)
        return !known->second.again && known->second.state == FileState(now);
    // One this run wrote for another input (under a name taken for it) holds nothing of this one.
    if (converter_.wroteOutput(output))
        return false;
    // A file put in place by a rename, a copy keeping its times or an
    // unpacker keeps an old modification time; its change time is new.
    if (!earlier(now.st_mtim, made.st_mtim) || !earlier(now.st_ctim, made.st_mtim))
        return false;
    // Only a PDF there can be an earlier output.
    if (!isPdfFile(outputPath))
        return false;
    Claim& claim = claims_[output];
    claim = Claim{};
    claim.input = input;
    claim.state = FileState(now);
    return true;
}

bool OutputClaims::claimed(const std::string& output) const {
    return claims_.count(output) != 0 || converter_.wroteOutput(output);
}

void OutputClaims::noteWritten(const std::string& output, const std::string& input, const FileState& state, bool again,
                               bool removed) {
    Claim& claim = claims_[output];
    if (claim.input != input)
        claim = Claim{};
    claim.input = input;
    claim.written = true;
    claim.consumed = removed;
    claim.again = again;
    claim.state = state;
}

} // namespace tsylib
