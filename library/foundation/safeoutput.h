// An output file that appears under its name only when it is complete.
//
// The bytes go to a new temporary file beside the target (created exclusively,
// so it can never be an existing file; an existing target's permissions are
// given to it), every write is checked, and commit() flushes, syncs and closes
// it before renaming it onto the target. A file that is not committed is
// removed again; the target is never touched on failure. Every program and
// library part that writes a file of its own writes it through this class.
//
// The temporary name is the target's with ".tmp" as its extension (another
// one when that exists), never longer than the target's own name unless that
// is very short, so an output whose name fits its folder never fails for its
// temporary name. While it exists it is registered with the interrupt
// handlers, which remove it when a second signal ends the program.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "foundation/filedescriptor.h"
#include "foundation/interrupt.h"

namespace tsylib {

// Whether an output of that name can be written: an existing file must be a
// regular file that opens for writing (a folder, a device or a pipe never is
// an output), and the folder must take the temporary file that replaces it;
// a new name must be free to create, which is tested by creating the file
// exclusively and removing it at once. Nothing else is touched.
// When it cannot be, `reason` (if given) receives why, in the system's words.
bool canCreateOutput(const std::string& target, std::string* reason = nullptr);

class SafeOutputFile {
public:
    // Creates the temporary file; isOpen() tells whether that worked.
    explicit SafeOutputFile(std::string target);
    ~SafeOutputFile();

    SafeOutputFile(const SafeOutputFile&) = delete;
    SafeOutputFile& operator=(const SafeOutputFile&) = delete;

    bool isOpen() const;
    // A seekable stream onto the temporary file.
    std::ostream& stream();
    const std::string& target() const { return target_; }
    const std::string& temporaryPath() const { return temporary_; }

    // Flushes, syncs and closes the temporary file, which stays under its
    // temporary name; false on any failure. A caller that may still change
    // its mind (an interrupt) finishes first and then commits or discards.
    bool finish();
    // Finishes the file (unless finish() did) and moves it onto the target.
    // With replace false an existing target is left alone and the commit
    // fails with EEXIST; the temporary file then stays, to be committed under
    // another name (retarget) or discarded. Returns false on any failure; the
    // temporary file is then gone (but for that one) and the target as it was.
    bool commit(bool replace = true);
    // Another target for the file, after a commit that found its name taken.
    void retarget(std::string target);
    // Removes the temporary file without touching the target.
    void discard();
    // The system's reason (an errno value) for the first failure: creating the
    // temporary file, writing, syncing, closing or renaming it; 0 when none.
    int error() const;

private:
    class Buffer;
    std::string target_;
    std::string temporary_;
    FileDescriptor file_;
    bool failed_ = false; // something went wrong before the first write
    bool finished_ = false;
    bool finishedOk_ = false;
    int error_ = 0;
    RemovedOnInterrupt cleanup_;
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
};

// Writes one document through a SafeOutputFile, with the one rule for every
// writer: `write` puts the document into the stream; when the output itself
// fails (creating, writing, syncing, closing or renaming the temporary file)
// that is EFCreateError "Could not write pdf file <target>: <the system's
// reason>", whatever `write` threw on the way; any other exception of `write`
// goes on unchanged. The last interrupt test and the rename happen with stop
// signals held: when a stop was requested before them, the temporary file is
// discarded, the earlier output stays and the result is false; otherwise the
// output is in place (an armed completed status stands, outputCommitted())
// and the result is true. The temporary file is gone on every path.
// `alongside`, when given, runs right after the rename with the signals still
// held: it puts in place what goes with the output (a staged table of
// contents, a finished SafeOutputFile to commit), so no signal falls between
// the two. It must not throw.
// `otherName`, when given, makes the rename one that never replaces a file:
// a target taken meanwhile asks it for another name (empty: the output
// fails), and the output goes there. It must not throw either.
[[nodiscard]] bool writeOutputFile(const std::string& target, const std::function<void(std::ostream&)>& write,
                                   const std::function<void()>& alongside = {},
                                   const std::function<std::string()>& otherName = {});

} // namespace tsylib
