/*
 * Turns a snapshot of the form into the lines of a command file and writes them in one step.
 * writeCommandFile copies the form into the job record, checks it and rebuilds the items;
 * commandFileLines then makes the lines from the record alone, and writeCommandFileLines joins and
 * stores them. The record changes while the checks run, so a refused job can leave it partly
 * refilled, while the file is touched only at the very end.
 */
#include "gui/core/commandfilewriter.h"

#include "foundation/exception.h"
#include "foundation/maker.h"
#include "foundation/ostools.h"
#include "gui/core/atomicfile.h"
#include "gui/core/keyvaluelist.h"

namespace tsylib::gui {

std::string commandText(const std::string& text) { return readsBackAsWords(text) ? text : quoteWord(text); }

std::string commandWord(const std::string& text) {
    // A text of several words can read back unchanged and still be more than one word, so a
    // default delimiter anywhere in it also forces the quotes.
    const bool plain =
        readsBackAsWords(text) && text.find_first_of(TSYLineParse::defaultDelimiters) == std::string::npos;
    return plain ? text : quoteWord(text);
}

void refuse(const std::string& value, const char* characters, const std::string& message) {
    if (value.find_first_of(characters) != std::string::npos)
        throw Exception(message);
}

namespace {

// Maps a box's index to the stored setting, which is one higher: 0 gives settingOn (1) and 2 gives
// profileSetting (3). Any other index, such as -1, keeps the current setting.
uint8_t choice(int32_t itemIndex, uint8_t current) {
    switch (itemIndex) {
    case 0:
        return CommandFileData::settingOn;
    case 1:
        return CommandFileData::settingOff;
    case 2:
        return CommandFileData::profileSetting;
    default:
        return current;
    }
}

// profileSetting adds no line at all, which leaves the choice to the profile.
void addParamLine(std::vector<std::string>& lines, const char* key, uint8_t setting) {
    if (setting == CommandFileData::settingOn)
        lines.push_back(std::string("param ") + key + " on");
    else if (setting == CommandFileData::settingOff)
        lines.push_back(std::string("param ") + key + " off");
}

void addInfoLine(std::vector<std::string>& lines, const char* key, const std::string& text) {
    if (!text.empty())
        lines.push_back(std::string("info ") + key + " " + commandText(text));
}

CommandFileListItem makeItem(const ConversionListEntry& entry) {
    refuse(entry.path, lineBreaks, "The path of an entry to convert must not hold a line break: " + entry.path);
    std::string text = quoteWord(entry.path);
    // Only a file has a bookmark title: the reader's "dir" takes the folder
    // and "r" alone, and titles the folder's files by their own names.
    if (entry.stateIndex == CommandFileListItem::fileItem && entry.caption != fileNamePart(entry.path)) {
        refuse(entry.caption, lineBreaks,
               "The bookmark title of an entry must not hold a line break: " + entry.caption);
        // The converter reads a title once more, as if in double quotes: a
        // quote needs its backslash there too, and a final backslash would
        // leave the quotes open and the file unconverted.
        if (!entry.caption.empty() && entry.caption.back() == '\\')
            throw Exception("The bookmark title of an entry must not end in a backslash: " + entry.caption);
        // The title is escaped twice, once for each reading: a"b becomes a\"b here, and quoteWord
        // then quotes that result for the split of the line itself.
        std::string title;
        for (const char c : entry.caption) {
            if (c == '"')
                title += '\\';
            title += c;
        }
        text += ' ';
        text += quoteWord(title);
    }
    // The type is passed on unchecked; commandFileLines throws on one it does not know.
    return CommandFileListItem(std::move(text), entry.stateIndex);
}

} // namespace

std::vector<std::string> commandFileLines(const CommandFileData& job) {
    std::vector<std::string> lines =
        commandFileHeader(job.converter, "the Tessaly Tools program wtessaly", job.profile);
    addParamLine(lines, "weboptimize", job.webOptimize);
    addParamLine(lines, "bookmark", job.bookmarks);
    addParamLine(lines, "thumbnail", job.thumbnails);

    // An empty name is written as nothing, not as a quoted empty word. The number after the name
    // is the mode, 1 for each file and 2 for each folder, and force has an effect only with 1. A
    // forced job for each file into /out thus gives "create", the quoted folder, "1" and "force".
    const std::string output = job.outputName.empty() ? std::string() : quoteWord(job.outputName);
    if (job.mode == CommandFileData::allFilesMode)
        lines.push_back("create " + output);
    else if (job.mode == CommandFileData::eachFileMode)
        lines.push_back("create " + output + " 1" + (job.force ? " force" : ""));
    else if (job.mode == CommandFileData::eachFolderMode)
        lines.push_back("create " + output + " 2");

    addInfoLine(lines, "Title", job.title);
    addInfoLine(lines, "Subject", job.subject);
    addInfoLine(lines, "Author", job.author);
    addInfoLine(lines, "Keywords", job.keywords);

    for (const CommandFileListItem& item : job.items) {
        // The recurse flag is one setting for the whole job, so it marks every folder line and no
        // file line.
        if (item.type == CommandFileListItem::fileItem)
            lines.push_back("file " + item.text);
        else if (item.type == CommandFileListItem::folderItem)
            lines.push_back("dir " + item.text + (job.recurse ? " r" : ""));
        else
            throw Exception("Unknown or unsupported item type");
    }
    return lines;
}

void writeCommandFile(CommandFileData& job, const JobFormValues& form, const std::string& fileName) {
    job.setTitle(form.title);
    job.setSubject(form.subject);
    job.setAuthor(form.author);
    job.setKeywords(form.keywords);
    // Index 0 is the box's empty entry, so a real converter starts at 1, whereas a profile is
    // valid from 0.
    if (form.converterIndex < 1 || form.converter.empty())
        throw Exception("Converter not specified");
    job.setConverter(form.converter);
    if (form.entries.empty())
        throw Exception("No files or folders specified to convert");
    if (form.profileIndex < 0)
        throw Exception("Profile not specified");
    job.setProfile(form.profile);

    if (form.convertMode == 0) {
        job.mode = CommandFileData::allFilesMode;
        job.setOutputName(form.fileName);
    } else {
        job.mode = form.convertMode == 1 ? CommandFileData::eachFileMode : CommandFileData::eachFolderMode;
        job.setOutputName(form.directoryName);
    }
    job.force = form.force;
    job.recurse = form.recursion;
    // The record's own value is the fallback, so a box with nothing selected repeats the setting
    // of the previous job, or profileSetting on a fresh record.
    job.webOptimize = choice(form.webOptimize, job.webOptimize);
    job.bookmarks = choice(form.bookmark, job.bookmarks);
    job.thumbnails = choice(form.thumbnail, job.thumbnails);

    // The output name is checked apart from the other texts because its message depends on the
    // mode set above.
    refuseLineBreaks({job.title, job.subject, job.author, job.keywords, job.converter, job.profile});
    refuse(job.outputName, lineBreaks,
           job.mode == CommandFileData::allFilesMode ? "The PDF file name must not hold a line break"
                                                     : "The output folder must not hold a line break");

    // The record outlives a single write, so without this the entries of the previous job would be
    // written again. An entry that makeItem refuses leaves the ones before it in the record.
    job.clearItems();
    for (const ConversionListEntry& entry : form.entries)
        job.addItem(makeItem(entry));

    // The lines are complete before the writer is called, so an unknown item type throws while the
    // old file is still in place.
    writeCommandFileLines(commandFileLines(job), fileName);
}

std::vector<std::string> commandFileHeader(const std::string& converter, const std::string& writer,
                                           const std::string& profile) {
    // The writer's name goes into its comment line as it stands, neither quoted nor checked, so a
    // caller must pass one without a line break.
    return {"#! " + commandWord(converter), std::string("# Tessaly Tools, version ") + toolsVersion,
            std::string("# Website: ") + makerWebAddress, "# This file was automatically generated by " + writer,
            "profile " + commandWord(profile)};
}

// The texts are references and need to live only for this call. All six have the same type, so a
// caller that swaps two still compiles but gets a message naming the wrong value. With several bad
// texts, the first in this order is reported.
void refuseLineBreaks(const JobTexts& texts) {
    refuse(texts.title, lineBreaks, "The title must not hold a line break");
    refuse(texts.subject, lineBreaks, "The subject must not hold a line break");
    refuse(texts.author, lineBreaks, "The author must not hold a line break");
    refuse(texts.keywords, lineBreaks, "The keywords must not hold a line break");
    refuse(texts.converter, lineBreaks, "The converter name must not hold a line break");
    refuse(texts.profile, lineBreaks, "The profile name must not hold a line break");
}

// Lines are not checked here: one holding a line feed would become two commands, so callers refuse
// line breaks beforehand.
void writeCommandFileLines(const std::vector<std::string>& lines, const std::string& fileName) {
    std::string contents;
    for (const std::string& line : lines) {
        contents += line;
        contents += '\n';
    }
    if (!writeFileAtomically(fileName, contents))
        throw Exception("Error writing " + fileName);
}

} // namespace tsylib::gui
