// FORMAT records written and read through the document file primitives.
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "doc_fixture.h"
#include "doc_layout.h"
#include "format_records.h"
#include "section_records.h"
#include "qengine.h"
#include "schema.h"

using namespace formats;
using docfile_test::DocFileTest;
using doctest_sections::LeaveSection;
using doctest_sections::Payload;

namespace {

// Hands back the default it is given, so the documents made in SetUp do not depend on stored
// settings.
uint32_t DefaultPreference(int, uint32_t value) { return value; }

class FormatRecords : public DocFileTest {
protected:
    void SetUp() override {
        DocFileTest::SetUp();
        schema::SetPreferenceReader(&DefaultPreference);
        doc_ = schema::DocCreate("formats", 0);
        other_ = schema::DocCreate("read", 0);
        LeaveSection();
        ASSERT_EQ(CreateSectionHeader("FORMAT"), 0);
    }
    void TearDown() override {
        // Format lists are freed while their document still exists, because the blobs and the list
        // are allocated in its segment.
        for (DocumentRecord* d : {doc_, other_}) {
            FormatFreeList(d);
            schema::DocDestroy(d, 1);
        }
        schema::SetPreferenceReader(nullptr);
        DocFileTest::TearDown();
    }
    // The document takes over the blobs, and TearDown frees them with the list. A list already set
    // is overwritten without being freed, so call this once per test.
    void SetFormats(const std::vector<uint8_t*>& blobs) {
        auto* entries = static_cast<FormatEntry*>(
            SubAlloc(schema::kZeroFill, sizeof(FormatEntry) * blobs.size(), doc_->segment));
        for (size_t i = 0; i < blobs.size(); ++i) entries[i].blob = blobs[i];
        doc_->formatList = entries;
        doc_->formatCount = static_cast<uint16_t>(blobs.size());
    }
    uint8_t* Blob(uint16_t kind, uint32_t extra, const std::string& body) {
        // The length comes from the string object, so zero bytes inside the body are kept.
        return FormatNewBlob(kind, extra, body.data(), static_cast<uint32_t>(body.size()), doc_->segment);
    }
    // A FORMAT section of one record of hand-made payload, read into other_
    // (emptied first): the read's status.
    int ReadOneRecord(const std::vector<uint8_t>& payload, uint32_t version) {
        FormatFreeList(other_);
        LeaveSection();
        EXPECT_EQ(CreateSectionHeader("FORMAT"), 0);
        doctest_sections::PutRecord("FORMAT", docfile::kRecFormat, payload);
        LeaveSection();
        return FmtReadSection(other_, version);
    }
    DocumentRecord* doc_ = nullptr;
    DocumentRecord* other_ = nullptr;
};

TEST_F(FormatRecords, FormatsRoundTripByteForByte) {
    // The second body has zero bytes inside it and the third is empty, so neither text length nor
    // a terminator can stand in for the stored size.
    SetFormats({Blob(1, 0, "#,##0.00"), Blob(0x22, 0xDEADBEEF, std::string("d\0m\0y", 5)), Blob(7, 5, "")});
    ASSERT_EQ(FmtWriteSection(doc_), 0);
    // The record is the blob: its size word counts the 8 header bytes.
    ASSERT_EQ(DocOpenRecordStream(2), 0);
    const std::vector<uint8_t> raw(DocContext().memStart, DocContext().memEnd);
    // The stream starts with a record header of 6 bytes, a 32-bit length and a 16-bit type. The
    // blob follows with 8 header bytes and 5 body bytes, 13 in all.
    ASSERT_EQ(raw.size(), 6u + 13);
    EXPECT_EQ(bytes::Get16(&raw[6]), 13u);
    EXPECT_EQ(std::memcmp(&raw[6], FormatEntries(doc_)[1].blob, 13), 0);

    LeaveSection();
    ASSERT_EQ(FmtReadSection(other_, docfile::kVersionCurrent), 0);
    ASSERT_EQ(other_->formatCount, 3);
    for (uint16_t i = 0; i < 3; ++i)
        EXPECT_TRUE(FormatBlobsEqual(FormatEntries(other_)[i].blob, FormatEntries(doc_)[i].blob)) << i;
    EXPECT_FALSE(FormatBlobsEqual(FormatEntries(other_)[0].blob, FormatEntries(doc_)[1].blob));
}

TEST_F(FormatRecords, NoFormatsWriteAnEmptySection) {
    ASSERT_EQ(FmtWriteSection(doc_), 0);
    // Starts at 9 so that the 0 expected below must have been stored by the call.
    uint16_t count = 9;
    DocDirectoryEntry* entries = nullptr;
    LeaveSection();
    ASSERT_EQ(DocReadSectionDirectory("FORMAT", &count, &entries), 0);
    EXPECT_EQ(count, 0);
    delete[] entries;
    LeaveSection();
    ASSERT_EQ(FmtReadSection(other_, docfile::kVersionCurrent), 0);
    EXPECT_EQ(other_->formatCount, 0);
    EXPECT_EQ(other_->formatList, nullptr);
}

TEST_F(FormatRecords, OldFormatKeepsItsKindAndGetsExtraZero) {
    // Counted block {L = 4 + 6, kind 0x31, "0.00%\0"}.
    ASSERT_EQ(ReadOneRecord(Payload().U16(10).U16(10).U16(0x31).Text(std::string("0.00%\0", 6)), 0x80000120u), 0);
    ASSERT_EQ(other_->formatCount, 1);
    const uint8_t* blob = FormatEntries(other_)[0].blob;
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(FormatBlobSize(blob), 14u);
    EXPECT_EQ(bytes::Get16(blob + 2), 0x31u);
    EXPECT_EQ(bytes::Get32(blob + 4), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob + 8), 6), std::string("0.00%\0", 6));
}

TEST_F(FormatRecords, SizesThatDoNotFitTheRecordAreRefused) {
    struct Damaged {
        const char* name;
        uint32_t version;
        std::vector<uint8_t> payload;
    };
    // In turn: a size of 4 is below the 8-byte head; a size of 64 exceeds the 9-byte payload; an
    // old length of 2 is below its 4-byte head; and an old block of 32 bytes plus its count word
    // needs 34 where the payload has 8.
    const std::vector<Damaged> cases = {
        {"size under the header", docfile::kVersionCurrent, {4, 0, 1, 0, 0, 0, 0, 0}},
        {"size past the record", docfile::kVersionCurrent, {0x40, 0, 1, 0, 0, 0, 0, 0, 'x'}},
        {"old length under its head", 0x80000120u, {4, 0, 2, 0, 1, 0, 0, 0}},
        {"old block past the record", 0x80000120u, {0x20, 0, 0x20, 0, 1, 0, 'x', 0}},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(ReadOneRecord(c.payload, c.version), 0);
        // The section reader attaches the list before it reads records, so a refused record can
        // leave a count of 1. What matters is that its entry has no blob.
        if (other_->formatCount) {
            EXPECT_EQ(FormatEntries(other_)[0].blob, nullptr);
        }
    }
}

}  // namespace
