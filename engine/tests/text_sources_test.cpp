// Delimited and fixed-length text tables through the engine's X operations.
#include <cstring>
#include <fstream>

#include "expr_types.h"

#include "platform/file_fault.h"
#include "text_fixture.h"

namespace {

// An empty optional stands for a field with no value. It is not the same as an empty string: an
// expected row holding kAbsent does not equal one holding C("").
const Cell kAbsent = std::nullopt;

// One table-driven case. The content is written to disk byte for byte, then opened with the given
// separator and names-line setting. The names and rows are the complete expected result, so a
// surplus field or record fails the case as surely as a missing one.
struct DelimitedCase {
    const char* label;
    char separator;
    bool namesLine;
    std::string content;
    std::vector<std::string> names;
    std::vector<Row> rows;
};

// Both indexes must be valid before the loops use them to address types_ and to query slots, hence
// the ASSERTs. The fixed-length type must stand directly after the delimited one;
// SpreadsheetTypesAreRegisteredWithTheirRecordsAndSlots builds on that order by expecting the
// workbook type at fixedType_ + 1.
TEST_F(TextSources, TypesAreRegisteredWithTheirSlots) {
    ASSERT_GE(textType_, 0);
    ASSERT_GE(fixedType_, 0);
    EXPECT_EQ(fixedType_, textType_ + 1);
    for (int type : {textType_, fixedType_}) {
        // The two text types answer for the same slots, so one pair of lists serves both. The slot
        // number is streamed into the message because the loop would otherwise hide which one
        // failed.
        for (int slot : {3, 4, 5, 6, 9, 11, 13, 19, 21, 107}) EXPECT_EQ(api_.XIsSupported(type, slot), 1) << slot;
        for (int slot : {10, 12, 17, 18, 22, 31}) EXPECT_EQ(api_.XIsSupported(type, slot), 0) << slot;
    }
    struct Expected {
        int type;
        uint32_t code, fileKind;
        const char *display, *filter, *extensions;
    };
    // Delimited files are found by the extensions they come with.
    for (const Expected& e :
         {Expected{textType_, 4, 2, "Delimited Text", "Text - Delimited (*.TXT;*.CSV;*.TAB)|*.TXT;*.CSV;*.TAB|",
                   "txt;csv;tab"},
          Expected{fixedType_, 13, 1, "Fixed Length Text", "Text - Fixed-Length (*.TXT)|*.TXT|", "txt"}}) {
        const DataSourceTypeRecord& r = types_[e.type];
        SCOPED_TRACE(e.display);
        EXPECT_EQ(r.typeCode, e.code);
        EXPECT_EQ(r.textFileKind, e.fileKind);
        EXPECT_STREQ(r.displayName, e.display);
        EXPECT_STREQ(r.openFilter, e.filter);
        EXPECT_STREQ(r.libraryName, "ascii");
        EXPECT_STREQ(r.extensions, e.extensions);
        EXPECT_EQ(r.library, kBuiltInLibrary);
        EXPECT_EQ(r.libraryKind, kLibraryKindBuiltIn);
        EXPECT_EQ(r.openCount, 0u);
        EXPECT_EQ(r.maxFields, 0xFFFFu);
        EXPECT_EQ(r.extensionCheck, 0u);
        // The array is indexed by value type, so its order has to match the numbering of the value
        // types: entry 0 is the number type with 30, entry 1 is text with 255. A new value type
        // needs both a new entry here and a higher loop bound.
        const uint32_t maxLengths[8] = {30, 255, 80, 80, 32768, 1, 0xFFFF, 0xFFFF};
        for (int v = 0; v < 8; ++v) {
            EXPECT_EQ(r.capabilities[v].maxLength, maxLengths[v]) << v;
            EXPECT_EQ(r.capabilities[v].defineLimit, 255u) << v;
            // Type 6 is the one marked as not storable. CreateRefusesBadTypesAndExistingFiles
            // shows the effect: a delimited table with a field of type 6 is refused with -1038.
            EXPECT_EQ(r.capabilities[v].storable, v == 6 ? 0u : 1u) << v;
        }
        EXPECT_EQ(r.capabilities[0].maxDecimals, 7u);
        EXPECT_EQ(r.capabilities[2].maxDecimals, 0u);
        EXPECT_EQ(r.capabilities[1].maxDecimals, 0xFFFFu);
    }
}

TEST_F(TextSources, PropertyTwentySixIsTheOnlyOneAnswered) {
    for (int type : {textType_, fixedType_}) {
        // 77 is a marker that neither outcome produces. Property 26 must overwrite it with 1,
        // while the refused property 25 must leave it at 77, which proves that a refusal does not
        // touch the caller's variable.
        SlotWord out = 77;
        EXPECT_EQ(api_.XGetPKProperty(type, 26, 0, reinterpret_cast<SlotWord>(&out)), 0);
        EXPECT_EQ(out, 1);
        out = 77;
        EXPECT_EQ(api_.XGetPKProperty(type, 25, 0, reinterpret_cast<SlotWord>(&out)), kEngineNotSupported);
        EXPECT_EQ(out, 77);
    }
}

TEST_F(TextSources, DelimitedFilesReadAsTheirFieldsAndRecords) {
    // The cases pin down the parsing rules. For instance "a,,b" as names yields just the field
    // "a", and the record 1,2,3 then gives the single value 1, whereas an empty name before the
    // first real one is skipped: ",id,name" keeps id on the second column, so 9,1,Ann reads as 1
    // and Ann. The literal after \x1a is split because a hex escape swallows all hex digits that
    // follow, and the "c" would become part of it.
    const std::vector<DelimitedCase> cases = {
        {"quoted comma and doubled quote", ',', false, "\"a,\"\"b\"\"\",12\r\n", {"Field1", "Field2"},
         {{C("a,\"b\""), C("12")}}},
        {"unquoted blanks go, quoted leading ones stay", ',', false, "  x  ,\" y \",z\t\r\n", {"Field1", "Field2", "Field3"},
         {{C("x"), C(" y"), C("z")}}},  // a value loses trailing blanks
        {"leading tab is an empty field", '\t', false, "\tb\r\nc\td\r\n", {"Field1", "Field2"},
         {{kAbsent, C("b")}, {C("c"), C("d")}}},
        {"short lines leave fields absent", ',', false, "1,2,3,4,5\r\n6,7\r\n",
         {"Field1", "Field2", "Field3", "Field4", "Field5"},
         {{C("1"), C("2"), C("3"), C("4"), C("5")}, {C("6"), C("7"), kAbsent, kAbsent, kAbsent}}},
        {"empty second name ends the names", ',', true, "a,,b\r\n1,2,3\r\n", {"a"}, {{C("1")}}},
        {"last line without line end", ',', false, "a\r\nb", {"Field1"}, {{C("a")}, {C("b")}}},
        {"final line end adds no record", ',', false, "a\r\nb\r\n", {"Field1"}, {{C("a")}, {C("b")}}},
        {"Ctrl-Z ends the data", ',', false, "a\r\nb\r\n\x1a" "c\r\n", {"Field1"}, {{C("a")}, {C("b")}}},
        {"Ctrl-Z inside a line ends it too", ',', false, "a,b\x1a" ",c\r\nd\r\n", {"Field1", "Field2"},
         {{C("a"), C("b")}}},
        {"empty line inside is an empty record", ',', false, "a\r\n\r\nb\r\n", {"Field1"},
         {{C("a")}, {kAbsent}, {C("b")}}},
        {"LF-only lines and a quoted line break", ';', true, "n1;n2\n\"x\r\ny\";2\n3;4\n", {"n1", "n2"},
         {{C("x\r\ny"), C("2")}, {C("3"), C("4")}}},
        {"names after empty lines keep their columns", ',', true, "\r\n,id,name\r\n9,1,Ann\r\n", {"id", "name"},
         {{C("1"), C("Ann")}}},
        {"space separator keeps spaces", ' ', false, "a  b\r\n", {"Field1", "Field2", "Field3"},
         {{C("a"), kAbsent, C("b")}}},
    };
    // The counter gives each case a file of its own, case0.txt, case1.txt and so on. The loop
    // itself closes no table, so a shared name would be rewritten while an earlier handle may
    // still be using it.
    int n = 0;
    for (const DelimitedCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = Path("case" + std::to_string(n++) + ".txt");
        WriteFile(path, c.content);
        int status = 0;
        TableHandle* t = OpenDelimited(path, c.separator, c.namesLine, &status);
        // This has to be an ASSERT, because the handle is dereferenced right below and a failed
        // open returns nullptr.
        ASSERT_EQ(status, 0);
        std::vector<std::string> names;
        for (uint32_t i = 0; i < t->fieldCount; ++i) {
            names.push_back(t->fields[i].name);
            EXPECT_EQ(t->fields[i].valueType, kValueText);
            // Value slots run parallel to the field order, so field i finds its value in slot i of
            // the record. Columns that were skipped for want of a name leave no gap in the
            // numbering.
            EXPECT_EQ(t->fields[i].valueSlot, i);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(t->recordIdSize, 0u);
        EXPECT_EQ(ReadAll(t, 1), c.rows);
        // Reading again on the same handle must start from the first record. Any position or
        // parser state left over from the first pass would show up here as missing or shifted
        // rows.
        EXPECT_EQ(ReadAll(t, 7), c.rows) << "a second pass reads the same";
    }
}

TEST_F(TextSources, DelimitedWidthsFollowTheLongestValue) {
    const std::string path = Path("widths.txt");
    // The first value is 3 characters long and gets a declared length of 13, ten more than its
    // longest value. The second has 300 characters and stops at the text limit of 255. The second
    // line, a lone separator, adds a record of two empty values and must not influence the widths.
    WriteFile(path, "abc," + std::string(300, 'x') + "\r\n,\r\n");
    int status = 0;
    TableHandle* t = OpenDelimited(path, ',', false, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(t->fieldCount, 2u);
    EXPECT_EQ(t->fields[0].declaredLength, 13u);
    EXPECT_EQ(t->fields[1].declaredLength, 255u);
    const std::vector<Row> rows = ReadAll(t);
    ASSERT_EQ(rows.size(), 2u);
    // The width limit also applies to the data: of the 300 characters in the file, the first 255
    // are delivered and the rest is dropped without an error.
    EXPECT_EQ(rows[0][1], std::string(255, 'x'));
}

TEST_F(TextSources, OpenErrors) {
    int status = 0;
    WriteFile(Path("empty.txt"), "");
    EXPECT_EQ(OpenDelimited(Path("empty.txt"), ',', false, &status), nullptr);
    EXPECT_EQ(status, -1025);
    // This file is not empty, but it has nothing except line ends. With a names line requested
    // there is no name to be found, and the result is the same -1025 as for a file of zero bytes.
    WriteFile(Path("blank.txt"), "\r\n\r\n");
    EXPECT_EQ(OpenDelimited(Path("blank.txt"), ',', true, &status), nullptr);
    EXPECT_EQ(status, -1025);
    EXPECT_EQ(OpenDelimited(Path("missing.txt"), ',', false, &status), nullptr);
    EXPECT_EQ(status, kEngineNotFound);
    // A missing folder is reported with the same code as a missing file, so callers cannot tell
    // the two apart by the status.
    EXPECT_EQ(OpenDelimited(Path("nofolder/x.txt"), ',', false, &status), nullptr);
    EXPECT_EQ(status, kEngineNotFound);
    // The file exists here, as it was written above, so -17 comes from the empty layout and not
    // from a failed lookup.
    EXPECT_EQ(OpenFixed(Path("blank.txt"), {}, false, &status), nullptr);
    EXPECT_EQ(status, -17);
}

TEST_F(TextSources, RetypingConvertsOnReadAndReportsBadEntries) {
    const std::string path = Path("retype.txt");
    // The two records are chosen for conversion: 12.5 has blanks around it, "Y" and the memo are
    // quoted, and the second record offers "abc" for a number and nothing for the memo.
    WriteFile(path, "n,when,flag,note\r\n 12.5 ,yes,\"Y\",\"long \"\"memo\"\" text\"\r\nabc,,N,\r\n");
    int status = 0;
    TableHandle* t = OpenDelimited(path, ',', true, &status);
    ASSERT_EQ(status, 0);
    // Entries address fields through nativePosition, the zero-based column in the file, and not
    // through their place in this list. The names stay empty because the match does not need them.
    // The list mixes three valid changes with one unknown column, one refused type and one entry
    // to be passed over.
    std::vector<FieldDescriptor> change = {
        Field("", kValueNumber, 30, 2), Field("", kValueBoolean, 1), Field("", kValueMemo, 10),
        Field("", kValueText, 5), Field("", 7, 10), Field("", 0xFFFFFFFFu, 0)};
    change[0].nativePosition = 0;
    change[1].nativePosition = 2;
    change[2].nativePosition = 3;
    change[3].nativePosition = 9;   // no field has column 9
    change[4].nativePosition = 1;   // type 7 is refused
    change[5].nativePosition = 1;   // value type -1: left alone
    // A bad entry does not undo or stop the others: the call returns -1038, yet columns 0, 2 and 3
    // carry their new types afterwards. A caller that gets an error must therefore expect a table
    // that has been changed in part.
    EXPECT_EQ(api_.XAlterTable(&t, static_cast<SlotWord>(change.size()), reinterpret_cast<SlotWord>(change.data())),
              -1038);
    EXPECT_EQ(t->fields[0].valueType, kValueNumber);
    // The change asked for 2 decimals, but the field ends up with 0xFFFFFFFF. The same value
    // appears for the number field of an opened fixed-length table in FixedLinesReadByTheLayout.
    EXPECT_EQ(t->fields[0].decimals, 0xFFFFFFFFu);
    EXPECT_EQ(t->fields[1].valueType, kValueText);
    EXPECT_EQ(t->fields[1].declaredLength, 255u);
    EXPECT_EQ(t->fields[2].valueType, kValueBoolean);
    EXPECT_EQ(t->fields[3].valueType, kValueMemo);
    // Dropping the last two entries removes the refused type, so the unknown column 9 is the
    // remaining error and shows its own code, -1027. With both errors in the list the call
    // reported -1038.
    change.resize(4);
    EXPECT_EQ(api_.XAlterTable(&t, 4, reinterpret_cast<SlotWord>(change.data())), -1027);

    // The size is taken after the retyping, because the record layout belongs to the types the
    // fields have now. The area has room for two full records and some spare bytes.
    std::vector<uint8_t> area(t->recordSize * 2 + 16);
    int32_t count = 2;
    ASSERT_EQ(api_.XReadFirst(t, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(area.size()),
                              reinterpret_cast<SlotWord>(area.data())),
              0);
    ASSERT_EQ(count, 2);
    auto* first = reinterpret_cast<RecordBuffer*>(area.data());
    double number = 0;
    // The value is copied out with memcpy, so the test does not rely on its alignment inside the
    // record.
    std::memcpy(&number, api_.DataBuffGetValuePtr(&t->fields[0], first), 8);
    EXPECT_DOUBLE_EQ(number, 12.5);
    int16_t flag = 0;
    std::memcpy(&flag, api_.DataBuffGetValuePtr(&t->fields[2], first), 2);
    // The test asks for a nonzero flag and not for a particular value, since the number that
    // stands for true is not part of what is checked here.
    EXPECT_NE(flag, 0);

    // The memo is fetched on demand from its offset in the file.
    const void* memo = api_.DataBuffGetValuePtr(&t->fields[3], first);
    ASSERT_NE(memo, nullptr);
    // A memo reference takes five bytes: a control byte in front, zero for a fresh read, followed
    // by the four bytes that the record holds in place of the memo's text.
    uint8_t reference[5] = {0};
    std::memcpy(reference + 1, memo, 4);
    const std::string expected = "long \"memo\" text";
    char text[64] = {};
    // The expected text has 16 characters, so a capacity of 16 is exactly one too small for the
    // text and its closing zero. Such a call still returns 0; it sets capacity to 0 and reports 17
    // in needed, and the caller has to look at those two to notice that nothing was delivered.
    uint32_t capacity = static_cast<uint32_t>(expected.size()), needed = 0;
    EXPECT_EQ(api_.XReadMemo(t, 0, 3, reinterpret_cast<SlotWord>(reference), reinterpret_cast<SlotWord>(&capacity),
                             reinterpret_cast<SlotWord>(text), reinterpret_cast<SlotWord>(&needed), 0),
              0);
    EXPECT_EQ(capacity, 0u);
    EXPECT_EQ(needed, expected.size() + 1);
    capacity = needed;
    // With the 17 bytes asked for, the whole memo arrives in one call. The doubled quotes in the
    // file have become single ones, and capacity now tells how many bytes were used, the closing
    // zero included.
    EXPECT_EQ(api_.XReadMemo(t, 0, 3, reinterpret_cast<SlotWord>(reference), reinterpret_cast<SlotWord>(&capacity),
                             reinterpret_cast<SlotWord>(text), reinterpret_cast<SlotWord>(&needed), 0),
              0);
    EXPECT_EQ(capacity, expected.size() + 1);
    EXPECT_EQ(std::string(text), expected);

    // Text a number field cannot take reads as no value; an empty memo is absent.
    const uint32_t used = *reinterpret_cast<uint32_t*>(area.data());
    auto* second = reinterpret_cast<RecordBuffer*>(area.data() + used);
    EXPECT_EQ(api_.DataBuffGetValuePtr(&t->fields[0], second), nullptr);
    EXPECT_EQ(api_.DataBuffGetValuePtr(&t->fields[3], second), nullptr);

    // A reading continues where it was after the memo was fetched.
    reference[0] = 0x80;
    // 0x80 in the control byte asks for the rest of the memo begun before. The previous call
    // delivered all of it, so this one succeeds with nothing left: capacity falls from 17 to 0 and
    // needed is 0.
    EXPECT_EQ(api_.XReadMemo(t, 0, 3, reinterpret_cast<SlotWord>(reference), reinterpret_cast<SlotWord>(&capacity),
                             reinterpret_cast<SlotWord>(text), reinterpret_cast<SlotWord>(&needed), 0),
              0);
    EXPECT_EQ(capacity, 0u);
    EXPECT_EQ(needed, 0u);
}

TEST_F(TextSources, DelimitedWritingQuotesTextAndLeavesAbsentValuesEmpty) {
    const std::string path = Path("written.txt");
    // The first name contains quotes to check that names are escaped like text values. The four
    // types cover the forms of output: text and memo in quotes, number without, and a Boolean.
    std::vector<FieldDescriptor> fields = {Field("Name \"x\"", kValueText, 20), Field("Amount", kValueNumber, 10, 2),
                                           Field("Paid", kValueBoolean, 1), Field("Note", kValueMemo, 10)};
    int status = 0;
    TableHandle* t = CreateDelimited(path, fields, ',', true, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Insert(t, {C("say \"hi\", then go"), C("12.5"), C("true"), C("line1\r\nline2 \"q\"")}), 0);
    EXPECT_EQ(Insert(t, {C("plain"), kAbsent, C("false"), kAbsent}), 0);
    // A created table is for writing.
    int32_t count = 1;
    uint8_t area[512];
    // The refusal comes from how the table was made, not from a lack of records: two have been
    // inserted by now, and the area is there to take them.
    EXPECT_EQ(api_.XReadFirst(t, 0, reinterpret_cast<SlotWord>(&count), sizeof area, reinterpret_cast<SlotWord>(area)),
              kEngineNotSupported);
    // The table has to be closed before its file is examined, because a write may be carried out
    // as late as the close; WriteFailureAtCloseIsReported depends on just that. The list open_ is
    // emptied first wherever a test closes or deletes a handle itself.
    open_.clear();
    ASSERT_EQ(api_.XCloseTable(t), 0);
    const std::string file = ReadFile(path);
    // No name contains a line break, so the first \r\n in the file is the end of the names line.
    // Adding 2 keeps that line end in the comparison.
    EXPECT_EQ(file.substr(0, file.find("\r\n") + 2), "\"Name \"\"x\"\"\",\"Amount\",\"Paid\",\"Note\"\r\n");
    EXPECT_NE(file.find("\"say \"\"hi\"\", then go\",12.5,"), std::string::npos) << file;
    // The previous check stops after the number and this one starts at the comma before the memo,
    // so the written form of the Boolean is deliberately left open. The memo's own line break is
    // kept as it is, inside the quotes.
    EXPECT_NE(file.find(",\"line1\r\nline2 \"\"q\"\"\"\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\"plain\",,"), std::string::npos) << file;
    EXPECT_EQ(file.substr(file.size() - 3), ",\r\n") << "an absent memo writes nothing";

    // And it reads back.
    TableHandle* back = OpenDelimited(path, ',', true, &status);
    ASSERT_EQ(status, 0);
    const std::vector<Row> rows = ReadAll(back);
    // Two rows prove that the line break inside the quoted memo did not split the first record.
    // Counting before indexing also keeps the checks below within the vector.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], C("say \"hi\", then go"));
    EXPECT_EQ(rows[0][1], C("12.5"));
    EXPECT_EQ(rows[0][3], C("line1\r\nline2 \"q\""));
    EXPECT_EQ(rows[1][1], kAbsent);
}

TEST_F(TextSources, CreateRefusesBadTypesAndExistingFiles) {
    int status = 0;
    EXPECT_EQ(CreateDelimited(Path("picture.txt"), {Field("P", 6, 10)}, ',', false, &status), nullptr);
    EXPECT_EQ(status, -1038);
    // The refusal must come before the file is created, or the file must be removed again.
    // Otherwise a second try with valid fields would meet an existing file and fail with -5009.
    EXPECT_FALSE(std::ifstream(Path("picture.txt")).good()) << "nothing is left behind";
    EXPECT_EQ(CreateFixed(Path("picture2.txt"), {Field("P", 7, 10, 0, 1)}, false, &status), nullptr);
    EXPECT_EQ(status, -1038);
    WriteFile(Path("exists.txt"), "x\r\n");
    EXPECT_EQ(CreateDelimited(Path("exists.txt"), {Field("A", kValueText, 5)}, ',', false, &status), nullptr);
    EXPECT_EQ(status, -5009);
    // Creating never overwrites: the call fails with -5009 and the old content has to survive to
    // the byte.
    EXPECT_EQ(ReadFile(Path("exists.txt")), "x\r\n");
}

TEST_F(TextSources, InsertIntoAnOpenedFileIsRefusedAtOnce) {
    const std::string path = Path("opened.txt");
    WriteFile(path, "a,b\r\n");
    int status = 0;
    TableHandle* t = OpenDelimited(path, ',', false, &status);
    ASSERT_EQ(status, 0);
    // The table was opened for reading, so the insert itself reports -4102 and does not wait for
    // the close. The comparison at the end confirms that the close writes nothing either.
    EXPECT_EQ(Insert(t, {C("c"), C("d")}), -4102);
    open_.clear();
    EXPECT_EQ(api_.XCloseTable(t), 0);
    EXPECT_EQ(ReadFile(path), "a,b\r\n");
}

TEST_F(TextSources, WriteFailureAtCloseIsReported) {
    int status = 0;
    TableHandle* t = CreateDelimited(Path("full.txt"), {Field("A", kValueText, 5)}, ',', false, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Insert(t, {C("abc")}), 0);
    // The fault is armed after the insert has succeeded, so it is the close that runs into it and
    // must pass the failure on. A caller that ignores the result of XCloseTable would lose the
    // record unnoticed.
    platform::SetWriteFaultAfter(2);
    open_.clear();
    EXPECT_EQ(api_.XCloseTable(t), -4102);
    // The fault setting belongs to the platform layer and not to this table, so it has to be taken
    // back for the tests that follow. The check above is an EXPECT for this reason: when it fails,
    // this line is still reached.
    platform::SetWriteFaultAfter(-1);
}

TEST_F(TextSources, DeleteRemovesTheFile) {
    int status = 0;
    TableHandle* t = CreateDelimited(Path("gone.txt"), {Field("A", kValueText, 5)}, ',', false, &status);
    ASSERT_EQ(status, 0);
    open_.clear();
    // The delete gets the handle of a table that is still open; no XCloseTable comes before or
    // after it.
    EXPECT_EQ(api_.XDeleteTable(t), 0);
    EXPECT_FALSE(std::ifstream(Path("gone.txt")).good());
}

TEST_F(TextSources, OemTextIsConvertedBothWays) {
    const std::string path = Path("oem.txt");
    int status = 0;
    // The last argument turns the OEM conversion on. The reopening below must pass it as well, or
    // the byte 0x82 would come back unconverted.
    TableHandle* t = CreateDelimited(path, {Field("Name", kValueText, 20)}, ',', true, &status, true);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Insert(t, {C("caf\xe9")}), 0);
    open_.clear();
    ASSERT_EQ(api_.XCloseTable(t), 0);
    // The bytes in the file are checked on their own, because a round trip alone proves little:
    // with no conversion in either direction, 0xE9 would also come back as 0xE9.
    EXPECT_EQ(ReadFile(path), "\"Name\"\r\n\"caf\x82\"\r\n");  // e acute is 0x82 in the OEM page
    TableHandle* back = OpenDelimited(path, ',', true, &status, true);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(ReadAll(back), (std::vector<Row>{{C("caf\xe9")}}));
}

// --- fixed-length text ---

TEST_F(TextSources, LayoutIsProposedFromTheFirstLine) {
    const std::string path = Path("propose.txt");
    // Blanks and a tab both separate words here, alone or mixed, and a run of them counts as one
    // separator.
    WriteFile(path, "NAME    CITY\t  AGE\r\nAnn     Oslo      31\r\n");
    OpenParameterBlock block{};
    FixedLengthFieldRecord* old = api_.AllocFixedLengthFieldInfo(2);
    ASSERT_NE(old, nullptr);
    // The block starts with a layout of its own, which the call below takes over and replaces. The
    // pointer old must not be used or freed after that; what the block holds afterwards belongs to
    // the test, which frees it at the end.
    block.words[kFixedLayoutWord] = reinterpret_cast<SlotWord>(old);  // freed by the proposal
    ASSERT_EQ(api_.ExtGetFixedFields(path.c_str(), &block), 0);
    ASSERT_EQ(block.words[kFixedCountWord], 3);
    EXPECT_EQ(block.words[kFixedNamesWord], 1);
    auto* layout = reinterpret_cast<FixedLengthFieldRecord*>(block.words[kFixedLayoutWord]);
    const char* names[] = {"NAME", "CITY", "AGE"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_STREQ(layout[k].name, names[k]);
        // Packed fields are copied out before gtest takes references to them.
        const uint32_t type = layout[k].valueType, start = layout[k].startColumn, width = layout[k].width;
        EXPECT_EQ(type, kValueText);
        // The proposal takes the words from the line but not their positions: the fields start at
        // 1, 11 and 21 and are 10 wide, although CITY stands at column 9 of the file. The user is
        // expected to get a regular layout, not a measured one.
        EXPECT_EQ(start, 1u + 10u * k);
        EXPECT_EQ(width, 10u);
    }
    // The layout grows and keeps what it held.
    layout = api_.ReAllocFixedLengthFieldInfo(layout, 5);
    ASSERT_NE(layout, nullptr);
    EXPECT_STREQ(layout[2].name, "AGE");
    // The two records added by growing from 3 to 5 come zeroed, so an unset width reads as 0.
    const uint32_t addedWidth = layout[4].width;
    EXPECT_EQ(addedWidth, 0u);
    EXPECT_EQ(api_.FreeFixedLengthFieldInfo(layout), 0);
    // The edges of the allocation calls: freeing nullptr succeeds, and asking for zero records
    // yields nullptr, which can be passed straight back to the free call.
    EXPECT_EQ(api_.FreeFixedLengthFieldInfo(nullptr), 0);
    EXPECT_EQ(api_.AllocFixedLengthFieldInfo(0), nullptr);
}

TEST_F(TextSources, LayoutProposalFailures) {
    OpenParameterBlock block{};
    // The count and the names word start with nonzero values, so the zeros checked after the first
    // failure show that the call clears them itself.
    block.words[kFixedCountWord] = 4;
    block.words[kFixedNamesWord] = 1;
    WriteFile(Path("long.txt"), std::string(40000, 'x'));
    EXPECT_EQ(api_.ExtGetFixedFields(Path("long.txt").c_str(), &block), -5514);
    EXPECT_EQ(block.words[kFixedCountWord], 0);
    EXPECT_EQ(block.words[kFixedNamesWord], 0);
    // The second line does hold text, but the proposal looks at the first line alone. As that one
    // is all blanks, it ends in the same -5514 as the 40000 characters without a line end.
    WriteFile(Path("spaces.txt"), "    \r\nx\r\n");
    EXPECT_EQ(api_.ExtGetFixedFields(Path("spaces.txt").c_str(), &block), -5514);
    WriteFile(Path("none.txt"), "");
    EXPECT_EQ(api_.ExtGetFixedFields(Path("none.txt").c_str(), &block), -1025);
    EXPECT_EQ(api_.ExtGetFixedFields(Path("absent.txt").c_str(), &block), kEngineNotFound);
}

TEST_F(TextSources, FixedLinesReadByTheLayout) {
    // Start columns count from 1. The fields cover columns 1 to 3, 5 to 8 and 10 to 14, so columns
    // 4 and 9 belong to none and a record is 14 characters long.
    const std::vector<FixedLengthFieldRecord> layout = {Layout("Code", kValueText, 1, 3),
                                                        Layout("Qty", kValueNumber, 5, 4),
                                                        Layout("Name", kValueText, 10, 5)};
    struct Case {
        const char* label;
        bool namesLine;
        std::string content;
        std::vector<Row> rows;
    };
    // In "AB1  42" the line ends at column 7, inside Qty, and the part that is there still reads
    // as 42. In the last case 28 characters without a line end are cut into two records of 14.
    const std::vector<Case> cases = {
        {"full lines", false, "AB1   42 Alice\r\nXY2    7 Bob  \r\n", {{C("AB1"), C("42"), C("Alice")}, {C("XY2"), C("7"), C("Bob")}}},
        {"short line leaves the rest absent", false, "AB1  42\r\nCD\r\n", {{C("AB1"), C("42"), kAbsent}, {C("CD"), kAbsent, kAbsent}}},
        {"longer line has its rest passed over", false, "AB1   42 AliceEXTRA STUFF\r\nXY2\r\n",
         {{C("AB1"), C("42"), C("Alice")}, {C("XY2"), kAbsent, kAbsent}}},
        {"names line skipped", true, "Code Qty Name\r\nAB1   42 Alice\n", {{C("AB1"), C("42"), C("Alice")}}},
        {"no line ends: records of the layout's length", false, "AB1   42 AliceXY2    7 Bob  ",
         {{C("AB1"), C("42"), C("Alice")}, {C("XY2"), C("7"), C("Bob")}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = Path("fixed" + std::to_string(n++) + ".txt");
        WriteFile(path, c.content);
        int status = 0;
        TableHandle* t = OpenFixed(path, layout, c.namesLine, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(t->fields[1].decimals, 0xFFFFFFFFu);
        // For fixed-length tables driverWord1 holds the start column, counted from 1 as in the
        // layout.
        EXPECT_EQ(t->fields[2].driverWord1, 10u);
        EXPECT_EQ(ReadAll(t, 1), c.rows);
    }
}

TEST_F(TextSources, FixedWritingPadsCutsAndReadsBack) {
    const std::string path = Path("fixedout.txt");
    // The last argument is the start column. The fields cover 1 to 6, 9 to 16, 18 and 20 to 31,
    // which makes a record of 31 characters with blanks in the gaps.
    const std::vector<FieldDescriptor> fields = {Field("First Name", kValueText, 6, 0, 1),
                                                 Field("Age", kValueNumber, 8, 0, 9),
                                                 Field("Ok", kValueBoolean, 0, 0, 18),
                                                 Field("Note", kValueMemo, 12, 0, 20)};
    int status = 0;
    TableHandle* t = CreateFixed(path, fields, true, &status);
    ASSERT_EQ(status, 0);
    // Creation adjusts what was asked for: the number field was given 0 decimals and holds 7, the
    // maxDecimals registered for numbers, and the Boolean given length 0 becomes one character
    // wide.
    EXPECT_EQ(t->fields[1].decimals, 7u);
    EXPECT_EQ(t->fields[2].declaredLength, 1u);
    EXPECT_EQ(t->fields[3].driverWord1, 20u);
    EXPECT_EQ(Insert(t, {C("Alexandra"), C("42"), C("true"), C("memo text")}), 0);
    EXPECT_EQ(Insert(t, {C("Bo"), kAbsent, kAbsent, kAbsent}), 0);
    open_.clear();
    ASSERT_EQ(api_.XCloseTable(t), 0);
    // The names line does not follow the columns: each name is followed by the same run of blanks.
    // The blank in "First Name" becomes an underscore, since a layout proposal splits the line at
    // blanks and would see two names. In the record "Alexandra" is cut to 6 characters and 42
    // stands at the left of its field.
    const std::string expected = std::string("First_Name          Age          Ok          Note          \r\n") +
                                 "Alexan  42       Y memo text   \r\n" +
                                 "Bo" + std::string(29, ' ') + "\r\n";
    EXPECT_EQ(ReadFile(path), expected);

    // This layout leaves out the Ok column, so the memo is field 2 here although it was field 3
    // when written. Fields are found by their start columns, not by their order in the created
    // table.
    const std::vector<FixedLengthFieldRecord> layout = {
        Layout("Name", kValueText, 1, 6), Layout("Age", kValueNumber, 9, 8), Layout("Note", kValueMemo, 20, 12)};
    TableHandle* back = OpenFixed(path, layout, true, &status);
    ASSERT_EQ(status, 0);
    std::vector<uint8_t> area(back->recordSize + 8);
    int32_t count = 1;
    ASSERT_EQ(api_.XReadFirst(back, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(area.size()),
                              reinterpret_cast<SlotWord>(area.data())),
              0);
    ASSERT_EQ(count, 1);
    auto* record = reinterpret_cast<RecordBuffer*>(area.data());
    EXPECT_STREQ(static_cast<const char*>(api_.DataBuffGetValuePtr(&back->fields[0], record)), "Alexan");
    double age = 0;
    std::memcpy(&age, api_.DataBuffGetValuePtr(&back->fields[1], record), 8);
    EXPECT_DOUBLE_EQ(age, 42);
    const void* memo = api_.DataBuffGetValuePtr(&back->fields[2], record);
    ASSERT_NE(memo, nullptr);
    uint8_t reference[5] = {0};
    std::memcpy(reference + 1, memo, 4);
    char text[32] = {};
    uint32_t capacity = 0, needed = 0;
    EXPECT_EQ(api_.XReadMemo(back, 0, 2, reinterpret_cast<SlotWord>(reference), reinterpret_cast<SlotWord>(&capacity),
                             reinterpret_cast<SlotWord>(text), reinterpret_cast<SlotWord>(&needed), 0),
              0);
    // Unlike the delimited memo, whose exact size is reported, this one is announced by its column
    // width: 12 characters and a closing zero make 13.
    EXPECT_EQ(needed, 13u) << "capacity 0 asks for the width";
    capacity = sizeof text;
    EXPECT_EQ(api_.XReadMemo(back, 0, 2, reinterpret_cast<SlotWord>(reference), reinterpret_cast<SlotWord>(&capacity),
                             reinterpret_cast<SlotWord>(text), reinterpret_cast<SlotWord>(&needed), 0),
              0);
    EXPECT_STREQ(text, "memo text");
    // The padding is removed on reading, so of the 12 columns 9 characters remain, and capacity
    // counts them with the closing zero.
    EXPECT_EQ(capacity, 10u);

    // Retyping keeps the widths of a fixed-length table.
    std::vector<FieldDescriptor> change = {Field("", kValueText, 99), Field("", 6, 99)};
    change[0].nativePosition = 1;
    change[1].nativePosition = 0;
    // The first entry takes effect although the second is refused, as with delimited tables. Both
    // ask for a length of 99, but the widths stay 8 and 6, because they fix where the values stand
    // in each line.
    EXPECT_EQ(api_.XAlterTable(&back, 2, reinterpret_cast<SlotWord>(change.data())), -1038);
    EXPECT_EQ(back->fields[1].valueType, kValueText);
    EXPECT_EQ(back->fields[1].declaredLength, 8u);
    EXPECT_EQ(back->fields[0].declaredLength, 6u);
}

TEST_F(TextSources, FixedLineBreaksInsideAFieldAreWrittenAsBlanks) {
    // A memo or text of several lines keeps its record on one line, so the
    // records after it are read where they were written.
    const std::string path = Path("fixedbreaks.txt");
    // The three fields adjoin without gaps, at 1 to 6, 7 to 18 and 19 to 22. A value that came out
    // one character longer or shorter would shift the next field, and the comparison would show
    // it.
    const std::vector<FieldDescriptor> fields = {Field("Name", kValueText, 6, 0, 1),
                                                 Field("Note", kValueMemo, 12, 0, 7),
                                                 Field("Qty", kValueNumber, 4, 0, 19)};
    int status = 0;
    TableHandle* t = CreateFixed(path, fields, false, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Insert(t, {C("one"), C("a\r\nb\nc\rd"), C("1")}), 0);
    EXPECT_EQ(Insert(t, {C("tw\no"), C("plain"), C("2")}), 0);
    EXPECT_EQ(Insert(t, {C("three"), C("x"), C("3")}), 0);
    open_.clear();
    ASSERT_EQ(api_.XCloseTable(t), 0);
    // Each break character is replaced by one blank, so \r\n leaves two. The memo keeps its 8
    // characters and gets 4 blanks of padding to fill 12.
    EXPECT_EQ(ReadFile(path), std::string("one   ") + "a  b c d    " + "1   \r\n" +
                                  "tw o  " + "plain       " + "2   \r\n" +
                                  "three " + "x           " + "3   \r\n");

    const std::vector<FixedLengthFieldRecord> layout = {
        Layout("Name", kValueText, 1, 6), Layout("Note", kValueText, 7, 12), Layout("Qty", kValueNumber, 19, 4)};
    TableHandle* back = OpenFixed(path, layout, false, &status);
    ASSERT_EQ(status, 0);
    // The replacement is not undone on reading: the blanks come back in place of the breaks. Note
    // is declared as text in this layout, so its value can be compared directly without a memo
    // read.
    EXPECT_EQ(ReadAll(back), (std::vector<Row>{{C("one"), C("a  b c d"), C("1")},
                                               {C("tw o"), C("plain"), C("2")},
                                               {C("three"), C("x"), C("3")}}));
}

}  // namespace
