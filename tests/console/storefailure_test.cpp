// A temporary store that cannot be written, on every road that writes to it:
// the pages of calvora, ombrix and dolvex, JPEG and TIFF thumbnails, decoded
// TIFF pages (archive, rotate), sandrel through the library, and the
// generators. Each run stops with the store's own message and exit status 1,
// the earlier output keeps its bytes and nothing is left behind, whether a
// file-size limit or a full file system meets the store first. The built
// programs run in a fresh folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "console/calvorarun.h"
#include "jpegbmp/jpegfiles.h"
#include "support/imagefixtures.h"
#include "support/testsupport.h"

using namespace tsytest;

namespace {

std::string program(const std::string& name) { return std::string(TSY_BIN_DIR) + "/" + name; }

// Fills a file system to its last byte.
void fill(const std::string& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
}

class StoreFailureTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string at(const std::string& name) const { return dir / name; }

    void SetUp() override {
        ASSERT_EQ(::mkdir(at("config").c_str(), 0700), 0);
        // A text that fills many pages.
        std::string text;
        for (int i = 0; i < 30000; ++i)
            text += "Line " + std::to_string(i) + " of a text that fills many pages, one after the other.\n";
        writeFile(at("long.txt"), text);
        // Many small photos: pages whose objects outgrow the store's memory.
        ASSERT_EQ(::mkdir(at("photos").c_str(), 0700), 0);
        const std::string photo = jpegFiles().bytes("rgb.jpg");
        for (int i = 0; i < 300; ++i)
            writeFile(at("photos/p" + std::to_string(1000 + i) + ".jpg"), photo);
        // A bitmap whose rows outgrow it.
        writeFile(at("big.bmp"), noiseBmp(300, 7));
        // A photo whose thumbnail is decoded from 800 x 600 pixels, and a
        // bilevel scan whose decoded rows outgrow the TIFF converter's window.
        const CommandResult made = run("cd " + quote(dir.path()) +
                                       " && convert -size 1600x1200 gradient:red-blue -quality 80 big.jpg"
                                       " && convert -size 4000x3000 xc:white -fill black -draw 'rectangle 100,100 "
                                       "3000,2000' -monochrome -compress Group4 scan.tif");
        ASSERT_EQ(made.status, 0) << made.output;
    }
};

TEST_F(StoreFailureTest, AStoreThatCannotBeWrittenStopsTheRunOnEveryRoad) {
    struct Road {
        const char* what;
        const char* program;
        std::vector<std::string> args;
    };
    const std::vector<Road> roads = {
        {"calvora pages", "calvora", {"-o", "out.pdf", "long.txt"}},
        {"ombrix pages", "ombrix", {"-o", "out.pdf", "photos"}},
        {"dolvex pages", "dolvex", {"-o", "out.pdf", "big.bmp"}},
        {"ombrix thumbnails", "ombrix", {"-P", "thumbnail:true", "-o", "out.pdf", "big.jpg"}},
        {"JPEG thumbnails through the library", "sandrel", {"-P", "thumbnail:true", "-o", "out.pdf", "big.jpg"}},
        {"TIFF thumbnails", "sandrel", {"-P", "thumbnail:true", "-o", "out.pdf", "scan.tif"}},
        {"TIFF decoding", "sandrel", {"-P", "archive:true", "-o", "out.pdf", "scan.tif"}},
        {"TIFF pages turned", "sandrel", {"-P", "rotate:90", "-o", "out.pdf", "scan.tif"}},
        {"sandrel pages", "sandrel", {"-o", "out.pdf", "long.txt"}},
        {"quorbel", "quorbel", {"-o", "out.pdf", "300"}},
        {"vintrel", "vintrel", {"-o", "out.pdf", "300"}},
    };
    struct Limit {
        const char* what;
        std::string store; // the folder of the store's file
        std::string prefix; // before the program
        std::string reason;
        std::vector<std::string> leftInStore;
    };
    ASSERT_EQ(::mkdir(at("tmp").c_str(), 0700), 0);
    std::vector<Limit> limits = {
        {"a file-size limit", at("tmp"), "prlimit --fsize=100000 ", "File too large", {}},
    };
    ASSERT_EQ(::mkdir(at("full").c_str(), 0700), 0);
    const TmpfsMount full(at("full"), 0, "size=64k");
    if (full.mounted) {
        fill(at("full/filler"));
        limits.push_back({"a full file system", at("full"), "", "No space left on device", {"filler"}});
    } else {
        std::cout << "no tmpfs can be mounted here (" << full.error << "); only the file-size limit is tried\n";
    }

    for (const Limit& limit : limits) {
        for (const Road& road : roads) {
            SCOPED_TRACE(std::string(limit.what) + ", " + road.what);
            writeFile(at("out.pdf"), "earlier output\n");
            std::string command = "cd " + quote(dir.path()) + " && env -u WINDIR -u TMPDIR TMP=" +
                                  quote(limit.store) + " XDG_CONFIG_HOME=" + quote(at("config")) + " timeout 120 " +
                                  limit.prefix + quote(program(road.program));
            for (const std::string& a : road.args)
                command.append(1, ' ').append(quote(a));
            const CommandResult r = run(command);
            EXPECT_EQ(r.status, 1) << r.output;
            const std::string start = "**** Error: Could not write temporary file " + limit.store + "/tmps";
            const size_t from = r.output.find(start);
            EXPECT_NE(from, std::string::npos) << r.output;
            if (from != std::string::npos) {
                const std::string line = r.output.substr(from, r.output.find('\n', from) - from);
                EXPECT_TRUE(line.ends_with(": " + limit.reason)) << line;
            }
            // Taken for nothing else: no missing thumbnail, no skipped page or file.
            for (const char* other : {"Warning", "Thumbnail not generated", "Skipping", "unturned", "basic_ios"})
                EXPECT_EQ(r.output.find(other), std::string::npos) << other << " in\n" << r.output;
            EXPECT_EQ(readFile(at("out.pdf")), "earlier output\n");
            EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << r.output;
            EXPECT_EQ(listDir(limit.store), limit.leftInStore);
        }
    }
}

} // namespace
