// The JOIN section written and read through the document file primitives.
#include <string>
#include <vector>

#include "byte_order.h"
#include "doc_layout.h"
#include "join_fixture.h"
#include "section_records.h"

using namespace joins;
using joins_test::JoinTest;

namespace {

using doctest_sections::LeaveSection;
using doctest_sections::Payload;

class JoinRecordTest : public JoinTest {
protected:
    void SetUp() override {
        JoinTest::SetUp();
        LeaveSection();
        ASSERT_EQ(CreateSectionHeader("JOIN"), 0);
    }
    // A JOIN section of one record of hand-made payload, read into a new
    // document of two tables (other_): the read's status.
    int ReadOneRecord(const std::vector<uint8_t>& payload, uint32_t version) {
        if (other_) schema::DocDestroy(other_, 1);
        other_ = NewDocument(2);
        LeaveSection();
        EXPECT_EQ(CreateSectionHeader("JOIN"), 0);
        doctest_sections::PutRecord("JOIN", docfile::kRecJoin, payload);
        LeaveSection();
        return JoinReadSection(other_, version);
    }
};

TEST_F(JoinRecordTest, JoinsRoundTripWithTheirPairsAndSideOptions) {
    Join(1, 2);
    const uint16_t wide = Join(2, 3);
    for (uint16_t i = 2; i <= 5; ++i) JoinAddFieldPair(doc_, wide, MakeFieldId(2, i), MakeFieldId(3, i));
    JoinSetTables(doc_, wide, 2, kSideAllowsCreate, 3, 1);
    JoinSetOption(doc_, wide, 0x55);  // not stored
    ASSERT_EQ(JoinWriteSection(doc_), 0);

    // Record 2 is 10 + 8 x 5 bytes: count, side A head and ids, side B head and ids.
    ASSERT_EQ(DocOpenRecordStream(2), 0);
    const std::vector<uint8_t> raw(DocContext().memStart, DocContext().memEnd);
    ASSERT_EQ(raw.size(), 6u + 50);
    EXPECT_EQ(bytes::Get16(&raw[6]), 5u);
    EXPECT_EQ(bytes::Get16(&raw[8]), 2u);
    EXPECT_EQ(bytes::Get16(&raw[10]), kSideAllowsCreate);
    EXPECT_EQ(bytes::Get32(&raw[12]), MakeFieldId(2, 1));
    EXPECT_EQ(bytes::Get32(&raw[28]), MakeFieldId(2, 5));
    EXPECT_EQ(bytes::Get16(&raw[32]), 3u);
    EXPECT_EQ(bytes::Get16(&raw[34]), 1u);
    EXPECT_EQ(bytes::Get32(&raw[36]), MakeFieldId(3, 1));

    other_ = NewDocument(4);
    LeaveSection();
    ASSERT_EQ(JoinReadSection(other_, docfile::kVersionCurrent), 0);
    ASSERT_EQ(other_->joinCount, 2);
    ASSERT_NE(other_->joinMatrix, nullptr);
    EXPECT_EQ(DocGetJoinEntry(other_, 1, 3), 2);
    JoinInfo info{};
    ASSERT_EQ(JoinGetInfo(other_, 2, &info), 0);
    EXPECT_EQ(info.pairCount, 5);
    EXPECT_EQ(info.optionA, kSideAllowsCreate);
    EXPECT_EQ(info.optionB, 1);
    EXPECT_EQ(JoinGetOption(other_, 2), 0u);
    for (uint16_t i = 1; i <= 5; ++i) {
        uint32_t a = 0, b = 0;
        ASSERT_EQ(JoinGetFieldPair(other_, 2, i, &a, &b), 0);
        EXPECT_EQ(a, MakeFieldId(2, i));
        EXPECT_EQ(b, MakeFieldId(3, i));
    }
    // Written again, the records are byte for byte the same.
    ASSERT_EQ(DocOpenRecordStream(1), 0);
    const std::vector<uint8_t> raw1(DocContext().memStart, DocContext().memEnd);
    LeaveSection();
    ASSERT_EQ(CreateSectionHeader("JOIN"), 0);
    ASSERT_EQ(JoinWriteSection(other_), 0);
    ASSERT_EQ(DocOpenRecordStream(1), 0);
    EXPECT_EQ(std::vector<uint8_t>(DocContext().memStart, DocContext().memEnd), raw1);
    ASSERT_EQ(DocOpenRecordStream(2), 0);
    EXPECT_EQ(std::vector<uint8_t>(DocContext().memStart, DocContext().memEnd), raw);

    // The joins read can grow further: the sixth..ninth pairs cross the next block.
    for (uint16_t i = 6; i <= 9; ++i)
        ASSERT_EQ(JoinAddFieldPair(other_, 2, MakeFieldId(2, i), MakeFieldId(3, i)), 0);
    uint32_t a = 0, b = 0;
    ASSERT_EQ(JoinGetFieldPair(other_, 2, 9, &a, &b), 0);
    EXPECT_EQ(b, MakeFieldId(3, 9));
    ASSERT_EQ(JoinGetFieldPair(other_, 2, 5, &a, &b), 0);
    EXPECT_EQ(b, MakeFieldId(3, 5));
}

struct OldLayout {
    const char* name;
    uint32_t version;
    std::vector<uint8_t> payload;
    uint16_t option;  // side A's option as read
};

TEST_F(JoinRecordTest, OldRecordsAreReadAsOnePair) {
    // 0x80000010: {u16 unused, u16 table, u16 option} per side, no count.
    const std::vector<uint8_t> v20 = Payload()
                                         .U16(0xEEEE).U16(1).U16(3).U32(MakeFieldId(1, 2))
                                         .U16(0xEEEE).U16(2).U16(0).U32(MakeFieldId(2, 4));
    // 0x80000001: {u16 unused, u16 table} per side.
    const std::vector<uint8_t> v01 = Payload()
                                         .U16(0xEEEE).U16(1).U32(MakeFieldId(1, 2))
                                         .U16(0xEEEE).U16(2).U32(MakeFieldId(2, 4));
    const std::vector<OldLayout> cases = {
        {"six-byte side heads", 0x80000010u, v20, 3},
        {"four-byte side heads", 0x80000001u, v01, 0},
    };
    for (const OldLayout& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ReadOneRecord(c.payload, c.version), 0);
        ASSERT_EQ(other_->joinCount, 1);
        JoinInfo info{};
        ASSERT_EQ(JoinGetInfo(other_, 1, &info), 0);
        EXPECT_EQ(info.pairCount, 1);
        EXPECT_EQ(info.tableA, 1);
        EXPECT_EQ(info.tableB, 2);
        EXPECT_EQ(info.optionA, c.option);
        uint32_t a = 0, b = 0;
        ASSERT_EQ(JoinGetFieldPair(other_, 1, 1, &a, &b), 0);
        EXPECT_EQ(a, MakeFieldId(1, 2));
        EXPECT_EQ(b, MakeFieldId(2, 4));
        EXPECT_EQ(DocGetJoinEntry(other_, 2, 1), 2);
    }
}

TEST_F(JoinRecordTest, DamagedRecordsAreRefused) {
    struct Damaged {
        const char* name;
        std::vector<uint8_t> payload;
    };
    // A pair count far beyond the record: nothing is allocated for it.
    const std::vector<uint8_t> longCount = Payload()
                                               .U16(0x4000).U16(1).U16(0).U32(MakeFieldId(1, 1))
                                               .U16(2).U16(0).U32(MakeFieldId(2, 1));
    // A table beyond the document's two.
    const std::vector<uint8_t> farTable = Payload()
                                              .U16(1).U16(1).U16(0).U32(MakeFieldId(1, 1))
                                              .U16(40).U16(0).U32(MakeFieldId(40, 1));
    const std::vector<Damaged> cases = {{"pair count past the record", longCount},
                                        {"table beyond the document", farTable}};
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(ReadOneRecord(c.payload, docfile::kVersionCurrent), 0);
        EXPECT_EQ(other_->joinMatrix, nullptr);
    }
}

}  // namespace
