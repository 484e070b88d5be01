// The settings of the maze program: one MazeLayout per run, filled once by
// readMazeSettings from the built-in defaults and the "_common" and named
// sections of vintrel.ini, before the first maze is built. Every value is
// converted and checked in a fixed order and the first bad one ends the call
// with its exception; a record that passed holds a maze size within the grid's
// cap and margins that leave a drawable page area.
#pragma once

#include "foundation/tsyini.h"

#include <cstdint>
#include <string>

namespace tsylib {

class PdfBase;

class MazeLayout {
public:
    explicit MazeLayout(PdfBase* doc) : document(doc) {}

    // programDirectory becomes the directory part of the path ('/' ended).
    void setProgramDirectory(std::string path);

    float leftMargin = 0.0f;      // points
    float rightMargin = 0.0f;
    float topMargin = 0.0f;
    float bottomMargin = 0.0f;
    int32_t width = 0;            // cells, at least 5
    int32_t height = 0;
    float borderLineWidth = 0.0f; // fractions of a cell
    float lineWidth = 0.0f;
    bool compression = false;
    bool solution = false;        // a solution page after each maze page
    bool arrow = false;           // entrance and exit arrows
    float arrowSize = 18.0f;      // points
    uint8_t paperCode = 0;        // 1-4, 10-20 (see generatorPaperCode)
    bool portrait = true;
    PdfBase* document;            // receives the pages; not owned
    std::string programDirectory;
    std::string profileFileName;  // "vintrel.ini"
};

// Enters the fourteen keys' default texts into the profile.
void setMazeDefaults(IniProfile& profile);

// Converts, stores and checks every key of the profile in the program's order,
// then checks that the page leaves room for the maze (fitMazePage). Throws
// Exception (paper, room), EDataVerifyError (ranges, orientation, size) or
// EProfileParameterError (booleans).
void applyMazeSettings(IniProfile& profile, MazeLayout& layout);

// setMazeDefaults, the profile file layout.profileFileName found beside
// layout.programDirectory as every program finds its profile and loaded under
// profileName, then applyMazeSettings.
void readMazeSettings(IniProfile& profile, std::string profileName, MazeLayout& layout);

} // namespace tsylib
