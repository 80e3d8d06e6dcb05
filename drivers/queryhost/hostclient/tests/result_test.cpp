// Result files read element by element, results read row by row from their
// heading, and object lists: the cases of the result objects and the
// damaged files that must end in an exception, never in a read past a line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "host_client.h"
#include "ixf.h"
#include "ixf_result_constructor.h"
#include "kcc_test_support.h"

namespace {

using namespace lqkld;
using lqkldtest::Message;

// A result read from lines the test writes.
class FileResult : public AKccIxfResultConstructor {
public:
    // Writes the lines to a result file of its own and reads the heading at once, so a damaged
    // heading raises its exception from this constructor. The file is marked complete before it is
    // read.
    explicit FileResult(const std::vector<std::string>& lines) {
        file_.OpenForWriting();
        for (const auto& l : lines) file_.Append(l);
        file_.MarkComplete();
        ReadHeading();
    }
};

// A header as the host writes it: the count of heading records at 35.
std::string Header(int heading) {
    char count[8];
    std::snprintf(count, sizeof count, "%05d", heading);
    // Twenty characters and a date and time of fourteen put the count at offset 34. WriteIxfHeader
    // uses separators in the date and time and has its count at offset 36, so the two forms are
    // not interchangeable.
    return std::string("HIXF0000KLD320001001") + "20010305140700" + count + "Y  ";
}

// Three nullable columns: CHAR(4) at 1, INTEGER at 6, VARCHAR(6) at 18.
std::vector<std::string> Heading(int headingCount, int columns = 3) {
    // Neither the heading count nor the column count is derived from the three column records, so
    // a test can make them disagree. The matching heading count is 5: header, table and three
    // columns.
    return {Header(headingCount), WriteIxfTable("RESULT", "", "", columns, ""),
            WriteIxfColumn("C", 1, 0, 0, "452", 4, 0, 0, 1, ""), WriteIxfColumn("N", 1, 0, 0, "496", 4, 0, 0, 6, ""),
            WriteIxfColumn("V", 1, 0, 0, "448", 6, 0, 0, 18, "")};
}

std::string Row(int i) {
    char n[16];
    // An INTEGER cell has eleven characters. With its indicator it fills positions 6 to 17, which
    // is why the VARCHAR is at 18.
    std::snprintf(n, sizeof n, "%11d", i);
    return std::string("D     ab  ") + " " + n + " 00002xy";
}

TEST(ResultFile, ElementsAreReadOnAndBackByRewinding) {
    AKccResultFile file;
    EXPECT_EQ(Message([&] { file.ReadElement(1); }), "Attempting to read invalid result file.");
    file.OpenForWriting();
    EXPECT_EQ(Message([&] { file.ReadElement(1); }), "Attempting to read invalid result file.")
        << "an empty, incomplete file is not valid";
    for (int i = 1; i <= 8; ++i) file.Append("line " + std::to_string(i));
    // Elements can only be read in order, so asking for the seventh passes over the first six, and
    // ElementsRead() counts them too.
    EXPECT_EQ(file.ReadElement(7), "line 7");
    EXPECT_EQ(file.ElementsRead(), 7u);
    EXPECT_EQ(file.ReadElement(5), "line 5") << "going back rewinds";
    EXPECT_EQ(file.ElementsRead(), 5u);
    // ReadNext goes on from the last element read, here the fifth after rewinding, and not from
    // the furthest one reached.
    EXPECT_EQ(file.ReadNext(), "line 6");
    EXPECT_EQ(Message([&] { file.ReadElement(0); }), "Invalid element position.");
    EXPECT_EQ(Message([&] { file.ReadElement(9); }), "Invalid element position.");
    // Append takes the oversized record, so element 9 now exists, but reading it fails. The
    // message therefore changes from a wrong position to a reading error.
    file.Append(std::string(AKccResultFile::kMaxRecord + 1, 'x'));
    EXPECT_EQ(Message([&] { file.ReadElement(9); }), "Error occured when reading result file.");
    // The path is kept because it is needed after Remove to see that the file is gone.
    const std::string path = file.Path();
    file.Remove();
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(ResultFile, SharedFilesHaveOneWriterAndGoWithTheirLastUser) {
    AKccResultFile writer, reader, other;
    writer.OpenForWriting();
    EXPECT_FALSE(writer.Valid()) << "empty and incomplete";
    writer.Append("first");
    EXPECT_TRUE(writer.Valid()) << "a record makes it valid before it is complete";
    const std::string path = writer.Path();
    reader.Share(writer);
    // Sharing with itself must not count as another user, so the count stays at two.
    reader.Share(reader);
    EXPECT_EQ(writer.References(), 2);
    EXPECT_EQ(reader.Access(), 0);
    EXPECT_EQ(Message([&] { reader.Append("x"); }), "Cannot write to result file without write access.");
    // Only one user can have write access at a time. The reader gets it below, after the writer
    // has given it up.
    EXPECT_EQ(Message([&] { reader.SetAccess(1); }), "Cannot obtain write lock for result file.");
    EXPECT_EQ(reader.ReadElement(1), "first");
    writer.SetAccess(0);
    reader.SetAccess(1);
    reader.Append("second");
    EXPECT_EQ(writer.Count(), 2u);
    // Completing the file also takes away the reader's write access. The writer can then obtain
    // it, but appending is still refused, because completeness is checked apart from access.
    reader.MarkComplete();
    EXPECT_EQ(reader.Access(), 0);
    writer.SetAccess(1);
    EXPECT_EQ(Message([&] { writer.Append("late"); }), "Cannot write to result file that is complete.");
    writer.SetAccess(0);

    // Sharing another file lets go of this one; its last user removes it.
    other.OpenForWriting();
    // Without records, being complete is what makes the file valid; an empty file still being
    // written is not.
    other.MarkComplete();
    EXPECT_TRUE(other.Valid()) << "empty but complete";
    writer.Share(other);
    EXPECT_EQ(access(path.c_str(), F_OK), 0) << "the reader still uses it";
    reader.Share(other);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    EXPECT_EQ(other.References(), 3);

    // A reference beyond the objects keeps the file on disk.
    const std::string kept = other.Path();
    // The extra reference makes four for three objects, so the three Remove calls leave one and
    // the file stays on disk. The test has to delete it itself.
    other.AddReference();
    writer.Remove();
    reader.Remove();
    other.Remove();
    EXPECT_EQ(access(kept.c_str(), F_OK), 0);
    ::unlink(kept.c_str());
}

TEST(ResultFile, ATakenNameGetsItsEightCharactersAgain) {
    const std::string folder = AKccResultFile::PrivateFolder();
    std::vector<std::string> taken;
    const std::time_t now = std::time(nullptr);
    // Takes all sixteen names of this second and the next two, 48 in all, so that OpenForWriting
    // still meets a taken name if the clock moves on meanwhile.
    for (std::time_t t = now; t <= now + 2; ++t) {
        std::tm parts{};
        localtime_r(&t, &parts);
        for (int digit = 0; digit < 16; ++digit) {
            char name[16];
            // A name is "T", one hexadecimal digit and the time as six digits: eight characters,
            // such as T0140700.
            std::snprintf(name, sizeof name, "T%X%02d%02d%02d", digit, parts.tm_hour, parts.tm_min, parts.tm_sec);
            taken.push_back(folder + "/" + name);
            std::ofstream(taken.back()) << "left over\n";
        }
    }
    AKccResultFile file;
    file.OpenForWriting();
    const std::string name = file.Path().substr(folder.size() + 1);
    ASSERT_EQ(name.size(), 16u) << name;
    // With every short name taken, the new name is the eight characters written twice, sixteen in
    // all.
    EXPECT_EQ(name.substr(0, 8), name.substr(8));
    file.Remove();
    for (const auto& path : taken) std::remove(path.c_str());
}

// The result folder removed while the process runs (a cleaner of
// temporary files, or a TMPDIR tree deleted): the next result file is made
// in a new folder, under the TMPDIR of that moment, and not refused.
TEST(ResultFile, AResultFolderRemovedFromOutsideIsMadeAgain) {
    const std::string first = AKccResultFile::PrivateFolder();
    // The new temporary folder lies beside the result folder, not inside it, so removing the
    // result folder does not take it away too.
    const std::string moved = first + "-tmp";
    ASSERT_TRUE(std::filesystem::create_directory(moved));
    const char* oldTemp = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer only tells whether the variable was set at all.
    const std::string kept = oldTemp ? oldTemp : "";
    ::setenv("TMPDIR", moved.c_str(), 1);
    std::filesystem::remove_all(first);
    AKccResultFile file;
    EXPECT_NO_THROW(file.OpenForWriting());
    const std::string second = AKccResultFile::PrivateFolder();
    EXPECT_NE(second, first);
    // A match of rfind at position 0 means that the path starts with the new folder.
    EXPECT_EQ(second.rfind(moved + "/", 0), 0u) << second;
    EXPECT_EQ(file.Path().rfind(second + "/", 0), 0u) << file.Path();
    file.Append("a row");
    file.Remove();
    EXPECT_EQ(AKccResultFile::PrivateFolder(), second) << "a folder that is there is kept";
    // TMPDIR is restored before the temporary tree is deleted, so that the next result folder is
    // not made under a path that is gone. A variable that was not set is removed, not left empty.
    if (oldTemp) ::setenv("TMPDIR", kept.c_str(), 1);
    else ::unsetenv("TMPDIR");
    std::filesystem::remove_all(moved);
    // The folder is made again under the restored TMPDIR for the tests after.
    EXPECT_TRUE(std::filesystem::is_directory(AKccResultFile::PrivateFolder()));
}

TEST(ResultReader, RowsFollowTheHeading) {
    std::vector<std::string> lines = Heading(5);
    for (int i = 1; i <= 7; ++i) lines.push_back(Row(i));
    ASSERT_EQ(lines.size(), 12u);
    FileResult result(lines);
    EXPECT_TRUE(result.Valid());
    EXPECT_EQ(result.RowCount(), 7u);
    EXPECT_EQ(result.ColumnCount(), 3u);
    LqkldRow row;
    ASSERT_TRUE(result.FirstRow(row));
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0].Text(), "ab  ");
    EXPECT_EQ(row[1].Number(), 1);
    EXPECT_EQ(row[2].Text(), "xy");
    for (int i = 2; i <= 7; ++i) {
        ASSERT_TRUE(result.NextRow(row)) << i;
        EXPECT_EQ(row[1].Number(), i);
    }
    EXPECT_FALSE(result.NextRow(row));
    EXPECT_FALSE(result.MoreRows());
    // Position sets the reader in front of the row, so the next NextRow returns row 3 itself. It
    // also works after the end was reached, and accepts 1 to 7 for seven rows.
    ASSERT_TRUE(result.Position(3));
    ASSERT_TRUE(result.NextRow(row));
    EXPECT_EQ(row[1].Number(), 3);
    EXPECT_FALSE(result.Position(0));
    EXPECT_FALSE(result.Position(8));
}

TEST(ResultReader, DamagedHeadingsAndRowsEndInExceptionsOrNoRow) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        const char* message;
    };
    // The lines are passed by value, so each case damages its own copy of the good heading.
    auto with = [](std::vector<std::string> lines, size_t index, const std::string& line) {
        lines[index] = line;
        return lines;
    };
    const std::vector<std::string> good = Heading(5);
    // The good heading has five records, so counts of 9 and 3 miss on either side. The cases with
    // four columns use a heading count of 6, header, table and four columns, so that the two
    // counts agree and the missing column record itself is what gets reported.
    const Case cases[] = {
        {"no header", with(good, 0, "X"), "Missing or invalid IXF header record."},
        {"no table", with(good, 1, "Q"), "Missing or invalid IXF table record."},
        {"zero columns", with(good, 1, WriteIxfTable("RESULT", "", "", 0, "")),
         "IXF result does not contain any column records."},
        {"heading count above the records", with(good, 0, Header(9)),
         "The IXF heading count does not match the column records."},
        {"heading count below the records", with(good, 0, Header(3)),
         "The IXF heading count does not match the column records."},
        {"column count above the records", {Header(6), WriteIxfTable("R", "", "", 4, "")},
         "Invalid IXF column record."},
        {"more columns than lines", {Header(6), WriteIxfTable("R", "", "", 4, ""), good[2]},
         "Invalid IXF column record."},
        {"an unknown column type", with(good, 3, WriteIxfColumn("N", 1, 0, 0, "499", 4, 0, 0, 6, "")),
         "Invalid IXF column record."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Message([&] { FileResult r(c.lines); }), c.message) << c.what;

    // Rows shorter than their columns, and a VARCHAR length past the line.
    std::vector<std::string> lines = good;
    lines.push_back("D");
    lines.push_back("D     ab           7 00099xy");
    // The heading is sound, so the constructor succeeds. Damaged rows are noticed only when they
    // are read, and give false instead of an exception.
    FileResult result(lines);
    LqkldRow row;
    EXPECT_FALSE(result.NextRow(row)) << "a row without its cells";
    EXPECT_FALSE(result.NextRow(row)) << "a length past the line";
}

std::string ListColumn(const char* name, int position, int width) {
    return WriteIxfColumn(name, 1, 0, 0, "452", width, 0, 0, position, "");
}

std::vector<std::string> ListHeading() {
    // The count of 11 is the header, the table record and the nine columns below.
    std::vector<std::string> lines{Header(11), WriteIxfTable("LIST", "", "", 9, "")};
    const char* names[] = {"OWNER", "NAME", "TYPE", "SUBTYPE", "FLAG", "CREATED", "MODIFIED", "LAST_USED", "REMARKS"};
    const int widths[] = {8, 18, 5, 8, 1, 26, 26, 26, 20};
    int position = 1;
    for (int i = 0; i < 9; ++i) {
        lines.push_back(ListColumn(names[i], position, widths[i]));
        // One position is added for the null indicator of each column: OWNER is at 1, NAME at 1 +
        // 8 + 1 = 10 and TYPE at 10 + 18 + 1 = 29.
        position += widths[i] + 1;
    }
    return lines;
}

std::string ListRow(const std::string& owner, const std::string& name, const std::string& type,
                    const std::string& subtype, const std::string& flag, const std::string& stamp,
                    const std::string& remarks) {
    auto cell = [](std::string text, size_t width) {
        // Resizing pads short text and cuts long text, so the following cells keep the positions
        // given in the heading. The blank put in front is the indicator of a cell that is not
        // null.
        text.resize(width, ' ');
        return " " + text;
    };
    return "D    " + cell(owner, 8) + cell(name, 18) + cell(type, 5) + cell(subtype, 8) + cell(flag, 1) +
           cell(stamp, 26) + cell("", 26) + cell("", 26) + cell(remarks, 20);
}

TEST(ObjectList, CellsBecomeObjectsAndShortListsGiveNone) {
    // Writes the lines to a new file for each call and returns the status of ReadObjectList, which
    // puts the objects into the caller's list.
    auto parse = [](const std::vector<std::string>& lines, std::vector<AKccObjectInfo>& list) {
        AKccResultFile file;
        file.OpenForWriting();
        for (const auto& l : lines) file.Append(l);
        file.MarkComplete();
        return ReadObjectList(file, list);
    };
    std::vector<std::string> lines = ListHeading();
    std::vector<AKccObjectInfo> list;
    EXPECT_EQ(parse(lines, list), 0) << "eleven records: the heading only";
    EXPECT_TRUE(list.empty());
    // Ten lines are even fewer than a whole heading, and they too count as an empty list, not as
    // an error.
    EXPECT_EQ(parse(std::vector<std::string>(lines.begin(), lines.begin() + 10), list), 0);
    EXPECT_TRUE(list.empty());
    lines.push_back(ListRow("SALES", "STAFF", "QUERY", "SQL", "N", "2001-03-05-14.07.00.000000", "All staff"));
    lines.push_back(ListRow("SALES", "OTHER", "query", "PROMPTED", "Y", "", ""));
    lines.push_back("D     SHORT");  // fewer than 9 cells: blanks, never a read past the line
    // The end record is not an object, so the four lines added give three entries.
    lines.push_back("E");
    ASSERT_EQ(parse(lines, list), 0);
    ASSERT_EQ(list.size(), 3u);
    // Names become numbers: QUERY is 1, SQL is 3 and PROMPTED is 1. A type that matches nothing,
    // such as "query" or a blank, gives 0, and the object stays in the list.
    EXPECT_EQ(list[0].type, 1);
    EXPECT_EQ(list[0].subtype, 3);
    EXPECT_EQ(list[0].flag, 0);
    EXPECT_TRUE(list[0].stamps[0].HasDate());
    EXPECT_FALSE(list[0].stamps[1].HasDate());
    EXPECT_EQ(list[0].remarks, "All staff");
    EXPECT_EQ(list[1].type, 0) << "the comparison is case-sensitive";
    EXPECT_EQ(list[1].subtype, 1);
    EXPECT_EQ(list[1].flag, 1);
    EXPECT_EQ(list[2].owner, "SHORT");
    EXPECT_EQ(list[2].name, "");
    EXPECT_EQ(list[2].type, 0);
    // A list with fewer than nine column records is not a list.
    std::vector<std::string> few = ListHeading();
    // Keeps the header, the table record and three columns, while the counts still claim nine
    // columns.
    few.erase(few.begin() + 5, few.end());
    few.push_back(ListRow("A", "B", "QUERY", "SQL", "N", "", ""));
    // One row and six fillers bring the file to 5 + 1 + 6 = 12 records. With eleven or fewer it
    // could pass for a list without objects and return 0, and the missing columns would not be
    // noticed.
    few.insert(few.end(), 6, "D    x");
    // Emptied first, so that the last check shows that the refused file added nothing.
    list.clear();
    EXPECT_EQ(parse(few, list), 18);
    EXPECT_TRUE(list.empty());
}

}  // namespace
