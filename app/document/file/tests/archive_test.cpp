// The archive stream: encodings, buffer growth, tagged objects and the
// registry of constructors, on a memory stream and on a document record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive.h"
#include "doc_fixture.h"
#include "doc_internal.h"

using namespace docfile;
using namespace docfile_test;

namespace {

using Bytes = std::vector<uint8_t>;

// Checks AArchive by writing values through one archive and reading them back, or comparing the
// raw bytes, with a second. SetUp builds the base fixture's document context first and then
// stream_, a memory stream that most tests attach to both archives. A writing archive must be
// flushed before StreamBytes or a reader can see its bytes, and Rewind must come between writing
// and reading because both share one stream position. The last test attaches no stream, so its
// bytes go to the current record of the document context instead.
class Archive : public DocFileTest {
protected:
    void SetUp() override {
        DocFileTest::SetUp();
        ASSERT_EQ(AnsCreateStreamOnHGlobal(nullptr, TRUE, &stream_), S_OK);
    }
    void TearDown() override {
        stream_->Release();
        DocFileTest::TearDown();
    }
    // The length comes from Stat because the global block behind the stream can be larger than the
    // data in it. The handle still belongs to the stream and is not freed here; the bytes are
    // copied out before the unlock.
    Bytes StreamBytes() {
        HGLOBAL h = nullptr;
        GetHGlobalFromStream(stream_, &h);
        STATSTG st{};
        stream_->Stat(&st, STATFLAG_NONAME);
        const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
        Bytes out(p, p + st.cbSize.QuadPart);
        GlobalUnlock(h);
        return out;
    }
    void Rewind() {
        LARGE_INTEGER zero{};
        stream_->Seek(zero, STREAM_SEEK_SET, nullptr);
    }
    IStream* stream_ = nullptr;
};

TEST_F(Archive, StringEncodingsAtTheEscape) {
    struct Case {
        size_t length;
        // Lengths up to 254 take one prefix byte, so 254 characters give 255 bytes. From 255 on,
        // the prefix is the byte 255 and a 16-bit length, so 255 characters give 258 bytes.
        size_t written;
    } cases[] = {{0, 1}, {1, 2}, {254, 255}, {255, 258}, {300, 303}, {65535, 65538}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // Each pass needs an empty stream, or the size check would count the previous pass's
        // bytes. The last stream is left for TearDown to release.
        stream_->Release();
        ASSERT_EQ(AnsCreateStreamOnHGlobal(nullptr, TRUE, &stream_), S_OK);
        const std::string text(c.length, 'q');
        {
            AArchive a;
            a.AttachStream(stream_);
            ASSERT_EQ(a.WriteString(text), 0);
            ASSERT_EQ(a.Flush(true), 0);
        }
        const Bytes b = StreamBytes();
        ASSERT_EQ(b.size(), c.written);
        if (c.length >= 255) {
            EXPECT_EQ(b[0], 255);
            EXPECT_EQ(b[1] | (b[2] << 8), static_cast<int>(c.length));
        } else {
            EXPECT_EQ(b[0], c.length);
        }
        Rewind();
        AArchive r;
        r.AttachStream(stream_);
        // The old text makes the zero-length case meaningful: ReadString has to clear the target,
        // not just append nothing.
        std::string back = "stale";
        ASSERT_EQ(r.ReadString(back), 0);
        EXPECT_EQ(back, text);
    }
}

TEST_F(Archive, BufferGrowsOnceTo228For100Bytes) {
    AArchive a(true);
    EXPECT_EQ(a.capacity, 32u);
    const Bytes hundred(100, 7);
    ASSERT_EQ(a.WriteRaw(hundred.data(), 100), 0);
    // The growth leaves room beyond the 100 bytes asked for, which is why the second write of 100
    // fits without another step.
    EXPECT_EQ(a.capacity, 228u);
    EXPECT_EQ(a.count, 100u);
    ASSERT_EQ(a.WriteRaw(hundred.data(), 100), 0);  // 200 < 228: no growth
    EXPECT_EQ(a.capacity, 228u);
}

TEST_F(Archive, TaggedObjectsAndTheEndMarker) {
    {
        AArchive a;
        a.AttachStream(stream_);
        // A null object is written as tag 0 with no payload; the code 264 passed along does not
        // reach the stream.
        ASSERT_EQ(a.WriteTagged(nullptr, 264), 0);
        ASSERT_EQ(a.WriteTaggedText("Sales"), 0);
        ObjList list;
        ASSERT_EQ(a.WriteTagged(&list, list.ArchiveCode()), 0);
        ASSERT_EQ(a.WriteU16(0xFFFF), 0);
        ASSERT_EQ(a.WriteU16(777), 0);  // a code nobody registered
        ArchiveBox box{1, 2, 3, 4, 5, 6};
        ASSERT_EQ(a.WriteRect(box, ArchiveTriple{7, 8, 9}), 0);
        ASSERT_EQ(a.Flush(true), 0);
    }
    const Bytes b = StreamBytes();
    // Tag 0 for the null object, then tag 1, the 16-bit length 5 and five characters without a
    // terminator: 2 + 2 + 2 + 5 = 11 bytes.
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 11), (Bytes{0, 0, 1, 0, 5, 0, 'S', 'a', 'l', 'e', 's'}));
    EXPECT_EQ(b.size(), 11u + 2 + 2 + 2 + 20 + 8);
    Rewind();
    AArchive r;
    r.AttachStream(stream_);
    EXPECT_EQ(r.ReadObject(), nullptr);  // the null object
    EXPECT_EQ(r.LastStatus(), 0);
    AArchivable* text = r.ReadObject();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(dynamic_cast<AArchivedText*>(text)->text, "Sales");
    // ReadObject hands over ownership, so each real object is deleted here. The end marker is a
    // sentinel to compare with and is not deleted.
    delete text;
    AArchivable* list = r.ReadObject();
    ASSERT_NE(dynamic_cast<ObjList*>(list), nullptr);
    EXPECT_EQ(list->ArchiveCode(), 264);
    delete list;
    EXPECT_EQ(r.ReadObject(), kArchiveEndMarker);
    EXPECT_EQ(r.ReadObject(), nullptr);  // 777: no constructor
    // The unknown tag uses up just its own two bytes, so the next read lands on the first field of
    // the box, which is 1.
    uint32_t v = 0;
    ASSERT_EQ(r.ReadU32(&v), 0);
    EXPECT_EQ(v, 1u);
}

// An owner registers its class; a failing constructor leaves nothing behind.
class Marker : public AArchivable {
public:
    uint16_t ArchiveCode() const override { return 769; }
    int SerializeGeneral(AArchive& a) const override { return a.WriteU32(value); }
    uint32_t value = 0;
};

AArchivable* BuildMarker(AArchive& a) {
    auto* m = new Marker();
    // The tag has already been consumed when this runs, so only the payload is read. On a short
    // read the half-built object is deleted and null goes back to ReadObject, whose status then
    // tells the failure from a null object.
    if (a.ReadU32(&m->value) != 0) {
        delete m;
        return nullptr;
    }
    return m;
}

TEST_F(Archive, RegisteredConstructorsBuildTheirObjects) {
    ArchiveRegisterClass(769, BuildMarker);
    {
        AArchive a;
        a.AttachStream(stream_);
        Marker m;
        m.value = 0xC0FFEE;
        ASSERT_EQ(a.WriteTagged(&m, m.ArchiveCode()), 0);
        ASSERT_EQ(a.WriteU16(769), 0);
        // Two bytes follow the second tag where BuildMarker asks for four.
        ASSERT_EQ(a.WriteU16(1), 0);  // a marker cut short
        ASSERT_EQ(a.Flush(true), 0);
    }
    Rewind();
    AArchive r;
    r.AttachStream(stream_);
    AArchivable* o = r.ReadObject();
    ASSERT_NE(dynamic_cast<Marker*>(o), nullptr);
    EXPECT_EQ(static_cast<Marker*>(o)->value, 0xC0FFEEu);
    delete o;
    EXPECT_EQ(r.ReadObject(), nullptr);
    EXPECT_NE(r.LastStatus(), 0);
    // The registry outlives the archives, so the entry is taken out again; registering null
    // removes it.
    ArchiveRegisterClass(769, nullptr);
    EXPECT_EQ(ArchiveConstructorFor(769), nullptr);
}

TEST_F(Archive, LengthsAndTagsPastTheDataGiveAStatus) {
    {
        AArchive a;
        a.AttachStream(stream_);
        ASSERT_EQ(a.WriteU8(255), 0);
        ASSERT_EQ(a.WriteU16(4000), 0);  // a string of 4000 characters that are not there
        ASSERT_EQ(a.WriteRaw("abc", 3), 0);
        ASSERT_EQ(a.Flush(true), 0);
    }
    Rewind();
    AArchive r;
    r.AttachStream(stream_);
    std::string s;
    EXPECT_EQ(r.ReadString(s), kDocShortRead);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(r.ReadObject(), nullptr);  // nothing left for a tag
    EXPECT_NE(r.LastStatus(), 0);
}

TEST_F(Archive, WithoutABufferTheRecordTakesTheBytesAndCountsThem) {
    ASSERT_EQ(DocCreateRootRecordStream("DOCUMENT"), 0);
    // The declared length 6 covers the payload only: two bytes for the code and four for the
    // value. The frame stores 12, which includes its own six-byte header.
    ASSERT_EQ(DocBeginRecord(6, kRecMenu), 0);
    AArchive a;
    ASSERT_EQ(a.WriteU16(513), 0);
    ASSERT_EQ(a.WriteU32(9), 0);
    EXPECT_EQ(a.WriteU8(1), kDocLengthError);  // past the declared length
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].id, -9993);
    // A buffered archive on the record: its bytes reach the record at Flush.
    ASSERT_EQ(DocBeginRecord(3, kRecMenu), 0);
    AArchive buffered(true);
    ASSERT_EQ(buffered.WriteString(std::string("ab")), 0);
    // One length byte and two characters wait in the buffer, so the record's count is still 3
    // until Flush passes them on.
    EXPECT_EQ(DocContext().remaining, 3);
    ASSERT_EQ(buffered.Flush(true), 0);
    EXPECT_EQ(DocContext().remaining, 0);
    EXPECT_EQ(buffered.capacity, 32u);
    // The record stream is let go first because Get opens DOCUMENT for exclusive access.
    DocReleaseSection();
    const Bytes doc = Get(Root(), "DOCUMENT");
    // 513 is 0x0201 and appears as 1, 2, low byte first. The refused byte left no trace between
    // the two records, and the second frame's length is 3 + 6 = 9.
    EXPECT_EQ(doc, (Bytes{12, 0, 0, 0, 17, 0, 1, 2, 9, 0, 0, 0, 9, 0, 0, 0, 17, 0, 2, 'a', 'b'}));
    ASSERT_EQ(DocOpenRootRecordStream("DOCUMENT"), 0);
    uint32_t len = 0, v = 0;
    uint16_t type = 0, code = 0;
    ASSERT_EQ(DocReadRecordHeader(&len, &type), 0);
    AArchive r;
    ASSERT_EQ(r.ReadU16(&code), 0);
    ASSERT_EQ(r.ReadU32(&v), 0);
    EXPECT_EQ(code, 513);
    EXPECT_EQ(v, 9u);
    ASSERT_EQ(DocReadRecordHeader(&len, &type), 0);
    std::string s;
    ASSERT_EQ(r.ReadString(s), 0);
    EXPECT_EQ(s, "ab");
}

}  // namespace
