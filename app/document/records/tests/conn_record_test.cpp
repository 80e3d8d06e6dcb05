// Connection records by file version.
#include <cstring>
#include <string>
#include <vector>

#include "conn_record.h"
#include "section_records.h"
#include "doc_fixture.h"
#include "doc_layout.h"

using namespace docrecords;
using docfile_test::DocFileTest;

namespace {

// The engine's loadable types in this test: "Sheets" is code 162; the
// driver of code 150 keeps 12 bytes of connection data.
uint32_t CodeByName(const char* name, void*) { return std::strcmp(name, "Sheets") == 0 ? 162 : 0; }
// Only code 150 has driver data here. A stored block of 5 bytes read back for it must therefore
// grow to 12, while the other codes report 0.
uint32_t DataSize(uint32_t code, void*) { return code == 150 ? 12 : 0; }
// The "!" is the mark put around a type name that gets folded into the server text: "Sheets" and
// "srv" give "!Sheets!srv". The two callbacks stand in for the engine's lookups by name and by
// code.
const ConnReadContext kContext{"!", &CodeByName, &DataSize, nullptr};

// Each test lays a record down in an LCONNECTION section and reads it back into `back_`, so bytes
// are checked through the same stream layer the loader uses.
class ConnRecords : public DocFileTest {
protected:
    // The section header has to exist before its storage is opened, and both must be in place
    // before a test adds a directory entry.
    void SetUp() override {
        DocFileTest::SetUp();
        ASSERT_EQ(CreateSectionHeader("LCONNECTION"), 0);
        ASSERT_EQ(DocOpenSectionStorage("LCONNECTION"), 0);
    }
    void TearDown() override {
        // The last record read may own a data block, so it is freed before the base fixture takes
        // its environment down.
        ConnFreeStored(&back_);
        DocFileTest::TearDown();
    }
    // A record of type `type` laid down field by field by `write`.
    // length 0: write begins the record itself.
    template <typename Write>
    int Read(uint16_t type, uint32_t length, uint32_t version, Write write) {
        uint32_t id = 0;
        // The entry's id is what lets the record just written be opened again for reading.
        EXPECT_EQ(DocAddDirEntry(&id, 0), 0);
        if (length) {
            EXPECT_EQ(DocBeginRecord(length, type), 0);
        }
        write();
        EXPECT_EQ(DocOpenRecordStream(id), 0);
        uint32_t n = 0;
        uint16_t t = 0;
        // Type and length come from the stored header and not from the arguments, which is why a
        // caller whose `write` begins its own record may pass any type.
        EXPECT_EQ(DocReadRecordHeader(&n, &t), 0);
        // Tests call this helper in loops, so the block of the previous read is released before
        // `back_` is filled again.
        ConnFreeStored(&back_);
        const int s = ConnReadRecord(t, n, version, kContext, &back_);
        // A refused record may have been left half read, so only a successful read must have
        // consumed the whole payload.
        if (s == 0) {
            EXPECT_EQ(DocCheckRecordComplete(), 0);
        }
        return s;
    }
    StoredConnection back_{};
};

// The name lookup is case-sensitive: "Sheets" yields 162 in place of the stored 150, while
// "SHEETS" finds nothing and keeps 150. The name itself comes back as written in both cases.
TEST_F(ConnRecords, CurrentRecordRoundTripsAndMatchesTypeNamesExactly) {
    for (const char* name : {"Sheets", "SHEETS"}) {
        SCOPED_TRACE(name);
        uint8_t data[5] = {1, 2, 3, 4, 5};
        StoredConnection c{};
        c.typeCode = 150;
        std::strcpy(c.server, "db.example.org:5432");
        std::strcpy(c.user, "ann");
        c.data = data;
        c.dataSize = 5;
        std::strcpy(c.typeName, name);
        const uint32_t size = ConnRecordSize(c);
        // Each text costs a length word plus its characters: 21 for the server, 5 for the user, 8
        // for the type name. The 6 are the type code and the data length word, followed by 5 data
        // bytes, 45 in all.
        EXPECT_EQ(size, (2u + 19) + (2 + 3) + 6 + 5 + (2 + 6));
        ASSERT_EQ(Read(13, 0, docfile::kVersionCurrent, [&] { ASSERT_EQ(ConnWriteRecord(c), 0); }), 0);
        // The exact name gives the engine's code; another case keeps the stored one.
        EXPECT_EQ(back_.typeCode, std::strcmp(name, "Sheets") == 0 ? 162u : 150u);
        EXPECT_STREQ(back_.server, c.server);
        EXPECT_STREQ(back_.user, "ann");
        EXPECT_STREQ(back_.typeName, name);
        ASSERT_NE(back_.data, nullptr);
        EXPECT_EQ(std::memcmp(back_.data, data, 5), 0);
        // The block has room for what the stored type's driver keeps.
        EXPECT_EQ(back_.dataSize, 12);
    }
}

// One row describes which optional fields an older writer laid down and what type code and server
// the reader must make of them.
struct OldCase {
    const char* name;
    uint32_t version;
    uint32_t code;
    bool dataWord;
    const char* typeName;   // written when not null
    const char* extraText;  // written when not null
    uint32_t readCode;
    const char* readServer;
};

// The version alone decides how the same fields are understood. Code 8 turns into 204 at
// 0x80000116 but stays 8 from 0x80000117, and a named type is folded into the server at 0x80000020
// but looked up by name at 0x80000030.
TEST_F(ConnRecords, OlderRecordsByVersion) {
    const std::vector<OldCase> cases = {
        {"code 8 of 0x80000116 stops before any type name", 0x80000116u, 8, true, nullptr, nullptr, 204, "srv"},
        {"code 3 of 0x80000116", 0x80000116u, 3, true, nullptr, nullptr, 205, "srv"},
        {"code 8 from 0x80000117 is kept", 0x80000117u, 8, true, nullptr, nullptr, 8, "srv"},
        {"code 200 without data word becomes 17 with a dropped text", 0x80000100u, 200, false, nullptr, "gone", 17,
         "srv"},
        {"named type folded into the server", 0x80000020u, 150, false, "Sheets", nullptr, 299, "!Sheets!srv"},
        {"named type matched by name", 0x80000030u, 150, false, "Sheets", nullptr, 162, "srv"},
    };
    for (const OldCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The length must match what the lambda below writes, or the completeness check in Read
        // fails. Code 150 with "Sheets" takes 4 + 5 + 4 + 8 = 21 bytes, and code 200 with "gone"
        // takes 19.
        const uint32_t length = 4 + (2 + 3) + (2 + 2) + (c.dataWord ? 2 : 0) +
                                (c.typeName ? 2 + std::strlen(c.typeName) : 0) +
                                (c.extraText ? 2 + std::strlen(c.extraText) : 0);
        const int s = Read(13, length, c.version, [&] {
            ASSERT_EQ(DocWriteU32(c.code), 0);
            ASSERT_EQ(DocWriteString("srv"), 0);
            ASSERT_EQ(DocWriteString("me"), 0);
            // A data length of 0 means that no data bytes follow the word.
            if (c.dataWord) {
                ASSERT_EQ(DocWriteU16(0), 0);
            }
            if (c.typeName) {
                ASSERT_EQ(DocWriteString(c.typeName), 0);
            }
            // This text is read past and dropped: it shows up in none of the fields checked below,
            // yet the record must still be consumed to its end.
            if (c.extraText) {
                ASSERT_EQ(DocWriteString(c.extraText), 0);
            }
        });
        ASSERT_EQ(s, 0);
        EXPECT_EQ(back_.typeCode, c.readCode);
        EXPECT_STREQ(back_.server, c.readServer);
        EXPECT_STREQ(back_.user, "me");
    }
}

// Type 8 is a fixed 64-byte block with the type code at 0, the server at 4 and the user at 29, so
// its texts are bounded by their places and not by length words.
TEST_F(ConnRecords, TypeEightBlockAndDamage) {
    std::vector<uint8_t> block(64, 0);
    bytes::Put32(block.data(), 5);
    std::memcpy(&block[4], "a-server-name-longer-than-24", 28);  // cut at 24
    // This copy must come after the server's, whose 28 characters run over bytes 4 to 31. "bob"
    // replaces the last three of them, and the zero at byte 32 ends the user text.
    std::memcpy(&block[29], "bob", 3);
    ASSERT_EQ(Read(8, 64, 0x80000010u, [&] { ASSERT_EQ(DocWriteBytes(block.data(), 64), 0); }), 0);
    EXPECT_EQ(back_.typeCode, 5u);
    EXPECT_STREQ(back_.server, "a-server-name-longer-tha");
    EXPECT_STREQ(back_.user, "bob");

    // A data block longer than the record.
    const int s = Read(13, 4 + 5 + 4 + 2 + 2, docfile::kVersionCurrent, [&] {
        // The record has 17 bytes. After code, server, user and the data length word only 2
        // remain, far fewer than the 500 announced, so the length must be checked against the
        // payload before it is used.
        ASSERT_EQ(DocWriteU32(5), 0);
        ASSERT_EQ(DocWriteString("srv"), 0);
        ASSERT_EQ(DocWriteString("me"), 0);
        ASSERT_EQ(DocWriteU16(500), 0);
        ASSERT_EQ(DocWriteU16(0), 0);
    });
    EXPECT_EQ(s, -1);
    // A refused record leaves no data block behind, so freeing `back_` afterwards stays correct.
    EXPECT_EQ(back_.data, nullptr);
    // A type-8 block too short for its user text.
    EXPECT_EQ(Read(8, 10, 0x80000010u, [&] { ASSERT_EQ(DocWriteBytes(block.data(), 10), 0); }), -1);
}

}  // namespace

namespace {

TEST_F(ConnRecords, SectionHoldsOneRecordPerConnectionInListOrder) {
    StoredConnection list[3] = {};
    const char* servers[3] = {"alpha", "beta", "gamma"};
    for (int i = 0; i < 3; ++i) {
        list[i].typeCode = 7u + i;
        std::strcpy(list[i].server, servers[i]);
        std::strcpy(list[i].user, "u");
    }
    // SetUp leaves the section open. It is left before the section writer runs, and left again
    // before the directory is read back.
    doctest_sections::LeaveSection();
    ASSERT_EQ(DocWriteConnSection(list, 3), 0);
    doctest_sections::LeaveSection();
    uint16_t count = 0;
    DocDirectoryEntry* entries = nullptr;
    ASSERT_EQ(DocReadSectionDirectory("LCONNECTION", &count, &entries), 0);
    ASSERT_EQ(count, 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(servers[i]);
        // The directory gives the records in list order, and each is reached through the id in its
        // entry, so no numbering of the ids is assumed.
        ASSERT_EQ(DocOpenRecordStream(entries[i].recordId), 0);
        uint32_t n = 0;
        uint16_t t = 0;
        ASSERT_EQ(DocReadRecordHeader(&n, &t), 0);
        EXPECT_EQ(t, 13);
        EXPECT_EQ(n, ConnRecordSize(list[i]));
        ASSERT_EQ(ConnReadRecord(t, n, docfile::kVersionCurrent, kContext, &back_), 0);
        EXPECT_EQ(back_.typeCode, 7u + i);
        EXPECT_STREQ(back_.server, servers[i]);
    }
    // DocReadSectionDirectory hands the array over to its caller.
    delete[] entries;
}

TEST_F(ConnRecords, OldFilesFollowAConnectionWithATypeEightRecord) {
    // Old flat files: a connection record, then an unused type-8 record, then
    // the next record of the file; the skip leaves the stream at that record.
    struct Case {
        const char* name;
        uint32_t version;
        uint16_t secondType;
        // Telling whether a tail follows takes reading the next header. When that header belongs
        // to another record it is already consumed, so it is returned to the caller instead of
        // being lost.
        bool pending;          // a header is handed back
        uint16_t pendingType;
    };
    const std::vector<Case> cases = {
        {"type-8 tail skipped", 0x80000017u, 8, false, 0},
        {"another record handed back", 0x80000017u, 6, true, 6},
        {"no tail from 0x80000018", 0x80000018u, 8, false, 0},
    };
    std::vector<uint8_t> block(64, 0);
    bytes::Put32(block.data(), 5);
    std::memcpy(&block[4], "srv", 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t id = 0;
        ASSERT_EQ(DocAddDirEntry(&id, 0), 0);
        // Three records share one directory entry and lie back to back: 64 bytes of type 8, 40
        // bytes of the case's type and 4 bytes of type 7. The stream is opened once and simply
        // read on.
        ASSERT_EQ(DocBeginRecord(64, 8), 0);
        ASSERT_EQ(DocWriteBytes(block.data(), 64), 0);
        ASSERT_EQ(DocBeginRecord(40, c.secondType), 0);
        ASSERT_EQ(DocWriteBytes(block.data(), 40), 0);
        ASSERT_EQ(DocBeginRecord(4, 7), 0);
        ASSERT_EQ(DocWriteU32(0xCAFEF00Du), 0);
        ASSERT_EQ(DocOpenRecordStream(id), 0);
        uint32_t n = 0;
        uint16_t t = 0;
        ASSERT_EQ(DocReadRecordHeader(&n, &t), 0);
        ConnFreeStored(&back_);
        ASSERT_EQ(ConnReadRecord(t, n, c.version, kContext, &back_), 0);
        EXPECT_STREQ(back_.server, "srv");
        ConnPendingHeader pending{};
        ASSERT_EQ(ConnSkipOldTail(c.version, &pending), 0);
        EXPECT_EQ(pending.present, c.pending);
        // Only the header has been taken, so the 40 payload bytes are still to be read by whoever
        // receives the pending type and length.
        if (pending.present) {
            EXPECT_EQ(pending.type, c.pendingType);
            EXPECT_EQ(pending.payloadLength, 40u);
            continue;
        }
        // From this version on no tail is skipped, so the next header would be the second record's
        // and the type-7 check below would not apply.
        if (c.version >= kVersionConnNoTail) continue;
        // The record after the skipped one reads whole.
        ASSERT_EQ(DocReadRecordHeader(&n, &t), 0);
        EXPECT_EQ(t, 7);
        uint32_t word = 0;
        ASSERT_EQ(DocReadU32(&word), 0);
        EXPECT_EQ(word, 0xCAFEF00Du);
        EXPECT_EQ(DocCheckRecordComplete(), 0);
    }
}

}  // namespace
