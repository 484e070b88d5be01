// Document-wide settings for raster image pages. The document creates one
// with these defaults; the image converters change the fields; the document
// itself never reads them.
#pragma once

#include <cstdint>
#include <string>

namespace tsylib {

struct TSYPdfCanvasSettings {
    int32_t stripByteLimit = 20971520;
    std::string imageNamePrefix = "I-";
    int32_t imageCounter = 0;
    bool imageMask = false;
    int32_t flateLevel = 7;
    bool addThumbnail = false;
    bool compress = true;
    int32_t angle = 0;
    int8_t orientationMode = 4;
    float defaultResolution = 300.0f;
    // Numbers the TIFF images that go into the document as they are stored.
    int32_t passThroughCounter = 0;
};

} // namespace tsylib
