// What the console converter programs share around the console run: the
// walk's state and nesting guard, the exit statuses and small helpers of the
// walk and the command file. The Control-C handler is the foundation's
// (foundation/interrupt.h).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/exception.h"
#include "foundation/filestate.h" // FileState, as the walk compares inputs
#include "foundation/interrupt.h" // installControlCHandler, for the programs
#include "foundation/writerwatch.h"

namespace tsylib {

// Exit statuses of the console converter programs.
enum ExitStatus : int {
    exitDone = 0,  // everything asked was done (or the usage text was printed)
    exitError = 1, // an error stopped the run: options, profile, command file, an output
    // The run went through, but some inputs were not converted (or not moved
    // or deleted as asked).
    exitIncomplete = incompleteExitStatus,
    exitInterrupted = interruptedExitStatus // stopped by Control-C, SIGTERM or SIGHUP
};

// Said as a watch loop that moves or deletes its inputs starts without
// CAP_LEASE: the writers it cannot see, and how to see them all.
inline constexpr const char* withoutLeaseNotice =
    "This watch runs without CAP_LEASE: it cannot see a writer of another user that held a file open before the "
    "watch first saw its folder and pauses for more than one scan (the file is taken as it stands); run it as the "
    "writers' user or with CAP_LEASE to see every writer";

// Thrown by checkRecursion; the walk skips the folder that went too deep.
class ENestingTooDeep : public Exception {
public:
    ENestingTooDeep() : Exception("Directory nested too deeply, possible recursion") {}
};

// The state of one directory walk, kept by its run: nothing of a walk is
// shared with another.
struct WalkState {
    // How deeply the walk has called itself (checkRecursion).
    int32_t nesting = 0;
    // Directories being listed by the calls in progress (device, inode).
    std::vector<std::pair<dev_t, ino_t>> activeDirectories;
    // How many subdirectory levels below a walked word the walk is.
    int32_t subdirectoryDepth = 0;
    // How many of the loops in progress have work after their current item
    // (WorkFollows); with none, the item under way is the run's last.
    int32_t workFollows = 0;
    // How many of them have after it only inputs that will not be converted
    // (words that name nothing), which the completed status counts.
    int32_t failuresFollow = 0;
    // Whether the walk under way is repeated by a loop of the command file
    // (a watch loop), which walks the same folders again and again.
    bool watchLoop = false;
    // In a watch loop that moves or deletes its inputs: each input's state
    // at the walk that last met it, and for how many walks since it stayed
    // so. An input is converted only once it stayed unchanged from one walk
    // to the next (two where the writers' watch cannot tell), and no writer
    // is seen holding it, so a writer's pause is not taken for its end.
    struct Sighting {
        FileState state;
        int32_t unchangedWalks = 0;
    };
    std::map<std::string, Sighting> lastSeen;
    // The writers that such a loop sees in the folders it walks.
    WriterWatch writers;
    // Whether such a loop said what it cannot see of them (withoutLeaseNotice).
    bool writersAnnounced = false;
    // Inputs (and folders named to walk) that failed, with their state then:
    // a failure that stands is reported once, not at every walk of a loop.
    std::map<std::string, FileState> failures;
    // In a watch loop, inputs (and folders under -2) whose output could not
    // be created or written, with their state and the warning then: said
    // again only once either changed. They are tried again at every walk.
    std::map<std::string, std::pair<FileState, std::string>> outputFailures;
    // The folder that -o names, by absolute name, while a walk runs: when it
    // lies below a walked folder it holds the run's outputs, never inputs.
    std::string outputFolder;
};

// While it lives, tells the walk whether the loop that made it has more to
// do after its current item. When unsure, a loop says there is. A loop
// whose later items are no work but inputs that will be counted as not
// converted says so with `failures`.
class WorkFollows {
public:
    WorkFollows(WalkState& walk, bool more, bool failures = false)
        : count(walk.workFollows), failureCount(walk.failuresFollow), more(more), failures(failures) {
        if (more)
            ++count;
        if (failures)
            ++failureCount;
    }
    ~WorkFollows() {
        if (more)
            --count;
        if (failures)
            --failureCount;
    }
    WorkFollows(const WorkFollows&) = delete;
    WorkFollows& operator=(const WorkFollows&) = delete;

private:
    int32_t& count;
    int32_t& failureCount;
    const bool more;
    const bool failures;
};

// Limits how deeply the walk calls itself. The constructor raises the walk's
// nesting counter and throws ENestingTooDeep above maxDepth; the destructor
// lowers it again.
class checkRecursion {
public:
    static constexpr int32_t maxDepth = 25;
    explicit checkRecursion(WalkState& walk);
    ~checkRecursion();
    checkRecursion(const checkRecursion&) = delete;
    checkRecursion& operator=(const checkRecursion&) = delete;

private:
    int32_t& nesting;
};

class ConverterStats;
// The totals line of a run that took `seconds`, with its line end.
std::string totalsText(const ConverterStats& stats, int64_t seconds);

} // namespace tsylib
