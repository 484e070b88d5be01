#include "fonts/fontbase.h"
#include "fonts/fontresources.h"
#include "pdf/pdfbase.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

using namespace tsylib;

namespace {

struct RunResult {
    int status = -1;
    std::string output;  // stdout and stderr together
};

// Runs a program with an argument vector and collects what it prints.
RunResult run(const std::vector<std::string>& args)
{
    RunResult result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::array<char, 4096> buf;
    ssize_t n;
    while ((n = read(fds[0], buf.data(), buf.size())) > 0)
        result.output.append(buf.data(), static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class TempDir {
public:
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tsyfontsXXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()))
            path = buf.data();
    }
    ~TempDir()
    {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    std::string path;
};

} // namespace

TEST(FontsInPdf, StandardToolsSeeTheFontsAndWidths)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string file = dir.path + "/fonts.pdf";

    VFontBase registry;
    {
        PdfBase doc(&registry, 1024, 8, 20, 4);
        IPdfDict* page = doc.newPage(612, 792);
        // The two naming schemes side by side.
        doc.addFontToPage(page, "Helvetica WinAnsiEncoding", "");
        const std::string helv = findFontResourceName(doc, "Helvetica WinAnsiEncoding");
        const std::string cour = getStandardFontResourceName("Courier");
        doc.addFontToPage(page, "Courier", cour);
        IPdfStream* contents = doc.getContents(page);
        ASSERT_NE(contents, nullptr);
        contents->body() << "BT /" << helv << " 12 Tf 72 700 Td (Hello) Tj ET\n"
                  << "BT /" << cour << " 12 Tf 72 650 Td (Courier) Tj ET\n";
        std::ofstream out(file, std::ios::binary);
        doc.write(out, file);
        out.close();
        ASSERT_TRUE(out);
    }

    const RunResult check = run({"qpdf", "--check", file});
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;

    const RunResult fonts = run({"pdffonts", file});
    EXPECT_EQ(fonts.status, 0) << fonts.output;
    for (const char* name : {"Helvetica", "Courier"}) {
        const std::regex line(std::string("\\n") + name + " +Type 1 ");
        EXPECT_TRUE(std::regex_search(fonts.output, line)) << name << "\n" << fonts.output;
    }

    const RunResult text = run({"pdftotext", "-bbox", file, "-"});
    EXPECT_EQ(text.status, 0) << text.output;
    std::smatch m;
    const std::regex word("xMin=\"([0-9.]+)\"[^>]*xMax=\"([0-9.]+)\"[^>]*>Hello</word>");
    ASSERT_TRUE(std::regex_search(text.output, m, word)) << text.output;
    auto number = [](const std::string& t) {
        double v = 0;
        std::from_chars(t.data(), t.data() + t.size(), v);
        return v;
    };
    const double width = number(m[2].str()) - number(m[1].str());
    EXPECT_NEAR(width, 27.336, 0.01);
    EXPECT_NEAR(width, registry.getMetricsBySpec("Helvetica WinAnsiEncoding")->getTextWidth("Hello", 12), 0.01);
}
