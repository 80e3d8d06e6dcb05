// Delimited text against other programs: CSV we write read by Python's csv
// module and by gnumeric's ssconvert, and their CSV read by us.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "expr_types.h"
#include "text_fixture.h"

namespace {


std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *status = -1;
        return out;
    }
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    *status = pclose(pipe);
    return out;
}

// Rows as "<length>:<text>" cells divided by '|', one row per line; an absent
// value is an empty text.
std::string Listing(const std::vector<Row>& rows) {
    std::string out;
    for (const Row& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            const std::string text = row[i].value_or("");
            out += std::to_string(text.size()) + ":" + text + (i + 1 < row.size() ? "|" : "");
        }
        out += "\n";
    }
    return out;
}

// Python's csv module reading a file, rows listed as Listing() does.
const char* kPythonReader = R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='latin-1') as f:
    for row in csv.reader(f):
        sys.stdout.write('|'.join('%d:%s' % (len(c), c) for c in row) + '\n')
)";

const char* kPythonWriter = R"(
import csv, sys
rows = [['Name', 'Qty', 'Note'],
        ['comma, inside', '3', 'has "quotes"'],
        ['line\r\nbreak', '', 'trailing  '],
        ['  padded', '-7.25', '']]
with open(sys.argv[1], 'w', newline='', encoding='latin-1') as f:
    csv.writer(f).writerows(rows)
)";

// Python's csv module writing UTF-8 with the byte-order mark, as spreadsheet
// programs save "CSV UTF-8": accents, the euro sign and a character code
// page 1252 lacks, in a name and in values (the last column becomes a memo).
const char* kPythonUtf8Writer = R"(
import csv, sys
rows = [['Name', 'Caf\u00e9', 'Note'],
        ['Jos\u00e9', '\u20ac 5', 'M\u00fcnchen \u03a9'],
        ['plain', '', 'x']]
with open(sys.argv[1], 'w', newline='', encoding='utf-8-sig') as f:
    csv.writer(f).writerows(rows)
)";

class TextPeer : public TextSources {
protected:
    // The table our tests write: text with separators, quotes and line
    // breaks, numbers, an absent value and a memo.
    std::vector<Row> WriteOurs(const std::string& path) {
        const std::vector<FieldDescriptor> fields = {Field("Name", kValueText, 40), Field("Qty", kValueNumber, 10, 2),
                                                     Field("Note", kValueMemo, 10)};
        const std::vector<Row> rows = {
            {C("say \"hi\", then go"), C("12.5"), C("line1\r\nline2")},
            {C("plain"), std::nullopt, C("a \"memo\", with comma")},
            {C("tab\there"), C("-3"), std::nullopt},
        };
        int status = 0;
        TableHandle* t = CreateDelimited(path, fields, ',', true, &status);
        EXPECT_EQ(status, 0);
        if (!t) return {};
        for (const Row& row : rows) EXPECT_EQ(Insert(t, row), 0);
        open_.clear();
        EXPECT_EQ(api_.XCloseTable(t), 0);
        return rows;
    }
};

TEST_F(TextPeer, OurCsvReadsInPythonsCsvModule) {
    const std::string path = Path("ours_for_python.csv");
    std::vector<Row> expected = WriteOurs(path);
    expected.insert(expected.begin(), Row{C("Name"), C("Qty"), C("Note")});
    int status = 0;
    const std::string script = Path("reader.py");
    WriteFile(script, kPythonReader);
    const std::string listing = RunCommand("/usr/bin/python3 " + script + " " + path, &status);
    ASSERT_EQ(status, 0) << listing;
    EXPECT_EQ(listing, Listing(expected));
}

TEST_F(TextPeer, PythonsCsvReadsAsATable) {
    const std::string path = Path("python_wrote.csv");
    const std::string script = Path("writer.py");
    WriteFile(script, kPythonWriter);
    int status = 0;
    RunCommand("/usr/bin/python3 " + script + " " + path, &status);
    ASSERT_EQ(status, 0);
    TableHandle* t = OpenDelimited(path, ',', true, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(t->fieldCount, 3u);
    EXPECT_STREQ(t->fields[0].name, "Name");
    EXPECT_STREQ(t->fields[2].name, "Note");
    const std::vector<Row> expected = {
        {C("comma, inside"), C("3"), C("has \"quotes\"")},
        {C("line\r\nbreak"), std::nullopt, C("trailing")},
        {C("padded"), C("-7.25"), std::nullopt},
    };
    EXPECT_EQ(ReadAll(t), expected);
}

TEST_F(TextPeer, Utf8CsvWithTheByteOrderMarkReadsAsUtf8) {
    const std::string path = Path("python_utf8.csv");
    const std::string script = Path("utf8_writer.py");
    WriteFile(script, kPythonUtf8Writer);
    int status = 0;
    RunCommand("/usr/bin/python3 " + script + " " + path, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(ReadFile(path).substr(0, 3), "\xEF\xBB\xBF");

    TableHandle* t = OpenDelimited(path, ',', true, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(t->fieldCount, 3u);
    EXPECT_STREQ(t->fields[0].name, "Name") << "the mark is not part of the first name";
    EXPECT_STREQ(t->fields[1].name, "Caf\xE9");
    EXPECT_EQ(ReadAll(t), (std::vector<Row>{{C("Jos\xE9"), C("\x80 5"), C("M\xFCnchen ?")},
                                            {C("plain"), std::nullopt, C("x")}}));

    // The memo of a UTF-8 file is fetched as 1252 text too.
    FieldDescriptor memo = Field("", kValueMemo, 10);
    memo.nativePosition = 2;
    ASSERT_EQ(api_.XAlterTable(&t, 1, reinterpret_cast<SlotWord>(&memo)), 0);
    std::vector<uint8_t> area(t->recordSize + 16);
    int32_t count = 1;
    ASSERT_EQ(api_.XReadFirst(t, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(area.size()),
                              reinterpret_cast<SlotWord>(area.data())),
              0);
    ASSERT_EQ(count, 1);
    const void* offset = api_.DataBuffGetValuePtr(&t->fields[2], reinterpret_cast<RecordBuffer*>(area.data()));
    ASSERT_NE(offset, nullptr);
    uint8_t reference[5] = {0};
    std::memcpy(reference + 1, offset, 4);
    char text[64] = {};
    uint32_t capacity = sizeof text, needed = 0;
    ASSERT_EQ(api_.XReadMemo(t, 0, 2, reinterpret_cast<SlotWord>(reference), reinterpret_cast<SlotWord>(&capacity),
                             reinterpret_cast<SlotWord>(text), reinterpret_cast<SlotWord>(&needed), 0),
              0);
    EXPECT_STREQ(text, "M\xFCnchen ?");

    // Without a names line the mark does not reach the first value either.
    TableHandle* plain = OpenDelimited(path, ',', false, &status);
    ASSERT_EQ(status, 0);
    const std::vector<Row> rows = ReadAll(plain);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0][0], C("Name"));
}

TEST_F(TextPeer, GnumericReadsOurCsvAndWeReadItsCsv) {
    const std::string ours = Path("ours_for_gnumeric.csv");
    const std::vector<Row> written = WriteOurs(ours);
    const std::string theirs = Path("gnumeric_wrote.csv");
    int status = 0;
    const std::string log = RunCommand("ssconvert --export-type=Gnumeric_stf:stf_csv " + ours + " " + theirs + " 2>&1", &status);
    ASSERT_EQ(status, 0) << log;
    TableHandle* t = OpenDelimited(theirs, ',', true, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(t->fieldCount, 3u);
    EXPECT_STREQ(t->fields[0].name, "Name");
    EXPECT_STREQ(t->fields[1].name, "Qty");
    EXPECT_STREQ(t->fields[2].name, "Note");
    EXPECT_EQ(ReadAll(t), written);
}

}  // namespace
