// A slow source read and changed through its scratch-table cache, by way of
// the query engine as the main program uses it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "byte_order.h"
#include "cache_sandbox.h"

namespace {

// A type code, not an index: SetUp looks up the index that XOpenTable takes.
constexpr uint32_t kSlowType = 230;

// Each value is an index into the array SlowCounters returns, so the order must match the slow
// source. SourceCalls adds up the range from kSeqStart to kFlush; a counter placed after kFlush is
// not part of that sum.
enum SlowCounter {
    kSeqStart, kSeqMore, kRecordsDelivered, kEmptyBatches, kReadRecord, kInsert, kModify, kRemove, kReadMemo,
    kWriteMemo, kCount, kHold, kFlush, kSetProperty1, kClose,
};

// One decoded record. The id holds the raw id bytes, copied out of the read buffer, and goes back
// to the engine as a read position or to name the record to change.
struct Rec {
    std::string name;
    double amount = 0;
    std::vector<uint8_t> id;
};

// One installation for the whole program (every suite of it): a plug-in
// binds to the first engine library loaded in the process.
class CacheTest : public ::testing::Test {
public:
    // Runs after the last suite. Deleting the sandbox shuts the engine down and removes its
    // folder; the null pointer makes a second call harmless.
    static void EndSandbox() {
        delete box_;
        box_ = nullptr;
    }

protected:
    // Runs once for each suite, also for the fixture derived from this one. The check on box_
    // makes the later suite use the sandbox that is already running.
    static void SetUpTestSuite() {
        if (box_) return;
        box_ = new CacheSandbox;
        ASSERT_EQ(box_->Start(), 0);
    }
    void SetUp() override {
        ASSERT_NE(box_, nullptr);
        type_ = box_->TypeIndex(kSlowType);
        ASSERT_GE(type_, 0);
        // Opening the slow table yields a table of type 16, so that driver has to be registered
        // too.
        ASSERT_GE(box_->TypeIndex(16), 0);
        getValue_ = box_->Engine<decltype(&DataBuffGetValuePtr)>("DataBuffGetValuePtr");
        setValue_ = box_->Engine<decltype(&DataBuffSetValue)>("DataBuffSetValue");
        init_ = box_->Engine<decltype(&DataBuffInit)>("DataBuffInit");
    }
    // Closes the table h_ points to at the end of the test, and no other. A test that opens a
    // second table has to close it itself and put h_ back, or the folder check below fails.
    void TearDown() override {
        if (h_) box_->Engine<decltype(&XCloseTable)>("XCloseTable")(h_);
        // Closing the cache deleted its files.
        EXPECT_TRUE(std::filesystem::is_empty(box_->folder() + "/tmp"));
    }
    // Opens the slow table and leaves the handle in h_, which the other helpers work on. On
    // failure the test is marked as failed and the caller's ASSERT_NE on the result ends it.
    TableHandle* Open(SlotWord flags = 0) {
        OpenParameterBlock block{};
        block.words[0] = flags;
        const int r = box_->Engine<decltype(&XOpenTable)>("XOpenTable")(type_, 0, "orders.slw", &h_, &block);
        EXPECT_EQ(r, 0);
        // Copied after the call, because the engine writes into the block: the tests look at
        // words[0] and words[1] as they came back.
        openBlock_ = block;
        if (r == 0) {
            // Can only follow a successful open, since Source finds the library only once the
            // engine has loaded it. The tests then count on 25 records, "name 01" to "name 25",
            // and on counters starting at zero.
            box_->Source<void (*)(int)>("SlowReset")(25);
        }
        return h_;
    }
    int Counter(SlowCounter c) { return box_->Source<int* (*)()>("SlowCounters")()[c]; }
    // Adds up the requests that reached the source. The two counters left out count what came
    // back, not requests. Tests take this sum before and after a read: an unchanged sum proves
    // that the cache answered alone.
    int SourceCalls() {
        int sum = 0;
        for (int c = kSeqStart; c <= kFlush; ++c)
            if (c != kRecordsDelivered && c != kEmptyBatches) sum += Counter(static_cast<SlowCounter>(c));
        return sum;
    }
    // The source writes its records as text in the form Contents produces, so the two strings can
    // be compared directly. The string ends at the first NUL in the 65536-byte buffer.
    std::string SourceContents() {
        std::vector<char> text(1 << 16);
        box_->Source<int (*)(char*, int)>("SlowContents")(text.data(), static_cast<int>(text.size()));
        return text.data();
    }
    // A record named "twin" with amount 42 becomes "twin=42;". The records keep their order, so a
    // comparison also catches a wrong sequence. The third field and the ids are not compared.
    static std::string Contents(const std::vector<Rec>& recs) {
        std::string text;
        for (const Rec& r : recs) {
            char line[96];
            std::snprintf(line, sizeof line, "%s=%g;", r.name.c_str(), r.amount);
            text += line;
        }
        return text;
    }

    // The id follows 8 fixed bytes, 4 bytes for each field and 1 more. With the three fields of
    // the slow table that is 8 + 12 + 1 = 21; after a fourth field is added it is 25. The place is
    // therefore worked out from the current handle each time.
    uint8_t* IdPlace(uint8_t* buffer) const { return buffer + 8 + 4 * h_->fieldCount + 1; }
    // Takes count records apart and appends them to recs, without clearing it first; callers use
    // this to collect several batches. A field without a value leaves the name empty or the amount
    // 0. The count must be no higher than the number of records really in the buffer.
    void Split(std::vector<uint8_t>& out, int32_t count, std::vector<Rec>* recs) const {
        uint8_t* at = out.data();
        for (int32_t i = 0; i < count; ++i) {
            auto* b = reinterpret_cast<RecordBuffer*>(at);
            Rec r;
            if (auto* v = getValue_(&h_->fields[0], b)) r.name = static_cast<const char*>(v);
            // Copied byte by byte, because a value inside a packed record need not be aligned for
            // a double.
            if (auto* v = getValue_(&h_->fields[1], b)) std::memcpy(&r.amount, v, 8);
            r.id.assign(IdPlace(at), IdPlace(at) + h_->recordIdSize);
            recs->push_back(r);
            // A record starts with its own length, which leads to the next one. The records are
            // not spaced recordSize apart.
            at += bytes::Get32(at);
        }
    }
    // One batch in either direction, from an end of the table or from the record whose id is
    // given. The count goes in as the number wanted and comes out as the number delivered; it must
    // not exceed 10, the room in the buffer. from is used only when first is false and must not be
    // null then. On an error recs stays as it was.
    int ReadBatch(bool first, bool forward, const std::vector<uint8_t>* from, int32_t* count, std::vector<Rec>* recs) {
        std::vector<uint8_t> out(static_cast<size_t>(h_->recordSize) * 10);
        auto* rb = reinterpret_cast<RecordBuffer*>(out.data());
        const auto size = static_cast<SlotWord>(out.size());
        // The engine takes addresses as plain SlotWord arguments, here and in the calls below.
        const auto p = reinterpret_cast<SlotWord>(rb);
        const auto c = reinterpret_cast<SlotWord>(count);
        int r;
        if (first && forward) r = box_->Engine<decltype(&XReadFirst)>("XReadFirst")(h_, 0, c, size, p);
        else if (first) r = box_->Engine<decltype(&XReadLast)>("XReadLast")(h_, 0, c, size, p);
        else if (forward)
            r = box_->Engine<decltype(&XReadNext)>("XReadNext")(h_, 0, 0, reinterpret_cast<SlotWord>(from->data()), c,
                                                               size, p);
        else
            r = box_->Engine<decltype(&XReadPrev)>("XReadPrev")(h_, 0, 0, reinterpret_cast<SlotWord>(from->data()), c,
                                                               size, p);
        if (r == 0) Split(out, *count, recs);
        return r;
    }
    // Reads tens until a batch comes back empty: 25 records take batches of 10, 10, 5 and 0.
    // Reading past the end is a success with a count of 0, which ends the loop.
    std::vector<Rec> ReadAll(bool forward = true) {
        std::vector<Rec> recs;
        int32_t count = 10;
        EXPECT_EQ(ReadBatch(true, forward, nullptr, &count, &recs), 0);
        while (count > 0) {
            const auto last = recs.back().id;
            // The previous call has overwritten the count with what it delivered, so the number
            // wanted is set again before each batch.
            count = 10;
            EXPECT_EQ(ReadBatch(false, forward, &last, &count, &recs), 0);
        }
        return recs;
    }
    // Builds a record with the first two fields set. The buffer has to go through DataBuffInit
    // before values are put in, and the id is written last, into the place the field count
    // determines. The 64 extra bytes are spare room beyond recordSize.
    std::vector<uint8_t> Buffer(const std::string& name, double amount, const std::vector<uint8_t>* id = nullptr) {
        std::vector<uint8_t> b(h_->recordSize + 64, 0);
        auto* rb = reinterpret_cast<RecordBuffer*>(b.data());
        init_(h_->fieldCount, h_->recordIdSize, rb);
        setValue_(&h_->fields[0], rb, static_cast<uint32_t>(b.size()), name.c_str());
        setValue_(&h_->fields[1], rb, static_cast<uint32_t>(b.size()), &amount);
        if (id) std::memcpy(IdPlace(b.data()), id->data(), id->size());
        return b;
    }
    // A new record has no id yet, so its place in the buffer is left as DataBuffInit made it.
    int Insert(const std::string& name, double amount) {
        auto b = Buffer(name, amount);
        return box_->Engine<decltype(&XInsertRecord)>("XInsertRecord")(h_, reinterpret_cast<SlotWord>(b.data()),
                                                                      static_cast<SlotWord>(b.size()));
    }
    // The id inside the buffer names the record to change. The buffer is built afresh, so name and
    // amount must both be given even if only one of them changes.
    int Modify(const Rec& r, const std::string& name, double amount) {
        auto b = Buffer(name, amount, &r.id);
        return box_->Engine<decltype(&XModifyRecord)>("XModifyRecord")(h_, reinterpret_cast<SlotWord>(b.data()),
                                                                      static_cast<SlotWord>(b.size()));
    }
    int Delete(const Rec& r) {
        return box_->Engine<decltype(&XDeleteRecord)>("XDeleteRecord")(h_, 1, reinterpret_cast<SlotWord>(r.id.data()));
    }
    // Hold(1) begins a transaction that reaches the source, Hold(2) sets the companion table
    // aside, and Hold(3) is refused as a bad argument.
    int Hold(int mode) { return box_->Engine<decltype(&XHold)>("XHold")(h_, mode); }
    // Flush(2) takes the changes since Hold(1) back and Flush(4) keeps them. Flush(3) brings a
    // companion set aside by Hold(2) back, and also succeeds when none is set aside. Flush(6) is
    // refused.
    int Flush(int mode) { return box_->Engine<decltype(&XFlush)>("XFlush")(h_, mode); }

    // Shared by the suites and deleted by EndSandbox, not by a fixture.
    static CacheSandbox* box_;
    int type_ = -1;
    // The table the helpers act on. Tests with two caches point it at one or the other in turn.
    TableHandle* h_ = nullptr;
    OpenParameterBlock openBlock_{};
    decltype(&DataBuffGetValuePtr) getValue_ = nullptr;
    decltype(&DataBuffSetValue) setValue_ = nullptr;
    decltype(&DataBuffInit) init_ = nullptr;
};

CacheSandbox* CacheTest::box_ = nullptr;

// Its TearDown runs after the last suite. Ending the sandbox with a suite instead would take the
// running engine away from the next one.
class SandboxEnvironment : public ::testing::Environment {
public:
    void TearDown() override { CacheTest::EndSandbox(); }
};
::testing::Environment* const g_sandboxEnvironment = ::testing::AddGlobalTestEnvironment(new SandboxEnvironment);

// The handle returned for a slow table is of type 16, the cache, and the source's own handle lies
// behind it. Table property 2 hands that handle out, so the test can question the source directly.
TEST_F(CacheTest, OpeningWrapsTheSourceInACache) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(box_->Engine<decltype(&XGetType)>("XGetType")(h_), box_->TypeIndex(16));
    EXPECT_EQ(h_->recordIdSize, 12u);  // the source's 4 bytes and the local place
    EXPECT_EQ(openBlock_.words[1], 16);
    // Starts at a value no property below is expected to have, so a call that writes nothing is
    // noticed.
    SlotWord value = -1;
    auto property = box_->Engine<decltype(&XGetTableProperty)>("XGetTableProperty");
    EXPECT_EQ(property(h_, 14, reinterpret_cast<SlotWord>(&value)), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(property(h_, 16, reinterpret_cast<SlotWord>(&value)), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(property(h_, 8, reinterpret_cast<SlotWord>(&value)), 0);
    EXPECT_EQ(value, 0);
    TableHandle* source = nullptr;
    EXPECT_EQ(property(h_, 2, reinterpret_cast<SlotWord>(&source)), 0);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(property(source, 1, reinterpret_cast<SlotWord>(&value)), 0);
    EXPECT_EQ(value, 8);  // the cache told its source
    // Opening the cache by name is refused: it belongs to its source.
    OpenParameterBlock block{};
    TableHandle* again = nullptr;
    EXPECT_EQ(box_->Engine<decltype(&XOpenTable)>("XOpenTable")(box_->TypeIndex(16), 0, h_->tableName, &again, &block),
              kEngineNotSupported);
}

TEST_F(CacheTest, ReadingForwardFetchesThreeBatches) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Counter(kRecordsDelivered), 0);  // nothing is fetched before the first read
    std::vector<Rec> recs;
    int32_t count = 10;
    ASSERT_EQ(ReadBatch(true, true, nullptr, &count, &recs), 0);
    ASSERT_EQ(count, 10);
    EXPECT_EQ(Counter(kRecordsDelivered), 10);
    std::vector<int32_t> counts;
    while (count > 0) {
        const auto last = recs.back().id;
        count = 10;
        ASSERT_EQ(ReadBatch(false, true, &last, &count, &recs), 0);
        counts.push_back(count);
    }
    // What is left of 25 records after the first ten: a full batch, the last five, and the empty
    // batch that ends the loop.
    EXPECT_EQ(counts, (std::vector<int32_t>{10, 5, 0}));
    EXPECT_EQ(Contents(recs), SourceContents());
    EXPECT_EQ(Counter(kRecordsDelivered), 25);
    // Starting and continuing requests, less those that came back empty, give the batches with
    // records in them: 10 + 10 + 5 makes 3. The next check adds that the sequence was started only
    // once.
    EXPECT_EQ(Counter(kSeqStart) + Counter(kSeqMore) - Counter(kEmptyBatches), 3);
    EXPECT_EQ(Counter(kSeqStart), 1);

    // Read again, in both directions: the cache answers alone.
    const int calls = SourceCalls();
    EXPECT_EQ(Contents(ReadAll()), SourceContents());
    auto backward = ReadAll(false);
    // Contents depends on the order, so the backward list is turned round before it is compared.
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(Contents(backward), SourceContents());
    EXPECT_EQ(SourceCalls(), calls);
}

// The last record is known only when the source has been read to its end. Asking for 3 records
// therefore delivers all 25 to the cache, and they come back in descending order.
TEST_F(CacheTest, ReadLastRightAfterCreationLoadsEverything) {
    ASSERT_NE(Open(), nullptr);
    std::vector<Rec> recs;
    int32_t count = 3;
    ASSERT_EQ(ReadBatch(true, false, nullptr, &count, &recs), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(recs[0].name, "name 25");
    EXPECT_EQ(recs[2].name, "name 23");
    EXPECT_EQ(Counter(kRecordsDelivered), 25);
}

TEST_F(CacheTest, ReadOnlyCacheRefusesChanges) {
    ASSERT_NE(Open(kOpenReadOnly), nullptr);
    EXPECT_EQ(openBlock_.words[0], 1);
    EXPECT_EQ(Insert("new", 1), kEngineAccessDenied);
    // The cache refuses the insert itself; the source never hears of it.
    EXPECT_EQ(Counter(kInsert), 0);
    // Reading first gives real ids, so the refusals below cannot come from an unknown record.
    const auto recs = ReadAll();
    ASSERT_EQ(recs.size(), 25u);
    EXPECT_EQ(Modify(recs[0], "x", 1), kEngineAccessDenied);
    EXPECT_EQ(Delete(recs[0]), kEngineAccessDenied);
    EXPECT_EQ(Counter(kModify) + Counter(kRemove), 0);
    EXPECT_EQ(ReadAll().size(), 25u);
}

TEST_F(CacheTest, ChangesGoToTheSourceFirst) {
    ASSERT_NE(Open(), nullptr);
    auto recs = ReadAll();
    ASSERT_EQ(Insert("added", 99), 0);
    EXPECT_EQ(Counter(kInsert), 1);
    ASSERT_EQ(Modify(recs[2], "changed", 7), 0);
    ASSERT_EQ(Delete(recs[4]), 0);
    EXPECT_EQ(Counter(kModify), 1);
    EXPECT_EQ(Counter(kRemove), 1);
    // Taken after the three changes, so the comparison covers the reading alone: the cache must
    // have updated its own copies along with the source.
    const int calls = SourceCalls();
    EXPECT_EQ(Contents(ReadAll()), SourceContents());
    EXPECT_EQ(SourceCalls(), calls);
    int32_t n = -1;
    ASSERT_EQ(box_->Engine<decltype(&XRecordCount)>("XRecordCount")(h_, reinterpret_cast<SlotWord>(&n), 1), 0);
    // 25 records, one added and one deleted.
    EXPECT_EQ(n, 25);
}

TEST_F(CacheTest, HoldAndFlushRestoreOrKeepTheContents) {
    ASSERT_NE(Open(), nullptr);
    const std::string before = Contents(ReadAll());
    ASSERT_EQ(Hold(1), 0);
    ASSERT_EQ(Insert("first new", 1), 0);
    ASSERT_EQ(Insert("second new", 2), 0);
    // Inside the transaction both sides already show the two new records.
    EXPECT_EQ(Contents(ReadAll()), SourceContents());
    ASSERT_EQ(Flush(2), 0);
    // Undoing has to reach both sides; the cache and the source are each compared with the state
    // before Hold.
    EXPECT_EQ(Contents(ReadAll()), before);
    EXPECT_EQ(SourceContents(), before);

    ASSERT_EQ(Hold(1), 0);
    ASSERT_EQ(Insert("first new", 1), 0);
    ASSERT_EQ(Insert("second new", 2), 0);
    ASSERT_EQ(Flush(4), 0);
    const auto after = ReadAll();
    // 25 records and the two that were kept.
    EXPECT_EQ(after.size(), 27u);
    EXPECT_EQ(Contents(after), SourceContents());

    // A transaction the source refuses leaves the cache as it was.
    box_->Source<void (*)(int)>("SlowRefuseHold")(1);
    EXPECT_NE(Hold(1), 0);
    box_->Source<void (*)(int)>("SlowRefuseHold")(0);
    EXPECT_EQ(Contents(ReadAll()), Contents(after));
    EXPECT_EQ(Hold(3), kEngineBadArgument);
    EXPECT_EQ(Flush(6), kEngineBadArgument);
    EXPECT_EQ(Flush(3), 0);
}

// Each memo is read twice through the cache, but only the first read may reach the source.
TEST_F(CacheTest, MemoIsFetchedOnFirstReadOnly) {
    ASSERT_NE(Open(), nullptr);
    const auto recs = ReadAll();
    auto readMemo = box_->Engine<decltype(&XReadMemo)>("XReadMemo");
    for (int round = 0; round < 2; ++round) {
        // Index 0 and index 7 are records 1 and 8, hence the i + 1 in the expected text.
        for (size_t i : {size_t{0}, size_t{7}}) {
            std::vector<char> text(256);
            // size goes in as the room in the buffer, and length comes back as the full length
            // with the closing NUL.
            uint32_t size = 256, length = 0;
            uint8_t reference[5] = {0, 0x78, 0x56, 0x34, 0x12};
            ASSERT_EQ(readMemo(h_, reinterpret_cast<SlotWord>(recs[i].id.data()), 2,
                               reinterpret_cast<SlotWord>(reference), reinterpret_cast<SlotWord>(&size),
                               reinterpret_cast<SlotWord>(text.data()), reinterpret_cast<SlotWord>(&length), 0),
                      0);
            EXPECT_EQ(std::string(text.data()), "the memo of record " + std::to_string(i + 1));
            EXPECT_EQ(length, std::string(text.data()).size() + 1);
        }
        // The same number holds for both rounds: the first round fetches two memos, the second
        // adds nothing.
        EXPECT_EQ(Counter(kReadMemo), 2) << "round " << round;
    }
    // A buffer that is too small gets the size needed.
    std::vector<char> text(4);
    uint32_t size = 4, length = 0;
    ASSERT_EQ(readMemo(h_, reinterpret_cast<SlotWord>(recs[0].id.data()), 2, 0, reinterpret_cast<SlotWord>(&size),
                       reinterpret_cast<SlotWord>(text.data()), reinterpret_cast<SlotWord>(&length), 0),
              0);
    // A short buffer is not reported through the result, which is 0. A caller has to look at size,
    // now 0, and take the room needed from length.
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(length, 21u);  // "the memo of record 1" and its NUL
}

TEST_F(CacheTest, RefetchReadsTheSourceAgainAndKeepsTheCopy) {
    ASSERT_NE(Open(), nullptr);
    const auto recs = ReadAll();
    // Changes the record behind the cache's back. The slow source goes by its own id, which is the
    // first 4 bytes of the cache's 12-byte id.
    box_->Source<void (*)(uint32_t, const char*)>("SlowRename")(bytes::Get32(recs[3].id.data()), "renamed");
    EXPECT_EQ(ReadAll()[3].name, "name 04");  // the cache still holds the old copy
    std::vector<uint8_t> out(h_->recordSize + 64);
    auto readRecord = box_->Engine<decltype(&XReadRecord)>("XReadRecord");
    int32_t count = 1;
    // Holds the address of count, not the number one. The reads below all share it, so setting
    // count to 2 further down changes how many records the same argument asks for.
    const SlotWord one = reinterpret_cast<SlotWord>(&count);
    // The last argument, 1, makes the cache read this record from the source again instead of
    // answering from its copy.
    ASSERT_EQ(readRecord(h_, one, reinterpret_cast<SlotWord>(recs[3].id.data()), static_cast<SlotWord>(out.size()),
                         reinterpret_cast<SlotWord>(out.data()), 1), 0);
    std::vector<Rec> got;
    Split(out, 1, &got);
    EXPECT_EQ(got[0].name, "renamed");
    EXPECT_EQ(got[0].id, recs[3].id);
    EXPECT_EQ(Counter(kReadRecord), 1);
    // The record read again has also replaced the local copy, so the whole cache matches the
    // source once more.
    EXPECT_EQ(Contents(ReadAll()), SourceContents());
    // Without the flag the local copy answers.
    ASSERT_EQ(readRecord(h_, one, reinterpret_cast<SlotWord>(recs[5].id.data()), static_cast<SlotWord>(out.size()),
                         reinterpret_cast<SlotWord>(out.data()), 0), 0);
    EXPECT_EQ(Counter(kReadRecord), 1);
    // A record the source no longer has: its count comes back 0, the read fails.
    box_->Source<void (*)(uint32_t)>("SlowForget")(bytes::Get32(recs[6].id.data()));
    EXPECT_EQ(readRecord(h_, one, reinterpret_cast<SlotWord>(recs[6].id.data()), static_cast<SlotWord>(out.size()),
                         reinterpret_cast<SlotWord>(out.data()), 1),
              -1013);
    // After the failure count still holds the 1 it went in with, so only the result tells that
    // nothing was read.
    EXPECT_EQ(count, 1);
    // The failed read did ask the source.
    EXPECT_EQ(Counter(kReadRecord), 2);
    // Several ids in one read: exactly the count given is read.
    std::vector<uint8_t> two = recs[1].id;
    // The ids lie back to back, 12 bytes each, with no separator.
    two.insert(two.end(), recs[2].id.begin(), recs[2].id.end());
    two.insert(two.end(), h_->recordIdSize, 0xFF);  // beyond the count: never looked at
    std::vector<uint8_t> both(2 * out.size());
    count = 2;
    ASSERT_EQ(readRecord(h_, one, reinterpret_cast<SlotWord>(two.data()), static_cast<SlotWord>(both.size()),
                         reinterpret_cast<SlotWord>(both.data()), 0), 0);
    // Split appends, so the record from the earlier read has to go first.
    got.clear();
    Split(both, 2, &got);
    EXPECT_EQ(got[0].name, recs[1].name);
    EXPECT_EQ(got[1].name, recs[2].name);
}

// A search is answered by the source even though the cache is empty here, and what it finds
// becomes a local record. Type 2 finds the names that begin with the key: "name 1" matches "name
// 10" to "name 19" but not "name 01".
TEST_F(CacheTest, SearchesRunAtTheSource) {
    ASSERT_NE(Open(), nullptr);
    auto search = box_->Engine<decltype(&XSearch)>("XSearch");
    auto searchNext = box_->Engine<decltype(&XSearchNext)>("XSearchNext");
    std::vector<uint8_t> key(22, 0);
    // The text starts at byte 1. The bytes around it stay zero, so it is also terminated.
    std::memcpy(key.data() + 1, "name 1", 6);
    std::vector<uint8_t> out(static_cast<size_t>(h_->recordSize) * 10);
    int32_t count = 4;
    ASSERT_EQ(search(h_, 1, reinterpret_cast<SlotWord>(key.data()), 2, reinterpret_cast<SlotWord>(&count),
                     static_cast<SlotWord>(out.size()), reinterpret_cast<SlotWord>(out.data())), 0);
    std::vector<Rec> found;
    Split(out, count, &found);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(found[0].name, "name 10");
    EXPECT_EQ(found[3].name, "name 13");
    // Ten are asked for, but after "name 13" only six matches are left. Split appends them to the
    // four already found, which makes ten.
    count = 10;
    ASSERT_EQ(searchNext(h_, 1, reinterpret_cast<SlotWord>(key.data()), 0,
                         reinterpret_cast<SlotWord>(found.back().id.data()), 2, reinterpret_cast<SlotWord>(&count),
                         static_cast<SlotWord>(out.size()), reinterpret_cast<SlotWord>(out.data())), 0);
    Split(out, count, &found);
    ASSERT_EQ(found.size(), 10u);
    EXPECT_EQ(found[9].name, "name 19");
    // A found record is a local copy that can be changed.
    ASSERT_EQ(Modify(found[9], "nineteen", 19), 0);
    // The record that marks the position has just been renamed and no longer fits the key, yet its
    // id still serves as the starting point. The end of a search is a success with a count of 0.
    count = 10;
    ASSERT_EQ(searchNext(h_, 1, reinterpret_cast<SlotWord>(key.data()), 0,
                         reinterpret_cast<SlotWord>(found.back().id.data()), 2, reinterpret_cast<SlotWord>(&count),
                         static_cast<SlotWord>(out.size()), reinterpret_cast<SlotWord>(out.data())), 0);
    EXPECT_EQ(count, 0);
    // A full read afterwards starts again and shows the source as it is.
    EXPECT_EQ(Contents(ReadAll()), SourceContents());
}

// Related-record searches fill the companion table once per key.
TEST_F(CacheTest, RelatedRecordsComeFromTheCompanionTable) {
    ASSERT_NE(Open(), nullptr);
    auto rename = box_->Source<void (*)(uint32_t, const char*)>("SlowRename");
    // Renamed before the first read, so the cache has no older copies of these three records.
    for (uint32_t id : {3u, 9u, 17u}) rename(id, "twin");
    // An index at the source on NAME: the cache keeps its expression.
    using CreateFn = int (*)(void**);
    using AddFn = int (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, void**);
    // RTLD_DEFAULT finds these functions because the sandbox loads its libraries with RTLD_GLOBAL.
    auto create = reinterpret_cast<CreateFn>(dlsym(RTLD_DEFAULT, "exprCreateS"));
    auto add = reinterpret_cast<AddFn>(dlsym(RTLD_DEFAULT, "exprAddS"));
    ASSERT_TRUE(create && add);
    void* list = nullptr;
    ASSERT_EQ(create(&list), 0);
    const uint8_t code[10] = {25, 21, 1, 0, 0, 0, 0, 20, 0, 0};
    ASSERT_EQ(add(code, sizeof code, 1, 20, 1, &list), 0);
    int32_t number = 0;
    ASSERT_EQ(box_->Engine<decltype(&XIndex)>("XIndex")(h_, reinterpret_cast<SlotWord>(list),
                                                         reinterpret_cast<SlotWord>(&number), 1, 0), 0);
    EXPECT_EQ(number, 1);

    // Searches over the new index and replaces the contents of found, unlike Split alone. After an
    // error or without a match found is empty. The buffer holds 20 records, as many as are asked
    // for.
    auto search = [&](const char* text, int type, std::vector<Rec>* found) {
        std::vector<uint8_t> key(22, 0);
        std::memcpy(key.data() + 1, text, std::strlen(text));
        std::vector<uint8_t> out(static_cast<size_t>(h_->recordSize) * 20);
        int32_t count = 20;
        const int r = box_->Engine<decltype(&XSearch)>("XSearch")(
            h_, number, reinterpret_cast<SlotWord>(key.data()), type, reinterpret_cast<SlotWord>(&count),
            static_cast<SlotWord>(out.size()), reinterpret_cast<SlotWord>(out.data()));
        found->clear();
        if (r == 0) Split(out, count, found);
        return r;
    };
    std::vector<Rec> found;
    ASSERT_EQ(search("twin", 18, &found), 0);
    ASSERT_EQ(found.size(), 3u);
    // The first search had to ask the source. From here on the number of started sequences shows
    // whether a later search did so again.
    const int starts = Counter(kSeqStart);
    for (const Rec& r : found) {
        EXPECT_EQ(r.name, "twin");
        // The second 4 bytes of the id say where the local copy is. The mask keeps the top two
        // bits: 0x80000005 gives 0x80000000, while 0x3FFFFFFF, the mark for no copy, gives 0.
        EXPECT_EQ(bytes::Get32(r.id.data() + 4) & 0xC0000000u, 0x80000000u);  // the companion flag
        SlotWord companion = 0;
        EXPECT_EQ(box_->Engine<decltype(&XGetRecordProperty)>("XGetRecordProperty")(
                      h_, 2, reinterpret_cast<SlotWord>(r.id.data()), reinterpret_cast<SlotWord>(&companion)), 0);
        EXPECT_EQ(companion, 1);
    }
    // Asked again: the companion table answers.
    ASSERT_EQ(search("twin", 18, &found), 0);
    EXPECT_EQ(found.size(), 3u);
    EXPECT_EQ(Counter(kSeqStart), starts);

    // A companion id changes the companion's copy and the source.
    ASSERT_EQ(Modify(found[1], "twin", 42), 0);
    ASSERT_EQ(search("twin", 18, &found), 0);
    // The new amount is read from the companion table, since the next check shows no new request
    // to the source.
    EXPECT_EQ(found[1].amount, 42);
    EXPECT_EQ(Counter(kSeqStart), starts);
    EXPECT_NE(SourceContents().find("twin=42;"), std::string::npos);

    // Set aside, the source is asked again; Flush 3 brings the old companion back.
    ASSERT_EQ(Hold(2), 0);
    ASSERT_EQ(search("twin", 18, &found), 0);
    EXPECT_EQ(found.size(), 3u);
    // With the companion set aside the key counts as not yet searched, so one more sequence is
    // started.
    EXPECT_EQ(Counter(kSeqStart), starts + 1);
    ASSERT_EQ(Flush(3), 0);
    ASSERT_EQ(search("twin", 18, &found), 0);
    EXPECT_EQ(found.size(), 3u);
    EXPECT_EQ(Counter(kSeqStart), starts + 1);  // the old companion still holds the twins

    // Type 21 takes the first batch only.
    for (uint32_t id : {1u, 2u, 4u, 5u, 18u, 19u, 20u, 21u, 22u, 23u, 24u, 25u}) rename(id, "many");
    // Twelve records are now called "many", two more than a batch of the source holds, and only
    // ten of them come back.
    ASSERT_EQ(search("many", 21, &found), 0);
    EXPECT_EQ(found.size(), 10u);
    // No match is a success with no records, not an error.
    ASSERT_EQ(search("nothing", 18, &found), 0);
    EXPECT_TRUE(found.empty());
    reinterpret_cast<int (*)(void*)>(dlsym(RTLD_DEFAULT, "exprDelS"))(list);
}

// Random changes through the cache; after every step the cache reads as the
// source, and reading it again asks the source nothing.
TEST_F(CacheTest, RandomChangesKeepCacheAndSourceAlike) {
    ASSERT_NE(Open(), nullptr);
    // The fixed seed makes each run take the same steps, so a step number in a failure message can
    // be reproduced.
    std::mt19937 random(4711);
    auto recs = ReadAll();
    for (int step = 0; step < 120; ++step) {
        const uint32_t op = random() % 3;
        const std::string name = "r" + std::to_string(random() % 1000);
        const double amount = static_cast<double>(random() % 500);
        // An empty table always gets an insert. Without that the remainder by recs.size() below
        // would divide by zero.
        if (op == 0 || recs.empty()) {
            ASSERT_EQ(Insert(name, amount), 0);
        } else if (op == 1) {
            ASSERT_EQ(Modify(recs[random() % recs.size()], name, amount), 0);
        } else {
            ASSERT_EQ(Delete(recs[random() % recs.size()]), 0);
        }
        // Counted after the change, which has to reach the source, and before the reading, which
        // must not.
        const int calls = SourceCalls();
        // Replaces the list after each step, so the next change picks an id that still exists.
        recs = ReadAll();
        ASSERT_EQ(Contents(recs), SourceContents()) << "step " << step;
        ASSERT_EQ(SourceCalls(), calls) << "step " << step;
    }
}

}  // namespace

namespace {

// Two caches of the same source table: a change through one reaches the
// copy the other holds, without asking the source again.
TEST_F(CacheTest, SiblingCachesFollowEachOthersChanges) {
    ASSERT_NE(Open(), nullptr);
    OpenParameterBlock block{};
    TableHandle* other = nullptr;
    // Opened directly and not through Open, which would overwrite h_ and reset the source under
    // the first cache.
    ASSERT_EQ(box_->Engine<decltype(&XOpenTable)>("XOpenTable")(type_, 0, "orders.slw", &other, &block), 0);
    TableHandle* mine = h_;
    const std::vector<Rec> before = ReadAll();
    h_ = other;
    // Both caches are read to the end before anything changes, so the second one holds copies that
    // can go out of date.
    const std::vector<Rec> theirs = ReadAll();
    ASSERT_EQ(theirs.size(), 25u);
    h_ = mine;
    ASSERT_EQ(Modify(before[2], "renamed", 99), 0);
    ASSERT_EQ(Delete(before[4]), 0);
    // Taken after both changes, so the read through the other cache has to manage without the
    // source.
    const int calls = SourceCalls();
    h_ = other;
    const std::vector<Rec> after = ReadAll();
    ASSERT_EQ(after.size(), 24u);
    EXPECT_EQ(after[2].name, "renamed");
    EXPECT_EQ(after[2].amount, 99);
    // With the fifth record deleted, the one after it moves up to index 4.
    EXPECT_EQ(after[4].name, before[5].name);
    EXPECT_EQ(Contents(after), SourceContents());
    EXPECT_EQ(SourceCalls(), calls);
    // Record property 1: the local copy of a source record, by its source id.
    std::vector<uint8_t> local(other->recordIdSize, 0xEE);
    auto property = box_->Engine<decltype(&XGetRecordProperty)>("XGetRecordProperty");
    ASSERT_EQ(property(other, 1, reinterpret_cast<SlotWord>(theirs[6].id.data()), reinterpret_cast<SlotWord>(local.data())),
              0);
    // The seventh record before the deletion is the sixth after it, hence index 6 against index 5.
    EXPECT_EQ(local, after[5].id);
    std::vector<uint8_t> gone = theirs[4].id;
    EXPECT_EQ(property(other, 1, reinterpret_cast<SlotWord>(gone.data()), reinterpret_cast<SlotWord>(local.data())),
              -1013);
    // For a deleted record the output is cleared to zeros as well as the call failing; the id of
    // the previous call does not remain.
    EXPECT_EQ(local, std::vector<uint8_t>(other->recordIdSize, 0));
    // TearDown closes the table in h_, so that must be the first cache again; the second is closed
    // here. Both have to be closed before the temporary folder is empty.
    h_ = mine;
    box_->Engine<decltype(&XCloseTable)>("XCloseTable")(other);
}

}  // namespace

namespace {

// SearchIdx on a cache: ids with keys for searches run at the source,
// existence checks, related records, and ids the source delivers itself.
class CacheIdSearchTest : public CacheTest {
protected:
    void SetUp() override {
        // Goes first because Open needs the type index and the function pointers set there.
        CacheTest::SetUp();
        ASSERT_NE(Open(), nullptr);
        using CreateFn = int (*)(void**);
        using AddFn = int (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, void**);
        auto create = reinterpret_cast<CreateFn>(dlsym(RTLD_DEFAULT, "exprCreateS"));
        auto add = reinterpret_cast<AddFn>(dlsym(RTLD_DEFAULT, "exprAddS"));
        ASSERT_TRUE(create && add);
        ASSERT_EQ(create(&list_), 0);
        const uint8_t code[10] = {25, 21, 1, 0, 0, 0, 0, 20, 0, 0};
        ASSERT_EQ(add(code, sizeof code, 1, 20, 1, &list_), 0);
        ASSERT_EQ(box_->Engine<decltype(&XIndex)>("XIndex")(h_, reinterpret_cast<SlotWord>(list_),
                                                             reinterpret_cast<SlotWord>(&number_), 1, 0), 0);
    }
    // Frees the list if SetUp got as far as creating one, then lets the base class close the table
    // and check the folder.
    void TearDown() override {
        if (list_) reinterpret_cast<int (*)(void*)>(dlsym(RTLD_DEFAULT, "exprDelS"))(list_);
        CacheTest::TearDown();
    }
    struct Entry {
        std::vector<uint8_t> id;
        std::string key;
    };
    // Starts a search, or continues after the record current names, and gives ids with keys
    // instead of whole records. A row is the id followed by keyLength bytes, 12 + 21 = 33 by
    // default; a keyLength of 0 is for searches that deliver bare ids. The buffer has 40 rows, so
    // count must not exceed that. The number delivered shows only in the size of found.
    int SearchIds(const char* text, int type, int32_t count, std::vector<Entry>* found, uint32_t keyLength = 21,
                  const std::vector<uint8_t>* current = nullptr) {
        std::vector<uint8_t> key(22, 0);
        std::memcpy(key.data() + 1, text, std::strlen(text));
        const uint32_t stride = h_->recordIdSize + keyLength;
        std::vector<uint8_t> out(stride * 40, 0);
        int r;
        if (current)
            r = box_->Engine<decltype(&XSearchNextIdx)>("XSearchNextIdx")(
                h_, number_, reinterpret_cast<SlotWord>(key.data()), 0, reinterpret_cast<SlotWord>(current->data()),
                type, reinterpret_cast<SlotWord>(&count), reinterpret_cast<SlotWord>(out.data()));
        else
            r = box_->Engine<decltype(&XSearchIdx)>("XSearchIdx")(h_, number_, reinterpret_cast<SlotWord>(key.data()),
                                                                   type, reinterpret_cast<SlotWord>(&count),
                                                                   reinterpret_cast<SlotWord>(out.data()));
        // Must not be done before the call: tests pass current as a pointer to an id inside found,
        // and clearing would destroy it while it is still needed.
        found->clear();
        for (int32_t i = 0; r == 0 && i < count; ++i) {
            const uint8_t* e = out.data() + static_cast<size_t>(i) * stride;
            // The key's text begins one byte into the key. Row 2 starts at byte 66, so its text
            // starts at 66 + 12 + 1 = 79.
            found->push_back({{e, e + h_->recordIdSize},
                              keyLength ? std::string(reinterpret_cast<const char*>(e + h_->recordIdSize + 1)) : ""});
        }
        return r;
    }
    // Reads one record by its id with the last argument 0, so that a local copy answers. An error
    // comes back as text, which makes a failed comparison show the code.
    std::string NameAt(const std::vector<uint8_t>& id) {
        std::vector<uint8_t> out(h_->recordSize + 64);
        int32_t count = 1;
        const int r = box_->Engine<decltype(&XReadRecord)>("XReadRecord")(
            h_, reinterpret_cast<SlotWord>(&count), reinterpret_cast<SlotWord>(id.data()), static_cast<SlotWord>(out.size()),
            reinterpret_cast<SlotWord>(out.data()), 0);
        if (r != 0) return "error " + std::to_string(r);
        std::vector<Rec> recs;
        Split(out, 1, &recs);
        return recs[0].name;
    }
    void* list_ = nullptr;
    int32_t number_ = 0;
};

TEST_F(CacheIdSearchTest, SearchesAtTheSourceGiveLocalIdsWithKeys) {
    std::vector<Entry> found;
    ASSERT_EQ(SearchIds("name 1", 2, 4, &found), 0);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].key, "name 10");
    EXPECT_EQ(found[3].key, "name 13");
    EXPECT_EQ(bytes::Get32(found[2].id.data()), 12u);  // the source's id leads
    const int calls = SourceCalls();
    EXPECT_EQ(NameAt(found[2].id), "name 12");  // a local copy
    EXPECT_EQ(SourceCalls(), calls);
    // Continues after the fourth match, "name 13", so six of the ten are left.
    ASSERT_EQ(SearchIds("name 1", 2, 10, &found, 21, &found.back().id), 0);
    ASSERT_EQ(found.size(), 6u);
    EXPECT_EQ(found[5].key, "name 19");
}

TEST_F(CacheIdSearchTest, ExistenceChecksFillInCachedPlacesOnly) {
    std::vector<Rec> first;
    int32_t count = 5;
    ASSERT_EQ(ReadBatch(true, true, nullptr, &count, &first), 0);  // records 1 to 5 cached
    std::vector<Entry> found;
    ASSERT_EQ(SearchIds("name 0", 19, 20, &found), 0);
    // All nine names from "name 01" to "name 09" are reported, although only five of them are
    // cached.
    ASSERT_EQ(found.size(), 9u);
    EXPECT_EQ(found[2].key, "name 03");
    EXPECT_EQ(found[2].id, first[2].id);  // cached: its local place
    // Index 7 is record 8, which was not among the five read. The check leaves it without a local
    // place instead of fetching it.
    EXPECT_EQ(bytes::Get32(found[7].id.data() + 4), 0x3FFFFFFFu);  // not cached: none
    // An existence check cannot be continued from a given record.
    EXPECT_EQ(SearchIds("name 0", 19, 20, &found, 21, &first[0].id), kEngineBadArgument);
}

TEST_F(CacheIdSearchTest, RelatedRecordIdsNameTheCompanionTable) {
    auto rename = box_->Source<void (*)(uint32_t, const char*)>("SlowRename");
    for (uint32_t id : {4u, 8u}) rename(id, "pair");
    std::vector<Entry> found;
    ASSERT_EQ(SearchIds("pair", 18, 10, &found), 0);
    ASSERT_EQ(found.size(), 2u);
    // The first 4 bytes are still the source's id, also in an id that points into the companion
    // table.
    EXPECT_EQ(bytes::Get32(found[1].id.data()), 8u);
    EXPECT_EQ(bytes::Get32(found[1].id.data() + 4) & 0xC0000000u, 0x80000000u);
    EXPECT_EQ(NameAt(found[1].id), "pair");
    // After the first of the two related records just one is left.
    ASSERT_EQ(SearchIds("pair", 18, 10, &found, 21, &found[0].id), 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(bytes::Get32(found[0].id.data()), 8u);
}

// An extended query's sort list counts fields from 1; the cache keeps it
// counted from 0, so that related records are keyed on the right field.
TEST_F(CacheIdSearchTest, ExtendedQueryKeysCountFieldsFromOne) {
    using CreateFn = int (*)(void**);
    using AddFn = int (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, void**);
    auto create = reinterpret_cast<CreateFn>(dlsym(RTLD_DEFAULT, "exprCreateS"));
    auto add = reinterpret_cast<AddFn>(dlsym(RTLD_DEFAULT, "exprAddS"));
    void* sortList = nullptr;
    ASSERT_EQ(create(&sortList), 0);
    // The same list as in SetUp except for one byte, the field number: 1 here and 0 there, for the
    // same field.
    const uint8_t code[10] = {25, 21, 1, 1, 0, 0, 0, 20, 0, 0};  // NAME as field 1
    ASSERT_EQ(add(code, sizeof code, 1, 20, 1, &sortList), 0);
    int32_t handle = 0;
    ASSERT_EQ(box_->Engine<decltype(&XExtCreate)>("XExtCreate")(h_, reinterpret_cast<SlotWord>(sortList),
                                                                 reinterpret_cast<SlotWord>(&handle), 0, 0),
              0);
    // Deleted before the search that depends on it, so the cache must not rely on the caller's
    // list after XExtCreate.
    reinterpret_cast<int (*)(void*)>(dlsym(RTLD_DEFAULT, "exprDelS"))(sortList);
    ASSERT_EQ(handle, 7);
    box_->Source<void (*)(uint32_t, const char*)>("SlowRename")(6, "single");
    // SearchIds passes number_ as the index, so this directs it to the query instead of the index
    // made in SetUp.
    number_ = handle;
    std::vector<Entry> found;
    ASSERT_EQ(SearchIds("single", 18, 10, &found), 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].key, "single");
    EXPECT_EQ(NameAt(found[0].id), "single");
    // Without a sort list the source answers alone.
    int32_t none = 0;
    EXPECT_EQ(box_->Engine<decltype(&XExtCreate)>("XExtCreate")(h_, 0, reinterpret_cast<SlotWord>(&none), 0, 0), 0);
}

TEST_F(CacheIdSearchTest, DeliveredIdsBecomeLocalRecordsReadTenAtATime) {
    box_->Source<void (*)(int)>("SlowSetProperty13")(1);
    // The tests below count record reads from this point.
    const int reads = Counter(kReadRecord);
    std::vector<Entry> found;
    ASSERT_EQ(SearchIds("name", 20, 12, &found, 0), 0);
    ASSERT_EQ(found.size(), 10u);  // one batch of the source
    // The source gave ids only. Their ten records are fetched together, not with one read for each
    // id.
    EXPECT_EQ(Counter(kReadRecord), reads + 1);  // completed in one read
    const int calls = SourceCalls();
    // The fetched records are local now, so their names can be read without the source.
    EXPECT_EQ(NameAt(found[0].id), "name 01");
    EXPECT_EQ(NameAt(found[9].id), "name 10");
    EXPECT_EQ(SourceCalls(), calls);
    ASSERT_EQ(SearchIds("name", 20, 12, &found, 0, &found.back().id), 0);
    ASSERT_EQ(found.size(), 10u);
    EXPECT_EQ(NameAt(found[0].id), "name 11");
    // Without the conversion the source's ids come through as they are.
    box_->Source<void (*)(int)>("SlowSetProperty13")(2);
    ASSERT_EQ(SearchIds("name 2", 17, 12, &found, 0), 0);
    // "name 20" to "name 25", starting with the source's id 20.
    ASSERT_EQ(found.size(), 6u);
    EXPECT_EQ(bytes::Get32(found[0].id.data()), 20u);
    // A delivered id whose record the source no longer has: -1005.
    box_->Source<void (*)(int)>("SlowSetProperty13")(1);
    box_->Source<void (*)(uint32_t)>("SlowGhostId")(999);
    // One id without a record makes the whole search fail, and SearchIds returns no entries.
    EXPECT_EQ(SearchIds("name", 20, 5, &found, 0), -1005);
}

}  // namespace

namespace {

// Altering the source through its cache: a transaction around the change,
// then a new cache over the altered source takes the old one's place.
TEST_F(CacheTest, AlterTableGivesANewCacheOverTheAlteredSource) {
    ASSERT_NE(Open(), nullptr);
    const std::vector<Rec> before = ReadAll();
    // A copy, because the handle these descriptors belong to is about to be replaced.
    std::vector<FieldDescriptor> fields(h_->fields, h_->fields + h_->fieldCount);
    fields.push_back(FieldDescriptor{0, 10, 2, "EXTRA", 3, 3, 0, 0, 0});
    TableHandle* old = h_;
    const int holds = Counter(kHold), flushes = Counter(kFlush);
    // Takes the address of h_ and puts the new cache's handle there. The old handle must not be
    // used afterwards; it is only compared below.
    ASSERT_EQ(box_->Engine<decltype(&XAlterTable)>("XAlterTable")(&h_, 4, reinterpret_cast<SlotWord>(fields.data())),
              0);
    ASSERT_NE(h_, nullptr);
    EXPECT_NE(h_, old);
    EXPECT_EQ(h_->fieldCount, 4u);
    EXPECT_EQ(std::string(h_->fields[3].name), "EXTRA");
    // Exactly one transaction is begun at the source and one is ended.
    EXPECT_EQ(Counter(kHold), holds + 1);
    EXPECT_EQ(Counter(kFlush), flushes + 1);
    EXPECT_EQ(Contents(ReadAll()), Contents(before));
    // Insert works with the new layout: with four fields the id place has moved from byte 21 to
    // byte 25.
    ASSERT_EQ(Insert("after", 7), 0);
    EXPECT_EQ(Contents(ReadAll()), SourceContents());
    // A refused change leaves a cache all the same, and says why.
    EXPECT_EQ(box_->Engine<decltype(&XAlterTable)>("XAlterTable")(&h_, 2, reinterpret_cast<SlotWord>(fields.data())),
              -2008);
    // Even after the error h_ is a usable table, which TearDown closes as usual.
    ASSERT_NE(h_, nullptr);
    EXPECT_EQ(Contents(ReadAll()), SourceContents());
}

// The search that ends a print run hands its records over without keeping
// them.
TEST_F(CacheTest, SearchEndingAPrintRunStoresNothing) {
    ASSERT_NE(Open(), nullptr);
    // A variable of the engine, not a function: the address found is used as a pointer to int.
    int* done = box_->Engine<int*>("doneprint");
    ASSERT_NE(done, nullptr);
    std::vector<uint8_t> key(22, 0);
    std::memcpy(key.data() + 1, "name 2", 6);
    std::vector<uint8_t> out(static_cast<size_t>(h_->recordSize) * 10);
    int32_t count = 10;
    *done = 1;
    const int r = box_->Engine<decltype(&XSearch)>("XSearch")(h_, 1, reinterpret_cast<SlotWord>(key.data()), 2,
                                                              reinterpret_cast<SlotWord>(&count),
                                                              static_cast<SlotWord>(out.size()),
                                                              reinterpret_cast<SlotWord>(out.data()));
    *done = 0;
    // The flag is back at 0 before an assertion can leave the test, because the later tests use
    // the same engine.
    ASSERT_EQ(r, 0);
    std::vector<Rec> found;
    Split(out, count, &found);
    ASSERT_EQ(found.size(), 6u);
    EXPECT_EQ(found[5].name, "name 25");
    EXPECT_EQ(bytes::Get32(found[0].id.data() + 4), 0x3FFFFFFFu);  // no local copy
    // Nothing was stored: the cache holds no copy of a found record.
    std::vector<uint8_t> local(h_->recordIdSize);
    // Record property 1 looks for the local copy of a source record and fails with -1013 when
    // there is none, as it does for a deleted record.
    EXPECT_EQ(box_->Engine<decltype(&XGetRecordProperty)>("XGetRecordProperty")(
                  h_, 1, reinterpret_cast<SlotWord>(found[0].id.data()), reinterpret_cast<SlotWord>(local.data())),
              -1013);
}

}  // namespace
