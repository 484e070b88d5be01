// What the Files tab's file list reads and shows without its window: size
// texts, the natural order and the column clicks, name masks and attribute
// filters, the listing of a folder, renames that never replace, and the
// folder watcher.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include "foundation/exception.h"
#include "gui/core/filelistmask.h"
#include "gui/core/filelistorder.h"
#include "gui/platform/folderlisting.h"
#include "gui/platform/inotifywatcher.h"
#include "support/testsupport.h"

using namespace tsylib;
using namespace tsylib::gui;
using namespace tsytest;

namespace {

using Names = std::vector<std::string>;
namespace fa = fileattributes;

// The part after the point is a whole count, not a decimal fraction. 2047 is 1024 + 1023, and 1023
// / 100 gives 10, so the text is "1.10 Kb" and lies above "1.9 Kb". A count of zero drops the
// point, as in "1 Kb".
TEST(FileSizeTextTest, BytesKilobytesAndMegabytes) {
    const struct {
        uint64_t size;
        const char* text;
    } cases[] = {
        {0, "0 Bytes"},
        {1023, "1023 Bytes"},
        {1024, "1 Kb"},
        {1536, "1.5 Kb"},
        {2047, "1.10 Kb"}, // the remainder in hundreds of bytes
        {1048575, "1023.10 Kb"},
        {1048576, "1 Mb"},
        {1572864, "1.5 Mb"},
        {5368709120, "5120 Mb"},
        {4398046511104 + 524288, "4194304.5 Mb"}, // 4 TiB and more is still right
    };
    // The last case guards the integer width: 4398046511104 / 1024 is 2 to the power 32, so a
    // kilobyte count held in 32 bits would wrap to zero there.
    for (const auto& c : cases)
        EXPECT_EQ(CalculateSize(c.size), c.text) << c.size;
}

// Sorts with the list's name comparison in one direction.
Names sorted(Names names, int32_t direction = 1) {
    // The three-way result is turned into the "comes before" answer std::stable_sort needs. The
    // direction goes into the comparison instead of reversing the result, so names that compare
    // equal keep their given order both ways.
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return naturalCompare(a, b, direction) < 0; });
    return names;
}

// Digit runs are compared by length before their digits. "file10" follows "File3" because its run
// has two digits against one, and by the same rule "a10" comes before "a007", two digits against
// three.
TEST(NaturalOrderTest, DigitRunsCompareAsNumbers) {
    EXPECT_EQ(sorted({"file10", "File3", "file2"}), (Names{"file2", "File3", "file10"}));
    EXPECT_EQ(sorted({"file10", "File3", "file2"}, -1), (Names{"file10", "File3", "file2"}));
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"a10", "a007", -1}, // the longer run is the larger: leading zeros count
        {"x", "x1", -1},     // a used-up text first
        {"1a", "a", -1},     // digits before anything else
        {"", "", 0},
        {"", "a", -1},
        {"README", "readme", 0},
        {"a2b10", "a2b9", 1},
        {"a.txt", "a_txt", -1},
        {"9", "10", -1},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", 0},
    };
    // Swapping the texts or negating the direction must flip the sign exactly, and a tie must stay
    // 0. A sort depends on this: if a came before b and b before a, std::stable_sort would have
    // undefined behaviour.
    for (const auto& c : cases) {
        EXPECT_EQ(naturalCompare(c.a, c.b, 1), c.order) << c.a << " " << c.b;
        EXPECT_EQ(naturalCompare(c.b, c.a, 1), -c.order) << c.b << " " << c.a;
        EXPECT_EQ(naturalCompare(c.a, c.b, -1), -c.order) << c.a << " " << c.b;
    }
}

// Column 0 is the name and later columns read the text list, so the size text here is what column
// 1 sorts by. Folders get an empty size text.
FileListItemKeys file(std::string name, std::string size = "") { return {false, std::move(name), {std::move(size)}}; }
FileListItemKeys folder(std::string name) { return {true, std::move(name), {""}}; }

TEST(FileListOrderTest, FoldersStayAboveFilesAndSizesGoByTheirUnit) {
    const struct {
        const char* name;
        FileListSortState state;
        FileListItemKeys a, b;
        int order;
    } cases[] = {
        {"names up", {0, 1, false}, folder("z"), file("a"), -1},
        {"names down", {0, -1, false}, folder("z"), file("a"), -1},
        {"names of files down", {0, -1, false}, file("a"), file("b"), 1},
        {"bytes before kilobytes", {1, 1, true}, file("b", "900 Bytes"), file("a", "1.5 Kb"), -1},
        {"kilobytes before megabytes", {1, 1, true}, file("b", "1.5 Kb"), file("a", "2 Mb"), -1},
        {"down: megabytes first", {1, -1, true}, file("b", "1.5 Kb"), file("a", "2 Mb"), 1},
        {"one unit", {1, 1, true}, file("b", "9.1 Kb"), file("a", "12.5 Kb"), -1},
        {"a folder by size, down", {1, -1, true}, folder("z"), file("a", "1 Bytes"), -1},
        {"two folders by size", {1, 1, true}, folder("z"), folder("a"), 0},
        {"a column no item has", {2, 1, false}, file("b"), file("a"), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareListItems(c.a, c.b, c.state), c.order) << c.name;
        EXPECT_EQ(compareListItems(c.b, c.a, c.state), -c.order) << c.name;
    }
}

// Each column remembers its own direction, which starts at 1 and is negated by a click before it
// is used. A first click on column 1 therefore sorts downwards. Column 0 goes -1, 1, and after the
// click on column 1 goes on with -1 instead of starting anew.
TEST(FileListOrderTest, EachHeaderClickReversesItsColumn) {
    FileListSort sort;
    EXPECT_EQ(sort.state().column, 0);
    EXPECT_EQ(sort.state().direction, 1);
    const struct {
        int32_t column;
        bool size;
        int32_t direction;
    } clicks[] = {{0, false, -1}, {0, false, 1}, {1, true, -1}, {0, false, -1}, {1, true, 1}, {3, false, -1}};
    for (const auto& click : clicks) {
        sort.ColClick(click.column, click.size);
        EXPECT_EQ(sort.state().column, click.column);
        EXPECT_EQ(sort.state().direction, click.direction) << click.column;
        EXPECT_EQ(sort.state().bySize, click.size);
    }
}

// A pattern has to cover the whole name, which is why "notes" misses "notes.txt" and "a*a*a" needs
// at least three letters. An entirely empty mask accepts everything, unlike the empty part that a
// trailing ';' leaves behind.
TEST(FileListMaskTest, PatternsMatchNamesWhateverTheirCase) {
    const struct {
        const char* name;
        const char* mask;
        bool matches;
    } cases[] = {
        {"a.txt", "*.txt;*.pdf", true},
        {"b.PDF", "*.txt; *.pdf", true},
        {"c.doc", "*.txt;*.pdf", false},
        {"README", "*.*", true}, // every name, as the filter box means it
        {"README", "", true},
        {"README", "*", true},
        {"notes.txt", "n?tes.*", true},
        {"n\xC3\xB6tes.txt", "n?tes.txt", true}, // '?' is one character, not one byte
        {"notes.txt", "notes", false},
        {"notes.txt", "*.txt;", true},
        {"x", "*.txt;", false}, // an empty part matches no name
        {"aaa", "a*a*a", true},
        {"aa", "a*a*a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(maskMatches(c.name, splitMask(c.mask)), c.matches) << c.name << " " << c.mask;
    // Blanks around a part are cut off on both sides; without that "*.txt " would ask for names
    // ending in a blank.
    EXPECT_EQ(splitMask(" *.txt ;*.pdf"), (Names{"*.txt", "*.pdf"}));

    // Going back only to the last '*' keeps a long name against many stars quick.
    const auto start = std::chrono::steady_clock::now();
    // No 'b' occurs in the name, so the match has to fail after trying. Retrying each star at each
    // position would multiply the 20000 places by each other, while going back to the last star
    // costs at most about name length times pattern length.
    EXPECT_FALSE(patternMatches(std::string(20000, 'a'), "*a*a*a*a*a*a*a*a*a*a*b"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// Folder and hidden are bits that shut an entry out unless the search holds them too, and an entry
// with both needs both. Read-only and archive shut nothing out: such a file passes even a search
// of 0. The search bits do not demand anything either, so a file without attributes passes a
// read-only search.
TEST(FileListMaskTest, HiddenSystemAndFolderEntriesOnlyWhenAsked) {
    const struct {
        int32_t attributes, search;
        bool found;
    } cases[] = {
        {0, fa::readOnly, true},
        {fa::folder, fa::readOnly, false},
        {fa::folder, fa::folder, true},
        {fa::hidden, fa::readOnly, false},
        {fa::hidden | fa::folder, fa::folder, false},
        {fa::hidden | fa::folder, fa::hidden | fa::folder, true},
        {fa::systemFile, fa::any, true},
        {fa::readOnly | fa::archive, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(attributesAccepted(c.attributes, c.search), c.found) << c.attributes << " " << c.search;
}

// Names are appended straight to the folder text, so it must end in '/'. The member dir has to be
// declared before folder, whose initializer reads its path.
class FolderTest : public ::testing::Test {
protected:
    TempDir dir;
    const std::string folder = dir.path() + "/";

    // A directory is read in no promised order, so the names are sorted before they are compared.
    // The sort is by bytes, which puts ".hidden.txt" before "B.TXT" and that before "a.txt".
    Names listed(const std::string& mask, int32_t search) {
        Names names;
        for (const FolderEntry& e : listFolder(folder, splitMask(mask), search))
            names.push_back(e.name);
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FolderTest, ListsEachEntryOnceByKindAndSize) {
    writeFile(folder + "a.txt", std::string(1536, 'x'));
    writeFile(folder + "B.TXT", "");
    writeFile(folder + ".hidden.txt", "");
    writeFile(folder + "c.pdf", "");
    ASSERT_EQ(::mkdir((folder + "sub.txt").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((folder + "pipe.txt").c_str(), 0600), 0);
    // A relative target is resolved from the folder holding the link, so this one leads to the
    // sub-folder and is listed as a folder. The next one leads nowhere and is listed as a plain
    // file.
    ASSERT_EQ(::symlink("sub.txt", (folder + "link.txt").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (folder + "dangling.txt").c_str()), 0);

    // Both patterns match each of these names because case is ignored, yet an entry must appear
    // once. The link to a folder, the pipe and the hidden file are left out, as their bits are not
    // in the search.
    EXPECT_EQ(listed("*.txt; *.TXT", fa::readOnly), (Names{"B.TXT", "a.txt", "dangling.txt"}));
    EXPECT_EQ(listed("*.txt", fa::readOnly | fa::folder),
              (Names{"B.TXT", "a.txt", "dangling.txt", "link.txt", "sub.txt"}));
    EXPECT_EQ(listed("*.txt", fa::any),
              (Names{".hidden.txt", "B.TXT", "a.txt", "dangling.txt", "link.txt", "pipe.txt", "sub.txt"}));
    EXPECT_EQ(listed("*.pdf", 0), (Names{"c.pdf"}));

    for (const FolderEntry& e : listFolder(folder, {"*"}, fa::any)) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.symbolicLink, e.name == "link.txt" || e.name == "dangling.txt");
        const std::map<std::string, int32_t> kinds{{"link.txt", fa::folder},
                                                   {"sub.txt", fa::folder},
                                                   {"pipe.txt", fa::systemFile},
                                                   {".hidden.txt", fa::hidden}};
        // Entries missing from the map, such as the dangling link, must have no attribute bits at
        // all. The expected size of 7 for that link is the length of its target text, "missing".
        const auto kind = kinds.find(e.name);
        EXPECT_EQ(e.attributes, kind == kinds.end() ? 0 : kind->second);
        // A link that leads nowhere has the link's own size.
        EXPECT_EQ(e.size, e.name == "a.txt" ? 1536u : e.name == "dangling.txt" ? 7u : 0u);
    }
    // A folder that cannot be opened gives an empty list instead of an exception, and an empty
    // name is not taken to mean the current folder.
    EXPECT_TRUE(listFolder(folder + "missing/", {"*"}, fa::any).empty());
    EXPECT_TRUE(listFolder("", {"*"}, fa::any).empty());
    EXPECT_TRUE(folderExists(folder + "link.txt"));
    EXPECT_FALSE(folderExists(folder + "a.txt"));
    EXPECT_FALSE(folderExists(""));
}

// The cases share one folder and run in order. The failing ones come first so that each meets the
// files as they were written; the last two really rename, and later checks depend on both.
TEST_F(FolderTest, RenamesNeverReplaceAndAFailureChangesNothing) {
    writeFile(folder + "a.txt", "a");
    writeFile(folder + "b.txt", "b");
    ASSERT_EQ(::mkdir((folder + "sub").c_str(), 0755), 0);
    // "sub/a.txt" names a place that exists, so the system call alone would move the file there;
    // the name check has to refuse it first. The name with a NUL is built with its length of 3,
    // since a plain literal would end after "c", and the message shows '?' in its place.
    const struct {
        std::string from, to;
        std::string message; // empty: renamed
    } cases[] = {
        {"a.txt", "b.txt", "Cannot rename \"a.txt\" to \"b.txt\": a file or folder of that name already exists"},
        {"a.txt", "sub", "Cannot rename \"a.txt\" to \"sub\": a file or folder of that name already exists"},
        {"sub", "b.txt", "Cannot rename \"sub\" to \"b.txt\": a file or folder of that name already exists"},
        {"a.txt", "sub/a.txt", "Invalid file name \"sub/a.txt\": a name cannot hold '/' or a NUL character"},
        {"a.txt", std::string("c\0d", 3), "Invalid file name \"c?d\": a name cannot hold '/' or a NUL character"},
        {"a.txt", "", "Invalid file name \"\""},
        {"a.txt", "..", "Invalid file name \"..\""},
        {"gone.txt", "c.txt", "Cannot rename \"gone.txt\" to \"c.txt\": No such file or directory"},
        {"a.txt", "c.txt", ""},
        {"sub", "folder", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        std::string message;
        try {
            renameWithoutReplacing(folder, c.from, c.to);
        } catch (const Exception& e) {
            message = e.message;
        }
        EXPECT_EQ(message, c.message);
    }
    // "b.txt" still holding "b" and "c.txt" holding "a" show that none of the refused renames
    // touched a file.
    EXPECT_EQ(listDir(dir.path()), (Names{"b.txt", "c.txt", "folder"}));
    EXPECT_EQ(readFile(folder + "b.txt"), "b");
    EXPECT_EQ(readFile(folder + "c.txt"), "a");
}

// Polls the watcher as the list's event loop does: true when it reported a
// change within the time.
bool changed(FolderWatcher& watcher, int milliseconds = 1000) {
    // takeChanges() is called only once the descriptor is readable. False therefore means that
    // nothing arrived in time or that what arrived did not count as a change. An expected false
    // costs the full wait, so those calls pass short times.
    pollfd fd{watcher.descriptor(), POLLIN, 0};
    return ::poll(&fd, 1, milliseconds) == 1 && watcher.takeChanges();
}

TEST_F(FolderTest, TheWatcherReportsNewGoneAndRenamedEntriesOnly) {
    ASSERT_EQ(::mkdir((folder + "sub").c_str(), 0755), 0);
    writeFile(folder + "a.txt", "a");
    // The watcher starts after the first entries are made, so the quiet check below must find
    // nothing waiting.
    InotifyWatcher watcher;
    ASSERT_GE(watcher.descriptor(), 0);
    ASSERT_TRUE(watcher.watch(folder));
    EXPECT_EQ(watcher.folder(), folder);
    EXPECT_FALSE(changed(watcher, 50));

    writeFile(folder + "a.txt", "more");  // contents alone
    writeFile(folder + "sub/b.txt", "b"); // below a sub-folder
    EXPECT_FALSE(changed(watcher, 100));
    for (int i = 0; i < 200; ++i) // a burst is taken at once
        writeFile(folder + "n" + std::to_string(i), "");
    // One call has to drain the events of all 200 new files; the check after it fails if some are
    // left for a second round.
    EXPECT_TRUE(changed(watcher));
    EXPECT_FALSE(changed(watcher, 50));
    ASSERT_EQ(::rename((folder + "a.txt").c_str(), (folder + "c.txt").c_str()), 0);
    EXPECT_TRUE(changed(watcher));
    ASSERT_EQ(::unlink((folder + "c.txt").c_str()), 0);
    EXPECT_TRUE(changed(watcher));

    // What waited for the folder watched before is dropped.
    ASSERT_EQ(::unlink((folder + "n0").c_str()), 0);
    ASSERT_TRUE(watcher.watch(folder + "sub"));
    EXPECT_FALSE(changed(watcher, 50));

    // A folder that goes is reported once and watched no more; it is taken up
    // again once it is back.
    TempDir::removeTree(folder + "sub");
    // The removal deletes "b.txt" and then the folder itself, which must add up to a single
    // report. Afterwards folder() is empty, which tells a caller that watch() is needed again.
    EXPECT_TRUE(changed(watcher));
    EXPECT_EQ(watcher.folder(), "");
    EXPECT_FALSE(watcher.watch(folder + "sub"));
    EXPECT_FALSE(changed(watcher, 50));
    ASSERT_EQ(::mkdir((folder + "sub").c_str(), 0755), 0);
    // An inotify watch belongs to the directory itself and not to its path, so a new folder of the
    // same name needs a new watch() call.
    EXPECT_TRUE(watcher.watch(folder + "sub"));
    writeFile(folder + "sub/new", "");
    EXPECT_TRUE(changed(watcher));
    watcher.stop();
    writeFile(folder + "sub/newer", "");
    EXPECT_FALSE(changed(watcher, 50));
    EXPECT_FALSE(watcher.watch(folder + "a.txt-missing"));
}

} // namespace
