// Round trips with other programs: tables python3-dbf writes are read through
// the engine; tables the engine creates are read by dbfdump and dbfread.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "dbf_fixture.h"
#include "peer_run.h"
#include "engine_walk.h"

namespace {

// Writes a table with python3-dbf: kind db3 or fp (with a memo field).
constexpr char kWriter[] = R"(
import dbf, sys
kind, path = sys.argv[1], sys.argv[2]
fields = 'NAME C(10); AMOUNT N(10,2); WHEN D; OK L' + ('; NOTE M' if kind == 'fp' else '')
t = dbf.Table(path, fields, dbf_type=kind, codepage='cp437')
t.open(dbf.READ_WRITE)
rows = [('Alice', 12.5, dbf.Date(2024, 2, 29), True), ('Bob', -0.25, None, False),
        ('Gone', 1, dbf.Date(2000, 1, 1), True), ('Zed', 123456.78, dbf.Date(1999, 12, 31), False)]
for r in rows:
    t.append(r + (('memo of ' + r[0],) if kind == 'fp' else ()))
dbf.delete(t[2])
t.close()
)";

// Each test gets its own engine sandbox, host table and folder, because gtest builds a new fixture
// object per test. Files made by one test therefore never reach another.
class Peer : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so tests may use box_ without
    // checking that the engine started.
    void SetUp() override { ASSERT_EQ(box_.Start(&host_), 0); }
    DbfEngineSandbox box_;
    HostCallbackTable host_{};
    TempFolder folder_;
};

}  // namespace

TEST_F(Peer, TablesWrittenByPythonDbfReadThroughTheEngine) {
    if (!PeerPythonHas("dbf")) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
    folder_.WriteText("writer.py", kWriter);
    for (const char* kind : {"db3", "fp"}) {
        const std::string table = folder_.File(std::string("peer_") + kind + ".dbf");
        int status = 0;
        const std::string out = RunPeer(std::string(kPeerPython) + " " + folder_.File("writer.py") + " " + kind + " " + table, &status);
        // The status comes from pclose, or is -1 when no pipe could be opened, so zero means the
        // script ran and exited cleanly. On failure the printed text includes Python's traceback,
        // since RunPeer merges stderr into it.
        ASSERT_EQ(status, 0) << out;
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        // Both kinds are opened with the same type index, so the 9 or 1 checked next has to come
        // from the file and not from the request.
        ASSERT_EQ(box_.Get<decltype(&XOpenTable)>("XOpenTable")(box_.TypeIndex(1), 0, table.c_str(), &h, &block), 0)
            << kind;
        const bool fox = std::string(kind) == "fp";
        EXPECT_EQ(block.words[1], fox ? 9 : 1);
        std::vector<std::string> rows = WalkRows(box_, h);
        // Closing comes before the size check because a failing ASSERT leaves the test at once and
        // would skip the close.
        box_.Get<decltype(&XCloseTable)>("XCloseTable")(h);
        // The script appends four rows and deletes the third, so the walk must pass over 'Gone'
        // and return three.
        ASSERT_EQ(rows.size(), 3u) << kind;
        const std::vector<std::string> want = {"Alice|12.5|2024-02-29|T", "Bob|-0.25|-|F", "Zed|123456.78|1999-12-31|F"};
        for (size_t i = 0; i < 3; ++i) {
            // Only the leading part is compared, since an fp row carries a fifth column. Alice's
            // row there reads "Alice|12.5|2024-02-29|T|#" and then a number. Bob's missing date
            // shows as "-".
            EXPECT_EQ(rows[i].substr(0, want[i].size()), want[i]) << kind;
            if (fox) {
                EXPECT_EQ(rows[i].substr(want[i].size(), 2), "|#") << rows[i];  // a memo block number
            }
        }
    }
}

// A Visual FoxPro table is refused, and the driver says why to the error
// report once; the file stays as the other program wrote it.
TEST_F(Peer, VisualFoxTableRefusedWithItsReasonForTheReport) {
    if (!PeerPythonHas("dbf")) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
    folder_.WriteText("writer.py", "import dbf, sys\n"
                                   "t = dbf.Table(sys.argv[1], 'NAME C(10); AMOUNT N(8,2)', dbf_type='vfp')\n"
                                   "t.open(dbf.READ_WRITE)\n"
                                   "t.append(('Alice', 1.5))\n"
                                   "t.close()\n");
    const std::string table = folder_.File("vfp.dbf");
    int status = 0;
    const std::string out = RunPeer(std::string(kPeerPython) + " " + folder_.File("writer.py") + " " + table, &status);
    ASSERT_EQ(status, 0) << out;
    // Taken after the writer has closed the file and before the engine sees it, so the last
    // comparison catches any byte the refused open might change.
    const std::string before = folder_.ReadText("vfp.dbf");
    const auto property = box_.Get<decltype(&XGetPKProperty)>("XGetPKProperty");
    std::vector<char> text(4096, '\0');
    const SlotWord buffer = reinterpret_cast<SlotWord>(text.data());
    // This first query sets the baseline: with no reason waiting the call gives -3001, so the 0
    // after the open can only come from that refusal.
    EXPECT_EQ(property(box_.TypeIndex(1), 27, 0, buffer), -3001);  // nothing refused yet

    OpenParameterBlock block{};
    TableHandle* h = nullptr;
    EXPECT_EQ(box_.Get<decltype(&XOpenTable)>("XOpenTable")(box_.TypeIndex(1), 0, table.c_str(), &h, &block), -1039);
    // Reading the reason also uses it up, which is why the same query gives -3001 again below.
    ASSERT_EQ(property(box_.TypeIndex(1), 27, 0, buffer), 0);
    EXPECT_STREQ(text.data(), "The table is a Visual FoxPro table, which this driver does not read; it was left unchanged.");
    EXPECT_EQ(property(box_.TypeIndex(1), 27, 0, buffer), -3001);  // told once
    EXPECT_EQ(folder_.ReadText("vfp.dbf"), before);
}

TEST_F(Peer, TablesCreatedThroughTheEngineReadInOtherPrograms) {
    const bool haveDump = std::filesystem::exists("/usr/bin/dbfdump");
    const bool haveDbfread = PeerPythonHas("dbfread");
    // One tool is enough to run the test; each block below checks only the tool it needs.
    if (!haveDump && !haveDbfread) GTEST_SKIP() << "neither shapelib's dbfdump nor python3-dbfread is installed";
    FieldDescriptor fields[4] = {};
    fields[0] = FieldDescriptor{1, 12, 0, "Customer", 0, 0, 0, 0, 0};
    fields[1] = FieldDescriptor{0, 6, 2, "Total", 1, 1, 0, 0, 0};
    fields[2] = FieldDescriptor{2, 8, 0, "Due", 2, 2, 0, 0, 0};
    fields[3] = FieldDescriptor{5, 1, 0, "Paid", 3, 3, 0, 0, 0};
    OpenParameterBlock block{};
    TableHandle* h = nullptr;
    const std::string table = folder_.File("made.dbf");
    ASSERT_EQ(box_.Get<decltype(&XCreateTable)>("XCreateTable")(box_.TypeIndex(1), 0, table.c_str(), 4,
                                                                reinterpret_cast<SlotWord>(fields), &h, &block), 0);
    // The table is closed before another program reads it, so the readers see the finished file
    // and not one still held open by the engine.
    box_.Get<decltype(&XCloseTable)>("XCloseTable")(h);
    int status = 0;
    if (haveDbfread) {
        const std::string out = RunPeer(std::string(kPeerPython) + " -c \"import dbfread; t = dbfread.DBF('" + table +
                                        "'); print([(f.name, f.type, f.length, f.decimal_count) for f in t.fields], len(list(t)))\"",
                                    &status);
        ASSERT_EQ(status, 0) << out;
        // Names come back in capitals although they were given in mixed case. The numeric field
        // declared with 6 and 2 is 9 wide in the file: 6 digits, the point and 2 decimals. The
        // final 0 is the record count, as nothing was inserted.
        EXPECT_EQ(out, "[('CUSTOMER', 'C', 12, 0), ('TOTAL', 'N', 9, 2), ('DUE', 'D', 8, 0), ('PAID', 'L', 1, 0)] 0\n");
    }
    if (haveDump) {
        const std::string out = RunPeer("/usr/bin/dbfdump -h " + table, &status);
        ASSERT_EQ(status, 0) << out;
        // Names are searched for anywhere in the output, so the layout of the dump's header
        // listing does not matter.
        for (const char* name : {"CUSTOMER", "TOTAL", "DUE", "PAID"}) EXPECT_NE(out.find(name), std::string::npos) << out;
    }
}
