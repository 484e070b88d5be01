/*
 * Writes whole documents and checks the resulting bytes, both by reading their structure directly
 * and by passing the files to qpdf and pdfinfo. The tests build a document, write it to memory, a
 * file, a pipe or standard output, and compare the results with one another. A write drops
 * unreachable objects, numbers the rest from 1 without gaps and records their offsets for the
 * cross-reference table. Several tests write one document repeatedly, so a write, even a failed
 * one, has to leave it usable.
 */
#include "foundation/exception.h"
#include "pdf/filters.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfdate.h"
#include "support/pdfsupport.h"
#include "support/pdftools.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tsylib;
using namespace tsytest;

namespace {

// Every test here runs with a fixed clock, so two writes of one document at
// the same position give the same bytes.
class PdfWrite : public PdfFileTest {
protected:
    PdfWrite() : PdfFileTest("pdfwrite") {}
};

std::string toText(PdfBase& doc)
{
    // The stream starts empty at position 0, so an offset in the cross-reference table is also an
    // index into the returned string.
    std::ostringstream out;
    doc.write(out);
    return out.str();
}

// qpdf finds nothing wrong, not even a warning, and pdfinfo counts the pages.
void expectValidPdf(const std::string& file, int pages)
{
    expectQpdfClean(file);
    const CommandResult count = run("qpdf --show-npages '" + file + "'");
    EXPECT_EQ(count.output, std::to_string(pages) + "\n");
    if (pages == 0)
        return;  // pdfinfo refuses a document without pages
    const CommandResult info = run("pdfinfo '" + file + "'");
    EXPECT_EQ(info.status, 0) << info.output;
    const std::regex pagesLine("Pages:\\s+(\\d+)");
    std::smatch m;
    // The match holds iterators into info.output, so that string has to stay alive while m is
    // read. The ASSERT returns before m[1] is used without a match.
    ASSERT_TRUE(std::regex_search(info.output, m, pagesLine)) << info.output;
    EXPECT_EQ(std::stoi(m[1]), pages);
}

// Builds the documents the checks below write.
struct Sample {
    const char* name;
    // The number of pages the finished file must have, not the number of newPage calls.
    int pages;
    std::function<void(PdfBase&)> build;
};

std::vector<Sample> samples()
{
    return {
        {"no pages", 0, [](PdfBase&) {}},
        {"empty pages", 3, [](PdfBase& d) {
             for (int i = 0; i < 3; ++i)
                 d.newPage(612, 792);
         }},
        {"many pages with text", 2600, [](PdfBase& d) {
             for (int i = 0; i < 2600; ++i) {
                 IPdfDict* page = d.newPage(595, 842);
                 d.getContents(page)->body() << "0 0 m 100 " << i << " l S\n";
             }
         }},
        {"info entries", 1, [](PdfBase& d) {
             d.newPage(612, 792);
             // The title mixes characters that need an escape in a literal string with a byte that
             // is not valid UTF-8.
             d.setInfo("Title", "Parens ( and ) and \\ and \r and \xE9");
             d.setInfo("Author", "Someone");
             d.setInfo("Subject", std::string(5000, 's').c_str());
             d.setInfo("CreationDate", pdfDateString(nullptr));
         }},
        {"flate contents", 5, [](PdfBase& d) {
             for (int i = 0; i < 5; ++i) {
                 IPdfDict* page = d.newPage(612, 792);
                 std::stringstream plain;
                 for (int line = 0; line < 400; ++line)
                     plain << "BT /F1 12 Tf 72 " << 700 - line << " Td (line " << line << ") Tj ET\n";
                 IPdfStream* contents = d.getContents(page);
                 FilterFlate flate;
                 flate.level = 9;
                 flate.encode(plain, contents->body(), -1);
                 // The body already holds compressed bytes, and this entry tells a reader to
                 // expand them; without it they would be read as page operators.
                 contents->put("Filter", new PdfName("FlateDecode"));
             }
         }},
        {"2000 objects", 10, [](PdfBase& d) {
             for (int i = 0; i < 10; ++i)
                 d.newPage(612, 792);
             auto* list = new IPdfArray(&d);
             // Hanging the list on the catalog makes it and its items reachable; otherwise the
             // write would drop them as garbage.
             d.catalog->put("Extra", list);
             // Constructing an IPdfDict with the document adds it to d.objects, and that is what
             // brings this loop to its end.
             while (d.objects.size() < 2000) {
                 auto* item = new IPdfDict(&d);
                 item->put("N", new PdfNumber(static_cast<int32_t>(d.objects.size())));
                 item->put("Box", new PdfRectangle(0, 0, 1.5f, 2.25f));
                 list->add(item);
             }
         }},
        {"garbage dropped", 4, [](PdfBase& d) {
             // Six pages are made and two deleted, which leaves the four expected. The dictionary
             // created last belongs to the document but nothing refers to it, so the write has to
             // drop it.
             for (int i = 0; i < 6; ++i)
                 d.getContents(d.newPage(612, 792))->body() << "q Q\n";
             d.deletePage(d.pages[1]);
             d.deletePage(d.pages[3]);
             new IPdfDict(&d);
         }},
    };
}

} // namespace

TEST_F(PdfWrite, StandardToolsAcceptTheFiles)
{
    for (const auto& sample : samples()) {
        auto doc = newDocument();
        sample.build(*doc);
        const std::string file = path("sample.pdf");
        writeDocument(*doc, file);
        // Names the sample in failures reported from the shared helper, where the line number
        // alone would not tell which one failed.
        SCOPED_TRACE(sample.name);
        expectValidPdf(file, sample.pages);
    }
}

TEST_F(PdfWrite, LayoutOfAPlainFile)
{
    auto doc = newDocument();
    doc->newPage(612, 792);
    const std::string text = toText(*doc);

    // The four bytes above 127 in the comment line follow the PDF convention that marks a file as
    // binary for transfer programs.
    ASSERT_EQ(text.substr(0, 15), std::string("%PDF-1.2\n%\xC8\xC8\xC8\xC8\n", 15));
    // The leading linefeed keeps the search from hitting the end of "startxref"; the 1 added steps
    // over it to the word itself.
    const auto xref = text.rfind("\nxref\n") + 1;
    const auto startxref = text.rfind("startxref\n");
    ASSERT_NE(startxref, std::string::npos);
    // "startxref" and its linefeed are 10 characters, and stoll stops at the linefeed behind the
    // number.
    EXPECT_EQ(std::stoll(text.substr(startxref + 10)), static_cast<long long>(xref));
    EXPECT_EQ(text.substr(text.size() - 6), "%%EOF\n");

    std::istringstream in(text.substr(xref));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "xref");
    std::getline(in, line);
    const int objects = static_cast<int>(doc->objects.size());
    EXPECT_EQ(line, "0 " + std::to_string(objects + 1));
    // Skips "xref" with its linefeed (5) and the section line with its own. From here each entry
    // takes exactly 20 bytes, so the entry of object n starts n * 20 further on.
    const auto entries = xref + 5 + line.size() + 1;
    EXPECT_EQ(text.substr(entries, 20), "0000000000 65535 f \n");
    for (int n = 1; n <= objects; ++n) {
        const std::string entry = text.substr(entries + static_cast<size_t>(n) * 20, 20);
        ASSERT_EQ(entry.substr(10), " 00000 n \n");
        const auto offset = std::stoull(entry.substr(0, 10));
        // The offset must lead to the object's own header. The 6 is the length of " 0 obj" behind
        // the number, so object 3 compares 7 characters.
        EXPECT_EQ(text.compare(offset, std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"), 0) << n;
    }
    const std::string trailer = text.substr(entries + static_cast<size_t>(objects + 1) * 20);
    // A new document holds three objects and the page makes four; with the free entry 0 that gives
    // /Size 5. The first capture leaves out the angle brackets and the second includes them, so
    // they are added again for the comparison.
    const std::regex form("trailer\n<<\n/Size 5\n/Root 2 0 R\n/Info 1 0 R\n/ID \\[<([0-9a-f]{32})>(<[0-9a-f]{32}>)\\]\n"
                          ">>\nstartxref\n\\d+\n%%EOF\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(trailer, m, form)) << trailer;
    EXPECT_EQ("<" + m[1].str() + ">", m[2].str());
}

TEST_F(PdfWrite, RenumbersAfterGarbageCollection)
{
    auto doc = newDocument();
    auto* kept = new IPdfDict(doc.get());       // 4
    auto* lost = new IPdfDict(doc.get());       // 5
    auto* keptToo = new IPdfDict(doc.get());    // 6
    auto* lostToo = new IPdfDict(doc.get());    // 7
    auto* last = new IPdfDict(doc.get());       // 8
    (void)lost;
    (void)lostToo;
    // Only a reference that leads back to the catalog keeps these objects, and the entries are
    // later written in the order of these calls.
    doc->catalog->put("A", kept);
    doc->catalog->put("B", keptToo);
    doc->catalog->put("C", last);
    keptToo->put("Back", kept);
    // The write removes the two unreferenced dictionaries, so lost and lostToo must not be
    // followed after this line.
    const std::string text = toText(*doc);
    EXPECT_EQ(doc->objects.size(), 6u);
    // The remaining objects keep their order and close the gaps: 6 becomes 5 and 8 becomes 6. With
    // six objects the trailer says /Size 7.
    EXPECT_EQ(kept->number, 4);
    EXPECT_EQ(keptToo->number, 5);
    EXPECT_EQ(last->number, 6);
    EXPECT_NE(text.find("/A 4 0 R\n/B 5 0 R\n/C 6 0 R\n"), std::string::npos) << text;
    EXPECT_NE(text.find("5 0 obj\n<<\n/Back 4 0 R\n>>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("/Size 7\n"), std::string::npos);
    // The numbers stay: writing again gives the same bytes.
    EXPECT_EQ(toText(*doc), text);
}

TEST_F(PdfWrite, WithoutInfo)
{
    auto doc = newDocument();
    doc->newPage(612, 792);
    PdfObject::dropReference(doc->info);
    const std::string text = toText(*doc);
    // The write must cope with the missing dictionary and not create a new one; the identifier is
    // still written.
    EXPECT_EQ(doc->info, nullptr);
    EXPECT_EQ(text.find("/Info"), std::string::npos);
    EXPECT_TRUE(std::regex_search(text, std::regex("/ID \\[<[0-9a-f]{32}><[0-9a-f]{32}>\\]\n")));
    const std::string file = path("noinfo.pdf");
    writeFile(file, text);
    expectValidPdf(file, 1);
}

TEST_F(PdfWrite, IdentifierFollowsPositionDateAndInfo)
{
    auto idOf = [](const std::string& text) {
        std::smatch m;
        std::regex_search(text, m, std::regex("/ID \\[<([0-9a-f]{32})>"));
        return m[1].str();
    };
    auto doc = newDocument();
    doc->setInfo("Title", std::string(300, 'x').c_str());
    const std::string first = idOf(toText(*doc));
    EXPECT_EQ(idOf(toText(*doc)), first);
    // A change past byte 255 of a value still counts: values are fed whole.
    doc->setInfo("Title", (std::string(300, 'x') + "y").c_str());
    const std::string longer = idOf(toText(*doc));
    EXPECT_NE(longer, first);
    // Another date, another identifier.
    class OtherClock : public Clock {
    public:
        std::time_t now() const override { return 1797355801; }
    } other;
    // The previous clock is kept because other is a local object: leaving it installed would leave
    // a dangling pointer for later tests. The check in between is an EXPECT, which does not
    // return, so the clock is put back even when it fails.
    const Clock* fixed = setClock(&other);
    EXPECT_NE(idOf(toText(*doc)), longer);
    setClock(fixed);
}

TEST_F(PdfWrite, FileInsideAStreamThatHoldsOtherBytes)
{
    auto doc = newDocument();
    for (int i = 0; i < 3; ++i)
        doc->getContents(doc->newPage(612, 792))->body() << "q Q\n";
    const std::string alone = toText(*doc);
    std::ostringstream out;
    const std::string prefix = "other bytes\n";
    out << prefix;
    doc->write(out);
    const std::string inside = out.str().substr(prefix.size());
    const std::regex id("/ID \\[[^\\]]*\\]");
    // Apart from the identifier, which depends on the start position, both texts must be equal. So
    // the offsets in the table count from the start of the document, here position 12 of the
    // stream, and not from the start of the stream.
    EXPECT_EQ(std::regex_replace(inside, id, "ID"), std::regex_replace(alone, id, "ID"));
    EXPECT_EQ(doc->startPosition, static_cast<std::streamoff>(prefix.size()));
}

TEST_F(PdfWrite, PipeGetsTheSameBytesAsAFile)
{
    auto doc = newDocument();
    // Well over the few shared windows of the store (8 KiB each).
    for (int i = 0; i < 40; ++i) {
        // Gives 40 * 300 = 12000 lines of at least 33 bytes, close to 400000 bytes, which clears
        // the 300000 checked below.
        IPdfStream* contents = doc->getContents(doc->newPage(612, 792));
        for (int line = 0; line < 300; ++line)
            contents->body() << "BT 72 " << line << " Td (page " << i << " line " << line << ") Tj ET\n";
    }
    const std::string file = path("direct.pdf");
    writeDocument(*doc, file);
    const std::string piped = path("piped.pdf");
    {
        FILE* pipe = popen(("cat > '" + piped + "'").c_str(), "w");
        ASSERT_NE(pipe, nullptr);
        {
            // This buffer does not close the FILE it is given. The inner block destroys it first,
            // which flushes it; pclose then ends the input and waits for cat, so the file is
            // complete when it is read.
            __gnu_cxx::stdio_filebuf<char> buffer(pipe, std::ios::out);
            std::ostream out(&buffer);
            EXPECT_LT(static_cast<long long>(out.tellp()), 0);  // a pipe has no position
            doc->write(out, "pipe");
        }
        EXPECT_EQ(pclose(pipe), 0);
    }
    const std::string direct = readFile(file);
    EXPECT_GT(direct.size(), 300000u);
    // The identifier depends on the start position, so equal bytes also mean that an output
    // without a position is treated as starting at 0.
    EXPECT_EQ(readFile(piped), direct);
    EXPECT_FALSE(doc->isFrozen());
    expectValidPdf(piped, 40);

    // Into a pipe whose reader hands the file to qpdf.
    const std::string checked = path("qpdf.out");
    {
        const std::string held = path("held.pdf");
        // qpdf runs only after cat has seen the end of the input and stored the file, and the
        // status of the shell is then that of qpdf. Both of its output streams go to a file for
        // the checks below.
        FILE* pipe = popen(("cat > '" + held + "' && qpdf --check '" + held + "' > '" + checked + "' 2>&1").c_str(), "w");
        ASSERT_NE(pipe, nullptr);
        {
            __gnu_cxx::stdio_filebuf<char> buffer(pipe, std::ios::out);
            std::ostream out(&buffer);
            doc->write(out, "qpdf");
        }
        const int status = pclose(pipe);
        // pclose returns a wait status, not an exit code, so it has to be taken apart first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(checked);
    }
    EXPECT_NE(readFile(checked).find("No syntax or stream encoding errors"), std::string::npos) << readFile(checked);
}

namespace {

// Writes the document to standard output in a child process whose file
// handle 1 is the given descriptor.
int writeToStandardOutput(PdfBase& doc, int fd)
{
    // Flushed before the fork: the child gets a copy of unwritten output and would put it in front
    // of the document.
    std::cout.flush();
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        // From here on std::cout and stdout of the child end up in fd, while the parent's handle 1
        // is untouched.
        dup2(fd, 1);
        int code = 0;
        try {
            doc.write(std::cout);
        } catch (...) {
            code = 3;
        }
        // _exit writes out no buffers, so this has to be done by hand. _exit is used so that the
        // child does not run the exit handlers and static destructors it inherited from the test
        // program.
        std::cout.flush();
        std::fflush(stdout);
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives -1, which differs from 0 for success and 3 for an exception
    // in write.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST_F(PdfWrite, StandardOutput)
{
    auto doc = newDocument();
    for (int i = 0; i < 12; ++i)
        doc->getContents(doc->newPage(612, 792))->body() << std::string(3000, '%') << "\n";
    const std::string expected = toText(*doc);

    struct Case {
        const char* what;
        int flags;
        std::string before;  // already in the file
    };
    const std::vector<Case> cases = {
        {"regular file", O_WRONLY | O_CREAT | O_TRUNC, ""},
        {"appending to a file that holds bytes", O_WRONLY | O_CREAT | O_APPEND, "earlier output\n"},
    };
    for (const auto& c : cases) {
        const std::string file = path("stdout.pdf");
        writeFile(file, c.before);
        const int fd = open(file.c_str(), c.flags, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(writeToStandardOutput(*doc, fd), 0) << c.what;
        close(fd);
        const std::string written = readFile(file);
        ASSERT_GE(written.size(), c.before.size());
        // The comparison includes the identifier. A handle opened with O_APPEND starts at offset 0
        // although its bytes land behind the earlier ones, so the part after them must equal the
        // text written at position 0.
        EXPECT_EQ(written.substr(c.before.size()), expected) << c.what;
        const std::string alone = path("alone.pdf");
        writeFile(alone, written.substr(c.before.size()));
        expectValidPdf(alone, 12);
    }

    // A pipe.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string fromPipe;
    // The reader runs beside the writer because a pipe holds only a limited amount, and a writer
    // without a reader would block once it is full.
    const pid_t reader = fork();
    if (reader == 0) {
        // While this process kept its copy of the write end open, read would not report the end of
        // the data.
        close(fds[1]);
        std::ofstream out(path("fromstdout.pdf"), std::ios::binary);
        char chunk[4096];
        ssize_t got;
        while ((got = read(fds[0], chunk, sizeof chunk)) > 0)
            out.write(chunk, got);
        _exit(0);
    }
    close(fds[0]);
    EXPECT_EQ(writeToStandardOutput(*doc, fds[1]), 0);
    // The last write end in the parent: closing it lets the reader finish, and waiting for it
    // comes before its file is opened.
    close(fds[1]);
    waitpid(reader, nullptr, 0);
    EXPECT_EQ(readFile(path("fromstdout.pdf")), expected);
}

TEST_F(PdfWrite, FailedWritesAreReported)
{
    auto doc = newDocument();
    // About 400000 bytes of content, more than the stream buffers take in, so a failing output
    // shows up during the write.
    for (int i = 0; i < 20; ++i)
        doc->getContents(doc->newPage(612, 792))->body() << std::string(20000, 'x') << "\n";

    struct Case {
        const char* what;
        std::function<void(PdfBase&)> attempt;
        // The name handed to write has to turn up in the error text, so that a user learns which
        // output failed.
        std::string inMessage;
    };
    const std::vector<Case> cases = {
        {"full disk", [](PdfBase& d) {
             std::ofstream out("/dev/full", std::ios::binary);
             d.write(out, "/dev/full");
         }, "/dev/full"},
        {"stream already failed", [](PdfBase& d) {
             std::ofstream out;
             d.write(out, "never-opened.pdf");
         }, "never-opened.pdf"},
        {"reader goes away", [](PdfBase& d) {
             FILE* pipe = popen("head -c 100 > /dev/null", "w");
             __gnu_cxx::stdio_filebuf<char> buffer(pipe, std::ios::out);
             std::ostream out(&buffer);
             try {
                 d.write(out, "closed pipe");
             } catch (...) {
                 pclose(pipe);
                 throw;
             }
             pclose(pipe);
         }, "closed pipe"},
    };
    // The same document goes through all the cases, so what one failed write leaves behind would
    // show in the next case.
    for (const auto& c : cases) {
        try {
            c.attempt(*doc);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.code, 2002);
            EXPECT_NE(e.message.find(c.inMessage), std::string::npos) << e.message;
        }
        // The document can still be written.
        EXPECT_FALSE(doc->isFrozen()) << c.what;
        const std::string file = path("after.pdf");
        writeDocument(*doc, file);
        expectValidPdf(file, 20);
    }
}

TEST_F(PdfWrite, GapInObjectNumbersIsAnError)
{
    auto doc = newDocument();
    doc->newPage(612, 792);
    std::ostringstream out;
    doc->write(out);
    struct Case {
        const char* what;
        std::function<void(PdfBase&)> spoil;
    };
    // The page makes four objects, so the last one becomes 5, leaving 4 out, or 3, which is then
    // used twice.
    const std::vector<Case> cases = {
        {"gap", [](PdfBase& d) { d.objects.back()->number += 1; }},
        {"twice", [](PdfBase& d) { d.objects.back()->number -= 1; }},
    };
    for (const auto& c : cases) {
        c.spoil(*doc);
        std::ostringstream xref;
        // The table is written directly here, because a full write would first number the objects
        // anew and hide the damage. The full write that follows restores 4 before the next case
        // spoils it again.
        EXPECT_THROW(doc->writeXref(xref, doc->objects.begin(), doc->objects.end(), 0), EPdfError) << c.what;
        std::ostringstream again;
        doc->write(again);  // numbering afresh mends it
    }
    // A section that starts above 1 has no free entry.
    std::ostringstream tail;
    // Starts at the third object, so the section line reads "3 2": first number 3, two entries.
    const auto result = doc->writeXref(tail, std::next(doc->objects.begin(), 2), doc->objects.end(), 100);
    const std::string text = tail.str();
    EXPECT_EQ(text.substr(0, 9), "xref\n3 2\n");
    // 8 is the position of the linefeed after "3 2"; the first entry starts at 9. The last
    // argument, 100, is added to the offset that the entry shows.
    EXPECT_EQ(result, 8);
    EXPECT_EQ(text.size(), 9u + 2 * 20);
    EXPECT_EQ(std::stoll(text.substr(9, 10)), (*std::next(doc->objects.begin(), 2))->offset + 100);
}

namespace {

// Bytes that differ from stream to stream and from position to position.
std::string pattern(int seed, std::size_t size)
{
    std::string bytes(size, '\0');
    uint32_t state = 2166136261u ^ static_cast<uint32_t>(seed);
    for (char& c : bytes) {
        // Unsigned arithmetic wraps at 32 bits by definition, so a seed gives the same bytes on
        // every run. The top byte is taken because the low bits of such a generator repeat after
        // few steps.
        state = state * 16777619u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// The body of object n as the file holds it.
std::string bodyOf(const std::string& file, int32_t n)
{
    // The linefeed in front keeps a search for object 2 from stopping at "12 0 obj".
    const std::string head = "\n" + std::to_string(n) + " 0 obj\n";
    const auto object = file.find(head);
    if (object == std::string::npos)
        return "<missing>";
    const auto length = file.find("/Length ", object);
    const auto start = file.find("stream\n", object) + 7;
    // The end comes from the /Length value, not from a search for the closing word, since a body
    // may hold any bytes. "/Length " is 8 characters, and stoull stops behind the digits.
    return file.substr(start, std::stoull(file.substr(length + 8)));
}

} // namespace

TEST_F(PdfWrite, StreamBodiesArriveWhereverTheStoreKeepsThem)
{
    // Small windows, so bodies spill, interleave and span many blocks.
    PdfBase doc(nullptr, 64, 4, 8, 2);
    struct Body {
        IPdfStream* stream;
        std::string bytes;
    };
    std::vector<Body> bodies;
    doc.getContents(doc.newPage(612, 792))->body() << "q Q\n";
    // The catalog holds this array and the array holds the streams; without that chain the write
    // would drop them as unreferenced.
    auto* held = new IPdfArray(&doc);
    doc.catalog->put("Bodies", held);
    auto add = [&](std::size_t size) {
        auto* stream = new IPdfStream(&doc);
        held->add(stream);
        // The count before the insertion serves as the seed, so no two bodies share one. Callers
        // get an index because growing the vector may move its elements.
        bodies.push_back({stream, pattern(static_cast<int>(bodies.size()), size)});
        return bodies.size() - 1;
    };
    auto put = [&](std::size_t which, std::size_t from, std::size_t count) {
        // Writes a slice of the recorded bytes, so the content expected later and the content
        // stored come from one source.
        bodies[which].stream->body().write(bodies[which].bytes.data() + from, static_cast<std::streamsize>(count));
    };
    // Two bodies written in turns, so their blocks alternate in the file.
    const std::size_t a = add(5000);
    const std::size_t b = add(3001);
    // The first body gets 50 slices of 100. The second gets 30 and then, at 3000, the single byte
    // left of its 3001.
    for (std::size_t at = 0; at < 5000; at += 100) {
        put(a, at, 100);
        if (at < 3001)
            put(b, at, std::min<std::size_t>(100, 3001 - at));
    }
    // A body that is never written to must still come out as a stream of length 0.
    add(0);
    const std::size_t whole = add(64 * 4 * 3);  // whole windows
    put(whole, 0, bodies[whole].bytes.size());
    // 63 and 65 lie on either side of the 64 given to the document above.
    for (std::size_t size : {1u, 63u, 65u, 700u}) {
        const std::size_t one = add(size);
        put(one, 0, size);
    }
    // The last two still hold the shared window buffers.
    const std::size_t holding = add(40);
    put(holding, 0, 40);
    const std::size_t last = add(30);
    put(last, 0, 30);

    const std::string file = path("bodies.pdf");
    auto writeAndCheck = [&](const char* when) {
        // Both layouts are written from the same document. The object numbers are read again after
        // each write, as writing may assign others.
        for (const bool linear : {false, true}) {
            doc.linearize = linear;
            writeDocument(doc, file);
            const std::string text = readFile(file);
            for (std::size_t i = 0; i < bodies.size(); ++i)
                EXPECT_EQ(bodyOf(text, bodies[i].stream->number), bodies[i].bytes) << when << " body " << i;
            expectValidPdf(file, 1);
        }
    };
    writeAndCheck("first write");

    // Bodies that grow after a write reach past what the store's file held.
    const std::string more = pattern(99, 2000);
    bodies[a].bytes += more;
    // Moves to the end of the body before adding to it, wherever the position was left, so that
    // the 2000 new bytes follow the 5000 old ones.
    bodies[a].stream->body().seekp(0, std::ios::end);
    bodies[a].stream->body().write(more.data(), static_cast<std::streamsize>(more.size()));
    for (int i = 0; i < 5; ++i) {
        const std::size_t later = add(900);
        put(later, 0, 900);
    }
    // The lambda refers to bodies itself, so this run also covers the five streams added since and
    // the longer first body.
    writeAndCheck("after growing");
}
