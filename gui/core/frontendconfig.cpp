/*
 * Finds the front end's configuration file and turns two of its profiles into a FrontEndConfig.
 * loadFrontEndConfig runs the steps in a fixed order: both profiles are loaded through
 * iniFilePath, and the converter list is built from the profile loaded just before it. An
 * exception from finding the file or loading the converters reaches the caller, while an Exception
 * in either builder ends that builder and keeps what it has made. Both builders append to their
 * lists, so a second run on the same config would list its entries twice.
 */
#include "gui/core/frontendconfig.h"

#include "foundation/exception.h"
#include "foundation/numbers.h"
#include "foundation/ostools.h"

namespace tsylib::gui {

ConverterEntry ConverterEntry::parse(const std::string& text) {
    KeyValueMap items;
    parseKeyValueList(items, text, ",");
    ConverterEntry entry;
    entry.title = valueOf(items, "title");
    entry.priority = readWhole(valueOf(items, "priority"));
    entry.files = valueOf(items, "files");
    entry.ini = valueOf(items, "ini");
    entry.defaultPdf = valueOf(items, "defaultpdf");
    return entry;
}

std::string findFrontEndIni(const std::string& programFolder) {
    const std::string path = findProfile(FrontEndConfig::fileName, programFolder);
    if (!fileExists(path))
        throw Exception("Can not find wtessaly.ini file");
    return path;
}

void loadConverterProfile(FrontEndConfig& config) { config.converterEntries.load(config.iniFilePath, "converter"); }

void buildConverterList(FrontEndConfig& config, const std::string& filter) {
    config.fileFilter = filter;
    try {
        for (const auto& [name, text] : config.converterEntries) {
            // The name is listed before its entry is parsed, so an entry with an unterminated
            // quote ends the loop with its name present but no title or priority.
            config.converterNames.push_back(name);
            const ConverterEntry entry = ConverterEntry::parse(text);
            config.converterTitles[name] = entry.title;
            config.converterPriorities[name] = entry.priority;
            // Filter "All|*" and files "Text|*.txt" join to "All|*|Text|*.txt"; an empty filter
            // gets no leading bar.
            if (!config.fileFilter.empty())
                config.fileFilter += '|';
            config.fileFilter += entry.files;
        }
    } catch (const Exception&) {
        // The converters listed so far stay; the rest are not offered.
    }
}

void buildToolsMenu(FrontEndConfig& config) {
    try {
        IniProfile tools;
        tools.load(config.iniFilePath, "toolsmenu");
        if (tools.empty())
            return;
        // Set before the items are parsed, so a failure at the first one still leaves a menu,
        // without items.
        config.hasToolsMenu = true;
        std::map<std::string, int32_t> submenus; // by caption, wherever made
        for (const auto& [key, text] : tools) {
            KeyValueMap items;
            parseKeyValueList(items, text, ",");
            const TSYLineParse parts(valueOf(items, "title"), "\\");
            if (parts.tokens.empty())
                continue; // no caption to give the command
            int32_t parent = -1;
            // Captions before the last are submenus. In an empty list, "Edit\Fonts\List" makes
            // Edit at index 0 (parent -1), Fonts at 1 (parent 0) and the command List with parent
            // 1; a later "Edit\Show" reuses index 0.
            for (size_t i = 0; i + 1 < parts.tokens.size(); ++i) {
                const std::string& caption = parts.tokens[i];
                const auto found = submenus.find(caption);
                if (found != submenus.end()) {
                    parent = found->second;
                    continue;
                }
                config.toolsMenu.push_back({true, caption, parent, std::string()});
                parent = static_cast<int32_t>(config.toolsMenu.size() - 1);
                submenus[caption] = parent;
            }
            config.toolsMenu.push_back({false, parts.tokens.back(), parent, text});
        }
    } catch (const Exception&) {
        // The items made so far stay.
    }
}

FrontEndConfig loadFrontEndConfig(const std::string& programFolder, const std::string& filter) {
    FrontEndConfig config;
    config.iniFilePath = findFrontEndIni(programFolder);
    loadConverterProfile(config);
    buildConverterList(config, filter);
    buildToolsMenu(config);
    return config;
}

} // namespace tsylib::gui
