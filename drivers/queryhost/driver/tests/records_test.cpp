// The driver's own records: the encoded variables text, the catalogue,
// the form library and the fetched file handed out as text.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "field_descriptors.h"
#include "form_samples.h"
#include "form_string.h"
#include "lqkld_driver.h"
#include "lqkld_slots.h"
#include "sign_in.h"
#include "strip_down_form.h"
#include "variables_text.h"

namespace {

using namespace lqkld_driver;
using kldform::FormString;

// Each variable is written as a two-digit name length, the name, a five-digit value length and the
// value: 01, A, 00001, 1 and then 02, BB, 00003, xyz. The flag selects where a decoded value goes,
// true for value and false for secondValue. Encoding the first pool must give back the very text
// it was read from.
TEST(VariablesText, TheExampleBothWaysAndBadTextsRefused) {
    lqkld::AKccVariablePool pool;
    ASSERT_EQ(DecodeVariablesText("01A000011" "02BB00003xyz", true, pool), 0);
    ASSERT_EQ(pool.Count(), 2u);
    EXPECT_EQ(pool.ValueOf("BB"), "xyz");
    std::string text;
    ASSERT_TRUE(EncodeVariablesText(pool, text));
    EXPECT_EQ(text, "01A000011" "02BB00003xyz");
    lqkld::AKccVariablePool second;
    ASSERT_EQ(DecodeVariablesText("01A000011", false, second), 0);
    EXPECT_EQ(second.Variable(1).value, "");
    EXPECT_EQ(second.Variable(1).secondValue, "1");
    // Lengths past the text, no number, and names over 18 characters.
    for (const char* bad : {"05AB", "01A00009xy", "xx", "01A0", "19ABCDEFGHIJKLMNOPQRS000011"}) {
        lqkld::AKccVariablePool p;
        // 05AB promises five name characters and has two, 01A00009xy promises nine value
        // characters and has two, 01A0 ends inside the value length, and the last name is 19
        // characters long.
        EXPECT_EQ(DecodeVariablesText(bad, true, p), -2008) << bad;
    }
}

// Callback for the catalogue functions, which pass the caller's word through unchanged. Here that
// word is the address of a vector of strings. Calls that should report nothing may pass 0, since
// the word is used only when the callback runs.
int Collect(const char* text, SlotWord value) {
    reinterpret_cast<std::vector<std::string>*>(value)->push_back(text);
    return 0;
}

// Owner b is added twice but reported once, and A (65) comes before a (97) and b (98) because
// bytes are compared. Within b, Q1 stays ahead of Q0, the order in which they were added.
TEST(Catalogue, OwnersInByteOrderObjectsInHostOrder) {
    LqkldCatalogue catalogue;
    catalogue.Add("b", "Q1", "first");
    catalogue.Add("A", "Q2", "");
    catalogue.Add("a", "Q3", "");
    catalogue.Add("b", "Q0", "second");
    LqkldConnectionRecord c{};
    c.typeCode = 350;
    c.catalogue = &catalogue;
    std::vector<std::string> names;
    ASSERT_EQ(GetCategories(&c, &Collect, reinterpret_cast<SlotWord>(&names)), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "b"}));
    names.clear();
    // Sets the owner that GetTables and GetCategoryInfo work on from here.
    ASSERT_EQ(OpenCategory(&c, 0, "b"), 0);
    ASSERT_EQ(GetTables(&c, &Collect, reinterpret_cast<SlotWord>(&names)), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"Q1", "Q0"}));
    names.clear();
    EXPECT_EQ(GetCategoryInfo(2, &c, 0, "Q0", &Collect, reinterpret_cast<SlotWord>(&names)), 0);
    EXPECT_EQ(GetCategoryInfo(0, &c, 0, "Q0", &Collect, reinterpret_cast<SlotWord>(&names)), 0);
    // Both calls for Q0 succeed, but just one of them reports a text.
    EXPECT_EQ(names, (std::vector<std::string>{"second"}));
    EXPECT_EQ(GetCategoryInfo(2, &c, 0, "NONE", &Collect, 0), -4006);
    // An owner the catalogue does not know can still be opened; it merely has no objects.
    ASSERT_EQ(OpenCategory(&c, 0, "EMPTY"), 0);
    EXPECT_EQ(GetTables(&c, &Collect, reinterpret_cast<SlotWord>(&names)), 0);
    EXPECT_EQ(names.size(), 1u) << "an owner without objects calls nothing";
    // Q0 exists under b, but the lookup goes by the open owner, which is now EMPTY.
    EXPECT_EQ(GetCategoryInfo(2, &c, 0, "Q0", &Collect, 0), -4006);
    // An owner name that does not fit is refused, never cut.
    EXPECT_EQ(OpenCategory(&c, 0, "NINECHARS"), -2008);
    EXPECT_STREQ(c.owner, "EMPTY");
    char buffer[4] = {};
    // Goes in as the room and comes out as the length. EMPTY needs six bytes with its NUL and four
    // are offered, so 0 comes back.
    uint32_t size = sizeof buffer;
    EXPECT_EQ(GetCurrentCat(&c, &size, buffer), 0);
    EXPECT_EQ(size, 0u) << "a buffer too small gets nothing";
    c.typeCode = 4;
    EXPECT_EQ(GetCategories(&c, &Collect, 0), -7051);
}

// Positions count from 1, which leaves 0 free to mean "not found"; an empty search text gives 0 as
// well.
TEST(FormString, Operations) {
    EXPECT_EQ(FormString("ABAB").Find("AB", 3), 3u);
    EXPECT_EQ(FormString("ABAB").Find("", 1), 0u);
    EXPECT_EQ(FormString("ABC").Find("X", 1), 0u);
    // Two characters are left from position 3, and the pad character fills the result up to the
    // five asked for.
    EXPECT_EQ(FormString("ABCD").Substring(3, 5, ' ').Text(), "CD   ");
    EXPECT_EQ(FormString("&X+&X").Replace("&X", "7", 1, 9999).Text(), "7+7");
    // The last argument limits how many matches are replaced, so the second &X stays.
    EXPECT_EQ(FormString("&X+&X").Replace("&X", "7", 1, 1).Text(), "7+&X");
    EXPECT_FALSE(FormString("").IsAllDigits());
    EXPECT_TRUE(FormString("012").IsAllDigits());
    EXPECT_EQ(FormString("  SALES   DB ").Squeeze().Text(), "SALES DB");
    // A tab is kept, while the blanks after it go entirely instead of shrinking to one.
    EXPECT_EQ(FormString("A\t  B").Squeeze().Text(), "A\tB");
    EXPECT_EQ(FormString("7").RightJustify(2, '0').Text(), "07");
    EXPECT_EQ(FormString("ABC").Fit(5, ' ').Text(), "ABC  ");
    EXPECT_EQ(FormString(" one two  three").Word(3).Text(), "three");
    // The leading blank is position 1, one takes 2 to 4 and the next blank 5, so two starts at 6.
    EXPECT_EQ(FormString(" one two").WordPosition(2), 6u);
    EXPECT_EQ(FormString("one").WordPosition(2), 0u);
    EXPECT_EQ(FormString("255").Hex().Text(), "FF");
    // The argument is the first position dropped: 3 leaves positions 1 and 2.
    EXPECT_EQ(FormString("ABCDEF").KeepFirst(3).Text(), "AB");
    // Three characters go, starting at position 2: B, C and D.
    EXPECT_EQ(FormString("ABCDEF").Delete(2, 3).Text(), "AEF");
    EXPECT_DOUBLE_EQ(FormString("12.5x").Number(), 12.5);
    EXPECT_EQ(Squeezed("  SALES   DB "), "SALES DB");
}

// Sets the three values these tests vary; the other parts of the row keep the defaults of
// ColumnSample.
std::string ColumnRow(const char* type, const char* heading, int width) {
    kldform_samples::ColumnSample column;
    column.type = type;
    column.heading = heading;
    column.width = width;
    return kldform_samples::ColumnRow(column);
}

// The second number of a T line is its row count, and table 1110 holds the columns. The tables
// before and after it are there to be passed over without their R lines being taken for columns.
TEST(StripDownForm, ReadsOnlyTheColumnTable) {
    std::stringstream file;
    file << "H header of the form\n"
         << "T 1180 002 004\n" << "R calc one\n" << "R calc two\n"
         << "V 1201 003 YES\n"
         << std::string(10000, 'T') << "\n"  // a line past the buffer is cut, not split
         << "T 1110 003 011\n"
         << ColumnRow("CHAR", "FIRST_NAME", 12) << "\n"
         << ColumnRow("NUMERIC", "SALARY", 9) << "\n"
         << ColumnRow("TIMEST", "CHANGED", 26) << "\n"
         << "T 1210 001 003\n" << "R 0001 LEFT   heading\n";
    const kldform::AKcfStripDownForm form(file);
    ASSERT_EQ(form.Count(), 3u);
    EXPECT_EQ(form.Columns()[0].heading.Text(), "FIRST NAME");
    EXPECT_EQ(form.Columns()[0].dataType, kldform::kFormChar);
    EXPECT_EQ(form.Columns()[0].width, 12);
    EXPECT_EQ(form.Columns()[1].dataType, kldform::kFormNumeric);
    EXPECT_EQ(form.Columns()[2].number, 3);
    uint32_t number = 1;
    ASSERT_EQ(DBInfo(nullptr, nullptr, nullptr, 0, &number, "EN"), 0);
    std::vector<FieldDescriptor> fields;
    ASSERT_EQ(DescribeForm(form.Columns(), fields), 0);
    // Three columns give four fields because the time stamp is split into a date and a time. Both
    // belong to form column 3, and the date's decimals of 0xFFFF mark that its time follows.
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_STREQ(fields[3].name, "CHANGED_Time");
    EXPECT_EQ(fields[2].decimals, 0xFFFFu);
    EXPECT_EQ(fields[3].nativePosition, 3u);

    // Row counts past the end give empty columns; no column gives -17; a
    // type above 6 gives -1038.
    std::stringstream shortFile("T 1110 999 011\n" + ColumnRow("DATE", "HIRED", 10) + "\n");
    const kldform::AKcfStripDownForm cut(shortFile);
    EXPECT_EQ(cut.Count(), 999u);
    ASSERT_EQ(DescribeForm(cut.Columns(), fields), 0);
    // The vector still held four fields from the call before, so DescribeForm has to replace its
    // content, not append. Of the 999 columns only HIRED becomes a field, as the empty ones give
    // none.
    EXPECT_EQ(fields.size(), 1u);
    std::stringstream none("T 1180 001 002\nR x\n");
    EXPECT_EQ(DescribeForm(kldform::AKcfStripDownForm(none).Columns(), fields), -17);
    std::vector<kldform::FormColumn> odd(1);
    odd[0].dataType = 7;
    EXPECT_EQ(DescribeForm(odd, fields), -1038);
}

// Property 20 gives the length and property 21 the text. The length has to be asked for first,
// because handing out the text deletes the file.
TEST(TableProperties, TheFetchedFileIsHandedOutInPiecesAndDeleted) {
    const std::string path = (std::filesystem::temp_directory_path() / "lqkld-fetched-test").string();
    std::ofstream(path) << "SELECT *\n" << std::string(100, 'x') << "\n";
    LqkldConnectionRecord c{};
    c.typeCode = 350;
    LqkldTableRecord t{};
    t.connection = &c;
    std::snprintf(t.fetchedFile, sizeof t.fetchedFile, "%s", path.c_str());
    int32_t length = -1;
    ASSERT_EQ(GetTableProperty(&t, 20, &length), 0);
    // Lines are cut after 79 characters, so 100 x's give pieces of 79 and 21. The empty rest after
    // the last line end counts as a piece too. With a CR LF after each piece that makes 10 + 81 +
    // 23 + 2 = 116 characters.
    const std::string want = "SELECT *\r\n" + std::string(79, 'x') + "\r\n" + std::string(21, 'x') + "\r\n\r\n";
    EXPECT_EQ(length, static_cast<int32_t>(want.size()));
    // The reported length leaves out the NUL, hence the extra byte.
    std::vector<char> text(want.size() + 1);
    ASSERT_EQ(GetTableProperty(&t, 21, text.data()), 0);
    EXPECT_EQ(std::string(text.data()), want);
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(GetTableProperty(&t, 20, &length), 0);
    EXPECT_EQ(length, 0) << "a second request finds no file";
    int32_t flag = -1;
    EXPECT_EQ(GetTableProperty(&t, 22, &flag), 0);
    EXPECT_EQ(flag, 0);
    // Starts non-empty, so that the check below sees the buffer emptied even though the call
    // fails.
    char variables[4] = "x";
    EXPECT_EQ(GetTableProperty(&t, 19, variables), -3001);
    EXPECT_STREQ(variables, "");
    EXPECT_EQ(GetTableProperty(&t, 23, &flag), -3001);
    EXPECT_EQ(SetTableProperty(&t, 1, 12), 0);
    EXPECT_EQ(t.extraBytes, 12u);
    EXPECT_EQ(SetTableProperty(&t, 2, 12), -3001);
    uint32_t count = 9;
    EXPECT_EQ(RecordCount(&t, &count, 0), -2008);
    EXPECT_EQ(RecordCount(&t, &count, 1), -1008);
    int32_t end = 0;
    // A table with no result behind it reports its end on the first read and not an error.
    EXPECT_EQ(ReadSelect(&t, 100, text.data(), &end), 0);
    EXPECT_EQ(end, 1);
}

// Feeds damaged texts to the three parsers, which must answer with one of their known codes. The
// fixed seed repeats the same damage on each run of a build, so a failure can be reproduced.
TEST(DamagedInput, ConnectStringsVariablesAndFormsNeverReadPastTheirText) {
    std::mt19937 random(4242);
    const std::string seeds[] = {
        "01A000011" "02BB00003xyz",
        "SRVR=HOSTA;DB=SALES",
        "T 1110 002 011\n" + ColumnRow("CHAR", "NAME", 12) + "\n" + ColumnRow("TIMEST", "WHEN", 26) + "\n",
    };
    const char alphabet[] = "0123456789T ;=\nSRVDB-_ABCxyz\t";
    for (int run = 0; run < 3000; ++run) {
        std::string text = seeds[run % 3];
        const int edits = 1 + static_cast<int>(random() % 6);
        // Erasing can use up the whole text, and a remainder by a size of 0 is undefined, so the
        // loop stops there.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            switch (random() % 3) {
            // The size less one keeps the closing NUL of the alphabet out of the choice.
            case 0: text[at] = alphabet[random() % (sizeof alphabet - 1)]; break;
            case 1: text.erase(at, 1 + random() % 8); break;
            default: text.insert(at, std::string(1 + random() % 4, alphabet[random() % (sizeof alphabet - 1)])); break;
            }
        }
        lqkld::AKccVariablePool pool;
        // The flag alternates while the seeds go round in threes, so each seed is decoded both
        // ways. Every text goes to all three parsers, whichever of them its seed was meant for.
        const int r = DecodeVariablesText(text, run % 2 == 0, pool);
        EXPECT_TRUE(r == 0 || r == -2008);
        std::string server, database;
        if (ParseConnectString(text, server, database)) {
            // Both names are cut out of the text, so together they can't be longer than it.
            EXPECT_LE(server.size() + database.size(), text.size());
        }
        std::stringstream form(text);
        const kldform::AKcfStripDownForm read(form);
        std::vector<FieldDescriptor> fields;
        const int d = DescribeForm(read.Columns(), fields);
        // The -1038 for an unknown column type is not accepted here: the form reader must not pass
        // such a type on, however damaged the row.
        EXPECT_TRUE(d == 0 || d == -17);
    }
}

}  // namespace
