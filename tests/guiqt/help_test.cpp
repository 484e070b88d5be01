// The help pages the build puts in "docs" beside the programs' folder: the
// window opens them through the desktop and says where they are when the
// desktop cannot open them, and they hold together (well-formed, every link
// reaches a page and an anchor that exist, the profiles as shipped).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QXmlStreamReader>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <optional>
#include <set>

#include "foundation/maker.h"
#include "foundation/ostools.h"
#include "gui/core/logfile.h"
#include "gui/core/settingsstore.h"
#include "gui/qt/formabout.h"
#include "gui/qt/formmain.h"
#include "gui/qt/formwatchwizard.h"
#include "gui/qt/qtservices.h"
#include "guiqt/formhelpers.h"
#include "support/guifakes.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsylib::gui;
using namespace tsytest;

namespace {

using Words = std::vector<std::string>;

const std::string buildDocs = directoryPart(TSY_BIN_DIR) + "docs";

// Records what is opened, and has the desktop's opener end as the test says.
class FailingDesktop : public RecordingDesktop {
public:
    std::string failure; // empty: the opener succeeds

    void openFileWatched(const std::string& path, std::function<void(const std::string&)> ended) override {
        opened.push_back(path);
        ended(failure);
    }
    void openAddressWatched(const std::string& address, std::function<void(const std::string&)> ended) override {
        opened.push_back(address);
        ended(failure);
    }
};

// A window whose program folder is dir/bin, with the build's help folder as
// dir/docs beside it.
class HelpTest : public ::testing::Test, protected FrontEndEnvironment {
protected:
    std::optional<ScopedCwd> cwd;
    const std::string program = dir / "bin/";
    LogFile log;
    MemorySettingsStore settings;
    RecordingPrompts prompts;
    RecordingDialogs dialogs;
    FailingDesktop desktop;
    ScriptedModal modal;

    void SetUp() override {
        for (const char* folder : {"config", "tmp", "bin", "work"})
            ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0) << folder;
        for (const char* file : {"wtessaly.ini", "calvora.ini"})
            writeFile(program + file, readFile(std::string(TSY_BIN_DIR) + "/" + file));
        ASSERT_EQ(::symlink(buildDocs.c_str(), (dir / "docs").c_str()), 0);
        cwd.emplace(dir / "work");
        int32_t level = 0;
        log.openLog(level, {"wtessaly"}, dir / "wtessaly.log");
    }

    std::unique_ptr<TFormMain> start() {
        auto form = std::make_unique<TFormMain>(
            Words{"/opt/wtessaly"}, program,
            FormServices{&log, &settings, &prompts, &dialogs, &desktop, nullptr, nullptr, &modal});
        form->FormCreate();
        EXPECT_FALSE(form->startupFailed()) << (prompts.boxes.empty() ? "" : prompts.boxes[0].text);
        return form;
    }
};

TEST_F(HelpTest, HelpOpensTheIndexAndF1InTheWizardTheFrontEndPage) {
    for (const char* page : {"index.html", "wtessaly.html"})
        EXPECT_TRUE(fileExists(buildDocs + "/" + page)) << page;

    auto form = start();
    // F1 reaches the active window's shortcuts; the offscreen platform
    // activates no window by itself.
    form->show();
    QApplication::setActiveWindow(form.get());
    form->TessalyToolsHelp->trigger();
    form->ToolButtonHelp->trigger();
    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_EQ(desktop.opened, Words(3, dir / "docs/index.html"));

    desktop.opened.clear();
    modal.answer = [&](QDialog& d) {
        QApplication::setActiveWindow(&d);
        QTest::keyClick(static_cast<TFormWatchWizard&>(d).EditTitle, Qt::Key_F1);
        return static_cast<int>(QDialog::Rejected);
    };
    form->WatchFolderWizard1->trigger();
    EXPECT_EQ(modal.shown, Words{"FormWatchWizard"});
    EXPECT_TRUE(prompts.boxes.empty()) << prompts.boxes[0].text;
    ASSERT_EQ(desktop.opened, Words{dir / "docs/wtessaly.html"});
    EXPECT_NE(readFile(desktop.opened[0]).find("<h2 id=\"watch\">"), std::string::npos);
}

// Without a working program for web pages the user learns where the page is,
// to open it by hand: a help page, and the home page from the Help menu, its
// tool button and the About box's link.
TEST_F(HelpTest, APageTheDesktopCannotOpenIsNamedInABox) {
    desktop.failure = "xdg-open ended with exit status 3";
    auto form = start();
    const std::string why = " could not be shown: xdg-open ended with exit status 3. Open it in a web browser.";
    const std::string homePage = "The home page " + std::string(makerWebAddress) + why;
    const struct {
        const char* action;
        std::function<void()> open;
        std::string box;
    } cases[] = {
        {"Help", [&] { form->TessalyToolsHelp->trigger(); }, "The help page " + (dir / "docs/index.html") + why},
        {"F1 in the wizard",
         [&] {
             modal.answer = [&](QDialog& d) {
                 static_cast<TFormWatchWizard&>(d).FormHelp();
                 return static_cast<int>(QDialog::Rejected);
             };
             form->WatchFolderWizard1->trigger();
         },
         "The help page " + (dir / "docs/wtessaly.html") + why},
        {"Home Page", [&] { form->MenuWebPage->trigger(); }, homePage},
        {"the home page button", [&] { form->SpeedButton1->click(); }, homePage},
        {"the About box's link",
         [&] {
             modal.answer = [&](QDialog& d) {
                 emit static_cast<TFormAbout&>(d).LabelSiteLabel->linkActivated("site");
                 return static_cast<int>(QDialog::Accepted);
             };
             form->About->trigger();
         },
         homePage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        prompts.boxes.clear();
        c.open();
        ASSERT_EQ(prompts.boxes.size(), 1u);
        EXPECT_EQ(prompts.boxes[0].caption, "Tessaly Tools Warning");
        EXPECT_EQ(prompts.boxes[0].text, c.box);
    }
    // An opener that did its work is not reported.
    desktop.failure.clear();
    prompts.boxes.clear();
    form->TessalyToolsHelp->trigger();
    form->MenuWebPage->trigger();
    EXPECT_TRUE(prompts.boxes.empty()) << prompts.boxes[0].text;
    EXPECT_EQ(desktop.opened.back(), makerWebAddress);
}

// The desktop's opener is watched to its end, for a file as for an address:
// a failing status or an opener that cannot start is reported, a success as
// nothing wrong.
TEST(DesktopLauncherTest, AWatchedOpeningReportsHowTheOpenerEnded) {
    struct Case {
        const char* opener;  // its exit status; none: no opener on PATH
        const char* address; // opened instead of a file
        const char* reason;  // how the end is reported
    };
    const Case cases[] = {
        {nullptr, nullptr, "xdg-open could not be started: "},
        {"3", nullptr, "xdg-open ended with exit status 3"},
        {"3", "https://tessaly.example/help?page=1&x=2", "xdg-open ended with exit status 3"},
        {"0", nullptr, ""},
        {"0", "https://tessaly.example/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.opener ? c.opener : "no opener") + (c.address ? " address" : " file"));
        TempDir dir;
        ScopedEnvVar path("PATH", dir.path().c_str());
        const std::string target = c.address ? std::string(c.address) : dir / "page.html";
        if (c.opener) {
            writeFile(dir / "xdg-open",
                      "#!/bin/sh\nprintf %s \"$1\" > '" + (dir / "ran.part") + "'\n/bin/mv '" + (dir / "ran.part") +
                          "' '" + (dir / "ran") + "'\nexit " + c.opener + "\n");
            ASSERT_EQ(::chmod((dir / "xdg-open").c_str(), 0755), 0);
        }
        std::optional<std::string> reason;
        const auto ended = [&reason](const std::string& text) { reason = text; };
        if (c.address)
            QtDesktopLauncher().openAddressWatched(target, ended);
        else
            QtDesktopLauncher().openFileWatched(target, ended);
        ASSERT_TRUE(QTest::qWaitFor([&reason] { return reason.has_value(); }, 20000));
        EXPECT_EQ(reason->rfind(c.reason, 0), 0u) << *reason;
        if (!*c.reason) {
            EXPECT_EQ(*reason, "");
        }
        if (c.opener) {
            EXPECT_EQ(readFile(dir / "ran"), target);
        }
    }
}

// One help page read as XML: its ids and the targets of its links.
struct Page {
    std::string error; // empty when well-formed
    std::set<std::string> ids;
    std::vector<std::string> duplicateIds;
    std::vector<std::string> links;
};

Page readPage(const std::string& path) {
    Page page;
    QXmlStreamReader xml(QByteArray::fromStdString(readFile(path)));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (attributes.hasAttribute("id") && !page.ids.insert(attributes.value("id").toString().toStdString()).second)
            page.duplicateIds.push_back(attributes.value("id").toString().toStdString());
        if (xml.name() == QStringLiteral("a"))
            page.links.push_back(attributes.value("href").toString().toStdString());
    }
    if (xml.hasError())
        page.error = xml.errorString().toStdString() + " at line " + std::to_string(xml.lineNumber());
    return page;
}

TEST(HelpPagesTest, AreWellFormedAndEveryLinkReachesAnAnchor) {
    std::map<std::string, Page> pages;
    for (const std::string& name : listDir(buildDocs))
        if (name.size() > 5 && name.ends_with(".html"))
            pages[name] = readPage(buildDocs + "/" + name);
    ASSERT_TRUE(pages.contains("index.html") && pages.contains("wtessaly.html"));
    for (const auto& [name, page] : pages) {
        EXPECT_EQ(page.error, "") << name;
        EXPECT_EQ(page.duplicateIds, Words{}) << name;
        for (const std::string& link : page.links) {
            if (link.starts_with("https://"))
                continue;
            const size_t hash = link.find('#');
            const std::string file = link.substr(0, hash);
            const auto target = file.empty() ? pages.find(name) : pages.find(file);
            ASSERT_NE(target, pages.end()) << name << ": " << link;
            if (hash != std::string::npos) {
                EXPECT_TRUE(target->second.ids.contains(link.substr(hash + 1))) << name << ": " << link;
            }
        }
    }
}

// The profiles that the help lists for a program are the shipped ones, each
// with its description.
TEST(HelpPagesTest, ListTheShippedProfiles) {
    const std::string index = readFile(buildDocs + "/index.html");
    const struct {
        const char* profileFile;
        const char* section;
    } programs[] = {{"calvora.ini", "calvora"}, {"ombrix.ini", "ombrix"},   {"dolvex.ini", "dolvex"},
                    {"sandrel.ini", "sandrel"}, {"morvesk.ini", "tiff"},    {"quorbel.ini", "quorbel"},
                    {"vintrel.ini", "vintrel"}};
    for (const auto& program : programs) {
        const size_t start = index.find(std::string("id=\"") + program.section + "\"");
        ASSERT_NE(start, std::string::npos) << program.section;
        const size_t end = index.find("<h", index.find('>', start));
        const std::string part = index.substr(start, end - start);
        const std::string ini = readFile(std::string(TSY_BIN_DIR) + "/" + program.profileFile);
        size_t profiles = 0;
        for (size_t at = 0, next = 0; at < ini.size(); at = next + 1) {
            next = ini.find('\n', at);
            if (next == std::string::npos)
                next = ini.size();
            const std::string line = ini.substr(at, next - at);
            if (line.starts_with("[") && !line.starts_with("[_")) {
                ++profiles;
                const std::string name = line.substr(1, line.find(']') - 1);
                EXPECT_NE(part.find("<tr><td><code>" + name + "</code></td>"), std::string::npos)
                    << program.section << ": " << name;
            } else if (line.starts_with("description=")) {
                EXPECT_NE(part.find("<td>" + line.substr(12) + "</td>"), std::string::npos)
                    << program.section << ": " << line;
            }
        }
        EXPECT_GT(profiles, 0u) << program.profileFile;
    }
}

} // namespace
