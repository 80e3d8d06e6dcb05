// What a load hands to the opening of the tables and what a save makes of
// the tables' connections: the connection list a save keeps, the unused
// records old flat files follow their connection records with, the stored
// path of a moved document, and the table-dates question once the tables
// are open.
#include "load_fixture.h"

#include "conn_open.h"
#include "save_document.h"

using namespace load_test;
using docio::SaveDocument;

namespace {

class DocumentWiring : public LoadTest {
protected:
    // The entry starts zeroed, so data, dataSize and live are empty unless a test fills them. Text
    // too long for its array is cut by snprintf.
    static docrecords::StoredConnection Stored(uint32_t code, const char* server, const char* user) {
        docrecords::StoredConnection c{};
        c.typeCode = code;
        std::snprintf(c.server, sizeof c.server, "%s", server);
        std::snprintf(c.user, sizeof c.user, "%s", user);
        return c;
    }
    // The old list is freed first, then a new block is installed together with its count. Entries
    // are copied byte by byte, so a data pointer is shared and not duplicated: the caller must not
    // free that buffer after the call.
    static void SetConnections(DocumentRecord* doc, const std::vector<docrecords::StoredConnection>& list) {
        docio::DocFreeStoredConnections(doc);
        auto* made = static_cast<docrecords::StoredConnection*>(
            dallocGFixed(static_cast<uint32_t>(sizeof(docrecords::StoredConnection) * list.size())));
        std::memcpy(static_cast<void*>(made), list.data(), sizeof(docrecords::StoredConnection) * list.size());
        doc->connectionList = made;
        doc->connectionCount = static_cast<uint16_t>(list.size());
    }
    // One number per table in table order, where 0 means no connection. The calculated and
    // variable tables are not in doc->tables and do not appear.
    static std::vector<uint16_t> Numbers(const DocumentRecord* doc) {
        std::vector<uint16_t> out;
        for (uint16_t i = 0; i < doc->tableCount; ++i) out.push_back(doc->tables[i]->connectionNumber);
        return out;
    }
    // Connection numbers count from 1, so n must lie between 1 and connectionCount; 0 would read
    // in front of the list.
    static const docrecords::StoredConnection& Entry(const DocumentRecord* doc, uint16_t n) {
        return static_cast<const docrecords::StoredConnection*>(doc->connectionList)[n - 1];
    }
};

TEST_F(DocumentWiring, ASaveKeepsTheConnectionsTheTablesUseOnceInTableOrder) {
    DocumentRecord* doc = BuildDocument();
    TableRecord* t3 = schema::DocAppendTable(doc);
    TableRecord* t4 = schema::DocAppendTable(doc);
    std::strcpy(t3->displayName, "Stock");
    std::strcpy(t4->displayName, "Orders again");
    // BuildDocument made the join matrix for two tables; it is built again now that there are
    // four.
    joins::JoinBuildMatrix(doc);
    docrecords::StoredConnection third = Stored(206, "hq", "bob");
    // The buffer goes to the document through SetConnections, which is why the test does not
    // delete it.
    third.data = new uint8_t[4]{1, 2, 3, 4};
    third.dataSize = 4;
    SetConnections(doc, {Stored(204, "dsn=orders", "ann"), Stored(205, "unused", "nobody"), third});
    // Table 1 names a connection the document does not have.
    doc->tables[0]->connectionNumber = 9;
    t3->connectionNumber = 3;
    t4->connectionNumber = 1;

    ASSERT_EQ(SaveDocument(doc, nullptr, nullptr), 0);
    EXPECT_TRUE(shown.empty());
    // Before the save the tables named 9, 1, 3, 1 out of three connections. 9 does not exist and
    // becomes 0; 1 is met first and stays 1; 3 is met next and becomes 2; the last table reuses 1.
    // The old entry 2 is used by no table and drops out, leaving two.
    EXPECT_EQ(Numbers(doc), (std::vector<uint16_t>{0, 1, 2, 1}));
    ASSERT_EQ(doc->connectionCount, 2);
    const Streams streams = FileStreams(path_);
    // Each count is 0 or 1, so the sum is the number of connection streams left among the three
    // possible before the save.
    EXPECT_EQ(streams.count("LCONNECTION/1") + streams.count("LCONNECTION/2") + streams.count("LCONNECTION/3"), 2u);

    DocumentRecord* back = Load(path_);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Numbers(back), (std::vector<uint16_t>{0, 1, 2, 1}));
    ASSERT_EQ(back->connectionCount, 2);
    EXPECT_STREQ(Entry(back, 1).server, "dsn=orders");
    EXPECT_STREQ(Entry(back, 1).user, "ann");
    EXPECT_EQ(Entry(back, 2).typeCode, 206u);
    EXPECT_STREQ(Entry(back, 2).server, "hq");
    // The stored size may exceed the four bytes given, so only a lower bound is checked and the
    // first four bytes are compared.
    ASSERT_GE(Entry(back, 2).dataSize, 4);
    EXPECT_EQ(std::vector<uint8_t>(Entry(back, 2).data, Entry(back, 2).data + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(Entry(back, 1).live, nullptr) << "no engine knows these types here";

    // Without tables using them the list empties.
    for (uint16_t i = 0; i < back->tableCount; ++i) back->tables[i]->connectionNumber = 0;
    // With 0 in every table no entry counts as used, so this save must drop both and leave no
    // LCONNECTION/1 stream from the earlier one.
    ASSERT_EQ(SaveDocument(back, nullptr, nullptr), 0);
    EXPECT_EQ(back->connectionCount, 0);
    EXPECT_EQ(FileStreams(path_).count("LCONNECTION/1"), 0u);
}

// Files before 0x80000018 follow a connection record with an unused type-8
// record; one that is not there leaves the next record to be read as itself.
TEST_F(DocumentWiring, OldFlatFilesSkipTheRecordAfterEachConnection) {
    // Below the 0x80000018 limit, so the loader has to deal with the additional records.
    constexpr uint32_t kOld = 0x80000016;
    struct Conn {
        uint32_t code;
        const char* server;
        bool tail;
    };
    // The second connection has no tail even in the first pass, so a loader that skipped one
    // record after each connection without looking at its type would lose the third. In the second
    // pass none has a tail.
    const std::vector<Conn> conns = {{8, "first", true}, {3, "second", false}, {11, "third", true}};
    for (const bool tails : {true, false}) {
        SCOPED_TRACE(tails ? "with tails" : "without tails");
        const std::string flat = (dir_ / "old.vlm").string();
        {
            // The enclosing block ends before LoadFlat, so the destructor has closed the file by
            // the time it is opened for reading.
            FlatFile f(flat);
            f.Version(kOld);
            // DOCINFO of that version: path, counts, four view kinds, option word, current view.
            const uint32_t size = DocStringSize(flat.c_str()) + 7 * 2 + 4 * 2 + 2 + 2;
            // The announced size has to match what is written next: the path string, then 14 bytes
            // of counts, 8 of view kinds, 2 of options and 2 for the current view, 26 bytes after
            // the string.
            ASSERT_EQ(DocBeginRecord(size, docfile::kRecDocInfo), 0);
            ASSERT_EQ(DocWriteString(flat.c_str()), 0);
            // The fifth count is the number of connections and must agree with the length of
            // conns.
            const uint16_t counts[7] = {0, 0, 0, 0, 3, 0, 0};
            for (uint16_t c : counts) ASSERT_EQ(DocWriteU16(c), 0);
            for (int i = 0; i < 4 + 2; ++i) ASSERT_EQ(DocWriteU16(0), 0);
            for (const Conn& c : conns) {
                ASSERT_EQ(DocBeginRecord(4 + DocStringSize(c.server) + DocStringSize("u"), docfile::kRecConnection), 0);
                ASSERT_EQ(DocWriteU32(c.code), 0);
                ASSERT_EQ(DocWriteString(c.server), 0);
                ASSERT_EQ(DocWriteString("u"), 0);
                if (!(tails && c.tail)) continue;
                uint8_t unused[40] = {};
                // The text starts at byte 4 and the rest of the 40 bytes stays zero. Were the
                // record taken for a connection, the count, codes or servers checked below would
                // no longer fit.
                std::snprintf(reinterpret_cast<char*>(unused) + 4, 24, "unused");
                ASSERT_EQ(DocBeginRecord(sizeof unused, docfile::kRecOldConnection), 0);
                ASSERT_EQ(DocWriteBytes(unused, sizeof unused), 0);
            }
        }
        DocumentRecord* back = LoadFlat(flat, docio::kOpenRecordsOnly);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(shown.empty());
        ASSERT_EQ(back->connectionCount, 3);
        // The load translates the codes of the old file: 8 becomes 204, 3 becomes 205 and 11
        // becomes 206, each in its place.
        const uint32_t codes[3] = {204, 205, 206};
        for (uint16_t i = 1; i <= 3; ++i) {
            EXPECT_EQ(Entry(back, i).typeCode, codes[i - 1]) << i;
            EXPECT_STREQ(Entry(back, i).server, conns[i - 1].server);
        }
    }
}

// Opening the tables learns where the document was saved when it was moved
// since; option 0x1000 keeps the stored path as the document's own.
TEST_F(DocumentWiring, TheTableOpeningLearnsTheStoredPathOfAMovedDocument) {
    struct Seen {
        std::vector<std::string> stored;
        int dates = 0;
    };
    // Static storage lets the hook lambdas below reach it without a capture. It also outlives a
    // single run of the test, hence the explicit reset that follows.
    static Seen seen;
    seen = Seen{};
    docio::DocIoHooks hooks = docio::DocGetIoHooks();
    // Records what the load tells at this moment instead of opening anything; the stored path is
    // asked for inside the hook because that is when a table opening would need it.
    hooks.openTable = [](DocumentRecord*, uint16_t, uint32_t) {
        seen.stored.push_back(docio::DocLoadStoredPath());
        return 0;
    };
    hooks.askTableDates = [](DocumentRecord*) {
        ++seen.dates;
        return 1;
    };
    docio::DocSetIoHooks(&hooks);
    const std::string moved = (dir_ / "moved" / "ORDERS.VLM").string();
    std::filesystem::create_directories(dir_ / "moved");
    struct Case {
        const char* what;
        bool keepPath;
        bool move;
        std::string name;    // the document's path after the load
        std::string stored;  // what the table opening was told
    };
    // Each case saves at path_. After the copy, the second load takes the new location as the
    // document's name and passes path_ on as the stored path. In the third, the name stays path_,
    // so there is no differing path to report and the hook sees an empty one.
    const Case cases[] = {
        {"read where it was saved", false, false, path_, ""},
        {"moved", false, true, moved, path_},
        {"moved, keeping its stored path", true, true, path_, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentRecord* doc = BuildDocument();
        if (c.keepPath) doc->optionBits |= 0x1000;
        ASSERT_EQ(SaveDocument(doc, nullptr, nullptr), 0);
        // The third case copies to the same place as the second, so overwriting has to be allowed.
        if (c.move) std::filesystem::copy_file(path_, moved, std::filesystem::copy_options::overwrite_existing);
        // Cleared after the save and just before the load, so only calls made by the load are
        // counted.
        seen = Seen{};
        DocumentRecord* back = Load(c.move ? moved : path_, 0);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(std::string(back->name), c.name);
        // Two equal entries, one for each of the document's two tables; the calculated and
        // variable tables are not opened.
        EXPECT_EQ(seen.stored, (std::vector<std::string>{c.stored, c.stored}));
        EXPECT_EQ(seen.dates, 1) << "asked once the tables are open";
    }
    seen = Seen{};
    // Uses Load's default flag, kOpenRecordsOnly, with the same hooks still installed, so silence
    // here comes from the flag.
    ASSERT_NE(Load(path_), nullptr);
    EXPECT_TRUE(seen.stored.empty());
    EXPECT_EQ(seen.dates, 0) << "a load of the records alone asks nothing";
}

}  // namespace
