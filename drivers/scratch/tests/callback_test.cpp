// Caches fed by a select's callbacks: rows fetched one at a time as far as
// they are read, memo values stored as they come, changes passed to the
// callbacks first, re-reads, counts, unlock and close.
#include <map>

#include "cache_callbacks.h"
#include "scratch_fixture.h"

namespace {

using namespace cache_source;

// A fake select: rows by source id, with a memo per row, and a log of calls.
struct FakeSelect {
    std::map<uint32_t, Row> rows;
    std::map<uint32_t, std::string> memos;
    // Position of the sequential read. It is unset until Fill points it at the first row, so Fill
    // has to run before a cache fetches anything. Adding rows to the map leaves it valid, but
    // erasing the row it stands on would not.
    std::map<uint32_t, Row>::iterator next;
    int readNext = 0, readDirect = 0, lastRefetch = -1, unlock = 0, close = 0, count = 0, insert = 0, modify = 0,
        remove = 0, writeMemo = 0;
    // Does two jobs: zero or more is the row count to hand out, while a negative value is returned
    // as the callback's error code.
    int32_t countAnswer = kEngineBadArgument;
    TableHandle* closedTable = nullptr;
    std::vector<uint32_t> deleted;
    // Starts well above the ids Fill gives out, so an inserted row can't overwrite a filled one in
    // these tests.
    uint32_t nextId = 100;
};

// The context word is the address of the FakeSelect, as MakeCache stores it in the source block,
// so each callback reaches its state without globals.
FakeSelect* Of(SlotWord context) { return reinterpret_cast<FakeSelect*>(context); }
// Address of the record id inside a record buffer: past 8 bytes, 4 bytes per field and one more
// byte. With five fields that is offset 29. The select's own id takes the first four bytes there.
uint8_t* IdIn(TableHandle* h, RecordBuffer* b) { return reinterpret_cast<uint8_t*>(b) + 8 + 4 * h->fieldCount + 1; }

// Builds a record the way a select would deliver it. Fields without a value are skipped after the
// initialisation, and the source id is written last, straight into the buffer.
void FillRow(TableHandle* h, uint32_t id, const Row& row, const std::string& memo, RecordBuffer* b, uint32_t size) {
    DataBuffInit(h->fieldCount, h->recordIdSize, b);
    if (row.name) DataBuffSetValue(&h->fields[0], b, size, row.name->c_str());
    if (row.amount) DataBuffSetValue(&h->fields[1], b, size, &*row.amount);
    // The size passed counts the terminating zero, so "memo of row 7" with its 13 characters goes
    // in as 14 bytes. WriteMemoRow takes that byte off again.
    if (!memo.empty()) SetMemoValue(&h->fields[4], b, size, memo.c_str(), static_cast<uint32_t>(memo.size() + 1));
    bytes::Put32(IdIn(h, b), id);
}

// The reverse of FillRow for name and amount only; the other members of Row stay empty. A null
// value pointer leaves the optional empty, which keeps null distinct from an empty string or zero.
Row RowOf(TableHandle* h, RecordBuffer* b) {
    Row row;
    if (auto* v = DataBuffGetValuePtr(&h->fields[0], b)) row.name = static_cast<const char*>(v);
    if (auto* v = DataBuffGetValuePtr(&h->fields[1], b)) {
        double d;
        // Copied bytewise because the value sits in a packed byte buffer and may not be aligned
        // for a double.
        std::memcpy(&d, v, 8);
        row.amount = d;
    }
    return row;
}

int ReadNextRow(TableHandle* h, SlotWord context, SlotWord size, RecordBuffer* b) {
    FakeSelect* s = Of(context);
    // Counted before the end check, so the call that finds no more rows counts too: reading n rows
    // to the end gives n + 1.
    ++s->readNext;
    if (s->next == s->rows.end()) return 1000;
    FillRow(h, s->next->first, s->next->second, s->memos[s->next->first], b, static_cast<uint32_t>(size));
    ++s->next;
    return 0;
}
// Looks a row up by the leading four bytes of its id and leaves the sequential position alone, so
// it can be mixed with ReadNextRow. The refetch flag is only recorded for the tests; the row
// returned is the same either way.
int ReadDirectRow(TableHandle* h, SlotWord context, const uint8_t* id, SlotWord refetch, SlotWord size,
                  RecordBuffer* b) {
    FakeSelect* s = Of(context);
    ++s->readDirect;
    s->lastRefetch = static_cast<int>(refetch);
    const auto it = s->rows.find(bytes::Get32(id));
    if (it == s->rows.end()) return -1013;
    FillRow(h, it->first, it->second, s->memos[it->first], b, static_cast<uint32_t>(size));
    return 0;
}
int UnlockRow(SlotWord context) { return ++Of(context)->unlock, 0; }
int CloseSelect(TableHandle* h, SlotWord context) {
    ++Of(context)->close;
    Of(context)->closedTable = h;
    return 0;
}
int CountRows(TableHandle*, SlotWord context, int32_t* count, SlotWord) {
    FakeSelect* s = Of(context);
    ++s->count;
    // The caller's count is written only on success; on an error it keeps its old value.
    if (s->countAnswer >= 0) *count = s->countAnswer;
    return s->countAnswer >= 0 ? 0 : s->countAnswer;
}
int InsertRow(TableHandle* h, SlotWord context, RecordBuffer* b) {
    FakeSelect* s = Of(context);
    ++s->insert;
    const uint32_t id = s->nextId++;
    s->rows[id] = RowOf(h, b);
    // Puts the new id into the caller's buffer, which is how the cache learns it: the first insert
    // comes back as 100.
    bytes::Put32(IdIn(h, b), id);
    return 0;
}
int ModifyRow(TableHandle* h, SlotWord context, RecordBuffer* b, SlotWord) {
    FakeSelect* s = Of(context);
    ++s->modify;
    const auto it = s->rows.find(bytes::Get32(IdIn(h, b)));
    if (it == s->rows.end()) return -1013;
    // Replaces the whole row, so a field that is null in the buffer becomes null in the select as
    // well.
    it->second = RowOf(h, b);
    return 0;
}
int DeleteRows(TableHandle* h, SlotWord context, SlotWord count, const uint8_t* ids) {
    FakeSelect* s = Of(context);
    ++s->remove;
    for (SlotWord i = 0; i < count; ++i) {
        // The ids lie back to back at the table's full record id size, not at four bytes, although
        // only the first four of each are the select's id.
        const uint32_t id = bytes::Get32(ids + i * h->recordIdSize);
        s->deleted.push_back(id);
        s->rows.erase(id);
    }
    return 0;
}
int WriteMemoRow(TableHandle*, SlotWord context, const uint8_t* id, SlotWord, const uint8_t* data, SlotWord length) {
    FakeSelect* s = Of(context);
    ++s->writeMemo;
    // The length includes the terminating zero: "a new memo" arrives as 11 bytes and is stored as
    // 10 characters. A length of zero stores an empty memo instead of wrapping below zero.
    s->memos[bytes::Get32(id)].assign(reinterpret_cast<const char*>(data), length > 0 ? length - 1 : 0);
    return 0;
}

class CallbackTest : public ScratchTest {
protected:
    // Writes rows 1 to n and rewinds the sequential read. Rows above n from an earlier call stay
    // and the call counters are not reset, so Fill(3) after Fill(7) still leaves seven rows.
    void Fill(int n) {
        for (int i = 1; i <= n; ++i) {
            select_.rows[static_cast<uint32_t>(i)] = Row{"row " + std::to_string(i), i * 2.0, {}, {}};
            select_.memos[static_cast<uint32_t>(i)] = "memo of row " + std::to_string(i);
        }
        select_.next = select_.rows.begin();
    }
    // Makes a table whose source block points at select_. The block starts zeroed, so a callback
    // not set here is absent. With writable false none of the change callbacks is given, nor
    // read-direct, whatever withReadDirect says.
    TableHandle* MakeCache(bool writable = true, bool withReadDirect = true) {
        CacheSourceBlock b{};
        b.words[kContext] = reinterpret_cast<SlotWord>(&select_);
        b.words[kSourceIdSize] = writable ? 4 : 0;
        b.words[kReadOnly] = writable ? 0 : 1;
        b.words[kReadNext] = reinterpret_cast<SlotWord>(&ReadNextRow);
        b.words[kClose] = reinterpret_cast<SlotWord>(&CloseSelect);
        b.words[kCount] = reinterpret_cast<SlotWord>(&CountRows);
        b.words[kProperty9] = 1;
        if (writable) {
            if (withReadDirect) b.words[kReadDirect] = reinterpret_cast<SlotWord>(&ReadDirectRow);
            b.words[kUnlock] = reinterpret_cast<SlotWord>(&UnlockRow);
            b.words[kInsert] = reinterpret_cast<SlotWord>(&InsertRow);
            b.words[kModify] = reinterpret_cast<SlotWord>(&ModifyRow);
            b.words[kDelete] = reinterpret_cast<SlotWord>(&DeleteRows);
            b.words[kWriteMemo] = reinterpret_cast<SlotWord>(&WriteMemoRow);
        }
        return Make(TestFields(), nullptr, &b);
    }
    std::string Memo(TableHandle* h, const std::vector<uint8_t>& id) {
        std::vector<uint8_t> out(256);
        // Goes in as the room in the buffer; a zero afterwards is taken as an empty memo.
        uint32_t size = static_cast<uint32_t>(out.size()), length = 0;
        EXPECT_EQ(ReadMemo(h, id.data(), 4, nullptr, &size, out.data(), &length, nullptr), 0);
        return size ? std::string(reinterpret_cast<char*>(out.data())) : std::string();
    }
    std::vector<std::string> Names(TableHandle* h) {
        std::vector<std::string> names;
        for (const Row& r : ReadAll(h).rows) names.push_back(r.name.value_or("<null>"));
        return names;
    }
    FakeSelect select_;
};

TEST_F(CallbackTest, RowsAreFetchedAsFarAsTheyAreReadAndOnlyOnce) {
    Fill(12);
    TableHandle* h = MakeCache();
    std::vector<uint8_t> out(h->recordSize * 4 + 256);
    int32_t count = 4;
    ASSERT_EQ(ReadFirst(h, 0, &count, static_cast<SlotWord>(out.size()), reinterpret_cast<RecordBuffer*>(out.data())),
              0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(select_.readNext, 4);
    Read all = ReadAll(h);
    ASSERT_EQ(all.rows.size(), 12u);
    EXPECT_EQ(all.rows[11], (Row{"row 12", 24.0, {}, {}}));
    EXPECT_EQ(select_.readNext, 13);  // twelve rows and the end
    // The record id leads with the select's id; the memo came with the row.
    EXPECT_EQ(bytes::Get32(all.ids[6].data()), 7u);
    EXPECT_EQ(Memo(h, all.ids[6]), "memo of row 7");
    Read again = ReadAll(h, 0, false);
    EXPECT_EQ(again.rows.size(), 12u);
    // The end was remembered, so a second full pass makes no further call, not even one to find
    // the end again.
    EXPECT_EQ(select_.readNext, 13);
    int32_t n = 0;
    EXPECT_EQ(RecordCount(h, &n, 0), 0);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(select_.count, 0);  // the source is exhausted: counted locally
}

TEST_F(CallbackTest, CountsComeFromTheCallbackOrFromLoadingEveryRow) {
    Fill(7);
    TableHandle* h = MakeCache();
    int32_t n = -1;
    // With a last argument of 0 the callback's refusal is passed on and no row is fetched.
    EXPECT_EQ(RecordCount(h, &n, 0), kEngineBadArgument);
    EXPECT_EQ(select_.readNext, 0);
    select_.countAnswer = 5;  // a select that knows its count answers it
    EXPECT_EQ(RecordCount(h, &n, 0), 0);
    EXPECT_EQ(n, 5);
    select_.countAnswer = kEngineBadArgument;
    // With a last argument of 1 the same refusal makes the cache load everything and count it:
    // seven rows plus the call that finds the end make eight.
    EXPECT_EQ(RecordCount(h, &n, 1), 0);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(select_.readNext, 8);
    select_.countAnswer = -1037;  // any other failure is the answer
    Fill(3);
    TableHandle* h2 = MakeCache();
    EXPECT_EQ(RecordCount(h2, &n, 1), -1037);
}

TEST_F(CallbackTest, ReadLastLoadsEveryRow) {
    Fill(9);
    TableHandle* h = MakeCache();
    std::vector<uint8_t> out(h->recordSize * 2 + 256);
    int32_t count = 2;
    ASSERT_EQ(ReadLast(h, 0, &count, static_cast<SlotWord>(out.size()), reinterpret_cast<RecordBuffer*>(out.data())),
              0);
    ASSERT_EQ(count, 2);
    // The first record in the buffer is the last row, so ReadLast fills it from the end backwards.
    EXPECT_EQ(FromBuffer(h, out.data()).name, "row 9");
    EXPECT_EQ(select_.readNext, 10);
}

TEST_F(CallbackTest, ChangesReachTheCallbacksBeforeTheCopy) {
    Fill(3);
    TableHandle* h = MakeCache();
    Read all = ReadAll(h);
    ASSERT_EQ(all.rows.size(), 3u);
    const auto id = Insert(h, {"new", 1.0, {}, {}});
    EXPECT_EQ(select_.insert, 1);
    EXPECT_EQ(bytes::Get32(id.data()), 100u);  // the id the callback gave
    EXPECT_EQ(select_.rows[100].name, "new");
    ASSERT_EQ(Modify(h, all.ids[1], {"changed", 9.0, {}, {}}), 0);
    EXPECT_EQ(select_.modify, 1);
    EXPECT_EQ(select_.rows[2].name, "changed");
    uint8_t ref[5];
    const std::string text = "a new memo";
    ASSERT_EQ(WriteMemo(h, all.ids[0].data(), 4, ref, static_cast<SlotWord>(text.size() + 1),
                        reinterpret_cast<const uint8_t*>(text.c_str())),
              0);
    EXPECT_EQ(select_.writeMemo, 1);
    EXPECT_EQ(select_.memos[1], text);
    EXPECT_EQ(Memo(h, all.ids[0]), text);
    ASSERT_EQ(DeleteRecord(h, 1, all.ids[2].data()), 0);
    EXPECT_EQ(select_.deleted, std::vector<uint32_t>{3});
    // Reads through the cache after all the changes: row 3 is gone, row 2 has its new name and the
    // inserted row comes last.
    EXPECT_EQ(Names(h), (std::vector<std::string>{"row 1", "changed", "new"}));
    EXPECT_EQ(UnlockRecord(h), 0);
    EXPECT_EQ(select_.unlock, 1);
}

TEST_F(CallbackTest, ReadOnlyOrMissingCallbacksRefuseChanges) {
    Fill(2);
    TableHandle* ro = MakeCache(false);
    Read all = ReadAll(ro);
    ASSERT_EQ(all.rows.size(), 2u);
    auto b = Buffer(ro, {"x", {}, {}, {}});
    EXPECT_EQ(InsertRecord(ro, reinterpret_cast<RecordBuffer*>(b.data()), static_cast<SlotWord>(b.size())),
              kEngineAccessDenied);
    EXPECT_EQ(Modify(ro, all.ids[0], {"y", {}, {}, {}}), kEngineAccessDenied);
    EXPECT_EQ(DeleteRecord(ro, 1, all.ids[0].data()), kEngineAccessDenied);
    // The counters only ever rise from zero, so a zero sum proves that none of the three callbacks
    // ran.
    EXPECT_EQ(select_.insert + select_.modify + select_.remove, 0);
    EXPECT_EQ(Names(ro), (std::vector<std::string>{"row 1", "row 2"}));
    // Without a read-direct callback a refetch reads the local copy, and
    // ReadDirect does nothing.
    Fill(2);
    // Shares select_ with the first cache, which had read it to the end. Without the rewind by
    // Fill this one would find no rows.
    TableHandle* h = MakeCache(true, false);
    all = ReadAll(h);
    std::vector<uint8_t> out(h->recordSize + 256);
    ASSERT_EQ(ReadRecord(h, &kOneRecord, all.ids[1].data(), static_cast<SlotWord>(out.size()),
                         reinterpret_cast<RecordBuffer*>(out.data()), 1),
              0);
    EXPECT_EQ(FromBuffer(h, out.data()).name, "row 2");
    EXPECT_EQ(ReadDirect(h, all.ids[1].data(), static_cast<SlotWord>(out.size()),
                         reinterpret_cast<RecordBuffer*>(out.data()), 1),
              0);
    EXPECT_EQ(select_.readDirect, 0);
}

TEST_F(CallbackTest, RefetchRewritesTheCopyAndReadDirectLeavesItUnlessAsked) {
    Fill(3);
    TableHandle* h = MakeCache();
    Read all = ReadAll(h);
    // Changed directly in the select, so the cache has no notice of it and still holds "row 2".
    select_.rows[2].name = "changed behind";
    select_.memos[2] = "memo changed behind";
    std::vector<uint8_t> out(h->recordSize + 256);
    auto* rb = reinterpret_cast<RecordBuffer*>(out.data());
    ASSERT_EQ(ReadDirect(h, all.ids[1].data(), static_cast<SlotWord>(out.size()), rb, 0), 0);
    EXPECT_EQ(select_.lastRefetch, 0);
    EXPECT_EQ(FromBuffer(h, out.data()).name, "changed behind");
    // The direct read returned the new name but left the stored copy as it was.
    EXPECT_EQ(Names(h)[1], "row 2");
    // The last argument of 1 asks for a refetch, which goes through the same callback but also
    // replaces the stored row and its memo, as the reads below confirm.
    ASSERT_EQ(ReadRecord(h, &kOneRecord, all.ids[1].data(), static_cast<SlotWord>(out.size()), rb, 1), 0);
    EXPECT_EQ(select_.lastRefetch, 1);
    EXPECT_EQ(FromBuffer(h, out.data()).name, "changed behind");
    Read after = ReadAll(h);
    EXPECT_EQ(after.rows[1].name, "changed behind");
    EXPECT_EQ(Memo(h, after.ids[1]), "memo changed behind");
}

TEST_F(CallbackTest, ClosingCallsTheCloseCallbackWithTheTable) {
    Fill(1);
    TableHandle* h = MakeCache();
    Close(h);
    EXPECT_EQ(select_.close, 1);
    // After Close the handle is only compared as an address, not read through.
    EXPECT_EQ(select_.closedTable, h);
}

}  // namespace
