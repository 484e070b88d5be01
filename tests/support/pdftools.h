// Judging PDFs with the standard tools: qpdf's check (plain and linearised),
// the images pdfimages lists and the pixels mutool renders. Every helper
// runs the tool on a file; a missing tool fails the test that asks for it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace tsytest {

// qpdf --check finds nothing wrong: exit status 0, not even a warning, and
// its line for a file without syntax or stream errors. The report is what
// qpdf said.
inline bool qpdfFindsNothingWrong(const std::string& file, std::string* report = nullptr) {
    const CommandResult check = qpdfCheck(file);
    if (report)
        *report = check.output;
    return check.status == 0 && check.output.find("WARNING") == std::string::npos &&
           check.output.find("No syntax or stream encoding errors") != std::string::npos;
}

// The pages of a PDF as qpdf counts them; -1 when qpdf cannot tell.
inline int qpdfPageCount(const std::string& file) {
    const CommandResult n = runProgram({"qpdf", "--show-npages", file});
    return n.status == 0 ? std::stoi(n.output) : -1;
}

// The same once qpdf --check finds nothing wrong with the file; -1 otherwise.
inline int checkedPageCount(const std::string& file) {
    return qpdfFindsNothingWrong(file) ? qpdfPageCount(file) : -1;
}

// The same as a test expectation, with qpdf's report when it fails.
inline void expectQpdfClean(const std::string& file) {
    std::string report;
    EXPECT_TRUE(qpdfFindsNothingWrong(file, &report)) << file << "\n" << report;
}

// The integer after "/key " in the text, -1 when there is none.
inline long long pdfValueOf(const std::string& text, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("/" + key + " (\\d+)")))
        return -1;
    return std::stoll(m[1]);
}

// The standard tools find nothing wrong with a linearised file of `pages` pages.
inline void expectLinearized(const std::string& file, int pages) {
    const CommandResult linearization = runProgram({"qpdf", "--check-linearization", file});
    EXPECT_EQ(linearization.status, 0) << linearization.output;
    EXPECT_NE(linearization.output.find("no linearization errors"), std::string::npos) << linearization.output;
    const CommandResult check = qpdfCheck(file);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("File is linearized"), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;
    const CommandResult info = runProgram({"pdfinfo", file});
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Optimized:\\s+yes"))) << info.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info.output, m, std::regex("Pages:\\s+(\\d+)"))) << info.output;
    EXPECT_EQ(std::stoi(m[1]), pages);
    const std::string bytes = readFile(file);
    EXPECT_EQ(pdfValueOf(bytes.substr(0, 200), "L"), static_cast<long long>(bytes.size()));
}

// One line of `pdfimages -list`.
struct PdfImageEntry {
    int page = 0;
    int number = 0;
    std::string type; // "image", "mask", "smask", "stencil"
    int width = 0;
    int height = 0;
    std::string color; // "gray", "rgb", "cmyk", "index", ...
    int components = 0;
    int bitsPerComponent = 0;
    std::string encoding; // "image" (Flate or none), "jpeg", "ccitt", ...
    bool interpolate = false;
    int object = 0;
};

// The images of a PDF as pdfimages lists them, in its order.
inline std::vector<PdfImageEntry> pdfImages(const std::string& file) {
    const CommandResult listed = runProgram({"pdfimages", "-list", file});
    EXPECT_EQ(listed.status, 0) << listed.output;
    std::vector<PdfImageEntry> images;
    std::istringstream lines(listed.output);
    std::string line;
    bool table = false;
    while (std::getline(lines, line)) {
        if (!table) {
            table = line.rfind("-----", 0) == 0;
            continue;
        }
        std::istringstream fields(line);
        PdfImageEntry e;
        std::string interpolate;
        if (fields >> e.page >> e.number >> e.type >> e.width >> e.height >> e.color >> e.components >>
            e.bitsPerComponent >> e.encoding >> interpolate >> e.object) {
            e.interpolate = interpolate == "yes";
            images.push_back(e);
        }
    }
    return images;
}

// A rendered page: rows top to bottom, `channels` bytes a pixel.
struct RenderedPage {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;

    const uint8_t* at(int x, int y) const {
        return pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                                   static_cast<size_t>(channels);
    }
};

// Reads a binary PGM (P5), PPM (P6) or PAM (P7) file of 8-bit samples.
inline RenderedPage readNetpbm(const std::string& path) {
    RenderedPage page;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    int maxval = 0;
    if (magic == "P5" || magic == "P6") {
        in >> page.width >> page.height >> maxval;
        page.channels = magic == "P5" ? 1 : 3;
    } else if (magic == "P7") {
        std::string key;
        while (in >> key && key != "ENDHDR") {
            if (key == "WIDTH")
                in >> page.width;
            else if (key == "HEIGHT")
                in >> page.height;
            else if (key == "DEPTH")
                in >> page.channels;
            else if (key == "MAXVAL")
                in >> maxval;
            else
                in.ignore(1 << 16, '\n');
        }
    }
    in.get(); // the single white-space byte before the samples
    if (maxval != 255 || page.width <= 0 || page.height <= 0 || page.channels <= 0) {
        ADD_FAILURE() << path << " is no 8-bit netpbm image";
        return RenderedPage{};
    }
    page.pixels.resize(static_cast<size_t>(page.width) * static_cast<size_t>(page.height) *
                       static_cast<size_t>(page.channels));
    in.read(reinterpret_cast<char*>(page.pixels.data()), static_cast<std::streamsize>(page.pixels.size()));
    if (in.gcount() != static_cast<std::streamsize>(page.pixels.size()))
        ADD_FAILURE() << path << " is cut short";
    return page;
}

// Page `page` (from 1) of a PDF as mutool draws it at `dpi`: "gray" gives one
// channel (PGM), "rgb" three (PPM), "rgba" four (PAM). Antialiasing is off by
// default, so edges come out as exact pixels.
inline RenderedPage renderPage(const std::string& file, int page, int dpi, const std::string& colorspace = "gray",
                               int antialiasBits = 0) {
    TempDir folder("tsyrender-");
    const std::string extension = colorspace == "gray" ? ".pgm" : colorspace == "rgb" ? ".ppm" : ".pam";
    const std::string out = folder / ("page" + extension);
    const CommandResult drawn =
        runProgram({"mutool", "draw", "-q", "-r", std::to_string(dpi), "-A", std::to_string(antialiasBits), "-c",
                    colorspace, "-o", out, file, std::to_string(page)});
    EXPECT_EQ(drawn.status, 0) << drawn.output;
    if (drawn.status != 0)
        return RenderedPage{};
    return readNetpbm(out);
}

// What pdfinfo shows, in UTF-8, for an Info entry it lists (Title, Subject,
// Keywords, Author, Creator, Producer); empty when it shows none.
inline std::string pdfInfoEntry(const std::string& file, const std::string& key) {
    const CommandResult info = runProgram({"pdfinfo", "-enc", "UTF-8", file});
    EXPECT_EQ(info.status, 0) << info.output;
    std::istringstream lines(info.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + ":", 0) != 0)
            continue;
        const size_t value = line.find_first_not_of(' ', key.size() + 1);
        return value == std::string::npos ? std::string() : line.substr(value);
    }
    return std::string();
}

// The string values of every "key": "value" pair in qpdf's JSON, in order
// and unescaped; qpdf gives text strings in UTF-8.
inline std::vector<std::string> qpdfJsonValues(const std::string& json, const std::string& key) {
    std::vector<std::string> values;
    const std::string opening = "\"" + key + "\": \"";
    for (size_t at = json.find(opening); at != std::string::npos; at = json.find(opening, at)) {
        at += opening.size();
        std::string value;
        while (at < json.size() && json[at] != '"') {
            char c = json[at++];
            if (c == '\\' && at < json.size()) {
                c = json[at++];
                if (c == 'u' && at + 4 <= json.size()) {
                    const unsigned long code = std::stoul(json.substr(at, 4), nullptr, 16);
                    at += 4;
                    if (code < 0x80) {
                        value += static_cast<char>(code);
                    } else if (code < 0x800) {
                        value += static_cast<char>(0xC0 | (code >> 6));
                        value += static_cast<char>(0x80 | (code & 0x3F));
                    } else {
                        value += static_cast<char>(0xE0 | (code >> 12));
                        value += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                        value += static_cast<char>(0x80 | (code & 0x3F));
                    }
                    continue;
                }
                c = c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
            }
            value += c;
        }
        values.push_back(value);
    }
    return values;
}

// The outline titles of a PDF as qpdf reads them, in UTF-8, in order.
inline std::vector<std::string> outlineTitles(const std::string& file) {
    const CommandResult json = runProgram({"qpdf", "--json", "--json-key=outlines", file});
    EXPECT_EQ(json.status, 0) << json.output;
    return qpdfJsonValues(json.output, "title");
}

} // namespace tsytest
