// The information pane's texts: a document's first lines, a file's facts,
// a server table's description, and the hints by type and folder level.
#include <gtest/gtest.h>

#include <string>

#include "core_fixture.h"
#include "file_dialog_info.h"
#include "file_table_list.h"
#include "message_box.h"
#include "mirror_open.h"

namespace {

using files::FileInfoFacts;

// The facts of a file whose status was read, which the leading true marks; both text tests use
// them. A default FileInfoFacts{} is the opposite case, with an empty date and time and a size of
// 0.
const FileInfoFacts kFacts{true, "12/17/2026", "10:05:00 AM", 2048};

TEST(FileDialogInfo, ADocumentShowsItsFirstLinesAroundTheFileFacts) {
    // The author and the facts share the first line, joined by two spaces, and the next two fields
    // follow, each after \r\n. Information without a line break counts as none, so "Ann Author" is
    // dropped. Unread facts vanish when there are fields to show, but still appear as an empty
    // date and time with "0 bytes" when there are none.
    const struct {
        const char* what;
        std::string info;
        FileInfoFacts facts;
        std::string shown;
    } cases[] = {
        {"no line break: only the facts", "Ann Author", kFacts, "12/17/2026  10:05:00 AM\t2048 bytes"},
        {"no information", "", kFacts, "12/17/2026  10:05:00 AM\t2048 bytes"},
        {"no information, no status", "", FileInfoFacts{}, "  \t0 bytes"},
        {"three fields", "Ann\n\nQuarterly sales\n\nSales", kFacts,
         "Ann  12/17/2026  10:05:00 AM\t2048 bytes\r\nQuarterly sales\r\nSales"},
        {"line breaks already written out", "Ann\r\nNotes\r\nSubject\r\nmore", kFacts,
         "Ann  12/17/2026  10:05:00 AM\t2048 bytes\r\nNotes\r\nSubject"},
        {"no author", "\n\nNotes", kFacts, "12/17/2026  10:05:00 AM\t2048 bytes\r\nNotes\r\n"},
        {"status unread", "Ann\n\nNotes", FileInfoFacts{}, "Ann  Notes\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(files::FileDlgInfoDocumentText(c.info, c.facts, "bytes"), c.shown) << c.what;
    // Long lines are cut: the author to 260 characters, the others to 255.
    const files::DocumentInfoLines lines =
        files::FileDlgInfoLines(std::string(400, 'a') + "\n\n" + std::string(400, 'b') + "\n\n" + std::string(400, 'c'));
    // Each field goes in with 400 characters, more than either limit, so the sizes checked here
    // are the limits themselves.
    EXPECT_EQ(lines.author.size(), 260u);
    EXPECT_EQ(lines.second.size(), 255u);
    EXPECT_EQ(lines.subject.size(), 255u);
}

TEST(FileDialogInfo, PlainFilesAndServerTables) {
    const std::string unit = "bytes";
    EXPECT_EQ(files::FileDlgInfoFileText(kFacts, &unit), "12/17/2026  10:05:00 AM\t2048 bytes");
    // A null unit drops both the unit and the space before it. Unread facts give an empty text in
    // the next check, unlike the document text, which then still shows the size.
    EXPECT_EQ(files::FileDlgInfoFileText(kFacts, nullptr), "12/17/2026  10:05:00 AM\t2048");
    EXPECT_EQ(files::FileDlgInfoFileText(FileInfoFacts{}, &unit), "");
    // An empty description names the type's folder; the template is never
    // used as a format (a "%d" in a folder name stays as it is).
    EXPECT_EQ(files::FileDlgInfoDescription("Orders of 2026", "No description from %s.", "ODBC"), "Orders of 2026");
    EXPECT_EQ(files::FileDlgInfoDescription("", "No description from %s.", "ODBC %d"), "No description from ODBC %d.");
    // Null counts as an empty description. The name goes into both %s places, so one argument
    // serves a template that repeats it.
    EXPECT_EQ(files::FileDlgInfoDescription(nullptr, "%s: none (%s)", "Lite"), "Lite: none (Lite)");
}

// The table list's pane shows a description's part before the first "."
// and the part between the first and the last one.
TEST(FileDialogInfo, TableDescriptionsSplitAtTheirFirstAndLastDot) {
    // Without a dot `first` is empty rather than the entire text, and `middle` needs two dots. In
    // "VIEW.a.b.c" the dots at 4 and 8 enclose "a.b"; the single dot of "TABLE." is both first and
    // last and encloses nothing.
    struct Case {
        const char* text;
        const char* first;
        const char* middle;
    };
    const Case cases[] = {
        {"TABLE.main.orders", "TABLE", "main"},
        {"VIEW.a.b.c", "VIEW", "a.b"},
        {"TABLE.", "TABLE", ""},
        {".x", "", ""},
        {"no dot at all", "", ""},
        {"", "", ""},
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        const files::TableDescriptionParts parts = files::FileDlgTableDescriptionParts(c.text);
        EXPECT_EQ(parts.first, c.first);
        EXPECT_EQ(parts.middle, c.middle);
    }
}

TEST(FileDialogInfo, HintsByTypeAndFolderLevel) {
    // `naming` goes into kindFlags and `descriptor` into flags252, while `flags` is passed beside
    // the record. Naming 0x8 alone does not settle the hint: descriptor 0x08 gives 55659, 0x10
    // gives 55661 and 0x40 gives 55705, which flag 0x400 turns into 55706.
    struct TypeCase {
        uint32_t naming, descriptor, flags;
        int hint;
    };
    const TypeCase types[] = {
        {0, 0, 0, 55660},          {0x2, 0, 0x8000000, 55668}, {0x1, 0, 0x1000000, 55670},
        {0x4, 0, 0, 55659},        {0x8, 0x08, 0, 55659},      {0x8, 0x40, 0, 55705},
        {0x8, 0x40, 0x400, 55706}, {0x8, 0x10, 0, 55661},      {0x8, 0x10, 0x2000000, 55673},
        {0x1, 0x40, 0, 55658},
    };
    for (const TypeCase& c : types) {
        // A fresh zeroed record for each case keeps bits of the previous case out of the next.
        DataSourceTypeRecord type{};
        type.kindFlags = c.naming;
        type.flags252 = c.descriptor;
        EXPECT_EQ(files::FileDlgInfoBaseHint(&type, c.flags), c.hint) << c.naming << "/" << c.descriptor << "/" << c.flags;
    }
    // Without a type record the flags decide alone, and 0x8000000 leads to the same hint as for
    // the 0x2 type above.
    EXPECT_EQ(files::FileDlgInfoBaseHint(nullptr, 0x8000000), 55668);
    // Kind and code choose together: kind 3000 gives 33119 for codes 230 and 7, but 33113 for 203
    // and 18. For kind 0 the flags pick between 33114, 33115 and 33116. Kind 3004 yields 0 instead
    // of a text id.
    struct KindCase {
        uint32_t kind, code, flags;
        int hint;
    };
    const KindCase kinds[] = {
        {0, 230, 0, 33114},    {0, 230, 0x8000000, 33115}, {0, 230, 0x1000000, 33116}, {3000, 230, 0, 33119},
        {3000, 7, 0, 33119},   {3000, 203, 0, 33113},      {3000, 18, 0, 33113},       {3002, 230, 0, 33113},
        {3001, 230, 0, 33121}, {3005, 299, 0, 33121},      {3003, 18, 0, 33118},       {3004, 230, 0, 0},
    };
    for (const KindCase& c : kinds)
        EXPECT_EQ(files::FileDlgInfoHintForKind(c.kind, c.code, c.flags), c.hint) << c.kind << "/" << c.code;
}

class FileDialogInfoTexts : public CoreTest {};

// Every text the pane can show is in the language bundle.
TEST_F(FileDialogInfoTexts, EveryPaneTextIsInTheBundle) {
    for (int id : {files::kInfoSizeUnit, files::kInfoNothing, files::kInfoNoDescription, files::kInfoBaseFolder,
                   files::kInfoServersHint, files::kPrefMirrorRefresh, 33113, 33114, 33115, 33116, 33118, 33119, 55705, 55706})
        EXPECT_FALSE(app::UtilLoadText(id).empty()) << id;
    // FileDlgInfoDescription puts the folder name where %s stands. A translation without it would
    // pass the check for empty texts and still lose the name.
    EXPECT_NE(app::UtilLoadText(files::kInfoNoDescription).find("%s"), std::string::npos);
}

}  // namespace
