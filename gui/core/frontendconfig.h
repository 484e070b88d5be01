// The front end's configuration file "wtessaly.ini": which converter programs
// it offers (profile "converter"), which commands its Tools menu holds
// ("toolsmenu") and the tips ("tips"). The front end only reads it.
//
// Each entry of "converter" and "toolsmenu" is a key/value list read with
// parseKeyValueList and the delimiter ",".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/tsyini.h"
#include "gui/core/keyvaluelist.h"

namespace tsylib::gui {

// One converter of the "converter" profile; the entry's key is the name of its
// program file in the program folder. Absent keys read as empty.
struct ConverterEntry {
    std::string title;      // the converter's display title
    int32_t priority = 0;   // decides between converters whose files match one file
    std::string files;      // "description|pattern;pattern" of its input files
    std::string ini;        // file name of the converter's own profile file
    std::string defaultPdf; // the output file name the converter writes by default

    // Reads an entry's text; an unterminated quote throws EStringError.
    static ConverterEntry parse(const std::string& text);
};

// One item of the Tools menu, in the order the menu is built: a submenu or a
// command, under the Tools menu itself (parent -1) or under an earlier submenu.
struct ToolsMenuItem {
    bool submenu = false;
    std::string caption;
    int32_t parent = -1; // index of the submenu in the item list, or -1
    std::string entry;   // a command's tool line, as wtessaly.ini holds it

    // A caption "-" stands for a separator line.
    bool isSeparator() const { return !submenu && caption == "-"; }
};

struct FrontEndConfig {
    static constexpr const char* fileName = "wtessaly.ini";

    std::string iniFilePath;
    IniProfile converterEntries;             // converter name to its entry's text
    std::vector<std::string> converterNames; // the converter box's items after its empty first one
    std::map<TSYCIString, std::string> converterTitles;
    std::map<TSYCIString, int32_t> converterPriorities;
    std::string fileFilter;    // the file list's filter with every converter's "files"
    bool hasToolsMenu = false; // "&Tools" stands in the menu bar
    std::vector<ToolsMenuItem> toolsMenu;
};

// The configuration file as the converters' profiles are found: in the folder
// named by WINDIR, the user's configuration folder, then the program folder.
// Throws Exception (1000) "Can not find wtessaly.ini file" when none exists.
std::string findFrontEndIni(const std::string& programFolder);

// Start-up's three steps on the configuration file. Finding it and loading its
// "converter" profile fail with the library's exceptions (IniProfile::load's
// for an unreadable file or a missing profile). Building the converter list
// stops silently at a converter whose entry does not parse (its name stays
// listed); building the Tools menu stops silently at any failure, a missing
// "toolsmenu" profile included. `filter` is the file list's filter before the
// converters' are appended.
FrontEndConfig loadFrontEndConfig(const std::string& programFolder, const std::string& filter);

// The steps one by one, on a config whose iniFilePath is set.
void loadConverterProfile(FrontEndConfig& config);
void buildConverterList(FrontEndConfig& config, const std::string& filter);
void buildToolsMenu(FrontEndConfig& config);

} // namespace tsylib::gui
