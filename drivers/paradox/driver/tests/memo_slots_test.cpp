// Memo and picture values through ReadMemo and WriteMemo on keyed tables
// pxlib wrote: values of every size read back in pxlib, pxlib's own memo
// values read here, pictures byte for byte, texts in the table's code page,
// freed space reused, and write faults that leave the old value in place.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "byte_order.h"
#include "memo_value_header.h"
#include "platform/file_fault.h"
#include "platform/win_text.h"
#include "px_driver_state.h"
#include "px_fixture.h"
#include "px_slots.h"
#include "px_table.h"
#include "px_values.h"
#include "pxlib_keyed.h"
#include "slot_records.h"

using namespace lqpdx;

namespace {

// Engine field indexes and stored offsets of the columns.
enum MemoField : int { kId = 0, kNote = 1, kBin = 2, kPic = 3, kOle = 4, kFmt = 5 };
const std::vector<KeyedField> kMemoFields = {{"ID", pxfLong, 4},    {"NOTE", pxfMemoBLOb, 20},
                                         {"BIN", pxfBLOb, 15},  {"PIC", pxfGraphic, 20},
                                         {"OLE", pxfOLE, 15},   {"FMT", pxfFmtMemoBLOb, 20}};
constexpr int kOffset[] = {0, 4, 24, 39, 59, 74};
constexpr size_t kMemoRecordSize = 94;

std::string Text(size_t length, char seed) {
    std::string s(length, ' ');
    for (size_t i = 0; i < length; ++i) s[i] = static_cast<char>('a' + (seed + i * 3 + i / 26) % 26);
    return s;
}

std::string Bytes(size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(length, '\0');
    for (char& c : s) c = static_cast<char>(random() & 0xFF);
    return s;
}

// Every memo and picture value of a record, one of each kind of storage:
// own blocks, a piece of a shared block, the record alone.
struct MovedValue {
    MemoField field;
    std::string stored;
};
std::vector<MovedValue> ValuesToMove() {
    return {{kNote, Text(20000, 1)},          // five blocks of its own
            {kBin, Bytes(2032, 2)},           // the longest piece
            {kPic, "BM" + Bytes(4085, 3)},    // one block of its own
            {kOle, Bytes(5, 4)},              // the record alone
            {kFmt, Text(40, 5)}};             // a short piece
}
class PxMemoSlots : public ::testing::Test {
protected:
    void Write(int records, const std::vector<PxlibBlob>& blobs = {}) {
        std::vector<std::string> rows;
        for (int i = 1; i <= records; ++i) {
            std::string r(kMemoRecordSize, '\0');
            PutLongField(i, reinterpret_cast<uint8_t*>(r.data()));
            rows.push_back(r);
        }
        ASSERT_TRUE(WriteKeyedTableWithBlobs(stem_, kMemoFields, 1, rows, blobs, true));
    }
    void Open(SlotWord flags = 0) {
        SlotWord block[2] = {flags, 0};
        TableHandle* h = nullptr;
        ASSERT_EQ(OpenTable(0, (stem_ + ".DB").c_str(), &h, block, nullptr), 0);
        h_ = h;
    }
    void Close() {
        if (h_) {
            EXPECT_EQ(CloseTable(h_), 0);
        }
        h_ = nullptr;
    }
    void TearDown() override {
        platform::SetWriteFaultAfter(-1);
        Close();
        PxResetDriverForTests();
    }
    int Put(int id, MemoField f, const std::string& value, uint8_t* flags = nullptr) {
        uint8_t reference[5] = {0x55, 1, 2, 3, 4};
        const int r = WriteMemo(h_, LongIdKey(id).data(), f, reference, static_cast<uint32_t>(value.size()),
                                reinterpret_cast<const uint8_t*>(value.data()));
        if (flags) *flags = reference[0];
        return r;
    }
    // The value with room for `room` bytes (default: the length the driver
    // asked for, as the program's own callers size their buffers).
    std::string Get(int id, MemoField f, int* status = nullptr, int64_t room = -1, uint32_t* capacity = nullptr,
                    uint32_t* length = nullptr) {
        uint8_t reference[5] = {};
        uint32_t cap = 0, len = 0;
        const std::vector<uint8_t> key = LongIdKey(id);
        int r = ReadMemo(h_, key.data(), f, reference, &cap, nullptr, &len, nullptr);
        std::vector<uint8_t> buffer(room >= 0 ? static_cast<size_t>(room) : len, 0xCC);
        cap = static_cast<uint32_t>(buffer.size());
        if (r == 0) r = ReadMemo(h_, key.data(), f, reference, &cap, buffer.data(), &len, nullptr);
        if (status) *status = r;
        if (capacity) *capacity = cap;
        if (length) *length = len;
        return r == 0 ? std::string(reinterpret_cast<const char*>(buffer.data()), cap) : "<" + std::to_string(r) + ">";
    }
    std::string Peer(int record, MemoField f) {
        std::string value;
        EXPECT_TRUE(PxlibBlobValue(stem_, record, kOffset[f], kMemoFields[static_cast<size_t>(f)].length, &value));
        return value;
    }
    size_t MemoFileSize() { return folder_.Read("T.MB").size(); }
    // Stores every value in record `id`; `want` receives what ReadMemo
    // gives back for each.
    void PutValues(int id, const std::vector<MovedValue>& values, std::map<MemoField, std::string>* want) {
        for (const MovedValue& v : values) {
            ASSERT_EQ(Put(id, v.field, v.stored), 0);
            (*want)[v.field] = Get(id, v.field);
        }
    }
    // Changes the key of record `from` to `to` through ModifyRecord.
    int MoveKey(int from, int to) {
        std::vector<uint8_t> space(h_->recordSize);
        int32_t count = 1;
        const std::vector<uint8_t> key = LongIdKey(from);
        const int r = ReadRecord(h_, &count, key.data(), static_cast<SlotWord>(space.size()),
                                 reinterpret_cast<RecordBuffer*>(space.data()), 0);
        if (r != 0) return r;
        const double id = to;
        std::memcpy(space.data() + bytes::Get32(space.data() + 8 + 4 * kId), &id, 8);
        return ModifyRecord(h_, reinterpret_cast<RecordBuffer*>(space.data()), 0);
    }
    // The 10-byte memo references of the stored record `id`, as pxlib reads
    // the table file.
    std::string StoredReferences(int id) {
        std::vector<std::string> records;
        EXPECT_TRUE(PxlibRecords(stem_ + ".DB", &records));
        for (const std::string& r : records) {
            const auto* p = reinterpret_cast<const uint8_t*>(r.data());
            int32_t stored = 0;
            if (r.size() < kMemoRecordSize || !GetLongField(p, &stored) || stored != id) continue;
            std::string refs;
            for (MemoField f : {kNote, kBin, kPic, kOle, kFmt})
                refs += r.substr(kOffset[f] + kMemoFields[static_cast<size_t>(f)].length - 10, 10);
            return refs;
        }
        return "<none>";
    }

    PxTempFolder folder_;
    std::string stem_ = folder_.File("T");
    TableHandle* h_ = nullptr;
};

std::string WithNul(const std::string& s) { return s + std::string(1, '\0'); }

TEST_F(PxMemoSlots, ValuesOfEverySizeReadBackHereAndInPxlib) {
    const std::vector<size_t> lengths = {1, 10, 11, 2032, 2033, 4087, 4088, 100000};
    Write(static_cast<int>(lengths.size()));
    Open();
    for (size_t i = 0; i < lengths.size(); ++i) {
        const int id = static_cast<int>(i) + 1;
        uint8_t flags = 0;
        ASSERT_EQ(Put(id, kNote, Text(lengths[i], static_cast<char>(i)), &flags), 0);
        EXPECT_EQ(flags, 0);
        ASSERT_EQ(Put(id, kBin, Bytes(lengths[i], static_cast<unsigned>(i))), 0);
    }
    for (size_t i = 0; i < lengths.size(); ++i) {
        SCOPED_TRACE(lengths[i]);
        const int id = static_cast<int>(i) + 1;
        EXPECT_EQ(Get(id, kNote), WithNul(Text(lengths[i], static_cast<char>(i))));
        EXPECT_EQ(Get(id, kBin), "");  // a binary BLOB reads blank here; pxlib reads its bytes below
    }
    Close();
    for (size_t i = 0; i < lengths.size(); ++i) {
        SCOPED_TRACE(lengths[i]);
        EXPECT_EQ(Peer(static_cast<int>(i), kNote), Text(lengths[i], static_cast<char>(i)));
        EXPECT_EQ(Peer(static_cast<int>(i), kBin), Bytes(lengths[i], static_cast<unsigned>(i)));
    }
    Open();
    EXPECT_EQ(Get(8, kNote), WithNul(Text(100000, 7)));
}

TEST_F(PxMemoSlots, ReadMemoFillsWhatTheBufferHolds) {
    Write(1);
    Open();
    const std::string value = "hello world!";  // 12 bytes, longer than the 10-byte leader
    ASSERT_EQ(Put(1, kNote, value), 0);
    struct Case {
        int64_t room;
        std::string got;
        uint32_t capacity, length;
    };
    const Case cases[] = {
        {14, WithNul("hello world!"), 13, 13},
        {13, WithNul("hello world!"), 13, 13},
        {12, "", 0, 13},  // too small for the terminator: nothing read, the needed length
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        int status = 1;
        uint32_t capacity = 99, length = 99;
        const std::string got = Get(1, kNote, &status, c.room, &capacity, &length);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(got, c.got);
        EXPECT_EQ(capacity, c.capacity);
        EXPECT_EQ(length, c.length);
    }
    // A blank value, a missing record, a column that is no memo.
    int status = 1;
    EXPECT_EQ(Get(1, kBin, &status), "");
    EXPECT_EQ(status, 0);
    Get(5, kNote, &status);
    EXPECT_EQ(status, -1013);
    Get(1, kId, &status);
    EXPECT_EQ(status, -2008);
    EXPECT_EQ(Put(5, kNote, "x"), -1013);
}

TEST_F(PxMemoSlots, PxlibsMemoValuesReadBackAndSurviveOurWrites) {
    const std::vector<PxlibBlob> blobs = {{0, kNote, Text(5, 1)},     {1, kNote, Text(500, 2)},
                                          {2, kNote, Text(3000, 3)},  {3, kNote, Text(50000, 4)},
                                          {0, kBin, Bytes(200, 5)},   {3, kBin, Bytes(9000, 6)}};
    Write(4, blobs);
    Open();
    for (const PxlibBlob& b : blobs) {
        SCOPED_TRACE(b.value.size());
        const int id = static_cast<int>(b.record) + 1;
        // pxlib's binary BLOBs read blank here.
        EXPECT_EQ(Get(id, static_cast<MemoField>(b.field)), b.field == kNote ? WithNul(b.value) : "");
    }
    // New values beside pxlib's: its values stay as they were.
    ASSERT_EQ(Put(2, kNote, Text(7000, 9)), 0);
    ASSERT_EQ(Put(3, kBin, Bytes(700, 9)), 0);
    Close();
    EXPECT_EQ(Peer(1, kNote), Text(7000, 9));
    EXPECT_EQ(Peer(2, kBin), Bytes(700, 9));
    for (const PxlibBlob& b : blobs) {
        if (b.record == 1 && b.field == kNote) continue;
        EXPECT_EQ(Peer(static_cast<int>(b.record), static_cast<MemoField>(b.field)), b.value);
    }
}

TEST_F(PxMemoSlots, PicturesReadBackByteForByteBehindTheHeader) {
    Write(4);
    Open();
    struct Case {
        int id;
        MemoField field;
        std::string stored;
        const char* tag;
    };
    const Case cases[] = {
        {1, kPic, "BM" + Bytes(5000, 1), "BMP"},
        {2, kPic, "GIF89a" + Bytes(300, 2), "GIF"},
        {3, kPic, std::string(1, '\x0A') + Bytes(40, 3), "PCX"},
        {4, kOle, Bytes(300, 4), "OLE"},  // every byte, 103 to 262 too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        ASSERT_EQ(Put(c.id, c.field, c.stored), 0);
        const std::string got = Get(c.id, c.field);
        ASSERT_EQ(got.size(), c.stored.size() + memo_header::kSize);
        char tag[memo_header::kTagSize] = {};
        EXPECT_TRUE(memo_header::Parse(reinterpret_cast<const uint8_t*>(got.data()), got.size(), tag));
        EXPECT_STREQ(tag, c.tag);
        EXPECT_EQ(got.substr(memo_header::kSize), c.stored);
        // Written back as read, the stored bytes stay the same.
        ASSERT_EQ(Put(c.id, c.field, got), 0);
        EXPECT_EQ(Get(c.id, c.field), got);
    }
    Close();
    for (const Case& c : cases) EXPECT_EQ(Peer(c.id - 1, c.field), c.stored);
}

TEST_F(PxMemoSlots, TextsAreStoredInTheTablesCodePage) {
    Write(2);
    Open();
    std::string text;
    while (text.size() < 100000) text += "Cr\xE8me br\xFBl\xE9\x65 \xE0 la fa\xE7on, \xD1\x61nd\xFA. ";
    ASSERT_EQ(Put(1, kNote, text), 0);
    ASSERT_EQ(Put(2, kFmt, "formatted text"), 0);
    EXPECT_EQ(Get(1, kNote), WithNul(text));
    EXPECT_EQ(Get(2, kFmt), WithNul("formatted text"));
    Close();
    std::string oem = text;
    CharToOemBuffA(oem.data(), oem.data(), static_cast<DWORD>(oem.size()));
    ASSERT_NE(oem, text);
    EXPECT_EQ(Peer(0, kNote), oem);
    // A formatted memo: no runs, then the terminated text.
    EXPECT_EQ(Peer(1, kFmt), std::string(2, '\0') + WithNul("formatted text"));
}

// The header names the code page of the table's text: text of a 1252 table
// is read and written as it stands, that of an 850 table through page 850
// (not the chosen 437), whoever wrote it.
TEST_F(PxMemoSlots, TextsFollowTheCodePageTheHeaderNames) {
    std::string ansi;
    while (ansi.size() < 60) ansi += "M\xFCller \xD8rsted ";  // longer than the leader
    for (const uint16_t page : {1252, 850}) {
        SCOPED_TRACE(page);
        std::string stored = ansi;
        if (page == 850) platform::AnsiToOemPage(stored.data(), stored.data(), stored.size(), 850);
        std::filesystem::remove(folder_.File("T.VMX"));  // no choice kept from the last round
        Write(2, {{0, kNote, stored}});
        std::vector<uint8_t> header = folder_.Read("T.DB");
        bytes::Put16(header.data() + 106, page);
        folder_.Write("T.DB", header);
        Open();
        EXPECT_EQ(Get(1, kNote), WithNul(ansi));
        ASSERT_EQ(Put(2, kNote, ansi), 0);
        Close();
        EXPECT_EQ(Peer(1, kNote), stored);
    }
}

TEST_F(PxMemoSlots, FreedSpaceIsReused) {
    Write(3);
    Open();
    ASSERT_EQ(Put(1, kNote, Text(20000, 1)), 0);
    ASSERT_EQ(Put(2, kNote, Text(900, 2)), 0);
    const size_t size = MemoFileSize();
    // Replaced, emptied and deleted values give their space back.
    ASSERT_EQ(Put(1, kNote, Text(30, 3)), 0);
    ASSERT_EQ(Put(3, kNote, Text(19000, 4)), 0);
    uint8_t flags = 0;
    ASSERT_EQ(Put(3, kNote, "", &flags), 0);
    EXPECT_EQ(flags, 0x80);
    EXPECT_EQ(Get(3, kNote), "");
    const std::vector<uint8_t> two = LongIdKey(2);
    ASSERT_EQ(DeleteRecord(h_, 1, two.data()), 0);
    ASSERT_EQ(Put(1, kNote, Text(900, 5)), 0);
    ASSERT_EQ(Put(3, kNote, Text(20000, 6)), 0);
    EXPECT_EQ(MemoFileSize(), size);
    EXPECT_EQ(Get(1, kNote), WithNul(Text(900, 5)));
    EXPECT_EQ(Get(3, kNote), WithNul(Text(20000, 6)));
    ASSERT_EQ(ExecEnd(), 0);
    Close();
    EXPECT_EQ(Peer(0, kNote), Text(900, 5));
    EXPECT_EQ(Peer(1, kNote), Text(20000, 6));
}

TEST_F(PxMemoSlots, AKeyMoveKeepsTheValueAndRecordsShowIt) {
    Write(2);
    Open();
    ASSERT_EQ(Put(1, kNote, Text(3000, 1)), 0);
    // The record buffer shows a memo column with a value as not blank.
    std::vector<uint8_t> space(h_->recordSize);
    int32_t count = 1;
    std::vector<uint8_t> key = LongIdKey(1);
    ASSERT_EQ(ReadRecord(h_, &count, key.data(), static_cast<SlotWord>(space.size()),
                         reinterpret_cast<RecordBuffer*>(space.data()), 0), 0);
    EXPECT_NE(bytes::Get32(space.data() + 8 + 4 * kNote), 0u);
    EXPECT_EQ(bytes::Get32(space.data() + 8 + 4 * kBin), 0u);
    // Change the key to 7: the id column's value only.
    const double seven = 7;
    const uint32_t at = bytes::Get32(space.data() + 8 + 4 * kId);
    std::memcpy(space.data() + at, &seven, 8);
    ASSERT_EQ(ModifyRecord(h_, reinterpret_cast<RecordBuffer*>(space.data()), 0), 0);
    EXPECT_EQ(Get(7, kNote), WithNul(Text(3000, 1)));
    int status = 0;
    Get(1, kNote, &status);
    EXPECT_EQ(status, -1013);
    Close();
    EXPECT_EQ(Peer(1, kNote), Text(3000, 1));  // 2, 7 in key order
}

// What pxlib reads of a value: a formatted memo is stored behind an empty
// run list and with its terminator.
std::string AsStored(const MovedValue& v) {
    return v.field == kFmt ? std::string(2, '\0') + WithNul(v.stored) : v.stored;
}

// A record that moves to a new key gets its own copy of every value; the
// old record's values are given back, so repeated moves reuse that space
// and the memo file grows by one set of copies at most.
TEST_F(PxMemoSlots, AKeyMoveCopiesTheValuesAndGivesTheOldOnesBack) {
    Write(2);
    Open();
    const std::vector<MovedValue> values = ValuesToMove();
    std::map<MemoField, std::string> want;
    ASSERT_NO_FATAL_FAILURE(PutValues(1, values, &want));
    ASSERT_EQ(Put(2, kNote, Text(300, 6)), 0);  // a neighbour in a shared block
    ASSERT_EQ(ExecEnd(), 0);
    Close();
    const std::string original = StoredReferences(1);
    const std::vector<uint8_t> memoBefore = folder_.Read("T.MB");
    // The copies' space: own blocks whole, a shared block for each piece.
    const size_t copies = (5 + 1 + 1 + 1) * 4096;
    Open();
    // A move onto a key in use changes nothing, the memo file included.
    EXPECT_EQ(MoveKey(1, 2), -3004);
    ASSERT_EQ(ExecEnd(), 0);
    EXPECT_EQ(folder_.Read("T.MB"), memoBefore);
    int id = 1;
    for (int move = 0; move < 8; ++move) {
        SCOPED_TRACE(move);
        const int to = 10 + move;
        ASSERT_EQ(MoveKey(id, to), 0);
        int status = 0;
        Get(id, kNote, &status);
        EXPECT_EQ(status, -1013);
        id = to;
        for (const MovedValue& v : values) EXPECT_EQ(Get(id, v.field), want[v.field]);
        EXPECT_EQ(Get(2, kNote), WithNul(Text(300, 6)));
        ASSERT_EQ(ExecEnd(), 0);
        EXPECT_LE(MemoFileSize(), memoBefore.size() + copies);
        if (move == 0) {
            // Every value kept in the memo file has a reference of its own.
            Close();
            const std::string moved = StoredReferences(id);
            ASSERT_EQ(moved.size(), original.size());
            for (size_t f = 0; f < values.size(); ++f) {
                const bool inMemoFile = values[f].field != kOle;
                EXPECT_EQ(moved.substr(10 * f, 10) != original.substr(10 * f, 10), inMemoFile) << f;
            }
            Open();
        }
    }
    Close();
    // In key order: 2, then the moved record.
    for (const MovedValue& v : values) EXPECT_EQ(Peer(1, v.field), AsStored(v));
    EXPECT_EQ(Peer(0, kNote), Text(300, 6));
}

// A key move one of whose file operations fails keeps the record under its
// old key with its values and takes no memo space for good: made again, it
// leaves the memo file as long as a move that never failed.
TEST_F(PxMemoSlots, AFailedKeyMoveKeepsTheRecordAndTakesNoSpace) {
    const std::vector<MovedValue> values = ValuesToMove();
    size_t clean = 0;
    int failures = 0;
    for (int64_t op = -1;; ++op) {
        SCOPED_TRACE(op);
        ASSERT_LT(op, 80);
        Write(2);
        Open();
        std::map<MemoField, std::string> want;
        ASSERT_NO_FATAL_FAILURE(PutValues(1, values, &want));
        ASSERT_EQ(ExecEnd(), 0);
        int status = 1;
        if (op >= 0) {
            platform::SetFileOpFaultAt(op);
            status = MoveKey(1, 5);
            platform::SetFileOpFaultAt(-1);
            const int kept = status == 0 ? 5 : 1, gone = status == 0 ? 1 : 5;
            for (const MovedValue& v : values) EXPECT_EQ(Get(kept, v.field), want[v.field]);
            int missing = 0;
            Get(gone, kNote, &missing);
            EXPECT_EQ(missing, -1013);
        }
        if (status != 0) {
            ++failures;
            ASSERT_EQ(MoveKey(1, 5), 0);
        }
        ASSERT_EQ(ExecEnd(), 0);
        Close();
        if (op < 0) clean = MemoFileSize();
        EXPECT_EQ(MemoFileSize(), clean);
        for (const MovedValue& v : values) EXPECT_EQ(Peer(1, v.field), AsStored(v));
        PxResetDriverForTests();
        for (const char* f : {"T.DB", "T.PX", "T.MB"}) std::remove(folder_.File(f).c_str());
        if (status == 0) break;
    }
    EXPECT_GT(failures, 3);
}

// A move whose last value cannot be read (its piece carries another
// modification number) ends with a status: the record stays under its old
// key with its other values, and the copies made before are given back, so
// trying again and again takes no memo space.
TEST_F(PxMemoSlots, AKeyMoveOfADamagedValueChangesNothing) {
    Write(2);
    Open();
    const std::vector<MovedValue> values = ValuesToMove();
    std::map<MemoField, std::string> want;
    ASSERT_NO_FATAL_FAILURE(PutValues(1, values, &want));
    ASSERT_EQ(ExecEnd(), 0);
    Close();
    const std::string refs = StoredReferences(1);
    ASSERT_EQ(refs.size(), 50u);
    const uint32_t location = bytes::Get32(reinterpret_cast<const uint8_t*>(refs.data()) + 40);  // FMT
    ASSERT_NE(location & 0xFF, 255u);
    std::vector<uint8_t> memo = folder_.Read("T.MB");
    memo[(location & ~0xFFu) + 12 + 5 * (location & 0xFF) + 2] ^= 0x40;
    folder_.Write("T.MB", memo);
    Open();
    size_t size = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_LT(MoveKey(1, 5), 0);
        int status = 0;
        Get(5, kNote, &status);
        EXPECT_EQ(status, -1013);
        for (const MovedValue& v : values)
            if (v.field != kFmt) {
            EXPECT_EQ(Get(1, v.field), want[v.field]);
        }
        ASSERT_EQ(ExecEnd(), 0);
        if (attempt == 0) size = MemoFileSize();
        EXPECT_EQ(MemoFileSize(), size);
    }
    // The damaged value given up, the record moves.
    ASSERT_EQ(Put(1, kFmt, ""), 0);
    ASSERT_EQ(MoveKey(1, 5), 0);
    for (const MovedValue& v : values)
        if (v.field != kFmt) {
            EXPECT_EQ(Get(5, v.field), want[v.field]);
        }
    ASSERT_EQ(ExecEnd(), 0);
    EXPECT_EQ(MemoFileSize(), size);
    Close();
    EXPECT_EQ(Peer(1, kNote), Text(20000, 1));
}

TEST_F(PxMemoSlots, ReadOnlyTablesAndDamagedMemoFilesAnswerAStatus) {
    Write(2);
    Open();
    ASSERT_EQ(Put(1, kNote, Text(500, 1)), 0);
    ASSERT_EQ(Put(2, kNote, Text(8, 2)), 0);  // in the record alone
    Close();
    Open(kOpenReadOnly);
    EXPECT_EQ(Put(1, kNote, "x"), -6);
    EXPECT_EQ(Get(1, kNote), WithNul(Text(500, 1)));
    Close();
    std::vector<uint8_t> memo = folder_.Read("T.MB");
    memo[5] = 0;  // the signature
    folder_.Write("T.MB", memo);
    Open();
    int status = 0;
    Get(1, kNote, &status);
    EXPECT_EQ(status, -31);
    EXPECT_EQ(Get(2, kNote), WithNul(Text(8, 2)));
    EXPECT_EQ(Put(1, kNote, Text(600, 3)), -31);
}

// A random run of memo writes (empty, record-only, pieces and own blocks),
// deletes and key moves against a model: every value reads back after
// every step that touched it, all of them at the end here and in pxlib, and
// freed space keeps the memo file from growing past what the live values need.
TEST_F(PxMemoSlots, ARandomRunAgreesWithAModel) {
    constexpr int kRecords = 60;
    Write(kRecords);
    Open();
    std::map<int, std::pair<std::string, std::string>> model;  // id -> NOTE, BIN
    for (int id = 1; id <= kRecords; ++id) model[id] = {};
    std::mt19937 random(4141);
    const auto length = [&]() -> size_t {
        switch (random() % 4) {
            case 0: return random() % 12;
            case 1: return 10 + random() % 200;
            case 2: return 1500 + random() % 1000;
            default: return 2000 + random() % 9000;
        }
    };
    const auto liveBytes = [&] {
        size_t live = 0;
        for (const auto& [id, v] : model)
            for (const std::string* s : {&v.first, &v.second})
                live += s->size() > 2032 ? (s->size() + 4104) / 4096 * 4096 : s->size();
        return live;
    };
    size_t peak = 0;
    int nextId = 1000;
    for (int step = 0; step < 1500; ++step) {
        peak = std::max(peak, liveBytes());
        auto it = model.begin();
        std::advance(it, random() % model.size());
        const int id = it->first;
        const unsigned op = random() % 10;
        if (op < 7) {
            const bool note = random() % 2 == 0;
            const std::string v = note ? Text(length(), static_cast<char>(step)) : Bytes(length(), step);
            ASSERT_EQ(Put(id, note ? kNote : kBin, v), 0);
            (note ? it->second.first : it->second.second) = v;
            EXPECT_EQ(Get(id, note ? kNote : kBin), note && !v.empty() ? WithNul(v) : "");
        } else if (op < 9 && model.size() > 10) {
            const std::vector<uint8_t> key = LongIdKey(id);
            ASSERT_EQ(DeleteRecord(h_, 1, key.data()), 0);
            model.erase(it);
        } else {
            // The record moves to a new key and keeps its values.
            std::vector<uint8_t> space(h_->recordSize);
            int32_t count = 1;
            const std::vector<uint8_t> key = LongIdKey(id);
            ASSERT_EQ(ReadRecord(h_, &count, key.data(), static_cast<SlotWord>(space.size()),
                                 reinterpret_cast<RecordBuffer*>(space.data()), 0), 0);
            const double moved = ++nextId;
            std::memcpy(space.data() + bytes::Get32(space.data() + 8 + 4 * kId), &moved, 8);
            ASSERT_EQ(ModifyRecord(h_, reinterpret_cast<RecordBuffer*>(space.data()), 0), 0);
            model[nextId] = it->second;
            model.erase(id);
        }
    }
    for (const auto& [id, v] : model) {
        EXPECT_EQ(Get(id, kNote), v.first.empty() ? "" : WithNul(v.first));
        EXPECT_EQ(Get(id, kBin), "");
    }
    ASSERT_EQ(ExecEnd(), 0);
    Close();
    int record = 0;
    for (const auto& [id, v] : model) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Peer(record, kNote), v.first);
        EXPECT_EQ(Peer(record, kBin), v.second);
        ++record;
    }
    EXPECT_LT(MemoFileSize(), 2 * peak + 16 * 4096);
}

// A write fault at any point of a memo change leaves the old value readable
// (or the new one whole, once the change went through), here and in pxlib.
TEST_F(PxMemoSlots, AWriteFaultLeavesTheOldValue) {
    const std::string before = Text(3000, 1), after = Text(20000, 2);
    for (int64_t budget = 0;; budget += 1500) {
        SCOPED_TRACE(budget);
        Write(1, {{0, kNote, before}});
        Open();
        platform::SetWriteFaultAfter(budget);
        const int status = Put(1, kNote, after);
        platform::SetWriteFaultAfter(-1);
        const std::string want = status == 0 ? after : before;
        EXPECT_EQ(Get(1, kNote), WithNul(want));
        Close();
        EXPECT_EQ(Peer(0, kNote), want);
        Open();
        EXPECT_EQ(Get(1, kNote), WithNul(want));
        Close();
        PxResetDriverForTests();
        for (const char* f : {"T.DB", "T.PX", "T.MB"}) std::remove(folder_.File(f).c_str());
        if (status == 0) break;
        ASSERT_LT(budget, 100000);
    }
}

// A memo change one of whose file operations fails keeps the old value and
// takes no memo space for good: made again without the failure, it leaves
// the memo file as long as a change that never failed.
TEST_F(PxMemoSlots, AFailedWriteTakesNoSpace) {
    const std::string before = Text(3000, 1), after = Text(20000, 2);
    size_t clean = 0;
    for (int64_t op = -1;; ++op) {
        SCOPED_TRACE(op);
        ASSERT_LT(op, 60);
        Write(1, {{0, kNote, before}});
        Open();
        int status = 1;
        if (op >= 0) {
            platform::SetFileOpFaultAt(op);
            status = Put(1, kNote, after);
            platform::SetFileOpFaultAt(-1);
            EXPECT_EQ(Get(1, kNote), WithNul(status == 0 ? after : before));
        }
        if (status != 0) {
            ASSERT_EQ(Put(1, kNote, after), 0);
        }
        ASSERT_EQ(ExecEnd(), 0);
        Close();
        if (op < 0) clean = MemoFileSize();
        EXPECT_EQ(MemoFileSize(), clean);
        EXPECT_EQ(Peer(0, kNote), after);
        PxResetDriverForTests();
        for (const char* f : {"T.DB", "T.PX", "T.MB"}) std::remove(folder_.File(f).c_str());
        if (status == 0) break;
    }
}

}  // namespace
