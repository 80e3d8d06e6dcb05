// A database written through the procedure table is read back by another
// process through the table, and the sqlite3 tool sees the same documents
// and values in the file; the demo program's set is checked the same way.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "client_fixture.h"

namespace {

using namespace vorlo;

// Runs shell commands to look at database files from outside the writing process. The round trip
// writes a file through the table, closes it, then starts this same test binary again with
// VORLO_READ_BACK naming the file, so that only the reading test runs there and prints what it
// finds. The parent searches that output and then queries the file with the sqlite3 tool. The demo
// program is checked in the same way through its own output and its rows.
std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 512> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) out.append(buffer.data(), n);
    // The exit status is dropped, so callers judge a command by its output alone; a pipe that
    // could not be opened gives an empty string.
    pclose(p);
    return out;
}

std::string SelfPath() {
    char path[4096] = {};
    // readlink writes no terminating null, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// Runs only in the child process the round trip starts.
TEST_F(ClientTest, ReadBackInChild) {
    const char* file = getenv("VORLO_READ_BACK");
    if (!file) GTEST_SKIP() << "run by RoundTripThroughAnotherProcess";
    Builder b(table_);
    Handle db = 0;
    ASSERT_EQ(b.OpenDatabase(file, db), 0);
    // Id 1 went to the form, so the two documents have ids 2 and 3.
    for (uint32_t id : {2u, 3u}) {
        std::string name, tags;
        double visits = 0;
        ASSERT_EQ(b.ReadText(db, id, "Name", name), 0);
        ASSERT_EQ(b.ReadText(db, id, "Tags", tags), 0);
        ASSERT_EQ(b.ReadNumber(db, id, "Visits", visits), 0);
        std::printf("READ %u|%s|%s|%g\n", id, name.c_str(), tags.c_str(), visits);
    }
    b.CloseDatabase(db);
}

TEST_F(ClientTest, RoundTripThroughAnotherProcess) {
    // The variable is set only for the child, which must not start a further child.
    if (getenv("VORLO_READ_BACK")) GTEST_SKIP();
    Builder b(table_);
    Handle db = 0;
    const std::string file = Path("round.vkb");
    ASSERT_EQ(b.CreateDatabase(file, "Round trip", db), 0);
    uint32_t id = 0;
    ASSERT_EQ(b.AddForm(db, "Person", {{"Name", kTypeText}, {"Visits", kTypeNumber}}, id), 0);
    ASSERT_EQ(id, 1u);
    ASSERT_EQ(b.AddDocument(db, "Person",
                            {{"Name", std::string("J\xC3\xB8rn")}, {"Visits", 3.25}, {"Tags", TextList{{"a", "b c"}}}},
                            id),
              0);
    ASSERT_EQ(b.AddDocument(db, "Person", {{"Name", std::string("Eva")}, {"Visits", -1.0}, {"Tags", TextList{{}}}}, id),
              0);
    // The database is closed before the child opens it, so the child reads what reached the file
    // and not state held in this process.
    ASSERT_EQ(b.CloseDatabase(db), 0);

    const std::string out = Shell("VORLO_READ_BACK='" + file + "' '" + SelfPath() +
                                "' --gtest_filter=ClientTest.ReadBackInChild 2>&1");
    // The list entries "a" and "b c" are joined with a semicolon when read as text.
    EXPECT_NE(out.find("READ 2|J\xC3\xB8rn|a;b c|3.25"), std::string::npos) << out;
    // An empty list reads as empty text with status 0, which leaves nothing between the two bars.
    EXPECT_NE(out.find("READ 3|Eva||-1"), std::string::npos) << out;
    // A skipped test would be reported as 0 passed, so this also proves that the child got the
    // variable and ran its body.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;

    // The sqlite3 tool: notes with their classes, the items' names, types and values.
    const std::string notes = Shell("sqlite3 -separator '|' '" + file + "' 'SELECT id, class FROM notes ORDER BY id'");
    EXPECT_EQ(notes, "1|4\n2|1\n3|1\n");
    const std::string items = Shell("sqlite3 -separator '|' '" + file +
                                  "' \"SELECT note, name, type, CASE type WHEN 1280 THEN CAST(value AS TEXT)"
                                  " ELSE hex(value) END FROM items WHERE note > 1 ORDER BY note, seq\"");
    // Values are little-endian: 3.25 is 0x400A000000000000 and is stored as 0000000000000A40. A
    // text list is a count word, a length word for each entry, then the texts without separators:
    // 0200, 0100, 0300, then 61 for "a" and 622063 for "b c". The empty list is the count word
    // 0000 alone.
    EXPECT_EQ(items,
              "2|Form|1280|Person\n"
              "2|Name|1280|J\xC3\xB8rn\n"
              "2|Visits|768|0000000000000A40\n"
              "2|Tags|1281|02000100030061622063\n"
              "3|Form|1280|Person\n"
              "3|Name|1280|Eva\n"
              "3|Visits|768|000000000000F0BF\n"
              "3|Tags|1281|0000\n")
        << items;
    EXPECT_EQ(Shell("sqlite3 '" + file + "' \"SELECT value FROM vorlo_database WHERE key = 'title'\""),
              "Round trip\n");
}

TEST_F(ClientTest, DemoProgramWritesItsSet) {
    if (getenv("VORLO_READ_BACK")) GTEST_SKIP();
    const char* build = getenv("VLMR_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    const std::string file = Path("demo.vkb");
    const std::string out = Shell("'" + std::string(build) + "/bin/vorlo_demo' '" + file + "' 2>&1");
    EXPECT_NE(out.find("Demo set written"), std::string::npos) << out;
    EXPECT_EQ(Shell("sqlite3 '" + file + "' \"SELECT CAST(value AS TEXT) FROM items WHERE name = 'Name' ORDER BY note\""),
              "Ada Brandt\nBruno Ceres\nChiara Duval\n");
    // A second run refuses to overwrite the set.
    EXPECT_NE(Shell("'" + std::string(build) + "/bin/vorlo_demo' '" + file + "' 2>&1").find("already exists"),
              std::string::npos);
}

}  // namespace
