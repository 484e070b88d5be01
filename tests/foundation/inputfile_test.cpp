#include "foundation/inputfile.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

using namespace tsylib;
using namespace tsytest;

namespace {

std::string all(InputFile& in) {
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Only a regular file is opened, and opening never waits: a FIFO without a
// writer, a folder or a device in the file's place is refused at once.
TEST(InputFile, OpensOnlyRegularFilesWithoutWaiting) {
    TempDir dir;
    writeFile(dir / "f.txt", "abc");
    ::mkdir((dir / "sub").c_str(), 0755);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("f.txt", (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink("pipe", (dir / "pipelink").c_str()), 0);
    struct Case {
        std::string path;
        InputFile::FinalLink link;
        bool opened;
        std::string reason;
    } cases[] = {
        {dir / "f.txt", InputFile::FinalLink::follow, true, ""},
        {dir / "link", InputFile::FinalLink::follow, true, ""},
        {dir / "link", InputFile::FinalLink::refuse, false, "Too many levels of symbolic links"},
        {dir / "sub", InputFile::FinalLink::follow, false, "not a regular file"},
        {dir / "pipe", InputFile::FinalLink::follow, false, "not a regular file"},
        {dir / "pipelink", InputFile::FinalLink::follow, false, "not a regular file"},
        {"/dev/null", InputFile::FinalLink::follow, false, "not a regular file"},
        {dir / "missing", InputFile::FinalLink::follow, false, "No such file or directory"},
        {"", InputFile::FinalLink::follow, false, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        InputFile in;
        EXPECT_EQ(in.open(c.path, c.link), c.opened);
        EXPECT_EQ(in.is_open(), c.opened);
        EXPECT_EQ(in.fail(), !c.opened);
        if (c.opened)
            EXPECT_EQ(all(in), "abc");
        else
            EXPECT_EQ(in.reason(), c.reason);
    }
}

// A file that grows while it is read is read up to the size it had when it
// was opened; one that shrinks ends early.
TEST(InputFile, ReadsNoFurtherThanTheSizeAtOpen) {
    TempDir dir;
    const std::string path = dir / "log.txt";
    writeFile(path, "0123456789");
    InputFile in(path);
    ASSERT_TRUE(in.is_open());
    EXPECT_EQ(in.size(), 10);
    {
        std::ofstream more(path, std::ios::binary | std::ios::app);
        more << std::string(200000, 'x');
    }
    EXPECT_EQ(all(in), "0123456789");

    InputFile shrinking(path);
    ASSERT_EQ(::truncate(path.c_str(), 4), 0);
    EXPECT_EQ(all(shrinking), "0123");
    EXPECT_FALSE(shrinking.bad());
}

// Seeks and large reads across the buffer's edges give the file's bytes.
TEST(InputFile, SeeksAndReadsLikeAFileStream) {
    TempDir dir;
    std::string content;
    for (int i = 0; i < 300000; ++i)
        content.push_back(static_cast<char>('a' + i % 26));
    writeFile(dir / "big", content);
    InputFile in(dir / "big");
    ASSERT_TRUE(in.is_open());

    std::string part(100000, '\0');
    ASSERT_TRUE(in.read(part.data(), 10));
    ASSERT_TRUE(in.read(part.data(), static_cast<std::streamsize>(part.size())));
    EXPECT_EQ(part, content.substr(10, part.size()));
    EXPECT_EQ(in.tellg(), std::streampos(100010));

    for (const std::streamoff at : {std::streamoff(0), std::streamoff(65535), std::streamoff(65536),
                                    std::streamoff(299999), std::streamoff(70000)}) {
        in.clear();
        in.seekg(at);
        EXPECT_EQ(in.get(), content[static_cast<size_t>(at)]) << at;
    }
    in.seekg(-3, std::ios::end);
    EXPECT_EQ(all(in), content.substr(content.size() - 3));
    in.clear();
    in.seekg(300001);
    EXPECT_TRUE(in.fail()) << "no seek past the end";

    in.clear();
    in.seekg(5);
    std::string rest(400000, '\0');
    in.read(rest.data(), static_cast<std::streamsize>(rest.size()));
    EXPECT_EQ(in.gcount(), 299995);
    EXPECT_TRUE(in.eof());
}

} // namespace
