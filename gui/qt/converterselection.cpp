// The main window's choice of converter and profile, and the entries of its
// conversion list.
#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>

#include "foundation/exception.h"
#include "foundation/ostools.h"
#include "gui/core/conversionlist.h"
#include "gui/core/converterchoice.h"
#include "gui/core/logfile.h"
#include "gui/qt/formmain.h"
#include "gui/qt/icons.h"
#include "gui/qt/profilebox.h"
#include "gui/qt/qtext.h"

namespace tsylib::gui {

namespace {

// Letter case does not matter: "Default" and "default" both count.
bool isDefaultProfile(const std::string& name) { return TSYString(name).toUpper() == "DEFAULT"; }

} // namespace

// Loads the converter's profiles and offers them in the box; the result tells whether a default
// profile was found and chosen. When the profile file cannot be read, the box is left empty and
// the exception goes on to the caller.
bool fillProfileBox(const FrontEndConfig& config, const std::string& programFolder, const std::string& converter,
                    IniProfileList& profiles, QComboBox* box) {
    try {
        const auto entry = config.converterEntries.find(converter);
        const std::string path =
            converterProfileFile(entry == config.converterEntries.end() ? std::string() : entry->second, programFolder);
        // Emptied before the test, so a converter without a profile file ends with no profiles
        // instead of those of the one before.
        profiles.clear();
        if (!path.empty())
            profiles.read(path);
    } catch (const Exception&) {
        // No profiles of another converter stay offered for this one.
        box->clear();
        throw;
    }
    box->clear();
    int chosen = -1;
    for (const auto& [name, description] : profiles) {
        // Such profiles are not offered, but they stay in the list of profiles.
        if (!name.empty() && name[0] == '_')
            continue;
        box->addItem(qtext(name));
        // The index counts the box's entries, not the profiles: with _base, Fast and Default in
        // that order, _base takes no place and the choice is 1. If several names match, the last
        // one wins.
        if (isDefaultProfile(name))
            chosen = box->count() - 1;
    }
    // Still -1 when there was no default; nothing is chosen then, and showProfileDescription
    // clears the label.
    box->setCurrentIndex(chosen);
    return chosen >= 0;
}

void showProfileDescription(const FrontEndConfig& config, const IniProfileList& profiles, const QComboBox* converterBox,
                            const QComboBox* profileBox, QLabel* label) {
    if (profileBox->currentIndex() < 0) {
        label->clear();
        return;
    }
    // Either half of the text may be missing: a converter without a title gives ": " and the
    // description, a profile that is not found gives the title and ": ".
    const auto found = profiles.find(bytes(profileBox->currentText()));
    const auto title = config.converterTitles.find(bytes(converterBox->currentText()));
    label->setText(qtext((title == config.converterTitles.end() ? std::string() : title->second) + ": " +
                         (found == profiles.end() ? std::string() : found->second)));
}

void TFormMain::ComboBoxConverterChange() {
    const int index = ComboBoxConverter->currentIndex();
    if (index < 0)
        return;
    try {
        fillProfileBox(config, programFolder, bytes(ComboBoxConverter->itemText(index)), profileList, ComboBoxProfile);
    } catch (const Exception& e) {
        // fillProfileBox has already emptied the box; the label must go too, or it would describe
        // a profile of the former converter.
        LabelDescription->clear();
        writeLog("**Error: " + e.message);
        throw;
    }
    // The label holds the converter's title as well, so it has to be renewed even if the chosen
    // profile has the same name as before.
    ComboBoxProfileChange();
}

void TFormMain::ComboBoxProfileChange() {
    showProfileDescription(config, profileList, ComboBoxConverter, ComboBoxProfile, LabelDescription);
}

// The list takes ownership of the new entry. The path is kept beside the caption because the
// caption of a file can be edited and shows only the last part.
QTreeWidgetItem* TFormMain::insertEntry(const std::string& path, bool folder, int index) {
    auto* entry = new QTreeWidgetItem(QStringList(qtext(fileNamePart(path))));
    entry->setIcon(0, frontEndIcon(folder ? IconId::folder : IconId::file));
    entry->setData(0, pathRole, QByteArray::fromStdString(path)); // the bytes as the file system has them
    entry->setData(0, stateIndexRole, folder ? CommandFileListItem::folderItem : CommandFileListItem::fileItem);
    // updateReadyStatus counts by this image index, while conversionListEntries passes on the
    // state index.
    entry->setData(0, imageIndexRole, folder ? imageFolder : imageFile);
    entry->setToolTip(0, qtext(path));
    // A file's caption is its bookmark title, which the user may change.
    if (!folder)
        entry->setFlags(entry->flags() | Qt::ItemIsEditable);
    // With three entries, -1 and 7 both become 3, the place after the last.
    if (index < 0 || index > ListViewItems->topLevelItemCount())
        index = ListViewItems->topLevelItemCount();
    ListViewItems->insertTopLevelItem(index, entry);
    return entry;
}

// Appends the file or folder and renews the status bar; the result is false, and the list
// unchanged, when there is neither at the path.
bool TFormMain::addListItem(std::string path) {
    // The empty path would name the working folder, which nobody chose.
    if (path.empty())
        return false;
    if (isDirectory(path))
        insertEntry(path, true);
    else if (fileExists(path))
        insertEntry(path, false);
    else
        return false;
    updateReadyStatus();
    return true;
}

void TFormMain::chooseConverterForFile(std::string path) {
    if (!fileExists(path))
        return;
    // Index 0 does not count as a choice, so the file may still decide there, as it may at -1.
    if (ComboBoxConverter->currentIndex() >= 1)
        return; // the user has chosen
    // Without a matching converter the present index stays. A name that the box lacks makes
    // findText give -1, which clears the choice, and ComboBoxConverterChange then returns at once.
    const std::string name = converterForFile(config, path);
    if (!name.empty())
        ComboBoxConverter->setCurrentIndex(
            ComboBoxConverter->findText(qtext(name), Qt::MatchExactly | Qt::MatchCaseSensitive));
    ComboBoxConverterChange();
}

void TFormMain::updateReadyStatus() {
    int32_t files = 0, folders = 0;
    for (int i = 0; i < ListViewItems->topLevelItemCount(); ++i) {
        const int image = ListViewItems->topLevelItem(i)->data(0, imageIndexRole).toInt();
        // A comparison adds 1 or 0; an entry with another image would count in neither sum.
        files += image == imageFile;
        folders += image == imageFolder;
    }
    StatusBar->setText(qtext(readyStatusText(files, folders)));
}

std::vector<ConversionListEntry> TFormMain::conversionListEntries() const {
    std::vector<ConversionListEntry> entries;
    for (int i = 0; i < ListViewItems->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = ListViewItems->topLevelItem(i);
        const std::string path = item->data(0, pathRole).toByteArray().toStdString();
        // A caption left as it was stays the path's own bytes, shown or not.
        const std::string name = fileNamePart(path);
        // The comparison is made on the text as qtext shows it, since a name may not survive the
        // way to text and back. Only a caption that differs is taken from the item.
        const std::string caption = item->text(0) == qtext(name) ? name : bytes(item->text(0));
        entries.push_back({path, caption, item->data(0, stateIndexRole).toInt()});
    }
    return entries;
}

} // namespace tsylib::gui
