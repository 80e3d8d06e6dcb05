// A table changed by another program: python3-dbf appends records and
// rewrites one; the driver notices it and rebuilds its index.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "index_fixture.h"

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

constexpr char kAppend[] =
    "import dbf, sys\n"
    "t = dbf.Table(sys.argv[1]); t.open(dbf.READ_WRITE)\n"
    "for name, n in (('Bob', 5), ('Al', 9), ('Cy', 1)): t.append((name, n))\n"
    "t.close()\n";

class IndexPeer : public IndexTest {};

TEST_F(IndexPeer, RecordsAppendedByAnotherProgramAreIndexedAfterARebuild) {
    std::string probe;
    if (!std::filesystem::exists(kPython) || RunPython("import dbf", "", &probe) != 0) GTEST_SKIP() << "python3-dbf";
    TableHandle* h = Create("peer.dbf", 1, {Field(1, 8, 0, "NAME"), Field(0, 4, 0, "N")});
    for (int i = 0; i < 4; ++i) Insert(h, {std::string(1, static_cast<char>('D' + i)), double(10 + i)});
    int32_t byName = 0;
    ASSERT_EQ(MakeIndex(h, {{0, 1, 8}}, &byName), 0);
    Close(h);
    folder_.WriteText("peer.log", "CREATEINDEX\r\n");

    std::string out;
    ASSERT_EQ(RunPython(kAppend, folder_.File("peer.dbf"), &out), 0) << out;
    h = nullptr;
    ASSERT_EQ(Open("peer.dbf", &h), 0);
    open_.push_back(h);
    ASSERT_EQ(MakeIndex(h, {{0, 1, 8}}, &byName), 0);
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

}  // namespace
