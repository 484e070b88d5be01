// A text converter with an open document, for the layout tests: set
// parameters, convert texts from memory, read the page content streams back
// and write the PDF for the standard tools.
#pragma once

#include "converter/converter.h"
#include "fonts/fontbase.h"
#include "pdf/pdfbase.h"
#include "pdf/pdfindirect.h"
#include "pdf/pdfobject.h"
#include "text/textconverter.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace layouttest {

using namespace tsylib;

inline std::string streamBody(IPdfStream* stream)
{
    std::iostream& in = stream->body();
    in.flush();
    in.clear();
    in.seekg(0);
    std::string body((std::istreambuf_iterator<char>(in.rdbuf())), std::istreambuf_iterator<char>());
    in.clear();
    in.seekp(0, std::ios::end);
    return body;
}

struct ToolRun {
    int status = -1;
    std::string output;
};

inline ToolRun runTool(const std::string& command)
{
    ToolRun result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        result.output.append(chunk, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class TempFolder {
public:
    TempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tsylayout-XXXXXX";
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~TempFolder()
    {
        if (!path.empty())
            runTool("rm -rf '" + path + "'");
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string path;
};

class LayoutRig {
public:
    VFontBase fonts;
    TextConverter tc;

    LayoutRig()
    {
        tc.fontRegistry = &fonts;
        tc.setCommonParameterDefaults();
        tc.setParameterDefaults();
        apply();
        open();
    }

    // Sets parameters and applies the whole parameter pass again.
    LayoutRig& set(const std::vector<std::pair<std::string, std::string>>& values)
    {
        for (const auto& [key, value] : values)
            tc.parameters[key] = value;
        apply();
        return *this;
    }

    void apply()
    {
        tc.applyCommonParameters();
        tc.applyParameters();
    }

    // A fresh output document, as creating an output does, with the layout
    // state of a new converter.
    void open()
    {
        tc.document = std::make_unique<PdfBase>(&fonts, 2048, 16, 48, 4);
        tc.pageBlank = true;
        tc.wordSpacing = 0.0f;
        tc.charSpacing = 0.0f;
        tc.statistics->pagesInPdf = 0;
        tc.statistics->pagesInFile = 0;
        tc.statistics->pageNumber = 1;
        tc.statistics->totalPages = 0;
    }

    IPdfDict* convert(const std::string& text, const std::string& title = "input")
    {
        std::istringstream in(text);
        return tc.convertStream(in, title);
    }

    // What convertStream does around its lines, for driving layoutLine directly.
    void startInput(const std::string& title = "input")
    {
        tc.currentTitle = title;
        tc.procSet = new IPdfArray(tc.document.get());
        tc.beginDocument();
    }
    void finishInput()
    {
        tc.endColumn();
        tc.endPage();
        tc.endDocument();
    }

    std::deque<IPdfDict*>& pages() { return tc.document->pages; }

    // Every page's own content, pages separated by a line "%page".
    std::string allContent()
    {
        std::string all;
        for (size_t i = 0; i < pages().size(); ++i)
            all += "%page\n" + content(i);
        return all;
    }

    // The page's own content stream: the last one of its /Contents.
    static IPdfStream* ownStream(IPdfDict* page)
    {
        PdfObject* value = page->get("Contents");
        if (auto* single = dynamic_cast<IPdfStream*>(value))
            return single;
        if (auto* list = dynamic_cast<PdfArray*>(value))
            return list->empty() ? nullptr : dynamic_cast<IPdfStream*>(list->at(list->size() - 1));
        return nullptr;
    }

    std::string content(size_t pageIndex)
    {
        IPdfStream* stream = ownStream(pages().at(pageIndex));
        return stream ? streamBody(stream) : std::string();
    }

    // Writes the document to `path` the way an output is closed.
    void write(const std::string& path)
    {
        tc.outputName = path;
        tc.closePdf();
    }

    // The strings shown by the text operators of a content stream, in order.
    static std::vector<std::string> shownTexts(const std::string& content)
    {
        std::vector<std::string> shown;
        for (size_t i = 0; i < content.size(); ++i) {
            if (content[i] != '(')
                continue;
            std::string text;
            size_t j = i + 1;
            for (; j < content.size() && content[j] != ')'; ++j) {
                if (content[j] == '\\' && j + 1 < content.size())
                    ++j;
                text += content[j];
            }
            shown.push_back(text);
            i = j;
        }
        return shown;
    }
};

} // namespace layouttest
