// A table python3-dbf wrote, with records it deleted, compacted through the
// driver and read back by dbfread and python3-dbf.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "write_fixture.h"

namespace {

constexpr char kPython[] = "/usr/bin/python3";

int RunPython(const std::string& script, const std::string& table, std::string* out) {
    const std::string command = std::string(kPython) + " -c \"" + script + "\" '" + table + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 512> chunk;
    while (size_t n = fread(chunk.data(), 1, chunk.size(), pipe)) out->append(chunk.data(), n);
    return pclose(pipe);
}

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
        std::string probe;
        return std::filesystem::exists(kPython) && RunPython("import dbf, dbfread", "", &probe) == 0;
    }
};

TEST_F(CompactPeer, TableWithRecordsDeletedByPythonDbfReadsInBothPeersAfterCompaction) {
    if (!HavePeers()) GTEST_SKIP() << "python3-dbf or dbfread missing";
    std::string out;
    ASSERT_EQ(RunPython(kWrite, folder_.File("p.dbf"), &out), 0) << out;
    out.clear();
    ASSERT_EQ(RunPython(kRead, folder_.File("p.dbf"), &out), 0) << out;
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
    EXPECT_LT(folder_.Read("p.dbt").size(), memoBefore);
}

}  // namespace
