// Writing the main form's job as a command file (".tkf") that a converter
// program runs with its -c option.
//
// The writer works on a snapshot of the form's controls, fills the job record
// from it, refuses an incomplete job or one that the command-file reader could
// not read back, and only then writes the file, through a temporary file and a
// rename: a refused job leaves no file behind and an earlier file untouched.
// Lines end with LF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/core/commandfiledata.h"

namespace tsylib::gui {

// One entry of the conversion list.
struct ConversionListEntry {
    std::string path;    // the full path, the entry's data
    std::string caption; // the name shown; a file's changed one becomes its bookmark title
    int32_t stateIndex = CommandFileListItem::fileItem;
};

// What the main form's controls hold when a job is written.
struct JobFormValues {
    std::string title, subject, author, keywords;
    int32_t converterIndex = 0; // item 0 of the converter box is the empty entry
    std::string converter;      // the selected item's text
    int32_t profileIndex = -1;  // -1: no profile selected
    std::string profile;
    int32_t convertMode = 0;   // "Create 1 PDF For:": 0 All Files, 1 Each File, 2 Each Folder
    std::string fileName;      // the PDF name field (All Files)
    std::string directoryName; // the output folder field (the other modes)
    bool force = false;
    bool recursion = false;
    // "Web Optimize", "Bookmarks", "Image Thumbnails": 0 On, 1 Off,
    // 2 Use Profile Setting, -1 none selected (the record keeps its value).
    int32_t webOptimize = 2, bookmark = 2, thumbnail = 2;
    std::vector<ConversionListEntry> entries;
};

// Fills the record from the form, checks the job and writes it to fileName
// (the form refreshes its status bar from the rebuilt list afterwards).
// Failures throw Exception (1000) with, in this order of checks: "Converter
// not specified", "No files or folders specified to convert", "Profile not
// specified", a text that names a value holding a line break (or a file's
// bookmark title ending in a backslash), "Unknown or unsupported item type", and
// "Error writing " followed by the file name when the file cannot be written.
void writeCommandFile(CommandFileData& commandFile, const JobFormValues& form, const std::string& fileName);

// The lines of the command file for a filled record, without line ends.
std::vector<std::string> commandFileLines(const CommandFileData& commandFile);

// Helpers of every command-file writer.
inline constexpr const char* lineBreaks = "\r\n";
// A text written after a command word: as it is when the reader's split gives
// it back word for word, else quoted so that it does.
std::string commandText(const std::string& text);
// A text that must reach the reader as exactly one word.
std::string commandWord(const std::string& text);
// Throws Exception (1000) with the message when the value holds any of the
// characters: a line break would start a command line of its own. Quotes and
// backslashes need no refusal: quoteWord writes them so they read back.
void refuse(const std::string& value, const char* characters, const std::string& message);
// Refuses a line break in any of these texts, each with a message naming it.
struct JobTexts {
    const std::string &title, &subject, &author, &keywords, &converter, &profile;
};
void refuseLineBreaks(const JobTexts& texts);
// The first lines of a command file: its converter, the version and web
// site, the program that wrote it ("the watch folder wizard") and the profile.
std::vector<std::string> commandFileHeader(const std::string& converter, const std::string& writer,
                                           const std::string& profile);
// The lines, each ended by LF, in place of the file in one step; throws
// Exception (1000) "Error writing " and the name when that fails.
void writeCommandFileLines(const std::vector<std::string>& lines, const std::string& fileName);

} // namespace tsylib::gui
