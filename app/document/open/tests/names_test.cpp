// Path pieces, wildcards, the same file under two folder names, table
// display names and the names of documents made over data files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "error_report.h"
#include "join_lookup.h"
#include "open_document.h"
#include "open_names.h"
#include "schema.h"
#include "table_helpers.h"

namespace {

using namespace docopen;
namespace fs = std::filesystem;

// Checks how names are derived and compared when documents are opened: folder replacement, file
// titles, wildcards, links to one file, and the counters that keep document and table names apart.
// The table tests share a fixture that points the global engine link at a single type record and
// must undo that after the document is destroyed. The remaining tests need no fixture: one maps
// open flags to reader flags, the other walks a hand-linked chain of joins by number and by table
// pair.
uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

TEST(OpenNames, PathReplaceFolderAndFileTitles) {
    struct Case {
        const char* folder;
        const char* file;
        const char* out;
        // True when the path built is the file's own path, which PathReplaceFolder reports by
        // returning 0. The comparison is exact: the last row differs only in the case of the
        // folder and still counts as changed.
        bool same;
    } cases[] = {
        {"C:\\new\\doc.vlm", "C:\\old\\ORDERS.DBF", "C:\\new\\ORDERS.DBF", false},
        {"C:\\new\\doc.vlm", "C:\\new\\ORDERS.DBF", "C:\\new\\ORDERS.DBF", true},
        {"/data/docs/doc.vlm", "ORDERS.DBF", "/data/docs/ORDERS.DBF", false},
        {"doc.vlm", "/old/ORDERS.DBF", "ORDERS.DBF", false},
        {"D:doc.vlm", "X:\\a\\b.dbf", "D:b.dbf", false},
        {"C:\\new\\doc.vlm", "C:\\NEW\\orders.dbf", "C:\\new\\orders.dbf", false},  // case counts
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(PathReplaceFolder(out, c.folder, c.file) == 0, c.same) << c.folder << " + " << c.file;
        EXPECT_EQ(out, c.out);
    }
    // The title ends at the first dot, not the last, so 2024 goes along with the extension.
    EXPECT_EQ(UtilFileTitleNoExt("C:\\a\\ORDERS.2024.DBF"), "ORDERS");
    EXPECT_EQ(UtilFileTitleNoExt("/a/b/plain"), "plain");
    // Only a colon followed by digits counts as an alias suffix; a letter or nothing after the
    // colon leaves the name whole.
    EXPECT_EQ(NameWithoutAliasSuffix("ORDERS:12"), "ORDERS");
    EXPECT_EQ(NameWithoutAliasSuffix("A:B"), "A:B");
    EXPECT_EQ(NameWithoutAliasSuffix("ORDERS:"), "ORDERS:");
}

TEST(OpenNames, WildcardMatching) {
    // Quotes in a pattern make the wildcards inside them plain characters, so the quoted A*
    // matches the text A* but not ABC. A star may stand for nothing, a question mark needs one
    // character, and letter case is ignored.
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"ABC", "A*C", true},      {"ABC", "A?C", true},     {"ABC", "\"A*\"", false}, {"A*", "\"A*\"", true},
        {"ABC", "A**C", true},     {"AC", "A*C", true},      {"ABCD", "A?C", false},   {"abc", "A*", true},
        {"", "*", true},           {"", "?", false},         {"A?C", "\"A?\"C", true}, {"ABC", "\"A?\"C", false},
        {"XAXBX", "*A*B*", true},  {"XAXB", "*B*A*", false},
    };
    for (const Case& c : cases) EXPECT_EQ(StrMatchWildcard(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

TEST(OpenNames, TheSameFileThroughTwoFolderNames) {
    // The process id keeps runs going on at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("docopen-same-" + std::to_string(getpid()));
    fs::create_directories(root / "real");
    std::ofstream(root / "real" / "ORDERS.DBF") << "x";
    std::ofstream(root / "real" / "OTHER.DBF") << "y";
    fs::create_directory_symlink(root / "real", root / "link");
    const std::string real = (root / "real" / "ORDERS.DBF").string();
    EXPECT_TRUE(UtilSameFilePath(real.c_str(), (root / "link" / "ORDERS.DBF").c_str()));
    // The link folder is reached under a lower-case file name, which on a case-sensitive file
    // system does not exist as written.
    EXPECT_TRUE(UtilSameFilePath(real.c_str(), (root / "link" / "orders.dbf").c_str())) << "case fallback";
    EXPECT_FALSE(UtilSameFilePath(real.c_str(), (root / "link" / "OTHER.DBF").c_str()));
    EXPECT_FALSE(UtilSameFilePath(real.c_str(), (root / "gone" / "ORDERS.DBF").c_str()));
    EXPECT_TRUE(UtilSameFilePath("/nowhere/A.DBF", "/NOWHERE/a.dbf")) << "equal names need no file";
    fs::remove_all(root);
}

TEST(OpenNames, NewDocumentNamesCountWhileTaken) {
    EXPECT_EQ(DataDocumentPath("/d/ORDERS.DBF", {}), "/d/ORDERS.VLM");
    // The counter goes in front of the title and starts at 1. Taken names are compared by whole
    // path without regard to case, so orders.vlm blocks ORDERS.VLM in the same folder.
    EXPECT_EQ(DataDocumentPath("/d/ORDERS.DBF", {"/d/orders.vlm"}), "/d/1ORDERS.VLM");
    EXPECT_EQ(DataDocumentPath("/d/ORDERS.DBF", {"/d/ORDERS.VLM", "/d/1ORDERS.VLM"}), "/d/2ORDERS.VLM");
    EXPECT_EQ(DataDocumentPath("/d/ORDERS.DBF", {"/e/ORDERS.VLM"}), "/d/ORDERS.VLM") << "another folder";
}

// Display names of unopened tables over a type table that has file
// extensions.
class TableNames : public ::testing::Test {
protected:
    void SetUp() override {
        schema::SetPreferenceReader(&NoPreference);
        std::memset(&type_, 0, sizeof type_);
        type_.typeCode = 3;
        std::strcpy(type_.inlineExtension, "dbf");
        // The engine link is global and now points into this fixture, so TearDown has to reset it
        // before type_ goes away.
        app::Engine().types = &type_;
        app::Engine().typeCount = 1;
        doc_ = schema::DocCreate("names", 0);
        ASSERT_NE(doc_, nullptr);
    }
    void TearDown() override {
        schema::DocDestroy(doc_, 1);
        app::Engine() = app::EngineLink{};
        schema::SetPreferenceReader(nullptr);
    }
    std::string Add(const char* path) {
        // A new document already has one table. The first call fills that one, known by its empty
        // file name, and later calls append, so the tables are numbered in the order of the calls.
        TableRecord* t = doc_->tableCount == 1 && !doc_->tables[0]->fileName[0] ? doc_->tables[0]
                                                                                 : schema::DocAppendTable(doc_);
        std::strcpy(t->fileName, path);
        t->typeIndex = 0;
        t->dataSourceType = 3;
        TblMakeUniqueName(doc_, t->tableId);
        return t->displayName;
    }
    DataSourceTypeRecord type_;
    DocumentRecord* doc_ = nullptr;
};

TEST_F(TableNames, ClashesGetCounters) {
    EXPECT_EQ(Add("/a/ORDERS.DBF"), "ORDERS");
    EXPECT_EQ(Add("/b/ORDERS.DBF"), "ORDERS_2");
    EXPECT_EQ(Add("/c/orders.dbf"), "orders_3") << "compared without regard to case";
    EXPECT_EQ(Add("/c/ITEMS.DBF"), "ITEMS");
    // The file's own title equals a name already given out by counter. The new counter is added to
    // the whole title, giving ORDERS_2_2 rather than ORDERS_3.
    EXPECT_EQ(Add("/d/ORDERS_2.DBF"), "ORDERS_2_2");
}

TEST_F(TableNames, TablesWithoutDataSourceKeepTheirNames) {
    Add("/a/ORDERS.DBF");
    TableRecord* t = schema::DocAppendTable(doc_);
    std::strcpy(t->displayName, "ORDERS");
    t->dataSourceType = kNoDataSource;
    TblMakeUniqueName(doc_, t->tableId);
    // The duplicate stays, because a table with kNoDataSource is not renamed even when another
    // table has its name.
    EXPECT_STREQ(t->displayName, "ORDERS");
}

TEST_F(TableNames, AliasGroupsNumberTheirMembers) {
    Add("/a/ORDERS.DBF");
    TableRecord* head = doc_->tables[0];
    // Flag 0x0100 puts a table in an alias group. Both members name the same file, and the head
    // already has number 1, so the next one gets 2.
    head->tableFlags = 0x0100;
    std::strcpy(head->displayName, "ORDERS:1");
    TableRecord* alias = schema::DocAppendTable(doc_);
    std::strcpy(alias->fileName, "/a/ORDERS.DBF");
    alias->tableFlags = 0x0100;
    alias->dataSourceType = 3;
    TblMakeUniqueName(doc_, alias->tableId);
    EXPECT_STREQ(alias->displayName, "ORDERS:2");
    EXPECT_EQ(Add("/b/ORDERS.DBF"), "ORDERS_2") << "a plain table clashes with the group's name";
}

TEST_F(TableNames, AnAliasHeadIsTheFirstTableOfTheGroupOnceOpen) {
    Add("/a/ORDERS.DBF");
    TableRecord* head = doc_->tables[0];
    TableRecord* alias = schema::DocAppendTable(doc_);
    TableRecord* plain = schema::DocAppendTable(doc_);
    head->tableFlags = alias->tableFlags = 0x0100;
    EXPECT_EQ(TblAliasHead(doc_, 2), nullptr) << "the head is not open";
    int stand = 0;
    // Any non-null pointer makes the head count as open; the integer only lends its address.
    head->engineTable = reinterpret_cast<TableHandle*>(&stand);
    EXPECT_EQ(TblAliasHead(doc_, 2), head);
    EXPECT_EQ(TblAliasHead(doc_, 1), nullptr) << "the head itself";
    EXPECT_EQ(TblAliasHead(doc_, plain->tableId), nullptr) << "no group";
    EXPECT_EQ(TblAliasHead(doc_, 9), nullptr);
    // Cleared before TearDown, so DocDestroy does not find a pointer to a local variable in the
    // table.
    head->engineTable = nullptr;
}

// Reader flags of the open flags that change how a document is read.
TEST(OpenFlags, ReaderFlags) {
    // Flags given together are merged bit by bit: 0x11 for no indexes and 0x14 for quiet without
    // counts share 0x10 and give 0x15. Hidden and numbered names add nothing for the reader.
    struct Case {
        uint32_t open, reader;
    } cases[] = {
        {0, 0},
        {kOpenNoIndexes, 0x11},
        {kOpenIntoDocument, 0x31},
        {kOpenQuietNoCounts, 0x14},
        {kOpenDriverTables, 0x96},
        {kOpenNoIndexes | kOpenQuietNoCounts, 0x15},
        {kOpenHidden | kOpenNumberedName, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ReaderFlagsFor(c.open), c.reader) << std::hex << c.open;
}

}  // namespace

namespace {

// Joins looked up by number and by their two tables, in either direction.
TEST(JoinLookup, ByNumberAndByTablePair) {
    // The three joins form a triangle, 1-2, 3-1 and 2-3, in list order. Zero initialisation leaves
    // third.next null, which ends the chain.
    JoinRecord third{}, second{}, first{};
    first.next = &second;
    second.next = &third;
    first.sideA.tableId = 1;
    first.sideB.tableId = 2;
    second.sideA.tableId = 3;
    second.sideB.tableId = 1;
    third.sideA.tableId = 2;
    third.sideB.tableId = 3;
    DocumentRecord doc{};
    doc.joins = &first;
    doc.joinCount = 3;

    // Joins are numbered from 1 along the chain, so 0 and 4 both lie outside a count of 3.
    EXPECT_EQ(docopen::DocGetJoin(&doc, 0), nullptr);
    EXPECT_EQ(docopen::DocGetJoin(&doc, 1), &first);
    EXPECT_EQ(docopen::DocGetJoin(&doc, 3), &third);
    EXPECT_EQ(docopen::DocGetJoin(&doc, 4), nullptr);
    EXPECT_EQ(docopen::DocGetJoin(nullptr, 1), nullptr);

    struct Case {
        // An index of 0 means no join. Pair 3, 2 finds the third join although its sides are
        // stored as 2 and 3.
        uint16_t a, b, index;
    } cases[] = {{1, 2, 1}, {2, 1, 1}, {1, 3, 2}, {3, 2, 3}, {1, 4, 0}, {2, 2, 0}};
    for (const Case& c : cases) EXPECT_EQ(docopen::TblFindLinkIndex(&doc, c.a, c.b), c.index) << c.a << "-" << c.b;

    JoinRecord* join = nullptr;
    JoinSide* mine = nullptr;
    JoinSide* other = nullptr;
    ASSERT_EQ(docopen::DocFindJoin(&doc, 1, 3, &join, &mine, &other), 1);
    EXPECT_EQ(join, &second);
    // The side called mine belongs to the first table asked for, whichever way the join is stored:
    // table 1 is side B of the second join.
    EXPECT_EQ(mine, &second.sideB);
    EXPECT_EQ(other, &second.sideA);
    EXPECT_EQ(docopen::DocFindJoin(&doc, 1, 5, &join, &mine, &other), 0);
    // The pointers still held the previous result, so a failed search has to clear all three.
    EXPECT_EQ(join, nullptr);
    EXPECT_EQ(mine, nullptr);
    EXPECT_EQ(other, nullptr);
    // A join count shorter than the list hides the rest.
    doc.joinCount = 2;
    // The pair was found as number 3 above; with a count of 2 the search stops before it, though
    // second.next still leads there.
    EXPECT_EQ(docopen::TblFindLinkIndex(&doc, 3, 2), 0);
}

}  // namespace
