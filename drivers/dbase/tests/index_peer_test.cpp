// Tables changed by another program: python3-dbf appends records and
// rewrites one, the driver notices it and rebuilds its index; records it
// deletes are passed over in index order; its cp1252 tables are edited so
// that python3-dbf and dbfread still read them.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "platform/testing/debian_python.h"
#include "index_fixture.h"

namespace {

using debian_python::kPython;

// Checks that the driver and the Python dBASE libraries can work on the same files. Each test runs
// short Python scripts through the shell to write, change or read a table, and uses the driver on
// that table to compare values, record bytes or index order. The driver closes a table before a
// script touches it, and a test is skipped when a library it needs is absent. Script output, error
// messages included, is appended to the caller's string and shown when a run fails.
int RunIndexPython(const std::string& script, const std::string& table, std::string* out) {
    // The script stands in double quotes for the shell, so its Python strings must use single
    // quotes. A backslash before an "x" passes through unchanged, which lets escapes such as \xfc
    // reach Python and keeps the command line plain ASCII.
    const std::string command = std::string(kPython) + " -c \"" + script + "\" '" + table + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 512> chunk;
    while (size_t n = fread(chunk.data(), 1, chunk.size(), pipe)) out->append(chunk.data(), n);
    // This is the wait status of the shell, not a bare exit code, so callers test it only against
    // 0.
    return pclose(pipe);
}

constexpr char kAppend[] =
    "import dbf, sys\n"
    "t = dbf.Table(sys.argv[1]); t.open(dbf.READ_WRITE)\n"
    "for name, n in (('Bob', 5), ('Al', 9), ('Cy', 1)): t.append((name, n))\n"
    "t.close()\n";

class IndexPeer : public IndexTest {
protected:
    bool HavePython(const char* module) {
        std::string probe;
        // The path is checked first, so nothing is started when there is no interpreter. The
        // import then runs in a real process, and its output is thrown away.
        return std::filesystem::exists(kPython) && RunIndexPython(std::string("import ") + module, "", &probe) == 0;
    }
    std::vector<uint8_t> RecordBytes(const std::string& name, uint32_t id) {
        const std::vector<uint8_t> file = folder_.Read(name);
        // The header keeps its own length in bytes 8 and 9 and the record length in bytes 10 and
        // 11, low byte first. Record numbers start at 1, so record 1 begins right after the
        // header, with its deletion mark as the first byte.
        const uint32_t header = file[8] | file[9] << 8, record = file[10] | file[11] << 8;
        const auto at = file.begin() + header + static_cast<long>(id - 1) * record;
        return std::vector<uint8_t>(at, at + record);
    }
};

constexpr char kWriteCp1252[] =
    "import dbf, sys\n"
    "t = dbf.Table(sys.argv[1], 'NAME C(10); AMOUNT N(8,2); OK L', dbf_type='db3', codepage='cp1252')\n"
    "t.open(dbf.READ_WRITE)\n"
    "for row in (('M\\xfcller', 12.5, None), ('\\xc6r\\xf8', 3, True), ('Zo\\xeb', 7.25, False)): t.append(row)\n"
    "t.close()\n";

constexpr char kReadBoth[] =
    "import dbf, dbfread, sys\n"
    "print([tuple(r.values()) for r in dbfread.DBF(sys.argv[1])])\n"
    "t = dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY)\n"
    "print([(r[0].strip(), r[1], r[2]) for r in t])\n"
    "t.close()\n";

TEST_F(IndexPeer, Cp1252TableEditedThroughTheDriverReadsInBothPeers) {
    if (!HavePython("dbf") || !HavePython("dbfread")) GTEST_SKIP() << "python3-dbf and python3-dbfread";
    std::string out;
    ASSERT_EQ(RunIndexPython(kWriteCp1252, folder_.File("ansi.dbf"), &out), 0) << out;
    // Byte 29 of the header marks the code page, and 0x03 stands for cp1252. Without it the later
    // readings would not test that code page.
    ASSERT_EQ(folder_.Read("ansi.dbf")[29], 0x03);
    const std::vector<uint8_t> before = RecordBytes("ansi.dbf", 1);
    TableHandle* h = nullptr;
    ASSERT_EQ(Open("ansi.dbf", &h), 0);
    open_.push_back(h);
    EXPECT_EQ(Value(h, 1, 0) + "|" + Value(h, 2, 0) + "|" + Value(h, 3, 0), "M\xFCller|\xC6r\xF8|Zo\xEB");
    EXPECT_EQ(Value(h, 1, 2), "-");   // python3-dbf's "?"
    ASSERT_EQ(ModifyField(h, 1, 1, 99.75), 0);
    EXPECT_EQ(Insert(h, {std::string("J\xFCrgen"), 1.0, int16_t{1}}), 4u);
    Close(h);
    // Only the amount's bytes (1 + 10 .. 1 + 10 + 8) changed.
    std::vector<uint8_t> after = RecordBytes("ansi.dbf", 1);
    EXPECT_EQ(std::string(after.begin() + 11, after.begin() + 19), "   99.75");
    // The old amount is put back over the new one, so comparing the whole record shows that the
    // deletion mark, the name and the "?" of the blank logical field were left alone.
    std::copy(before.begin() + 11, before.begin() + 19, after.begin() + 11);
    EXPECT_EQ(after, before);
    // The runner appends, so text from the first script would otherwise spoil the exact comparison
    // below.
    out.clear();
    ASSERT_EQ(RunIndexPython(kReadBoth, folder_.File("ansi.dbf"), &out), 0) << out;
    EXPECT_EQ(out,
              "[('M\xC3\xBCller', 99.75, None), ('\xC3\x86r\xC3\xB8', 3.0, True), ('Zo\xC3\xAB', 7.25, False), "
              "('J\xC3\xBCrgen', 1.0, True)]\n"
              "[('M\xC3\xBCller', 99.75, None), ('\xC3\x86r\xC3\xB8', 3.0, True), ('Zo\xC3\xAB', 7.25, False), "
              "('J\xC3\xBCrgen', 1.0, True)]\n");
}

// N falls as the record number rises: record 1 gets 250 and record 250 gets 1. An index on N
// therefore runs through the records backwards.
constexpr char kWriteMany[] =
    "import dbf, sys\n"
    "t = dbf.Table(sys.argv[1], 'NAME C(8); N N(4,0)', dbf_type='db3')\n"
    "t.open(dbf.READ_WRITE)\n"
    "for i in range(1, 251): t.append(('r%d' % i, 251 - i))\n"
    "t.close()\n";

constexpr char kDeleteSome[] =
    "import dbf, sys\n"
    "t = dbf.Table(sys.argv[1]); t.open(dbf.READ_WRITE)\n"
    "for i, r in enumerate(t):\n"
    "    if (i + 1) % 7 == 3: dbf.delete(r)\n"
    "t.close()\n";

TEST_F(IndexPeer, RecordsDeletedByPythonDbfArePassedOverInIndexOrder) {
    if (!HavePython("dbf")) GTEST_SKIP() << "python3-dbf";
    std::string out;
    ASSERT_EQ(RunIndexPython(kWriteMany, folder_.File("many.dbf"), &out), 0) << out;
    TableHandle* h = nullptr;
    ASSERT_EQ(Open("many.dbf", &h), 0);
    int32_t byN = 0;
    // The index is made while all 250 records are live. After the deletions the table is opened
    // again without another MakeIndex, and the same index number is used with the new handle.
    ASSERT_EQ(MakeIndex(h, {{1, 0, 4}}, &byN), 0);
    CloseTable(h);
    ASSERT_EQ(RunIndexPython(kDeleteSome, folder_.File("many.dbf"), &out), 0) << out;
    ASSERT_EQ(Open("many.dbf", &h), 0);
    open_.push_back(h);
    std::vector<uint32_t> live;
    // Python counts from 0, so its (i + 1) % 7 == 3 is n % 7 == 3 here. Records 3, 10 and so on up
    // to 248 are gone, 36 in all, which leaves 214.
    for (uint32_t n = 250; n >= 1; --n)
        if (n % 7 != 3) live.push_back(n);
    space_.assign(1 << 16, 0);
    int32_t count = 1000;
    ASSERT_EQ(ReadFirst(h, byN, &count, static_cast<SlotWord>(space_.size()), Buffers()), 0);
    EXPECT_EQ(Ids(h, count, 0), live);
}

TEST_F(IndexPeer, RecordsAppendedByAnotherProgramAreIndexedAfterARebuild) {
    if (!std::filesystem::exists(kPython) || !debian_python::PythonModuleAvailable("dbf")) GTEST_SKIP() << "python3-dbf";
    TableHandle* h = Create("peer.dbf", 1, {Field(1, 8, 0, "NAME"), Field(0, 4, 0, "N")});
    for (int i = 0; i < 4; ++i) Insert(h, {std::string(1, static_cast<char>('D' + i)), double(10 + i)});
    int32_t byName = 0;
    ASSERT_EQ(MakeIndex(h, {{0, 1, 8}}, &byName), 0);
    Close(h);
    // The log starts without the message looked for at the end, so finding it there shows that the
    // index check failed on the table that had grown.
    folder_.WriteText("peer.log", "CREATEINDEX\r\n");

    std::string out;
    ASSERT_EQ(RunIndexPython(kAppend, folder_.File("peer.dbf"), &out), 0) << out;
    h = nullptr;
    ASSERT_EQ(Open("peer.dbf", &h), 0);
    open_.push_back(h);
    ASSERT_EQ(MakeIndex(h, {{0, 1, 8}}, &byName), 0);
    // The appended records are 5 (Bob), 6 (Al) and 7 (Cy), and their names sort before "D" to "G"
    // of records 1 to 4.
    EXPECT_EQ(Walk(h, byName), (std::vector<uint32_t>{6, 5, 7, 1, 2, 3, 4}));
    // A search finds an appended record by its key.
    std::vector<uint8_t> found(64);
    int32_t count = 5;
    ASSERT_EQ(SearchIdx(h, byName, TextKey("Bob", 10).data(), 0, &count, found.data()), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(found[0], 5);
    Close(h);
    EXPECT_NE(folder_.ReadText("peer.log").find("didxRecChk failed"), std::string::npos);
}

constexpr char kWriteTypes[] =
    "import dbf, sys, datetime\n"
    "t = dbf.Table(sys.argv[1], 'NAME C(10); PRICE N(10,2); QTY N(5,0); RATE F(8,3); DAY D; OK L', "
    "dbf_type='db3', codepage='cp437')\n"
    "t.open(dbf.READ_WRITE)\n"
    "t.append(('M\\xfcller', -12.5, 7, -0.125, datetime.date(2024, 2, 29), True))\n"
    "t.append((None, None, None, None, None, None))\n"
    "t.append(('Bo', 0, -3, 1234.5, datetime.date(1999, 12, 31), False))\n"
    "t.append(('Cy', -123456.78, 99999, 0.001, None, None))\n"
    "t.close()\n";

// A converted value as text: "-" blank, numbers with ten significant digits.
std::string Render(uint32_t type, const void* v) {
    if (!v) return "-";
    char t[64];
    switch (type) {
        // The value lies in a plain byte buffer, so it is copied out instead of being read through
        // a cast pointer that might be misaligned.
        case 0: { double d; std::memcpy(&d, v, 8); std::snprintf(t, sizeof t, "%.10g", d); return t; }
        case 1: return static_cast<const char*>(v);
        case 5: { int16_t b; std::memcpy(&b, v, 2); return b ? "T" : "F"; }
        default: { uint32_t w; std::memcpy(&w, v, 4); return "#" + std::to_string(w); }
    }
}

// Every field of every record converted straight from the record image by
// the engine's description of the field (its own length, which for numbers
// with decimals is shorter than the stored width) equals what a read of the
// record gives, and what python3-dbf wrote.
TEST_F(IndexPeer, DirectConversionOfEveryFieldTypeEqualsTheRecordRead) {
    if (!HavePython("dbf")) GTEST_SKIP() << "python3-dbf";
    std::string out;
    ASSERT_EQ(RunIndexPython(kWriteTypes, folder_.File("types.dbf"), &out), 0) << out;
    TableHandle* h = nullptr;
    ASSERT_EQ(Open("types.dbf", &h), 0);
    open_.push_back(h);
    // One state pointer, null at first, goes by address through DirectInit, DirectInc and
    // DirectClose. The end of the table is a successful DirectInc that leaves the record pointer
    // null.
    void* state = nullptr;
    ASSERT_EQ(DirectInit(h, &state), 0);
    std::vector<std::string> direct, read;
    for (;;) {
        const uint8_t* record = nullptr;
        uint32_t n = 0;
        ASSERT_EQ(DirectInc(h, &state, &record, &n), 0);
        if (!record) break;
        std::vector<uint8_t> space(h->recordSize + 512);
        const uint32_t count = 1;
        ASSERT_EQ(ReadRecord(h, &count, &n, static_cast<SlotWord>(space.size()),
                             reinterpret_cast<RecordBuffer*>(space.data()), 0), 0);
        std::string directRow, readRow;
        for (uint32_t f = 0; f < h->fieldCount; ++f) {
            const FieldDescriptor& d = h->fields[f];
            uint8_t value[300] = {};
            // The start value is not 0, so a conversion that failed to set the flag would show up
            // as "-" in place of a value.
            uint32_t blank = 7;
            ASSERT_EQ(DirectConvFld(reinterpret_cast<SlotWord>(h), d.driverWord2 == 0xFFFF, d.valueType,
                                    d.declaredLength, d.decimals, record + d.driverWord1, value, &blank), 0);
            directRow += Render(d.valueType, blank ? nullptr : value) + "|";
            readRow += Render(d.valueType, DataBuffGetValuePtr(&d, reinterpret_cast<RecordBuffer*>(space.data()))) + "|";
        }
        direct.push_back(directRow);
        read.push_back(readRow);
    }
    EXPECT_EQ(DirectClose(h, &state), 0);
    // Agreement between the two ways of reading is not enough, as both could be wrong alike. The
    // second comparison holds them to the values the script wrote.
    EXPECT_EQ(direct, read);
    EXPECT_EQ(direct, (std::vector<std::string>{"M\xFCller|-12.5|7|-0.125|#" + std::to_string(toDate(2024, 2, 29)) + "|T|",
                                                "-|-|-|-|-|-|",
                                                "Bo|0|-3|1234.5|#" + std::to_string(toDate(1999, 12, 31)) + "|F|",
                                                "Cy|-123456.78|99999|0.001|-|-|"}));
}

}  // namespace
