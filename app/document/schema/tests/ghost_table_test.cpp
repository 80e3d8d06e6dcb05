// The GHOSTTABLE record written and read through the record primitives.
#include <gtest/gtest.h>

#include "doc_fixture.h"
#include "doc_layout.h"
#include "ghost_table.h"
#include "schema.h"

using namespace schema;
using docfile_test::DocFileTest;

namespace {

// Hands back the default it is given, so a document created under this reader never depends on
// preferences stored on the machine. The fixture installs it before DocCreate, so a preference
// asked for during creation already gets its default.
uint32_t DefaultPreference(int, uint32_t value) { return value; }

class GhostTable : public DocFileTest {
protected:
    void SetUp() override {
        DocFileTest::SetUp();
        SetPreferenceReader(&DefaultPreference);
        doc_ = DocCreate("ghost", 0);
        ASSERT_NE(doc_, nullptr);
        // The section header has to exist before its storage can be opened under the same name.
        // The tests then add directory entries and records to this open section.
        ASSERT_EQ(CreateSectionHeader("GHOSTTABLE"), 0);
        ASSERT_EQ(DocOpenSectionStorage("GHOSTTABLE"), 0);
    }
    void TearDown() override {
        DocDestroy(doc_, 1);
        SetPreferenceReader(nullptr);
        DocFileTest::TearDown();
    }
    // The bytes of a record stream as the primitives copied them.
    static std::vector<uint8_t> Raw(uint32_t id) {
        // A stream that cannot be opened yields an empty vector, which is what the empty-list test
        // looks for.
        if (DocOpenRecordStream(id) != 0) return {};
        return {DocContext().memStart, DocContext().memEnd};
    }
    DocumentRecord* doc_ = nullptr;
};

// The view being saved is index 1; every other view is left out.
void OnlyView7(const CalcInstance& e, uint16_t* view, uint32_t* position, void*) {
    // Shifting the position by 40 turns 41 into 1, so the stored number differs from the one in
    // memory and the test can tell that the callback's values were written.
    if (e.view == 7) {
        *view = 1;
        *position = e.partPosition - 40;
    } else {
        *view = 0xFFFF;
        *position = 0xFFFFFFFF;
    }
}

TEST_F(GhostTable, EntriesRoundTripWithTheirViewIndexes) {
    CalcInstanceFindOrAdd(doc_, 0x7FFF0003, 7, 2, 41);
    CalcInstanceFindOrAdd(doc_, 0x7FFF0001, 8, 5, 99);
    uint32_t id = 0;
    ASSERT_EQ(DocAddDirEntry(&id, 0), 0);
    ASSERT_EQ(CalcInstanceWriteRecord(doc_, &OnlyView7, nullptr), 0);
    const std::vector<uint8_t> raw = Raw(id);
    // The record frame takes 6 bytes (4 of length, 2 of type). The body is a 2-byte count plus two
    // entries of 12 bytes, so 26.
    ASSERT_EQ(raw.size(), 6u + 26);
    EXPECT_EQ(bytes::Get16(&raw[6]), 2u);
    // The first entry starts at offset 8: field id at 8, view at 12, part code at 14, position at
    // 16.
    EXPECT_EQ(bytes::Get32(&raw[8]), 0x7FFF0003u);
    EXPECT_EQ(bytes::Get16(&raw[12]), 1u);
    EXPECT_EQ(bytes::Get16(&raw[14]), 2u);
    EXPECT_EQ(bytes::Get32(&raw[16]), 1u);
    ASSERT_EQ(DocOpenRecordStream(id), 0);
    uint32_t length = 0;
    uint16_t type = 0;
    ASSERT_EQ(DocReadRecordHeader(&length, &type), 0);
    EXPECT_EQ(type, docfile::kRecGhostTable);
    // The length handed back leaves out the 6 bytes of the frame, unlike the raw size checked
    // above.
    EXPECT_EQ(length, 2u + 2 * 12);

    DocumentRecord* other = DocCreate("read", 0);
    ASSERT_EQ(CalcInstanceReadRecord(other, length), 0);
    ASSERT_NE(other->calcInstances, nullptr);
    ASSERT_EQ(other->calcInstances->count, 2);
    const CalcInstance& a = other->calcInstances->entries[0];
    const CalcInstance& b = other->calcInstances->entries[1];
    EXPECT_EQ(a.calculatedField, 0x7FFF0003u);
    EXPECT_EQ(a.view, 1u);
    EXPECT_EQ(a.partCode, 2);
    EXPECT_EQ(a.partPosition, 1u);
    // The entry of view 8 was left out by the callback, yet it is stored and read back with the
    // all-ones markers instead of being dropped.
    EXPECT_EQ(b.view, 0xFFFFu);
    EXPECT_EQ(b.partPosition, 0xFFFFFFFFu);
    EXPECT_EQ(DocCheckRecordComplete(), 0);
    DocDestroy(other, 1);
}

TEST_F(GhostTable, AnEmptyListWritesNoRecord) {
    uint32_t id = 0;
    ASSERT_EQ(DocAddDirEntry(&id, 0), 0);
    // With no entries there is nothing to map, so the callback may be null here, and success is
    // reported without a record.
    EXPECT_EQ(CalcInstanceWriteRecord(doc_, nullptr, nullptr), 0);
    EXPECT_TRUE(Raw(id).empty());
}

TEST_F(GhostTable, ACountPastTheRecordIsRefused) {
    uint32_t id = 0;
    ASSERT_EQ(DocAddDirEntry(&id, 0), 0);
    // The announced body has room for the count and one entry, 14 bytes, while the count written
    // next would need 32767 * 12 = 393204 bytes of entries.
    ASSERT_EQ(DocBeginRecord(2 + 12, docfile::kRecGhostTable), 0);
    ASSERT_EQ(DocWriteU16(0x7FFF), 0);  // 32767 entries claimed, room for one
    const uint8_t one[12] = {};
    ASSERT_EQ(DocWriteBytes(one, 12), 0);
    ASSERT_EQ(DocOpenRecordStream(id), 0);
    uint32_t length = 0;
    uint16_t type = 0;
    ASSERT_EQ(DocReadRecordHeader(&length, &type), 0);
    // Added before the read, so that the checks below can show a refused record leaves the
    // existing list with its one entry.
    CalcInstanceFindOrAdd(doc_, 0x7FFF0001, 1, 1, 1);
    EXPECT_EQ(CalcInstanceReadRecord(doc_, length), kGhostDamaged);
    ASSERT_NE(doc_->calcInstances, nullptr);  // the list in memory is kept
    EXPECT_EQ(doc_->calcInstances->count, 1);
}

}  // namespace
