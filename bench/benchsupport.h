// What the benchmarks share: timing, a scratch folder, the large text
// document the write benchmarks write, and running the built programs.
#pragma once

#include "pdf/pdfbase.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace benchsupport {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The size of a file in bytes; -1 when there is none.
inline long long fileSize(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// A fresh folder in $TMP, $TMPDIR or /tmp, removed with everything in it at
// the end. Without one there is nothing to measure: the program ends.
class ScratchFolder {
public:
    // In `folder` when given, else in $TMP, $TMPDIR or /tmp.
    explicit ScratchFolder(const std::string& prefix, const std::string& folder = std::string())
    {
        const char* base = std::getenv("TMP");
        if (!base || !*base)
            base = std::getenv("TMPDIR");
        const std::string parent = !folder.empty() ? folder : base && *base ? base : "/tmp";
        path = parent + "/" + prefix + "XXXXXX";
        if (!mkdtemp(path.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
    }
    ~ScratchFolder()
    {
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..")
                    unlink((path + "/" + name).c_str());
            }
            closedir(d);
        }
        rmdir(path.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string operator/(const std::string& name) const { return path + "/" + name; }

    std::string path;
};

// The load of the write benchmarks: pages of 70 text lines each, about 5 KB
// of contents a page. When `font` is given, every page's resources name it
// /F1, so one object is shared by all pages.
inline void addTextPages(tsylib::PdfBase& doc, int pageCount, tsylib::IPdfDict* font = nullptr)
{
    using namespace tsylib;
    std::string line;
    for (int i = 0; i < pageCount; ++i) {
        IPdfDict* page = doc.newPage(612, 792);
        if (font) {
            auto* fonts = new PdfDict;
            fonts->put("F1", font);
            dynamic_cast<PdfDict*>(page->get("Resources"))->put("Font", fonts);
        }
        IPdfStream* contents = doc.getContents(page);
        for (int row = 0; row < 70; ++row) {
            line = "BT /F1 10 Tf 72 " + std::to_string(760 - row * 10) + " Td (page " + std::to_string(i) +
                   " row " + std::to_string(row) + " some text to fill the line) Tj ET\n";
            contents->body().write(line.data(), static_cast<std::streamsize>(line.size()));
        }
    }
    doc.setInfo("Title", "Benchmark");
}

// Writes the document to a file, as an output is written; the seconds it took.
inline double timedWrite(tsylib::PdfBase& doc, const std::string& path)
{
    const auto start = Clock::now();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    doc.write(out, path);
    out.close();
    return seconds(start);
}

// What a child program did: its exit status (-1 when it did not exit), its
// wall time and its peak resident size.
struct Outcome {
    int status = -1;
    double seconds = 0;
    long peakKiB = 0;
};

// Runs a program with its output going to `outputFile`; measures the wall time
// and the child's peak resident size.
inline Outcome runChild(const std::vector<std::string>& args, const std::string& outputFile)
{
    Outcome result;
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return result;
    if (pid == 0) {
        ::unsetenv("WINDIR");
        const int fd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    result.seconds = seconds(start);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakKiB = usage.ru_maxrss;
    return result;
}

// The fastest of `runs` runs of a program, each with `made` (the file it
// writes) removed first; the first failing run when one fails.
inline Outcome best(const std::vector<std::string>& args, const std::string& output, const std::string& made,
                    int runs)
{
    Outcome fastest;
    for (int i = 0; i < runs; ++i) {
        ::unlink(made.c_str());
        const Outcome o = runChild(args, output);
        if (i == 0 || o.seconds < fastest.seconds || o.status != 0)
            fastest = o;
        if (o.status != 0)
            break;
    }
    return fastest;
}

// A path relative to this program's folder.
inline std::string programBeside(const char* relative)
{
    std::string self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
    if (n <= 0)
        return relative;
    self.resize(static_cast<size_t>(n));
    return self.substr(0, self.rfind('/') + 1) + relative;
}

} // namespace benchsupport
