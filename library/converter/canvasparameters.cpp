// The common parameters that steer canvas pages, copied into a document's
// canvas settings. Every field follows the parameters both ways, so a
// thumbnail switched off for a later input is off for its pages.
#include "converter/converter.h"
#include "pdf/canvassettings.h"

namespace tsylib {

void Converter::copyCanvasSettings(TSYPdfCanvasSettings& settings) const {
    settings.flateLevel = flateLevel;
    settings.addThumbnail = thumbnail;
    settings.angle = rotateAngle;
    settings.orientationMode = rotateMode;
    settings.compress = iCompression;
    if (defaultDpi > 0.0001f)
        settings.defaultResolution = defaultDpi;
}

} // namespace tsylib
