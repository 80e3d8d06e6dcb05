// Tables python3-dbf wrote, with records it deleted, compacted or
// restructured through the driver and read back by dbfread and python3-dbf.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/testing/debian_python.h"
#include "write_fixture.h"

namespace {

using debian_python::kPython;

// Checks that tables written by python3-dbf and then changed by the driver still read correctly in
// python3-dbf and dbfread. A test runs a writer script, changes the table through a driver handle,
// closes it and compares the text a reader script prints. RunPython passes the script in double
// quotes and the path in single quotes through the shell, so scripts must not contain double
// quotes, dollar signs or backticks. It adds error output to the same string and returns the
// status of pclose, 0 for success, or -1 when the pipe cannot be opened.
int RunPython(const std::string& script, const std::string& table, std::string* out) {
    const std::string command = std::string(kPython) + " -c \"" + script + "\" '" + table + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 512> chunk;
    while (size_t n = fread(chunk.data(), 1, chunk.size(), pipe)) out->append(chunk.data(), n);
    return pclose(pipe);
}

// Row i gets a memo of 300 * i dashes after its label, so the later ones run over several 512-byte
// blocks; r5 has none. Rows r2 and r4 are only flagged as deleted and stay in the file.
constexpr char kWrite[] =
    "import dbf, sys\n"
    "t = dbf.Table(sys.argv[1], 'NAME C(8); NOTE M', dbf_type='db3'); t.open(dbf.READ_WRITE)\n"
    "for i in range(1, 7): t.append(('r%d' % i, 'memo %d ' % i + '-' * (300 * i) if i != 5 else ''))\n"
    "for r in t:\n"
    "    if r[0].strip() in ('r2', 'r4'): dbf.delete(r)\n"
    "t.close()\n";

// Each peer prints the live rows as name:memo length:memo intact, then the deleted count.
constexpr char kRead[] =
    "import dbf, dbfread, sys\n"
    "def ok(n, m): return m == ('memo %s ' % n[1] + '-' * (300 * int(n[1])) if n != 'r5' else '')\n"
    "d = dbfread.DBF(sys.argv[1])\n"
    "print([(r['NAME'], ok(r['NAME'], r['NOTE'] or '')) for r in d], len(d.deleted))\n"
    "t = dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY)\n"
    "print([(r[0].strip(), ok(r[0].strip(), r[1])) for r in t], len([r for r in t if dbf.is_deleted(r)]))\n"
    "t.close()\n";

class CompactPeer : public WriteTest {
protected:
    bool HavePeers() {
        return std::filesystem::exists(kPython) && debian_python::PythonModuleAvailable("dbf, dbfread");
    }
};

TEST_F(CompactPeer, TableWithRecordsDeletedByPythonDbfReadsInBothPeersAfterCompaction) {
    if (!HavePeers()) GTEST_SKIP() << "python3-dbf or dbfread missing";
    std::string out;
    ASSERT_EQ(RunPython(kWrite, folder_.File("p.dbf"), &out), 0) << out;
    out.clear();
    ASSERT_EQ(RunPython(kRead, folder_.File("p.dbf"), &out), 0) << out;
    // dbfread leaves deleted rows out of its list and python3-dbf keeps them in, so the first line
    // has four rows and the second six, both with 2 deleted.
    const std::string before =
        "[('r1', True), ('r3', True), ('r5', True), ('r6', True)] 2\n"
        "[('r1', True), ('r2', True), ('r3', True), ('r4', True), ('r5', True), ('r6', True)] 2\n";
    ASSERT_EQ(out, before);
    const size_t memoBefore = folder_.Read("p.dbt").size();

    TableHandle* h = nullptr;
    ASSERT_EQ(Open("p.dbf", &h), 0);
    open_.push_back(h);
    ASSERT_EQ(CompactTable(h), 0);
    Close(h);

    out.clear();
    ASSERT_EQ(RunPython(kRead, folder_.File("p.dbf"), &out), 0) << out;
    EXPECT_EQ(out,
              "[('r1', True), ('r3', True), ('r5', True), ('r6', True)] 0\n"
              "[('r1', True), ('r3', True), ('r5', True), ('r6', True)] 0\n");
    // The memos of r2 and r4 must go with their records, so the memo file has to shrink as well.
    EXPECT_LT(folder_.Read("p.dbt").size(), memoBefore);
}

// A restructured table: the amount narrowed and rounded, a text made a
// logical, the memo kept, a field dropped and one added. Each peer prints
// every row (deleted ones too) with its deletion flag.
constexpr char kWriteForAlter[] =
    "import dbf, sys\n"
    "t = dbf.Table(sys.argv[1], 'NAME C(8); AMOUNT N(8,2); ANSWER C(3); NOTE M; OLD C(4)', dbf_type='db3')\n"
    "t.open(dbf.READ_WRITE)\n"
    "t.append(('one', 234.56, 'Yes', 'first memo ' + '=' * 700, 'x'))\n"
    "t.append(('two', 12345.67, '0', 'second memo', 'y'))\n"
    "t.append(('three', 1.04, '?', '', 'z'))\n"
    "dbf.delete(t[1])\n"
    "t.close()\n";

// ignore_missing_memofile=False makes dbfread raise an error when the memo file is absent, so a
// lost .dbt fails the script instead of reading as empty notes.
constexpr char kReadAltered[] =
    "import dbf, dbfread, sys\n"
    "d = dbfread.DBF(sys.argv[1], ignore_missing_memofile=False)\n"
    "print([f.name + f.type + str(f.length) + '.' + str(f.decimal_count) for f in d.fields])\n"
    "print([(r['NAME'], r['AMOUNT'], r['ANSWER'], len(r['NOTE'] or ''), r['EXTRA']) for r in d],\n"
    "      [(r['NAME'], r['AMOUNT']) for r in d.deleted])\n"
    "t = dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY)\n"
    "print([(r.name.strip(), r.answer, len(r.note), dbf.is_deleted(r)) for r in t])\n"
    "t.close()\n";

TEST_F(CompactPeer, TableOfPythonDbfRestructuredReadsInBothPeers) {
    if (!HavePeers()) GTEST_SKIP() << "python3-dbf or dbfread missing";
    std::string out;
    ASSERT_EQ(RunPython(kWriteForAlter, folder_.File("q.dbf"), &out), 0) << out;
    TableHandle* h = nullptr;
    ASSERT_EQ(Open("q.dbf", &h), 0);
    open_.push_back(h);
    // The positions set below count the old fields from 0: AMOUNT is 1, ANSWER 2 and OLD 4. Type
    // 0xFFFFFFFF drops a field and position 0xFFFFFFFF adds one; NAME and NOTE are not listed and
    // stay as they are.
    std::vector<FieldDescriptor> changes = {Field(0, 3, 1, "AMOUNT"), Field(5, 1, 0, "ANSWER"), Field(0xFFFFFFFF, 0, 0, ""),
                                            Field(0, 4, 0, "EXTRA")};
    changes[0].nativePosition = 1;
    changes[1].nativePosition = 2;
    changes[2].nativePosition = 4;
    changes[3].nativePosition = 0xFFFFFFFF;
    ASSERT_EQ(AlterTable(&h, static_cast<SlotWord>(changes.size()), changes.data()), 0);
    Close(h);

    out.clear();
    ASSERT_EQ(RunPython(kReadAltered, folder_.File("q.dbf"), &out), 0) << out;
    // N5.1 is three places, the point and one decimal: 234.56 becomes 234.6, while 12345.67 would
    // need seven characters and becomes empty. Yes, 0 and ? turn into true, false and unset. The
    // first memo is 11 + 700 = 711 characters, and row two keeps its deletion flag.
    EXPECT_EQ(out,
              "['NAMEC8.0', 'AMOUNTN5.1', 'ANSWERL1.0', 'NOTEM10.0', 'EXTRAN4.0']\n"
              "[('one', 234.6, True, 711, None), ('three', 1.0, None, 0, None)] [('two', None)]\n"
              "[('one', True, 711, False), ('two', False, 11, True), ('three', None, 0, False)]\n");
}

}  // namespace
