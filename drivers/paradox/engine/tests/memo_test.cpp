// The memo file's layout: where values of each size go, how freed space is
// listed and reused, the free list's end at the header block's end, and
// damaged files answering a status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "byte_order.h"
#include "px_create.h"
#include "px_fixture.h"
#include "px_memo.h"
#include "px_net_locks.h"
#include "platform/file_fault.h"
#include "platform/win_files.h"
#include "px_status.h"

using namespace lqpdx;

namespace {

constexpr int kWidth = 20;  // a field of 10 leader bytes and the reference

std::vector<uint8_t> Value(uint32_t length, uint8_t seed) {
    std::vector<uint8_t> v(length);
    for (uint32_t i = 0; i < length; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

struct ListEntry {
    uint32_t block;
    uint8_t kind;
    uint32_t amount;
};

class PxMemo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(PxCreateMemoFile(folder_.File("T.DB")), 0);
        Open();
    }
    void TearDown() override { PxMemoClose(mf_); }
    void Open() {
        PxMemoClose(mf_);
        mf_ = nullptr;
        ASSERT_EQ(PxMemoOpen(folder_.File("T.MB"), false, false, 0, 0, &mf_), 0);
    }
    std::vector<uint8_t> Store(const std::vector<uint8_t>& v) {
        std::vector<uint8_t> field(kWidth, 0xEE);
        EXPECT_EQ(PxBlobStore(mf_, v.data(), static_cast<uint32_t>(v.size()), kWidth, field.data()), 0);
        return field;
    }
    std::vector<uint8_t> Load(const std::vector<uint8_t>& field, int expected = 0) {
        std::vector<uint8_t> out;
        EXPECT_EQ(PxBlobLoad(mf_, field.data(), kWidth, &out), expected);
        return out;
    }
    std::vector<uint8_t> Block(uint32_t n) {
        const std::vector<uint8_t> file = folder_.Read("T.MB");
        if (file.size() < (n + 1) * kMemoBlockSize) return {};
        return {file.begin() + n * kMemoBlockSize, file.begin() + (n + 1) * kMemoBlockSize};
    }
    std::vector<ListEntry> FreeList() {
        const std::vector<uint8_t> head = Block(0);
        std::vector<ListEntry> list;
        for (size_t at = 56; at + 8 <= head.size() && bytes::Get32(&head[at + 4]) != 0; at += 8)
            list.push_back({bytes::Get32(&head[at]) / kMemoBlockSize, head[at], bytes::Get32(&head[at + 4])});
        return list;
    }
    size_t FileSize() { return folder_.Read("T.MB").size(); }

    PxTempFolder folder_;
    PxMemoFile* mf_ = nullptr;
};

TEST_F(PxMemo, ValuesGoToTheLeaderAPieceOrBlocksOfTheirOwnBySize) {
    struct Case {
        uint32_t length;
        int index;        // piece index, 255 for own blocks, -1 for the leader only
        uint32_t units;   // of a piece
        uint32_t blocks;  // of own blocks
        uint8_t used;     // bytes-used value of a piece
    };
    const Case cases[] = {
        {0, -1, 0, 0, 0},      {10, -1, 0, 0, 0},       {1 + 10, 63, 1, 0, 11}, {48, 63, 3, 0, 16},
        {49, 63, 4, 0, 1},     {63, 63, 4, 0, 15},      {2032, 63, 127, 0, 16}, {2033, 255, 0, 1, 0},
        {4087, 255, 0, 1, 0},
        {4088, 255, 0, 2, 0},  {100000, 255, 0, 25, 0},
    };
    uint8_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::vector<uint8_t> v = Value(c.length, seed++);
        const std::vector<uint8_t> field = Store(v);
        EXPECT_EQ(std::vector<uint8_t>(field.begin(), field.begin() + static_cast<ptrdiff_t>(std::min<size_t>(v.size(), 10))),
                  std::vector<uint8_t>(v.begin(), v.begin() + static_cast<ptrdiff_t>(std::min<size_t>(v.size(), 10))));  // the leader
        const PxBlobRef ref = PxGetBlobRef(field.data(), kWidth);
        EXPECT_EQ(ref.length, c.length);
        EXPECT_EQ(Load(field), v);
        if (c.index < 0) {
            EXPECT_EQ(ref.location, 0u);
            continue;
        }
        ASSERT_EQ(static_cast<int>(ref.location & 0xFF), c.index);
        const std::vector<uint8_t> b = Block(ref.location / kMemoBlockSize);
        ASSERT_FALSE(b.empty());
        if (c.index == 255) {
            EXPECT_EQ(b[0], 2);
            EXPECT_EQ(bytes::Get16(&b[1]), c.blocks);
            EXPECT_EQ(bytes::Get32(&b[3]), c.length);
            EXPECT_EQ(bytes::Get16(&b[7]), ref.mod);
        } else {
            EXPECT_EQ(b[0], 3);
            const uint8_t* e = &b[12 + 5 * 63];
            EXPECT_EQ(e[1], c.units);
            EXPECT_EQ(bytes::Get16(e + 2), ref.mod);
            EXPECT_EQ(e[4], c.used);
        }
        PxBlobRelease(mf_, field.data(), kWidth);  // each case starts from free space
    }
}

TEST_F(PxMemo, ModificationNumbersRiseAndAStaleReferenceFreesNothing) {
    const std::vector<uint8_t> a = Store(Value(3000, 1));
    const std::vector<uint8_t> b = Store(Value(3000, 2));
    EXPECT_EQ(PxGetBlobRef(b.data(), kWidth).mod, PxGetBlobRef(a.data(), kWidth).mod + 1);
    ASSERT_EQ(PxBlobRelease(mf_, a.data(), kWidth), 0);
    const std::vector<uint8_t> c = Store(Value(3000, 3));  // takes a's block again
    EXPECT_EQ(PxGetBlobRef(c.data(), kWidth).location, PxGetBlobRef(a.data(), kWidth).location);
    // a's reference names c's block now, with an older number: refused.
    EXPECT_EQ(PxBlobRelease(mf_, a.data(), kWidth), kPxMemoIo);
    std::vector<uint8_t> out;
    EXPECT_EQ(PxBlobLoad(mf_, a.data(), kWidth, &out), kPxMemoIo);
    EXPECT_EQ(Load(c), Value(3000, 3));
}

TEST_F(PxMemo, ANewSharedBlockTakesOneBlockOfAFreeRun) {
    const std::vector<uint8_t> big = Store(Value(20000, 9));  // 5 blocks from block 1
    ASSERT_EQ(bytes::Get16(&Block(1)[1]), 5);
    ASSERT_EQ(PxBlobRelease(mf_, big.data(), kWidth), 0);
    ASSERT_EQ(FreeList().size(), 1u);
    EXPECT_EQ(FreeList()[0].kind, 3);
    EXPECT_EQ(Block(1)[0], 4);  // a free run
    const size_t size = FileSize();

    const std::vector<uint8_t> small = Store(Value(100, 4));
    EXPECT_EQ(PxGetBlobRef(small.data(), kWidth).location, 1 * kMemoBlockSize | 63);
    const std::vector<ListEntry> list = FreeList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].block, 2u);
    EXPECT_EQ(list[0].kind, 3);
    EXPECT_EQ(list[0].amount, 4u);
    EXPECT_EQ(list[1].block, 1u);
    EXPECT_EQ(list[1].kind, 2);
    EXPECT_EQ(list[1].amount, 235u - 7u);
    EXPECT_EQ(Block(2)[0], 4);
    EXPECT_EQ(bytes::Get16(&Block(2)[1]), 4);
    EXPECT_EQ(FileSize(), size);

    // Pieces share the block; the only piece freed keeps it a shared block
    // with all its units free.
    const std::vector<uint8_t> second = Store(Value(11, 5));
    EXPECT_EQ(PxGetBlobRef(second.data(), kWidth).location, 1 * kMemoBlockSize | 62);
    ASSERT_EQ(PxBlobRelease(mf_, second.data(), kWidth), 0);
    ASSERT_EQ(PxBlobRelease(mf_, small.data(), kWidth), 0);
    EXPECT_EQ(Block(1)[0], 3);
    EXPECT_EQ(FreeList()[1].amount, 235u);
    // A value of 4 blocks fits the rest of the run exactly.
    const std::vector<uint8_t> four = Store(Value(4 * 4096 - 9, 6));
    EXPECT_EQ(PxGetBlobRef(four.data(), kWidth).location, 2 * kMemoBlockSize | 255);
    EXPECT_EQ(FreeList().size(), 1u);
    EXPECT_EQ(FileSize(), size);
}

TEST_F(PxMemo, PiecesAreCompactedBeforeANewOneIsAdded) {
    std::vector<std::vector<uint8_t>> fields;
    for (int i = 0; i < 5; ++i) fields.push_back(Store(Value(400, static_cast<uint8_t>(i))));  // 25 units each
    ASSERT_EQ(PxBlobRelease(mf_, fields[1].data(), kWidth), 0);
    ASSERT_EQ(PxBlobRelease(mf_, fields[3].data(), kWidth), 0);
    // 3 x 25 units used: 160 free, but not in one run until compacted.
    const std::vector<uint8_t> wide = Store(Value(2000, 42));  // 125 units
    EXPECT_EQ(PxGetBlobRef(wide.data(), kWidth).location / kMemoBlockSize, 1u);
    for (int i : {0, 2, 4}) EXPECT_EQ(Load(fields[static_cast<size_t>(i)]), Value(400, static_cast<uint8_t>(i)));
    EXPECT_EQ(Load(wide), Value(2000, 42));
    // The check lanes agree with the block.
    std::vector<uint8_t> b = Block(1);
    uint16_t lanes[4] = {};
    std::memset(&b[3], 0, 8);
    for (size_t g = 0; g < b.size(); g += 8)
        for (int k = 0; k < 4; ++k) lanes[k] ^= bytes::Get16(&b[g + 2 * static_cast<size_t>(k)]);
    const std::vector<uint8_t> stored = Block(1);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(bytes::Get16(&stored[3 + 2 * static_cast<size_t>(k)]), lanes[k]);
}

TEST_F(PxMemo, TheFreeListEndsWithTheHeaderBlock) {
    EXPECT_EQ(PxMemoFreeListCapacity(*mf_), 505);
    std::vector<std::vector<uint8_t>> fields;
    for (int i = 0; i < 530; ++i) fields.push_back(Store(Value(2100, static_cast<uint8_t>(i))));
    // 520 runs that are never merged: more than the list holds.
    for (size_t i = 0; i < 520; ++i) ASSERT_EQ(PxBlobRelease(mf_, fields[i].data(), kWidth), 0);
    EXPECT_EQ(FreeList().size(), 505u);
    // Block 1 (the first value's) is intact: the list stayed inside block 0.
    EXPECT_EQ(Block(1)[0], 4);
    Open();
    for (size_t i = 520; i < fields.size(); ++i) EXPECT_EQ(Load(fields[i]), Value(2100, static_cast<uint8_t>(i)));
    const std::vector<uint8_t> again = Store(Value(2100, 77));
    EXPECT_EQ(Load(again), Value(2100, 77));
}

// A damaged memo file answers a status for the values it spoils, never a
// crash, and never hands out another value's bytes.
TEST_F(PxMemo, DamagedFilesAnswerAStatus) {
    const std::vector<uint8_t> own = Store(Value(5000, 1));
    const std::vector<uint8_t> piece = Store(Value(300, 2));
    PxMemoClose(mf_);
    mf_ = nullptr;
    const std::vector<uint8_t> good = folder_.Read("T.MB");
    const uint32_t ownBlock = PxGetBlobRef(own.data(), kWidth).location / kMemoBlockSize;
    const uint32_t pieceBlock = PxGetBlobRef(piece.data(), kWidth).location / kMemoBlockSize;
    struct Damage {
        const char* what;
        std::function<void(std::vector<uint8_t>*)> apply;
        int open, ownStatus, pieceStatus;
    };
    const Damage damages[] = {
        {"signature", [](auto* f) { (*f)[5] = 0; }, kPxNotMemoFile, 0, 0},
        {"version", [](auto* f) { (*f)[7] = 7; }, kPxNotMemoFile, 0, 0},
        {"short header", [](auto* f) { f->resize(100); }, kPxMemoIo, 0, 0},
        {"unknown block type", [&](auto* f) { (*f)[ownBlock * 4096] = 9; }, 0, kPxMemoIo, 0},
        {"own length", [&](auto* f) { bytes::Put32(&(*f)[ownBlock * 4096 + 3], 999999); }, 0, kPxMemoIo, 0},
        {"cut file", [&](auto* f) { f->resize(ownBlock * 4096 + 4096); }, 0, kPxMemoIo, kPxMemoIo},
        {"piece outside", [&](auto* f) { (*f)[pieceBlock * 4096 + 12 + 5 * 63] = 250; }, 0, 0, kPxMemoIo},
        {"piece too short", [&](auto* f) { (*f)[pieceBlock * 4096 + 12 + 5 * 63 + 1] = 2; }, 0, 0, kPxMemoIo},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> bad = good;
        d.apply(&bad);
        folder_.Write("T.MB", bad);
        PxMemoFile* mf = nullptr;
        ASSERT_EQ(PxMemoOpen(folder_.File("T.MB"), false, false, 0, 0, &mf), d.open);
        if (d.open != 0) continue;
        std::vector<uint8_t> out;
        EXPECT_EQ(PxBlobLoad(mf, own.data(), kWidth, &out), d.ownStatus);
        if (d.ownStatus == 0) {
            EXPECT_EQ(out, Value(5000, 1));
        }
        EXPECT_EQ(PxBlobLoad(mf, piece.data(), kWidth, &out), d.pieceStatus);
        if (d.pieceStatus == 0) {
            EXPECT_EQ(out, Value(300, 2));
        }
        // Freeing a spoilt value is refused; storing still works.
        if (d.ownStatus != 0) {
            EXPECT_EQ(PxBlobRelease(mf, own.data(), kWidth), kPxMemoIo);
        }
        std::vector<uint8_t> field(kWidth);
        const std::vector<uint8_t> v = Value(700, 3);
        EXPECT_EQ(PxBlobStore(mf, v.data(), 700, kWidth, field.data()), 0);
        EXPECT_EQ(PxBlobLoad(mf, field.data(), kWidth, &out), 0);
        EXPECT_EQ(out, v);
        PxMemoClose(mf);
    }
}

TEST_F(PxMemo, ARecordOnlyValueNeedsNoMemoFile) {
    std::vector<uint8_t> field(kWidth);
    const std::vector<uint8_t> v = Value(10, 1);
    EXPECT_EQ(PxBlobStore(nullptr, v.data(), 10, kWidth, field.data()), 0);
    std::vector<uint8_t> out;
    EXPECT_EQ(PxBlobLoad(nullptr, field.data(), kWidth, &out), 0);
    EXPECT_EQ(out, v);
    const std::vector<uint8_t> longer = Value(11, 1);
    EXPECT_EQ(PxBlobStore(nullptr, longer.data(), 11, kWidth, field.data()), kPxNoBlobs);
    EXPECT_EQ(out, v);
}

}  // namespace

// A shared memo file: while another program holds the header lock, no value
// is allocated or released; while it holds a shared block's lock, no piece
// of that block is added or released. Refusals answer -27 and change no
// byte; reads go on; once the locks go, everything works.
TEST_F(PxMemo, SharedFilesTakeTheMemoLocks) {
    PxMemoClose(mf_);
    mf_ = nullptr;
    const std::string path = folder_.File("T.MB");
    ASSERT_EQ(PxMemoOpen(path, false, false, 0, 0, &mf_, true), 0);
    const std::vector<uint8_t> shortValue = Value(100, 1), longValue = Value(5000, 2);
    const std::vector<uint8_t> piece = Store(shortValue), own = Store(longValue);
    const uint32_t pieceBlock = PxGetBlobRef(piece.data(), kWidth).location / kMemoBlockSize;
    ASSERT_EQ(Load(piece), shortValue);
    ASSERT_EQ(Load(own), longValue);
    HANDLE other = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const std::vector<uint8_t> before = folder_.Read("T.MB");
    const auto refused = [&](const char* what) {
        SCOPED_TRACE(what);
        std::vector<uint8_t> field(kWidth, 0xEE);
        EXPECT_EQ(PxBlobStore(mf_, shortValue.data(), 100, kWidth, field.data()), kPxBusy);
        EXPECT_EQ(field, std::vector<uint8_t>(kWidth, 0xEE));
        EXPECT_EQ(PxBlobRelease(mf_, piece.data(), kWidth), kPxBusy);
        EXPECT_EQ(Load(piece), shortValue);
        EXPECT_EQ(Load(own), longValue);
        EXPECT_EQ(folder_.Read("T.MB"), before);
    };
    ASSERT_EQ(PxLockByte(other, kMemoHeaderLockAt), 0);
    refused("header lock");
    {
        std::vector<uint8_t> field(kWidth);
        EXPECT_EQ(PxBlobStore(mf_, longValue.data(), 5000, kWidth, field.data()), kPxBusy);
        EXPECT_EQ(PxBlobRelease(mf_, own.data(), kWidth), kPxBusy);
        EXPECT_EQ(folder_.Read("T.MB"), before);
    }
    ASSERT_EQ(PxUnlockByte(other, kMemoHeaderLockAt), 0);
    ASSERT_EQ(PxLockByte(other, PxMemoBlockLockAt(pieceBlock)), 0);
    refused("block lock");
    // Values with blocks of their own need only the header.
    const std::vector<uint8_t> second = Store(longValue);
    EXPECT_EQ(Load(second), longValue);
    ASSERT_EQ(PxUnlockByte(other, PxMemoBlockLockAt(pieceBlock)), 0);
    const std::vector<uint8_t> third = Store(shortValue);
    EXPECT_EQ(PxGetBlobRef(third.data(), kWidth).location / kMemoBlockSize, pieceBlock);
    EXPECT_EQ(PxBlobRelease(mf_, piece.data(), kWidth), 0);
    EXPECT_EQ(PxBlobRelease(mf_, own.data(), kWidth), 0);
    EXPECT_EQ(Load(third), shortValue);
    CloseHandle(other);
}

// A store one of whose writes fails takes no space: the file is as it was,
// and the store made again lands where it would have landed without the
// failure, leaving the same bytes (same place, same modification number).
TEST_F(PxMemo, AFailedStoreGivesItsSpaceBack) {
    const auto freeRun = [this] {
        const std::vector<uint8_t> big = Store(Value(20000, 3));
        ASSERT_EQ(PxBlobRelease(mf_, big.data(), kWidth), 0);
    };
    // Blocks of a free run keep only their mark: a run whose blocks a failed
    // store wrote into is back when the header and the mark are.
    struct Case {
        const char* name;
        std::function<void()> setUp;
        uint32_t length;
        bool wholeFile;  // else the header, the run's mark and the size
    } cases[] = {
        {"piece, new shared block at the end", [] {}, 300, true},
        {"piece, listed shared block", [this] { Store(Value(100, 1)); }, 300, true},
        {"piece, first block of a free run", freeRun, 300, true},
        {"own blocks at the end", [this] { Store(Value(100, 1)); }, 9000, true},
        {"own blocks from a free run", freeRun, 9000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PxMemoClose(mf_);
        mf_ = nullptr;
        ASSERT_EQ(PxCreateMemoFile(folder_.File("T.DB")), 0);
        Open();
        c.setUp();
        const std::vector<uint8_t> before = folder_.Read("T.MB");
        const std::vector<uint8_t> value = Value(c.length, 9);
        const std::vector<uint8_t> wantedField = Store(value), wanted = folder_.Read("T.MB");
        for (int64_t op = 0;; ++op) {
            SCOPED_TRACE(op);
            ASSERT_LT(op, 40);
            PxMemoClose(mf_);
            mf_ = nullptr;
            folder_.Write("T.MB", before);
            Open();
            std::vector<uint8_t> field(kWidth, 0xEE);
            platform::SetFileOpFaultAt(op);
            const int status = PxBlobStore(mf_, value.data(), c.length, kWidth, field.data());
            platform::SetFileOpFaultAt(-1);
            if (status == 0) {
                EXPECT_EQ(field, wantedField);
                break;
            }
            EXPECT_EQ(status, kPxMemoIo);
            EXPECT_EQ(field, std::vector<uint8_t>(kWidth, 0xEE));
            const std::vector<uint8_t> now = folder_.Read("T.MB");
            if (c.wholeFile) {
                EXPECT_EQ(now, before);
            } else {
                ASSERT_EQ(now.size(), before.size());
                EXPECT_TRUE(std::equal(now.begin(), now.begin() + kMemoBlockSize + 3, before.begin()));
            }
            EXPECT_EQ(Store(value), wantedField);
            EXPECT_EQ(folder_.Read("T.MB"), wanted);
        }
    }
}
