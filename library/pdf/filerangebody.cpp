/*
 * Serves a byte range of a disk file as a stream body without holding it in memory. take() notes
 * the file's identity along with the range; unchanged() and writeTo() open the path afresh and
 * compare against that note, so no descriptor stays open in between.
 */
#include "pdf/filerangebody.h"

#include "foundation/exception.h"
#include "foundation/filedescriptor.h"
#include "foundation/ostools.h"
#include "pdf/pdfoutput.h"

#include <fcntl.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace tsylib {

namespace {

constexpr size_t copyPiece = 1 << 17;

bool sameFile(const struct stat& a, const struct stat& b) {
    // The change time also moves when a file's modification time is set back, so a rewrite of
    // equal size is still noticed.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

FileDescriptor openRegular(const std::string& path, struct stat& st) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer. Checking the
    // descriptor, not the path, ensures that the type and identity belong to the file actually
    // opened.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.isOpen() && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)))
        fd.close();
    return fd;
}

} // namespace

std::unique_ptr<FileRangeBody> FileRangeBody::take(const std::string& path, int64_t fileSize, int64_t offset,
                                                   int64_t length) {
    // openRegular() fills st, so it must stand before the size comparison. Subtracting length
    // avoids an overflow of offset + length: with 100 bytes and a length of 40, offset 60 passes
    // and 61 does not.
    struct stat st{};
    if (path.empty() || offset < 0 || length < 0 || !openRegular(path, st).isOpen() || st.st_size != fileSize ||
        offset > fileSize - length)
        return nullptr;
    // Read again when the PDF is written, perhaps after a command file's cd.
    return std::unique_ptr<FileRangeBody>(new FileRangeBody(absolutePath(path), st, offset, length));
}

bool FileRangeBody::unchanged() const {
    struct stat st{};
    return openRegular(path, st).isOpen() && sameFile(st, noted);
}

void FileRangeBody::writeTo(std::ostream& out) {
    struct stat st{};
    const FileDescriptor fd = openRegular(path, st);
    if (!fd.isOpen())
        throw EFOpenError("Can not open file " + path);
    if (!sameFile(st, noted))
        throw EPdfError(path + " changed before the PDF was written", 2200);

    // Straight into the file writer's buffer when there is one.
    auto* sink = dynamic_cast<PdfOutputBuffer*>(out.rdbuf());
    std::vector<char> piece;
    int64_t done = 0;
    while (done < length) {
        size_t room = 0;
        char* to = sink ? sink->freeSpace(room) : nullptr;
        // Without a PdfOutputBuffer, or when it offers no space though it has not failed, the
        // bytes go through a local piece of 128 KiB.
        if (!to) {
            if (sink && sink->failed())
                return; // the writer reports its own failure
            piece.resize(copyPiece);
            to = piece.data();
            room = piece.size();
        }
        const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(room), length - done));
        const int64_t got = readAll(fd.get(), to, want, offset + done);
        // A short read here means the range could not be read whole, even though the identity
        // matched at the start.
        if (got != static_cast<int64_t>(want))
            throw EPdfError(path + " changed before the PDF was written", 2200);
        // The pointer tells where the bytes landed: those in the local piece must be written out,
        // those already in the sink's space only need committing.
        if (to == piece.data())
            out.write(to, static_cast<std::streamsize>(want));
        else
            sink->commit(want);
        done += got;
    }
}

} // namespace tsylib
