// The common parameters copied into a document's canvas settings before each
// canvas page.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "converter/converter.h"
#include "pdf/canvassettings.h"
#include "testconverter.h"

using namespace tsylib;
using tsytest::PageConverter;

namespace {

// Parameters over the defaults, and the settings they give; each case starts
// from settings that differ from what it expects.
TEST(CanvasSettings, TheConverterCopiesItsParametersBeforeEachPage) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> parameters;
        std::function<void(const TSYPdfCanvasSettings&)> check;
    };
    const Case cases[] = {
        {{},
         [](auto& s) {
             EXPECT_EQ(s.flateLevel, 9);
             EXPECT_FALSE(s.addThumbnail);
             EXPECT_EQ(s.orientationMode, 4);
             EXPECT_EQ(s.angle, 0);
             EXPECT_TRUE(s.compress);
             EXPECT_EQ(s.defaultResolution, 300.0f);
         }},
        {{{"flatelevel", "3"}, {"thumbnail", "yes"}, {"icompression", "off"}, {"defaultdpi", "150"}},
         [](auto& s) {
             EXPECT_EQ(s.flateLevel, 3);
             EXPECT_TRUE(s.addThumbnail);
             EXPECT_FALSE(s.compress);
             EXPECT_EQ(s.defaultResolution, 150.0f);
         }},
        {{{"rotate", "-L"}}, [](auto& s) { EXPECT_EQ(s.orientationMode, 3); }},
        {{{"rotate", "+P"}}, [](auto& s) { EXPECT_EQ(s.orientationMode, 0); }},
        {{{"rotate", "90"}},
         [](auto& s) {
             EXPECT_EQ(s.orientationMode, 4);
             EXPECT_EQ(s.angle, 90);
         }},
        {{{"rotate", "landscape"}},
         [](auto& s) {
             EXPECT_EQ(s.orientationMode, 4);
             EXPECT_EQ(s.angle, 0);
         }},
    };
    for (const Case& c : cases) {
        PageConverter converter;
        converter.useDefaults();
        for (const auto& [key, value] : c.parameters)
            converter.parameters[key] = value;
        converter.applyCommonParameters();
        TSYPdfCanvasSettings settings;
        settings.flateLevel = -1;
        settings.addThumbnail = !converter.thumbnail;
        settings.angle = 45;
        settings.orientationMode = 7;
        settings.compress = !converter.iCompression;
        settings.defaultResolution = 1;
        converter.copyCanvasSettings(settings);
        c.check(settings);
    }
}

// Thumbnails on for one input and off for the next: the second input's pages
// get none, where the settings of old kept the switch on for the document.
TEST(CanvasSettings, ThumbnailsTurnOffAgain) {
    PageConverter converter;
    converter.useDefaults();
    TSYPdfCanvasSettings settings;
    converter.parameters["thumbnail"] = "true";
    converter.applyCommonParameters();
    converter.copyCanvasSettings(settings);
    EXPECT_TRUE(settings.addThumbnail);
    converter.parameters["thumbnail"] = "false";
    converter.applyCommonParameters();
    converter.copyCanvasSettings(settings);
    EXPECT_FALSE(settings.addThumbnail);
}

// A default resolution the converter does not hold stays as it was.
TEST(CanvasSettings, AnUnusableDefaultResolutionIsNotCopied) {
    PageConverter converter;
    converter.useDefaults();
    converter.defaultDpi = 0;
    TSYPdfCanvasSettings settings;
    settings.defaultResolution = 96;
    converter.copyCanvasSettings(settings);
    EXPECT_EQ(settings.defaultResolution, 96.0f);
}

} // namespace
