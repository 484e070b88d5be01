// Stream bodies that lie in a file: the range goes into every write (plain,
// linearised, to a file or any stream) unchanged, and a file that changed or
// went after the range was taken fails the write.
#include "foundation/exception.h"
#include "pdf/filerangebody.h"
#include "pdf/pdfbase.h"
#include "support/pdfsupport.h"
#include "support/pdftools.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <sstream>
#include <string>

using namespace tsylib;
using namespace tsytest;

namespace {

class FileRange : public PdfFileTest {
protected:
    FileRange() : PdfFileTest("tsyfilerange-") {}

    // A page showing nothing, with a stream whose body is bytes [offset,
    // offset + length) of the file.
    IPdfStream* addStream(PdfBase& doc, const std::string& file, int64_t offset, int64_t length) {
        IPdfDict* page = doc.newPage(100, 100);
        auto* stream = new IPdfStream(&doc);
        auto body = FileRangeBody::take(file, static_cast<int64_t>(readFile(file).size()), offset, length);
        EXPECT_NE(body, nullptr);
        stream->setSource(std::move(body));
        page->put("TestData", stream); // any reference keeps it in the file
        return stream;
    }

    // The body of the object, as qpdf reads it back from the file.
    static std::string bodyInFile(const std::string& pdf, const IPdfStream* stream) {
        return runProgram({"qpdf", "--show-object=" + std::to_string(stream->number), "--raw-stream-data", pdf})
            .output;
    }

    std::string content = "0123456789abcdefghijklmnopqrstuvwxyz" + std::string(300000, 'x') + "END";
};

TEST_F(FileRange, TheRangeIsWrittenUnchangedInEveryLayout) {
    writeFile(path("input.bin"), content);
    for (const bool linearize : {false, true}) {
        SCOPED_TRACE(linearize);
        auto doc = newDocument();
        doc->linearize = linearize;
        IPdfStream* whole = addStream(*doc, path("input.bin"), 0, static_cast<int64_t>(content.size()));
        IPdfStream* part = addStream(*doc, path("input.bin"), 10, 26);
        EXPECT_EQ(whole->size(), static_cast<std::streamoff>(content.size()));
        const std::string pdf = path(linearize ? "web.pdf" : "plain.pdf");
        writeDocument(*doc, pdf);
        expectQpdfClean(pdf);
        EXPECT_TRUE(bodyInFile(pdf, whole) == content);
        EXPECT_EQ(bodyInFile(pdf, part), "abcdefghijklmnopqrstuvwxyz");
        // Any stream takes it too, and a second write gives the same.
        std::ostringstream first, second;
        doc->write(first);
        doc->write(second);
        EXPECT_TRUE(first.str() == second.str());
        EXPECT_NE(first.str().find("\nstream\nabcdefghijklmnopqrstuvwxyzendstream"), std::string::npos);
    }
}

TEST_F(FileRange, ARangeIsTakenOnlyFromARegularFileThatHoldsIt) {
    writeFile(path("input.bin"), content);
    const int64_t size = static_cast<int64_t>(content.size());
    EXPECT_NE(FileRangeBody::take(path("input.bin"), size, size - 3, 3), nullptr);
    EXPECT_EQ(FileRangeBody::take(path("input.bin"), size, size - 3, 4), nullptr);
    EXPECT_EQ(FileRangeBody::take(path("input.bin"), size, -1, 4), nullptr);
    EXPECT_EQ(FileRangeBody::take(path("input.bin"), size + 1, 0, 4), nullptr) << "not the size the caller read";
    EXPECT_EQ(FileRangeBody::take(path("nothere.bin"), size, 0, 4), nullptr);
    EXPECT_EQ(FileRangeBody::take(folder.path(), 0, 0, 0), nullptr);
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    EXPECT_EQ(FileRangeBody::take(path("fifo"), 0, 0, 0), nullptr);
}

TEST_F(FileRange, AFileThatChangedFailsTheWrite) {
    struct Case {
        const char* what;
        void (*change)(const std::string& file);
        int code;
    } cases[] = {
        {"removed", [](const std::string& f) { ::unlink(f.c_str()); }, 2001},
        {"grown", [](const std::string& f) { writeFile(f, readFile(f) + "more"); }, 2200},
        {"rewritten in place, same size",
         [](const std::string& f) {
             const int fd = ::open(f.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::pwrite(fd, "Z", 1, 5), 1);
             ::close(fd);
         },
         2200},
        {"replaced by another file", [](const std::string& f) {
             writeFile(f + ".new", readFile(f));
             ::rename((f + ".new").c_str(), f.c_str());
         },
         2200},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        const std::string file = path("input.bin");
        writeFile(file, content);
        auto doc = newDocument();
        addStream(*doc, file, 0, 40);
        std::ostringstream before;
        doc->write(before);
        // File times tick coarsely: a change must come on a later tick to show.
        ::usleep(30000);
        tc.change(file);
        std::ostringstream after;
        try {
            doc->write(after);
            ADD_FAILURE() << "written";
        } catch (const Exception& e) {
            EXPECT_EQ(e.code, tc.code);
            EXPECT_NE(e.message.find(file), std::string::npos) << e.message;
        }
    }
}

TEST_F(FileRange, ABodyFromAFileHasNoStreamOfItsOwn) {
    writeFile(path("input.bin"), content);
    auto doc = newDocument();
    IPdfStream* stream = addStream(*doc, path("input.bin"), 0, 10);
    EXPECT_NE(stream->bodySource(), nullptr);
    EXPECT_THROW(stream->body(), EPdfError);
    auto* written = new IPdfStream(doc.get());
    written->body() << "text";
    EXPECT_THROW(written->setSource(FileRangeBody::take(path("input.bin"), int64_t(content.size()), 0, 10)),
                 EPdfError);
    EXPECT_EQ(streamBody(written), "text");
}

} // namespace
