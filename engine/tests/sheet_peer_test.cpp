// Worksheets and workbooks against other programs: files gnumeric's ssconvert
// writes read through the engine, and files we write read by ssconvert,
// python3-xlrd and libwps's wks2csv.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "expr_types.h"
#include "sheet_fixture.h"

namespace {


// Returns the command's standard output; error text is included only if the command itself
// redirects it with 2>&1. The status is the wait status from pclose, not the bare exit code: 0
// means success, while an exit code of 1 arrives as 256 on Linux. It is -1 if the pipe cannot be
// opened.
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

// The shell's "command -v" fails for a program that is not on the path. The name goes into the
// command unquoted, so it must be a plain word.
bool Have(const std::string& program) {
    int status = 0;
    RunCommand("command -v " + program + " >/dev/null 2>&1", &status);
    return status == 0;
}

class SheetPeers : public SheetSources {
protected:
    // A table of five fields and three rows written through the engine.
    void WriteSample(uint32_t typeCode, const std::string& path) {
        int status = 0;
        TableHandle* t = CreateSheet(typeCode, path,
                                     {WithType("Name", kValueText, 30), WithType("Qty", kValueNumber, 0),
                                      WithType("When", kValueDate, 8), WithType("Note", kValueText, 30)},
                                     true, &status);
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on to read whatever file there is.
        ASSERT_EQ(status, 0);
        // Dates are given as day numbers: 730120 is 2000-01-01 and 730151, 31 days later, is
        // 2000-02-01. The comma and the quotes in the texts make the CSV exports below quote their
        // fields.
        ASSERT_EQ(Insert(t, {C("apple"), C("1.5"), C("730120"), C("red, ripe")}), 0);
        ASSERT_EQ(Insert(t, {C("kiwi"), C("-20"), C("730151"), kNone}), 0);
        ASSERT_EQ(Insert(t, {C("fig \"dry\""), kNone, kNone, C("x")}), 0);
        // The handle leaves open_ because the table is closed here by hand, before another program
        // reads the file by its path.
        open_.clear();
        ASSERT_EQ(api_.XCloseTable(t), 0);
    }
};

TEST_F(SheetPeers, GnumericWorkbookReadThroughTheEngine) {
    if (!Have("ssconvert")) GTEST_SKIP() << "ssconvert is not installed";
    const std::string csv = Path("from_gnumeric.csv");
    // The last row leaves date and flag empty, to show that blank cells come back as null.
    WriteFile(csv, "Name,Qty,When,Flag\r\napple,3,2000-01-01,TRUE\r\nkiwi,2.25,2000-02-01,FALSE\r\nfig,-7,,\r\n");
    const std::string xls = Path("from_gnumeric.xls");
    int status = 0;
    RunCommand("ssconvert -T Gnumeric_Excel:excel_biff7 '" + csv + "' '" + xls + "' 2>&1", &status);
    ASSERT_EQ(status, 0);
    TableHandle* t = OpenSheet(kTypeCodeWorkbook, xls, true, &status);
    ASSERT_EQ(status, 0);
    // gnumeric formats the dates yyyy/mm/dd: a run "mm" reads as minutes, so
    // the column shows both a date and a time and becomes two fields.
    EXPECT_EQ(FieldsOf(t), "Name:1:255 Qty:0:0 When_date:2:8 When_time:3:8 Flag:5:1");
    // One cell fills both When fields: 2000-01-01 gives the date 730120 and the time 0. The empty
    // cell of the fig row gives null in both.
    EXPECT_EQ(ReadAll(t), (std::vector<Row>{{C("apple"), C("3"), C("730120"), C("0"), C("true")},
                                            {C("kiwi"), C("2.25"), C("730151"), C("0"), C("false")},
                                            {C("fig"), C("-7"), kNone, kNone, kNone}}));
}

TEST_F(SheetPeers, LaterFormatWorkbookIsRefusedForItsFormatVersion) {
    // What ssconvert writes by default (the Excel 97 and later format) is
    // not read; the status says it is the format version, not a file that
    // cannot be opened.
    if (!Have("ssconvert")) GTEST_SKIP() << "ssconvert is not installed";
    const std::string csv = Path("for_later.csv");
    WriteFile(csv, "Name,Qty\r\napple,3\r\n");
    const std::string xls = Path("later.xls");
    int status = 0;
    RunCommand("ssconvert -T Gnumeric_Excel:excel_biff8 '" + csv + "' '" + xls + "' 2>&1", &status);
    // Without this check, a failed conversion would leave no workbook, and the open below would
    // fail for another reason.
    ASSERT_EQ(status, 0);
    EXPECT_EQ(OpenSheet(kTypeCodeWorkbook, xls, true, &status), nullptr);
    EXPECT_EQ(status, -5005);
}

TEST_F(SheetPeers, AnAllBlankRecordKeepsItsRowForUsAndForOtherReaders) {
    // One blank record stands between two filled ones and one at the end, because readers may
    // treat the two places differently.
    for (const auto& [code, name] : {std::pair{kTypeCodeWorkbook, "blank.xls"}, std::pair{kTypeCodeWorksheet, "blank.wk1"}}) {
        SCOPED_TRACE(name);
        const std::string path = Path(name);
        int status = 0;
        TableHandle* t = CreateSheet(code, path, {WithType("Name", kValueText, 20), WithType("Qty", kValueNumber, 0)},
                                     true, &status);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(Insert(t, {C("apple"), C("1")}), 0);
        ASSERT_EQ(Insert(t, {kNone, kNone}), 0);
        ASSERT_EQ(Insert(t, {C("kiwi"), C("2")}), 0);
        ASSERT_EQ(Insert(t, {kNone, kNone}), 0);
        open_.clear();
        ASSERT_EQ(api_.XCloseTable(t), 0);

        TableHandle* back = OpenSheet(code, path, true, &status);
        ASSERT_EQ(status, 0);
        // The engine returns all four records, including the blank one at the end.
        EXPECT_EQ(ReadAll(back), (std::vector<Row>{{C("apple"), C("1")}, {kNone, kNone}, {C("kiwi"), C("2")},
                                                   {kNone, kNone}}));
        if (Have("ssconvert")) {
            const std::string csv = Path(std::string(name) + ".csv");
            RunCommand("ssconvert -T Gnumeric_stf:stf_csv '" + path + "' '" + csv + "' 2>&1", &status);
            ASSERT_EQ(status, 0);
            // Its text export leaves out blank rows at the end only.
            EXPECT_EQ(ReadFile(csv), "Name,Qty\napple,1\n,\nkiwi,2\n");
        }
        if (code == kTypeCodeWorkbook) {
            // The script stands in double quotes for the shell, so the Python code uses only
            // single quotes. The path follows as sys.argv[1].
            const std::string rows = RunCommand("/usr/bin/python3 -c \"import sys, xlrd\n"
                                                "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                                "print(s.nrows, s.row_values(2))\" '" + path + "' 2>&1",
                                                &status);
            // Like ssconvert, xlrd counts rows up to the last value.
            if (rows.find("No module named") == std::string::npos) {
                EXPECT_EQ(status, 0) << rows;
                // Four rows are the header and three records, as the blank one at the end is not
                // counted. Row 2, counted from 0, is the blank record between apple and kiwi.
                EXPECT_EQ(rows, "4 ['', '']\n") << "python3-xlrd sees the blank row";
            }
        }
    }
}

TEST_F(SheetPeers, OurWorkbookReadByGnumericAndXlrd) {
    const std::string xls = Path("ours.xls");
    WriteSample(kTypeCodeWorkbook, xls);
    if (Have("ssconvert")) {
        const std::string csv = Path("ours_xls.csv");
        int status = 0;
        RunCommand("ssconvert -T Gnumeric_stf:stf_csv '" + xls + "' '" + csv + "' 2>&1", &status);
        ASSERT_EQ(status, 0);
        // CSV doubles the quotes inside a quoted field, so fig "dry" is written as "fig ""dry""".
        EXPECT_EQ(ReadFile(csv), "Name,Qty,When,Note\n"
                                 "apple,1.5,2000/01/01,\"red, ripe\"\n"
                                 "kiwi,-20,2000/02/01,\n"
                                 "\"fig \"\"dry\"\"\",,,x\n");
    }
    int status = 0;
    // Prints each cell as its xlrd type number and value, where 0 is empty, 1 text, 2 a number and
    // 3 a date. This shows that dates are stored as dates, not as plain numbers or text.
    const std::string out = RunCommand("/usr/bin/python3 -c \"import sys, xlrd\n"
                                "b = xlrd.open_workbook(sys.argv[1])\n"
                                "s = b.sheet_by_index(0)\n"
                                "for r in range(s.nrows):\n"
                                "    print('|'.join('%d:%r' % (c.ctype, c.value) for c in s.row(r)))\" '" +
                                    xls + "' 2>&1",
                                &status);
    // Only a missing module leads to a skip; any other script error fails at the next line with
    // its output.
    if (status != 0 && out.find("No module named") != std::string::npos) GTEST_SKIP() << "python3-xlrd missing";
    ASSERT_EQ(status, 0) << out;
    // The workbook counts days from another start than the engine: 730120 - 693594 = 36526, and
    // likewise 730151 becomes 36557. Null values show up as empty cells of type 0.
    EXPECT_EQ(out, "1:'Name'|1:'Qty'|1:'When'|1:'Note'\n"
                   "1:'apple'|2:1.5|3:36526.0|1:'red, ripe'\n"
                   "1:'kiwi'|2:-20.0|3:36557.0|0:''\n"
                   "1:'fig \"dry\"'|0:''|0:''|1:'x'\n");
}

TEST_F(SheetPeers, OurWorksheetReadByGnumericAndLibwps) {
    const std::string wk1 = Path("ours.wk1");
    WriteSample(kTypeCodeWorksheet, wk1);
    // Either program is enough to run the test; each block below then checks for its own.
    if (!Have("ssconvert") && !Have("wks2csv")) GTEST_SKIP() << "neither ssconvert nor wks2csv is installed";
    if (Have("ssconvert")) {
        const std::string csv = Path("ours_wk1.csv");
        int status = 0;
        RunCommand("ssconvert -T Gnumeric_stf:stf_csv '" + wk1 + "' '" + csv + "' 2>&1", &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(ReadFile(csv), "Name,Qty,When,Note\n"
                                 "apple,1.5,2000/01/01,\"red, ripe\"\n"
                                 "kiwi,-20,2000/02/01,\n"
                                 "\"fig \"\"dry\"\"\",,,x\n");
    }
    if (Have("wks2csv")) {
        int status = 0;
        // Error output is dropped here, so the searches below see only the converted text.
        const std::string out = RunCommand("wks2csv '" + wk1 + "' 2>/dev/null", &status);
        ASSERT_EQ(status, 0);
        // Only fragments are looked for, so the test does not depend on how wks2csv lays out its
        // lines or writes dates.
        EXPECT_NE(out.find("apple"), std::string::npos) << out;
        EXPECT_NE(out.find("1.5"), std::string::npos) << out;
        EXPECT_NE(out.find("fig \"\"dry\"\""), std::string::npos) << out;
    }
}

}  // namespace
