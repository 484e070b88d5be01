#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "converter/converter.h"
#include "testconverter.h"

using namespace tsylib;
using tsytest::PageConverter;

namespace {

TEST(CommonDefaults, EnterEveryKeyWithItsDefault) {
    PageConverter c;
    c.parameters["BookMark"] = "true"; // differs from a common key only in case
    c.parameters["paper"] = "A4";      // not a common key
    c.setCommonParameterDefaults();

    EXPECT_EQ(c.parameters.size(), 38u); // the 37 common keys and paper
    auto it = c.parameters.find("bookmark");
    ASSERT_NE(it, c.parameters.end());
    EXPECT_EQ(static_cast<const std::string&>(it->first), "BookMark");
    EXPECT_EQ(it->second, "false");
    EXPECT_EQ(c.parameters["paper"], "A4");

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"thumbnail", "false"}, {"openaction", "none"}, {"icompression", "true"},
        {"flatelevel", "9"}, {"defaultdpi", "300"}, {"copydirectory", ""},
        {"canvassize", ".5MB"}, {"annotationappearance", "0 0 1 rg"},
        {"annotationrectangle", "18 -38 -18 -18"}, {"annotationfont", "Helvetica WinAnsiEncoding"},
        {"annotationfontheight", "10"}, {"annotationoptions", "allpages=false"},
        {"verboselevel", "2"}, {"info", ""}, {"textlayeroptions", ">@-###.txt"},
        {"bookmarkdelimiter", "\\"}, {"bookmarkdisplay", "open"}, {"tocfilename", "tttoc.txt"},
        {"tocstring1", "&A ... &p"}, {"tocstring4", "&A ... &p"}, {"anglemode", "angle"},
        {"angle", "0"}, {"garbagecollection", "true"}, {"maxpages", "0"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(c.parameters[key], value) << key;
    EXPECT_EQ(c.parameters["bookmarkdelimiter"].size(), 1u);
    EXPECT_EQ(IniProfile::parseNumber("canvassize", c.parameters["canvassize"]), 524288);

    const IniProfile first = c.parameters;
    c.setCommonParameterDefaults();
    EXPECT_EQ(c.parameters, first);
}

// One parameter set on top of the defaults, and what applying it gives.
struct ApplyCase {
    std::string key;
    std::string value;
    std::function<void(const PageConverter&)> check; // when it applies
    std::string error;                                // when it fails
    int32_t code;

    ApplyCase(std::string k, std::string v, std::function<void(const PageConverter&)> c,
              std::string e = "", int32_t errorCode = 0)
        : key(std::move(k)), value(std::move(v)), check(std::move(c)), error(std::move(e)), code(errorCode) {}
};

const char* const kBoolError = "', try 'True' or 'False'";

std::vector<ApplyCase> applyCases() {
    return {
        {"bookmark", "true", [](auto& c) { EXPECT_TRUE(c.bookmark); }},
        {"bookmark", "Yes", [](auto& c) { EXPECT_TRUE(c.bookmark); }},
        {"bookmark", "ON", [](auto& c) { EXPECT_TRUE(c.bookmark); }},
        {"bookmark", "t", [](auto& c) { EXPECT_TRUE(c.bookmark); }},
        {"bookmark", " true", {}, std::string("Invalid value for 'bookmark") + kBoolError, 2101},
        {"bookmark", "true ", {}, std::string("Invalid value for 'bookmark") + kBoolError, 2101},
        {"compression", "1", {}, std::string("Invalid value for 'compression") + kBoolError, 2101},
        {"thumbnail", "y", [](auto& c) { EXPECT_TRUE(c.thumbnail); }},
        {"bookmarkfilenameextension", "on", [](auto& c) { EXPECT_TRUE(c.bookmarkFileNameExtension); }},
        {"icompression", "off", [](auto& c) { EXPECT_FALSE(c.iCompression); }},
        {"deletefiles", "true", [](auto& c) { EXPECT_TRUE(c.deleteFiles); }},
        {"deletedirectories", "true",
         [](auto& c) {
             EXPECT_TRUE(c.deleteDirectories);
             EXPECT_TRUE(c.deleteFiles);
         }},
        {"copyfiles", "enable", [](auto& c) { EXPECT_TRUE(c.copyFiles); }},
        {"textlayer", "yes", [](auto& c) { EXPECT_TRUE(c.textLayer); }},
        {"resetpagenumber", "true", [](auto& c) { EXPECT_TRUE(c.resetPageNumber); }},
        {"weboptimize", "true", [](auto& c) { EXPECT_TRUE(c.webOptimize); }},
        {"toc", "true", [](auto& c) { EXPECT_TRUE(c.toc); }},

        {"flatelevel", "0", [](auto& c) { EXPECT_EQ(c.flateLevel, 0); }},
        {"flatelevel", "-1", [](auto& c) { EXPECT_EQ(c.flateLevel, -1); }},
        {"flatelevel", "5x", [](auto& c) { EXPECT_EQ(c.flateLevel, 5); }},
        {"flatelevel", "abc", [](auto& c) { EXPECT_EQ(c.flateLevel, 0); }},
        {"flatelevel", "12", {}, "The FlateLevel parameter must be between -1 and 9", 1000},
        {"flatelevel", "-2", {}, "The FlateLevel parameter must be between -1 and 9", 1000},
        {"flatelevel", "99999999999999999999", {}, "The FlateLevel parameter must be between -1 and 9", 1000},

        {"filematch", "*.txt,*.log", [](auto& c) { EXPECT_EQ(c.fileMatch, "*.txt,*.log"); }},
        {"copydirectory", "out", [](auto& c) { EXPECT_EQ(c.copyDirectory, "out/"); }},
        {"copydirectory", "/data/out/", [](auto& c) { EXPECT_EQ(c.copyDirectory, "/data/out/"); }},
        {"copydirectory", "", [](auto& c) { EXPECT_EQ(c.copyDirectory, ""); }},
        {"annotationtext", "Page &p", [](auto& c) { EXPECT_EQ(c.annotationText, "Page &p"); }},
        {"annotationrectangle", "1 2 3 4", [](auto& c) { EXPECT_EQ(c.annotationRectangle, "1 2 3 4"); }},
        {"annotationappearance", "1 0 0 rg", [](auto& c) { EXPECT_EQ(c.annotationAppearance, "1 0 0 rg"); }},
        {"annotationfont", "Courier", [](auto& c) { EXPECT_EQ(c.annotationFont, "Courier"); }},
        {"annotationfontheight", "abc", [](auto& c) { EXPECT_EQ(c.annotationFontHeight, "abc"); }},
        {"annotationoptions", "allpages:true", [](auto& c) { EXPECT_EQ(c.annotationOptions, "allpages:true"); }},

        {"openaction", "FitH", [](auto& c) { EXPECT_EQ(c.openAction, OpenActionMode::fith); }},
        {"openaction", "FIT", [](auto& c) { EXPECT_EQ(c.openAction, OpenActionMode::fit); }},
        {"openaction", "fitv", [](auto& c) { EXPECT_EQ(c.openAction, OpenActionMode::fitv); }},
        {"openaction", "", [](auto& c) { EXPECT_EQ(c.openAction, OpenActionMode::none); }},
        {"openaction", "fit ", {}, "invalid OpenAction specified in ini file, use none, fit, fith, or fitv", 1000},

        {"canvassize", "0", [](auto& c) { EXPECT_EQ(c.canvasSize, 65536); }},
        {"canvassize", "1", [](auto& c) { EXPECT_EQ(c.canvasSize, 65536); }},
        {"canvassize", "65536", [](auto& c) { EXPECT_EQ(c.canvasSize, 65536); }},
        {"canvassize", "65537", [](auto& c) { EXPECT_EQ(c.canvasSize, 131072); }},
        {"canvassize", ".5MB", [](auto& c) { EXPECT_EQ(c.canvasSize, 524288); }},
        {"canvassize", "1K", [](auto& c) { EXPECT_EQ(c.canvasSize, 65536); }},
        {"canvassize", "1M", [](auto& c) { EXPECT_EQ(c.canvasSize, 1048576); }},
        // Rounding up would pass the 32-bit range: the largest whole block count.
        {"canvassize", "2147418368", [](auto& c) { EXPECT_EQ(c.canvasSize, 2147418112); }},
        {"canvassize", "", {}, "No number specified for'canvassize'", 2101},
        {"canvassize", "abc", {}, "No number specified for'canvassize'", 2101},

        {"textlayeroptions", "FILENAME:x", [](auto& c) { EXPECT_EQ(c.textLayerOptions, "FILENAME:x"); }},
        {"bookmarkdelimiter", "/|", [](auto& c) { EXPECT_EQ(c.bookmarkDelimiter, "/|"); }},
        {"bookmarkdisplay", "Closed", [](auto& c) { EXPECT_FALSE(c.bookmarkDisplay); }},
        {"bookmarkdisplay", "OPEN", [](auto& c) { EXPECT_TRUE(c.bookmarkDisplay); }},
        {"bookmarkdisplay", "open ", {}, "Invalid value in BookmarkDisplay parameter", 1000},
        {"tocfilename", "toc.txt", [](auto& c) { EXPECT_EQ(c.tocFileName, "toc.txt"); }},
        {"info", "Title:T", [](auto& c) { EXPECT_EQ(c.info, "Title:T"); }},

        {"verboselevel", "3x", [](auto& c) { EXPECT_EQ(c.verboseLevel, 3); }},
        {"verboselevel", "abc", [](auto& c) { EXPECT_EQ(c.verboseLevel, 0); }},
        {"verboselevel", "  -4", [](auto& c) { EXPECT_EQ(c.verboseLevel, -4); }},
        {"verboselevel", "99999999999", [](auto& c) { EXPECT_EQ(c.verboseLevel, 2147483647); }},
        {"maxpages", "-99999999999", [](auto& c) { EXPECT_EQ(c.maxPages, -2147483647 - 1); }},
        {"maxpages", "5", [](auto& c) { EXPECT_EQ(c.maxPages, 5); }},

        {"defaultdpi", "72", [](auto& c) { EXPECT_FLOAT_EQ(c.defaultDpi, 72.0f); }},
        {"defaultdpi", "150.5dpi", [](auto& c) { EXPECT_FLOAT_EQ(c.defaultDpi, 150.5f); }},
        {"defaultdpi", "0", {}, "The DefaultDPI parameter must be greater than zero", 1000},
        {"defaultdpi", "-5", {}, "The DefaultDPI parameter must be greater than zero", 1000},
        {"defaultdpi", "abc", {}, "The DefaultDPI parameter must be greater than zero", 1000},
        {"defaultdpi", "0.0001", {}, "The DefaultDPI parameter must be greater than zero", 1000},
        {"defaultdpi", "inf", {}, "The DefaultDPI parameter must be greater than zero", 1000},
        {"defaultdpi", "nan", {}, "The DefaultDPI parameter must be greater than zero", 1000},
        {"defaultdpi", "1e39", {}, "The DefaultDPI parameter must be greater than zero", 1000},
        {"defaultdpi", "1e999", {}, "The DefaultDPI parameter must be greater than zero", 1000},

        {"rotate", "L", [](auto& c) { EXPECT_EQ(c.rotateMode, 2); EXPECT_EQ(c.rotateAngle, 0); }},
        {"rotate", "+L", [](auto& c) { EXPECT_EQ(c.rotateMode, 2); }},
        {"rotate", "-L", [](auto& c) { EXPECT_EQ(c.rotateMode, 3); }},
        {"rotate", "P", [](auto& c) { EXPECT_EQ(c.rotateMode, 0); }},
        {"rotate", "+P", [](auto& c) { EXPECT_EQ(c.rotateMode, 0); }},
        {"rotate", "-P", [](auto& c) { EXPECT_EQ(c.rotateMode, 1); }},
        {"rotate", "l", [](auto& c) { EXPECT_EQ(c.rotateMode, 4); EXPECT_EQ(c.rotateAngle, 0); }},
        {"rotate", "90", [](auto& c) { EXPECT_EQ(c.rotateMode, 4); EXPECT_EQ(c.rotateAngle, 90); }},
        {"rotate", "-90", [](auto& c) { EXPECT_EQ(c.rotateMode, 4); EXPECT_EQ(c.rotateAngle, -90); }},
        {"rotate", "45", [](auto& c) { EXPECT_EQ(c.rotateMode, 4); EXPECT_EQ(c.rotateAngle, 45); }},
    };
}

TEST(ApplyCommonParameters, EachKeyGivesItsSettingOrMessage) {
    for (const ApplyCase& t : applyCases()) {
        SCOPED_TRACE(t.key + "=" + t.value);
        PageConverter c;
        c.useDefaults();
        c.parameters[t.key] = t.value;
        if (t.error.empty()) {
            ASSERT_NO_THROW(c.applyCommonParameters());
            t.check(c);
        } else {
            try {
                c.applyCommonParameters();
                ADD_FAILURE() << "no exception";
            } catch (const Exception& e) {
                EXPECT_EQ(e.message, t.error);
                EXPECT_EQ(e.code, t.code);
            }
        }
    }
}

TEST(ApplyCommonParameters, DefaultsWithoutRotateAndFileMatch) {
    PageConverter c;
    c.setCommonParameterDefaults();
    c.rotateAngle = 7;
    ASSERT_NO_THROW(c.applyCommonParameters());
    EXPECT_EQ(c.rotateMode, 4);
    EXPECT_EQ(c.rotateAngle, 0);
    EXPECT_EQ(c.fileMatch, "");
    EXPECT_EQ(c.parameters.count("rotate"), 1u);
    EXPECT_EQ(c.parameters.count("filematch"), 1u);
    EXPECT_EQ(c.canvasSize, 524288);
    EXPECT_FALSE(c.resetPageNumber);
    EXPECT_TRUE(c.bookmarkDisplay);
    EXPECT_EQ(c.bookmarkDelimiter, "\\");
    EXPECT_EQ(c.tocFileName, "tttoc.txt");
    EXPECT_FLOAT_EQ(c.defaultDpi, 300.0f);
}

TEST(ApplyCommonParameters, RotateWordKeepsTheEarlierAngle) {
    PageConverter c;
    c.useDefaults();
    c.parameters["rotate"] = "90";
    c.applyCommonParameters();
    c.parameters["rotate"] = "-L";
    c.applyCommonParameters();
    EXPECT_EQ(c.rotateMode, 3);
    EXPECT_EQ(c.rotateAngle, 90);
}

TEST(ApplyCommonParameters, EmptyMapFailsAtTheFirstKey) {
    PageConverter c;
    try {
        c.applyCommonParameters();
        FAIL() << "no exception";
    } catch (const EProfileParameterError& e) {
        EXPECT_EQ(e.message, "Invalid value for 'bookmark', try 'True' or 'False'");
    }
    EXPECT_EQ(c.parameters.size(), 1u);
    EXPECT_EQ(c.parameters["bookmark"], "");
}

// A failing key ends the call: earlier keys have their new settings, the failing
// one keeps its old setting (defaultdpi holds the rejected value), later keys
// are not applied.
TEST(ApplyCommonParameters, StateAfterAMidWayFailure) {
    struct Case {
        std::string failingKey;
        std::string badValue;
        std::function<void(const PageConverter&)> failingSetting;
    };
    const std::vector<Case> cases = {
        {"bookmarkdisplay", "sideways", [](auto& c) { EXPECT_TRUE(c.bookmarkDisplay); }},
        {"flatelevel", "10", [](auto& c) { EXPECT_EQ(c.flateLevel, 9); }},
        {"defaultdpi", "-5", [](auto& c) { EXPECT_FLOAT_EQ(c.defaultDpi, -5.0f); }},
        {"defaultdpi", "inf", [](auto& c) { EXPECT_FLOAT_EQ(c.defaultDpi, 300.0f); }},
        {"openaction", "zoom", [](auto& c) { EXPECT_EQ(c.openAction, OpenActionMode::none); }},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.failingKey);
        PageConverter c;
        c.useDefaults();
        const std::vector<std::pair<std::string, std::string>> values = {
            {"bookmark", "true"},  // the first key
            {"openaction", "fit"},
            {"maxpages", "7"},     // after every failing key here
            {t.failingKey, t.badValue},
        };
        for (const auto& [key, value] : values)
            c.parameters[key] = value;
        EXPECT_THROW(c.applyCommonParameters(), Exception);
        EXPECT_TRUE(c.bookmark);
        EXPECT_EQ(c.maxPages, 0);
        t.failingSetting(c);
    }
}

TEST(ApplyCommonParameters, OpenActionIsReadOnlyForANewDocument) {
    PageConverter c;
    c.useDefaults();
    c.newDocument = false;
    c.parameters["openaction"] = "bogus";
    EXPECT_NO_THROW(c.applyCommonParameters());
    EXPECT_EQ(c.openAction, OpenActionMode::none);
}

TEST(ConverterStats, SharedAndOwnCounters) {
    ConverterStats shared;
    {
        PageConverter a(&shared), b(&shared);
        EXPECT_EQ(a.statistics, &shared);
        EXPECT_FALSE(a.ownsStatistics);
        ++a.statistics->totalPages;
        ++b.statistics->totalPages;
    }
    EXPECT_EQ(shared.totalPages, 2);
    EXPECT_EQ(shared.pageNumber, 1);
    PageConverter own;
    EXPECT_TRUE(own.ownsStatistics);
    EXPECT_NE(own.statistics, nullptr);
}

TEST(LogMessage, FiltersByVerboseLevel) {
    struct Case {
        int32_t verbose;
        int32_t level;
        bool written;
    };
    for (const Case& t : std::vector<Case>{{2, 2, true}, {2, 3, false}, {0, 0, true}, {0, 1, false}, {5, -1, true}}) {
        PageConverter c;
        c.verboseLevel = t.verbose;
        c.logMessage(t.level, "hello");
        EXPECT_EQ(c.lines.size(), t.written ? 1u : 0u) << t.verbose << " " << t.level;
    }
}

} // namespace
