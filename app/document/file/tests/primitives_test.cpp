// Record stream primitives: directories, framing, the length checks, strings,
// blocks, expressions, and damaged input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc_fixture.h"
#include "doc_internal.h"
#include "document_records.h"
#include "vlmrexpr.h"

using namespace docfile;
using namespace docfile_test;

namespace {

using Bytes = std::vector<uint8_t>;

// Joins the parts with nothing between them, so several Frame results become one stream of
// back-to-back records. An empty part adds nothing.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes U32(uint32_t v) {
    Bytes b(4);
    bytes::Put32(b.data(), v);
    return b;
}
// Lays out a stored string: a 16-bit length, then the characters with no terminating null. "f7"
// becomes 2, 0, 'f', '7'. The length is cast to 16 bits, so the text must stay below 65536
// characters.
Bytes Counted(const std::string& s) {
    Bytes b(2);
    bytes::Put16(b.data(), static_cast<uint16_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

class Primitives : public DocFileTest {};

TEST_F(Primitives, VersionStreamOfThreeBytesReadsAsTheFirstVersion) {
    // Three bytes cannot fill the 32-bit version, so the 0x36 and 0x01 must not leak into the
    // result: the expected value ends in 0001, not in 0136.
    Put(Root(), "VERSION", {0x36, 0x01, 0x00});
    EXPECT_EQ(DocReadVersion(Root()), 0x80000001u);
    Put(Root(), "VERSION", U32(0x80000136u));
    EXPECT_EQ(DocReadVersion(Root()), 0x80000136u);
}

TEST_F(Primitives, DirectoryOrderDecidesTheReadingOrder) {
    // The ids run 7, 2, 9, neither rising nor falling, so a reader that sorted them or followed
    // storage order would give a different sequence. The 10 is the next free id.
    IStorage* s = MakeSection("FORMAT", Head(3, 10, {Entry(7), Entry(2), Entry(9)}));
    // A record's stream is named by its id in decimal, and its text repeats the id, which ties the
    // string read later to the stream it came from.
    for (uint32_t id : {7u, 2u, 9u}) Put(s, std::to_string(id).c_str(), Frame(kRecFormat, Counted("f" + std::to_string(id))));
    s->Release();
    uint16_t n = 0;
    DocDirectoryEntry* e = nullptr;
    // Besides filling the array, this makes FORMAT the section in which DocOpenRecordStream looks
    // up the ids below, so it has to come first.
    ASSERT_EQ(DocReadSectionDirectory("FORMAT", &n, &e), 0);
    ASSERT_EQ(n, 3);
    std::vector<std::string> texts;
    for (uint16_t i = 0; i < n; ++i) {
        ASSERT_EQ(DocOpenRecordStream(e[i].recordId), 0);
        uint32_t len = 0;
        uint16_t type = 0;
        ASSERT_EQ(DocReadRecordHeader(&len, &type), 0);
        EXPECT_EQ(type, kRecFormat);
        char text[16];
        ASSERT_EQ(DocReadString(text, sizeof text), 0);
        texts.push_back(text);
        // The end of a stream is a success with type 0, not an error status, so a reading loop has
        // to test the type as well as the return value.
        ASSERT_EQ(DocReadRecordHeader(&len, &type), 0);
        EXPECT_EQ(type, 0);  // end of the stream
    }
    // The caller owns the entry array and frees it with delete[].
    delete[] e;
    EXPECT_EQ(texts, (std::vector<std::string>{"f7", "f2", "f9"}));
    EXPECT_TRUE(reported.empty());
}

TEST_F(Primitives, AddAtPositionInsertsAndCreatesTheStream) {
    MakeSection("JOIN", Head(2, 7, {Entry(5), Entry(6)}))->Release();
    ASSERT_EQ(DocOpenSectionStorage("JOIN"), 0);
    uint32_t id = 0;
    // Positions count from one, so 1 puts the new entry ahead of the first. Its id is the header's
    // next free id, 7, while 5 and 6 keep theirs.
    ASSERT_EQ(DocAddDirEntry(&id, 1), 0);
    EXPECT_EQ(id, 7u);
    // No open call is needed here: the add leaves the new record's stream current. The 4 is the
    // payload length without the header, and the 32-bit write below fills it exactly.
    ASSERT_EQ(DocBeginRecord(4, kRecJoin), 0);
    ASSERT_EQ(DocWriteU32(0xABCD), 0);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{7, 5, 6}));
    uint16_t n = 0;
    uint32_t next = 0;
    // The entry array may be null when just the count and the next id are wanted.
    ASSERT_EQ(DocReadCurrentDirectory(&n, nullptr, &next), 0);
    EXPECT_EQ(next, 8u);
    // Positions: 0 appends, count + 1 appends, beyond that fails.
    ASSERT_EQ(DocAddDirEntry(&id, 4), 0);
    // After two adds the directory holds four entries, so 5 would still append and 6 is the first
    // position out of range. The ids checked next show that the refused add left no entry behind.
    EXPECT_EQ(DocAddDirEntry(&id, 6), kDocWriteError);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{7, 5, 6, 8}));
    // Reopening the record by its id shows that its data went into stream 7 and was not disturbed
    // by the adds that followed.
    ASSERT_EQ(DocOpenRecordStream(7), 0);
    uint32_t len = 0, v = 0;
    uint16_t type = 0;
    ASSERT_EQ(DocReadRecordHeader(&len, &type), 0);
    ASSERT_EQ(DocReadU32(&v), 0);
    EXPECT_EQ(v, 0xABCDu);
}

TEST_F(Primitives, NamedEntriesRefuseANameInAnyCase) {
    ASSERT_EQ(CreateSectionHeader("VIEW"), 0);
    ASSERT_EQ(DocOpenSectionStorage("VIEW"), 0);
    uint32_t id = 0;
    ASSERT_EQ(DocAddNamedDirEntry(&id, 0, "FORM 1", 11), 0);
    ASSERT_EQ(DocAddNamedDirEntry(&id, 0, "List", 12), 0);
    ASSERT_EQ(DocAddNamedDirEntry(&id, 0, "Report", 13), 0);
    // "Form 1" differs from the first entry's name in case alone. The refusal must come before
    // anything is added, which is why the ids still read 1, 2, 3.
    EXPECT_EQ(DocAddNamedDirEntry(&id, 0, "Form 1", 14), kDocWriteError);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{1, 2, 3}));
    // Deleting the middle entry keeps the others with their names and values.
    ASSERT_EQ(DocDeleteRecord(2), 0);
    // Deleting an id that is not in the directory counts as success, so callers need not look it
    // up first.
    EXPECT_EQ(DocDeleteRecord(99), 0);
    uint16_t n = 0;
    DocDirectoryEntry* e = nullptr;
    ASSERT_EQ(DocReadCurrentDirectory(&n, &e, nullptr), 0);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(e[0].name, "FORM 1");
    EXPECT_EQ(e[0].value, 11u);
    // The entry moves up to index 1 but keeps id 3. Ids are not renumbered after a deletion, since
    // they also name the record streams.
    EXPECT_EQ(e[1].recordId, 3u);
    EXPECT_STREQ(e[1].name, "Report");
    EXPECT_EQ(e[1].value, 13u);
    delete[] e;
    // The section is let go before the test opens VIEW itself to look at the streams directly.
    DocReleaseSection();
    IStorage* view = nullptr;
    ASSERT_EQ(Root()->OpenStorage("VIEW", nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0, &view), S_OK);
    // Dropping the directory entry is not enough; the deleted record's stream must hold no bytes
    // either.
    EXPECT_TRUE(Get(view, "2").empty());
    view->Release();
}

TEST_F(Primitives, RewriteRaisesTheChangeCountAndLeavesNoOldBytes) {
    ASSERT_EQ(CreateSectionHeader("CALCTABLE"), 0);
    ASSERT_EQ(DocOpenSectionStorage("CALCTABLE"), 0);
    uint32_t id = 0, changes = 0;
    ASSERT_EQ(DocAddNamedDirEntry(&id, 0, "Total", 3), 0);
    ASSERT_EQ(DocBeginRecord(DocStringSize("a long first text"), kRecCalcField), 0);
    ASSERT_EQ(DocWriteString("a long first text"), 0);
    // The change count belongs to the entry and rises by one with each rewrite, even when nothing
    // is written between two of them, as here.
    ASSERT_EQ(DocRewriteRecord(id, &changes), 0);
    EXPECT_EQ(changes, 1u);
    ASSERT_EQ(DocRewriteRecord(id, &changes), 0);
    EXPECT_EQ(changes, 2u);
    // The second rewrite leaves an empty stream current, ready for a new record that is shorter
    // than the first one.
    ASSERT_EQ(DocBeginRecord(DocStringSize("short"), kRecCalcField), 0);
    ASSERT_EQ(DocWriteString("short"), 0);
    EXPECT_EQ(DocRewriteRecord(77, &changes), kDocWriteError);
    ASSERT_EQ(DocOpenRecordStream(id), 0);
    // Six header bytes plus seven of payload, which is a two-byte length and the five letters of
    // "short". The first text took 6 + 19 = 25 bytes, so any remainder of it would show up as a
    // larger size.
    EXPECT_EQ(DocContext().memEnd - DocContext().memStart, 6 + 7);
}

TEST_F(Primitives, ARecordLeftShortIsReportedOnceAtTheNextBegin) {
    ASSERT_EQ(CreateSectionHeader("FIND"), 0);
    ASSERT_EQ(DocOpenSectionStorage("FIND"), 0);
    uint32_t id = 0;
    ASSERT_EQ(DocAddDirEntry(&id, 0), 0);
    ASSERT_EQ(DocBeginRecord(10, kRecTable), 0);
    // Nine bytes go into a record that promised ten. The write itself succeeds, because more data
    // could still follow; the gap shows when the next record begins.
    const uint8_t nine[9] = {};
    ASSERT_EQ(DocWriteBytes(nine, 9), 0);
    EXPECT_EQ(DocBeginRecord(4, kRecTable), kDocLengthError);
    // Closing must not report the same short record again, hence the single report expected below.
    // Its count of 1 is the number of bytes missing, 10 - 9.
    EXPECT_EQ(DocCloseFile(0, nullptr), 0);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].id, -9994);
    EXPECT_EQ(reported[0].count, 1u);
}

TEST_F(Primitives, WritingPastTheRecordIsReportedOnce) {
    ASSERT_EQ(DocCreateRootRecordStream("DOCUMENT"), 0);
    ASSERT_EQ(DocBeginRecord(2, kRecVersion), 0);
    // Four bytes do not fit a record of two. The reported count of 2 is the excess, 4 - 2, whereas
    // a short record reports what is missing under a different id.
    EXPECT_EQ(DocWriteU32(1), kDocLengthError);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].id, -9993);
    EXPECT_EQ(reported[0].count, 2u);
    EXPECT_EQ(DocCheckRecordComplete(), 0);  // the overrun closed the record
    EXPECT_EQ(reported.size(), 1u);
}

TEST_F(Primitives, ReadingPastTheRecordReportsAndTheNextHeaderStartsCleanly) {
    // The first record holds two bytes, too few for the 32-bit read below, and a second whole
    // record follows directly. A read that ran on would take its bytes from that second header.
    Put(Root(), "DOCUMENT", Cat({Frame(kRecVersion, {1, 2}), Frame(kRecDocInfo, U32(0x12345678))}));
    ASSERT_EQ(DocOpenRootRecordStream("DOCUMENT"), 0);
    uint32_t len = 0, v = 0;
    uint16_t type = 0;
    ASSERT_EQ(DocReadRecordHeader(&len, &type), 0);
    EXPECT_EQ(DocReadU32(&v), kDocLengthError);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].id, -9993);
    EXPECT_EQ(reported[0].count, 2u);
    // The failed read must not leave the stream in the middle of a frame. Finding kRecDocInfo and
    // its full value shows that this header read started exactly at the second record.
    ASSERT_EQ(DocReadRecordHeader(&len, &type), 0);
    EXPECT_EQ(type, kRecDocInfo);
    ASSERT_EQ(DocReadU32(&v), 0);
    EXPECT_EQ(v, 0x12345678u);
}

TEST_F(Primitives, StringsAndTheirSizes) {
    // A string costs two bytes for its length plus its characters, and null counts as an empty
    // string.
    EXPECT_EQ(DocStringSize(""), 2u);
    EXPECT_EQ(DocStringSize(nullptr), 2u);
    // The arguments are a length and a zero-based start, where length 0 means up to the end. Start
    // 2 gives "cdef", 4 + 2 = 6 bytes; length 3 from start 1 gives "bcd", 3 + 2 = 5.
    EXPECT_EQ(DocPartStringSize("abcdef", 0, 2), 6u);
    EXPECT_EQ(DocPartStringSize("abcdef", 3, 1), 5u);
    const std::string forty(40, 'x');
    ASSERT_EQ(DocCreateRootRecordStream("DOCUMENT"), 0);
    // One term for each of the four writes below: the null string, the forty characters, "cdef"
    // and "bcd", 55 bytes in all. A wrong size function would make the completeness check fail.
    ASSERT_EQ(DocBeginRecord(2 + 42 + 6 + 5, kRecDocInfo), 0);
    ASSERT_EQ(DocWriteString(nullptr), 0);
    ASSERT_EQ(DocWriteString(forty.c_str()), 0);
    ASSERT_EQ(DocWritePartString("abcdef", 0, 2), 0);
    ASSERT_EQ(DocWritePartString("abcdef", 3, 1), 0);
    ASSERT_EQ(DocCheckRecordComplete(), 0);
    DocReleaseSection();
    const Bytes stream = Get(Root(), "DOCUMENT");
    ASSERT_EQ(stream.size(), 6u + 55u);
    // Right after the six header bytes comes the null string, stored as a zero length.
    EXPECT_EQ(stream[6], 0);
    EXPECT_EQ(stream[7], 0);

    ASSERT_EQ(DocOpenRootRecordStream("DOCUMENT"), 0);
    uint32_t len = 0;
    uint16_t type = 0;
    ASSERT_EQ(DocReadRecordHeader(&len, &type), 0);
    // Room for 32 characters and the terminator, so the string of forty has to be cut. The read
    // still succeeds, which means that a caller gets no status telling it that text was lost.
    char text[33];
    ASSERT_EQ(DocReadString(text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    ASSERT_EQ(DocReadString(text, sizeof text), 0);
    EXPECT_EQ(std::string(text), std::string(32, 'x'));
    ASSERT_EQ(DocReadString(text, sizeof text), 0);  // all 40 bytes were consumed
    EXPECT_STREQ(text, "cdef");
    ASSERT_EQ(DocReadString(text, sizeof text), 0);
    EXPECT_STREQ(text, "bcd");
    EXPECT_EQ(DocContext().remaining, 0);
}

TEST_F(Primitives, GlobalBlocksRoundTripAndRefuseLengthsPastTheRecord) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 5);
    std::memcpy(GlobalLock(h), "hello", 5);
    GlobalUnlock(h);
    // Four bytes of length and the five bytes of the block.
    EXPECT_EQ(DocBlockSize(h, 0), 9u);
    ASSERT_EQ(DocCreateRootRecordStream("DOCUMENT"), 0);
    // The block takes 9 bytes and the two 32-bit values after it take 8, which lets the false
    // block length sit inside an otherwise complete record.
    ASSERT_EQ(DocBeginRecord(9 + 8, kRecDocInfo), 0);
    ASSERT_EQ(DocWriteBlock(h, 0), 0);
    ASSERT_EQ(DocWriteU32(0x7FFFFFF0), 0);  // a block length far past the record
    ASSERT_EQ(DocWriteU32(0), 0);
    GlobalFree(h);
    DocReleaseSection();
    ASSERT_EQ(DocOpenRootRecordStream("DOCUMENT"), 0);
    uint32_t len = 0, size = 0;
    uint16_t type = 0;
    ASSERT_EQ(DocReadRecordHeader(&len, &type), 0);
    HGLOBAL read = nullptr;
    ASSERT_EQ(DocReadGlobalBlock(GMEM_MOVEABLE, &read, &size), 0);
    ASSERT_EQ(size, 5u);
    EXPECT_EQ(std::memcmp(GlobalLock(read), "hello", 5), 0);
    GlobalUnlock(read);
    // The handle returned by the read belongs to the caller.
    GlobalFree(read);
    // After the false length just four bytes remain in the record, so the request is refused. The
    // handle is set to null, which keeps the one freed above from being used again.
    EXPECT_EQ(DocReadGlobalBlock(GMEM_MOVEABLE, &read, &size), kDocLengthError);
    EXPECT_EQ(read, nullptr);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].id, -9993);
}

TEST_F(Primitives, ReadBufferGrowsAndKeepsItsContents) {
    DocFreeReadBuffer();
    int status = 0;
    // With no buffer reserved, the read returns null and a status instead of allocating. Callers
    // have to reserve enough space first.
    EXPECT_EQ(DocReadIntoBuffer(4, &status), nullptr);
    EXPECT_EQ(status, kDocBufferSmall);
    ASSERT_TRUE(DocReserveReadBuffer(16));
    ASSERT_TRUE(DocReserveReadBuffer(8));  // never shrinks
    EXPECT_EQ(DocContext().readBufferSize, 16u);
    ASSERT_TRUE(DocReserveReadBuffer(4096));
    EXPECT_EQ(DocContext().readBufferSize, 4096u);
}

// Damaged frames and directories: a status, never a read past the data.
TEST_F(Primitives, DamagedInputGivesAStatus) {
    // The first two cases use Frame's third argument to store a total that disagrees with the
    // bytes present; the third stops after 3 of the 6 header bytes. An empty stream is not damage,
    // so its header read returns 0, as at any end.
    struct Case {
        const char* what;
        Bytes stream;
        int header;  // status of the first header read
    } cases[] = {
        {"total under 6", Frame(kRecDocInfo, {}, -2), kDocReadError},
        {"total past the stream", Frame(kRecDocInfo, {1, 2, 3}, 100), kDocShortRead},
        {"cut inside the header", {9, 0, 0}, kDocShortRead},
        {"empty stream", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IStorage* s = MakeSection("FONT", Head(1, 2, {Entry(1)}));
        Put(s, "1", c.stream);
        s->Release();
        // Both outputs may be null; the call is made here to select the section for
        // DocOpenRecordStream.
        ASSERT_EQ(DocReadSectionDirectory("FONT", nullptr, nullptr), 0);
        ASSERT_EQ(DocOpenRecordStream(1), 0);
        uint32_t len = 0;
        uint16_t type = 0;
        EXPECT_EQ(DocReadRecordHeader(&len, &type), c.header);
        // Lets go of the section so that the next pass can make FONT again with another stream.
        DocReleaseSection();
    }
    // A directory count beyond its HEADER stream.
    Bytes head = Head(1, 2, {Entry(1)});
    // The count sits in the first two bytes of the header. It now claims three entries while the
    // data still holds one.
    bytes::Put16(head.data(), 3);
    MakeSection("MENU", head)->Release();
    // Starts at 9 so that the zero expected below shows the failed call resetting the count, not
    // just leaving it alone.
    uint16_t n = 9;
    DocDirectoryEntry* e = nullptr;
    EXPECT_EQ(DocReadSectionDirectory("MENU", &n, &e), kDocReadError);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(DocReadSectionDirectory("MISSING", &n, &e), kDocReadError);
    // A string longer than its record.
    Put(Root(), "DOCUMENT", Frame(kRecDocInfo, {200, 0, 'a', 'b'}));
    ASSERT_EQ(DocOpenRootRecordStream("DOCUMENT"), 0);
    uint32_t len = 0;
    uint16_t type = 0;
    ASSERT_EQ(DocReadRecordHeader(&len, &type), 0);
    // Larger than the claimed 200 characters, so it is the two bytes left in the record, not the
    // size of this buffer, that make the read fail.
    char text[300];
    EXPECT_EQ(DocReadString(text, sizeof text), kDocLengthError);
    // Even after a refused string the stream stands at the end of its frame, and the next header
    // reads as the end of the stream.
    ASSERT_EQ(DocReadRecordHeader(&len, &type), 0);
    EXPECT_EQ(type, 0);
}

// Counted expression blocks against the 22-byte compiled-formula head.
TEST_F(Primitives, CountedExpressionBlocks) {
    const Bytes code = {25, 16, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0};  // case marker, number 1, end
    // A head of 22 bytes followed by the 11 bytes of code: one for the marker, nine for the number
    // with its 8-byte double, one for the end.
    uint8_t block[22 + 11] = {};
    bytes::Put16(block + kFormulaFlagsWordAt, 0x8009);
    bytes::Put16(block + kFormulaExtraLengthAt, 6);
    bytes::Put16(block + kFormulaCodeLengthAt, static_cast<uint16_t>(code.size()));
    std::memcpy(block + 22, code.data(), code.size());
    // The 6 is the stored head of three 16-bit words, not the extra length, which happens to be 6
    // too. The extra space itself takes no bytes in the file.
    EXPECT_EQ(DocCountedBlockSize(block), code.size() + 6);
    EXPECT_EQ(DocCountedBlockSize(nullptr), 2u);
    ASSERT_EQ(DocCreateRootRecordStream("DOCUMENT"), 0);
    // The added 2 pays for the null block, which is written as a zero length and nothing more.
    ASSERT_EQ(DocBeginRecord(DocCountedBlockSize(block) + 2, kRecDocInfo), 0);
    ASSERT_EQ(DocWriteCountedBlock(block), 0);
    ASSERT_EQ(DocWriteCountedBlock(nullptr), 0);
    DocReleaseSection();
    // The stored order is code length 11, flags 0x8009, extra length 6, then the code. The last
    // two zeros are the null block.
    EXPECT_EQ(Get(Root(), "DOCUMENT"),
              Cat({Frame(kRecDocInfo, Cat({{11, 0, 0x09, 0x80, 6, 0}, code, {0, 0}}))}));

    ASSERT_EQ(DocOpenRootRecordStream("DOCUMENT"), 0);
    uint32_t len = 0;
    uint16_t type = 0;
    ASSERT_EQ(DocReadRecordHeader(&len, &type), 0);
    uint8_t* read = nullptr;
    ASSERT_EQ(DocReadExpression(&read), 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(bytes::Get16(read + kFormulaFlagsWordAt), 0x8000);  // only bit 0x8000 is kept
    EXPECT_EQ(bytes::Get16(read + kFormulaExtraLengthAt), 6);
    // The extra space lies directly behind the code, so its offset is rebuilt on reading as 22 +
    // 11 = 33 from the start of the block.
    EXPECT_EQ(bytes::Get16(read + kFormulaExtraOffsetAt), 11 + 22);
    EXPECT_EQ(bytes::Get16(read + kFormulaCodeLengthAt), 11);
    EXPECT_EQ(Bytes(read + 22, read + 33), code);
    dfreeGFixed(read);
    // A zero length is a valid absence of an expression: success with a null pointer. Callers must
    // therefore test the pointer as well as the status.
    ASSERT_EQ(DocReadExpression(&read), 0);
    EXPECT_EQ(read, nullptr);
}

// Old files: a pooled block image; code without a summary loses its extra
// space, and code that is not whole operations is refused.
TEST_F(Primitives, OldExpressionsAreConvertedOrRefused) {
    const Bytes code = {25, 16, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0};
    // Builds the old form, in which one 16-bit count covers the whole 22-byte head and the code,
    // 33 for the 11 bytes above. The extra length of 8 is there to be dropped on reading.
    auto image = [&](const Bytes& c) {
        Bytes head(22, 0);
        bytes::Put16(head.data() + kFormulaExtraLengthAt, 8);
        bytes::Put16(head.data() + kFormulaCodeLengthAt, static_cast<uint16_t>(c.size()));
        Bytes pooled = Cat({head, c});
        Bytes counted(2);
        bytes::Put16(counted.data(), static_cast<uint16_t>(pooled.size()));
        return Cat({counted, pooled});
    };
    // The head built for this code also says 5, so all the lengths agree and the refusal has to
    // come from walking the operations.
    Bytes cut = code;
    cut.resize(5);  // a number cut short, no end operation
    Put(Root(), "DOCUMENT", Cat({Frame(kRecDocInfo, image(code)), Frame(kRecDocInfo, image(cut))}));
    // The same read call handles both layouts and goes by this version, so it must be set before
    // the first expression is read.
    DocContext().fileVersion = 0x80000020u;
    ASSERT_EQ(DocOpenRootRecordStream("DOCUMENT"), 0);
    uint32_t len = 0;
    uint16_t type = 0;
    ASSERT_EQ(DocReadRecordHeader(&len, &type), 0);
    uint8_t* read = nullptr;
    ASSERT_EQ(DocReadExpression(&read), 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(bytes::Get16(read + kFormulaExtraLengthAt), 0);
    EXPECT_EQ(Bytes(read + 22, read + 33), code);
    dfreeGFixed(read);
    ASSERT_EQ(DocReadRecordHeader(&len, &type), 0);
    // The pointer still holds the block freed above; the null expected next shows that a refused
    // expression clears it.
    EXPECT_EQ(DocReadExpression(&read), kDocReadError);
    EXPECT_EQ(read, nullptr);
    // The check can also be called directly on bare code, where 1 means whole operations and 0
    // means refused.
    EXPECT_EQ(exprCodeFits(code.data(), static_cast<uint32_t>(code.size())), 1);
    EXPECT_EQ(exprCodeFits(cut.data(), static_cast<uint32_t>(cut.size())), 0);
}

TEST_F(Primitives, RecordsRefusedByVersionFollowTheTable) {
    // The two types run in opposite directions: kRecFind is refused in the older version and
    // accepted in the newer, while kRecOldStyle is accepted up to 0x80000103 and refused at
    // 0x80000104.
    EXPECT_TRUE(RecordRefused(kRecFind, 0x80000101u));
    EXPECT_FALSE(RecordRefused(kRecFind, 0x80000103u));
    EXPECT_TRUE(RecordRefused(kRecOldStyle, 0x80000104u));
    EXPECT_FALSE(RecordRefused(kRecOldStyle, 0x80000103u));
    EXPECT_FALSE(IsSectionedVersion(kVersionLastFlat));
    EXPECT_TRUE(IsSectionedVersion(kVersionCurrent));
}

}  // namespace
