// Record changes through the slots on keyed tables pxlib wrote: inserts,
// changes in place and moving a record to a new key, deletes, refusals that
// leave the table as it was, and a random run against a model; pxlib then
// reads the records we wrote.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "px_driver_state.h"
#include "px_password.h"
#include "px_record_write.h"
#include "px_fixture.h"
#include "px_slots.h"
#include "px_table.h"
#include "px_values.h"
#include "px_walk.h"
#include "pxlib_keyed.h"
#include "slot_records.h"

using namespace lqpdx;

namespace {

const std::vector<KeyedField> kChangesFields = {{"ID", pxfLong, 4},  {"NAME", pxfAlpha, 12}, {"AMT", pxfNumber, 8},
                                         {"DAY", pxfDate, 4}, {"QTY", pxfShort, 2},   {"OK", pxfLogical, 1}};
// 4 + 12 + 8 + 4 + 2 + 1, with the columns at offsets 0, 4, 16, 24, 28 and 30.
constexpr size_t kChangesRecordSize = 31;

// A row as the tests think of it. Only NAME and DAY can be blank here; a zero in AMT, QTY or OK is
// a real value.
struct ChangesRow {
    int id = 0;
    std::string name;   // empty: blank
    double amt = 0;
    uint32_t day = 0;   // 0: blank
    int qty = 0;
    bool ok = false;
    bool operator==(const ChangesRow&) const = default;
};

// The same id and version give the same row, so a model need not keep stored bytes. MakeRow(20, 5)
// is name "n20v5", amt 25, no day (20 is a multiple of 4), qty 145 - 15000 = -14855 and ok true.
ChangesRow MakeRow(int id, int version) {
    ChangesRow r;
    r.id = id;
    // Names are left blank where id + version is a multiple of 9, so changes also turn blanks into
    // values and back.
    if ((id + version) % 9 != 0) r.name = "n" + std::to_string(id) + "v" + std::to_string(version);
    r.amt = id * 1.5 - version;
    if (id % 4 != 0) r.day = 730000u + static_cast<uint32_t>(id + version);
    // Stays within -15000 to 14999 for the ids and versions used, well inside a short and away
    // from its blank form -32768.
    r.qty = (id * 7 + version) % 30000 - 15000;
    r.ok = (id + version) % 2 == 1;
    return r;
}

// The stored form of a row, built with the format helpers pxlib agrees with.
std::string ChangesStored(const ChangesRow& r) {
    // Zero bytes are the blank form of a column, so a name or day without a value needs no more
    // than this fill.
    std::string s(kChangesRecordSize, '\0');
    auto* p = reinterpret_cast<uint8_t*>(s.data());
    PutLongField(r.id, p);
    PutAlphaValue(r.name, 12, false, p + 4);
    PutNumberField(r.amt, p + 16);
    if (r.day) PutKeyInt32(static_cast<int32_t>(r.day), p + 24);
    PutShortField(r.qty, p + 28);
    PutLogicalField(r.ok, p + 30);
    return s;
}

// A RecordBuffer of the table holding `r` (blank columns without values)
// and the record id `id`.
std::vector<uint8_t> ChangesBufferOf(const ChangesRow& r, const std::vector<uint8_t>& id) {
    // Layout: total size in bytes 0 to 3, column count at 6, one 4-byte offset per column from 8,
    // the record id at 33 (8 + 24 + 1), and the values from 37 on.
    const uint32_t n = 6, idAt = 8 + 4 * n + 1;
    std::vector<uint8_t> b(idAt + 4);
    b[6] = static_cast<uint8_t>(n);
    std::memcpy(b.data() + idAt, id.data(), 4);
    // Appends a value and notes where it starts in the column's offset word. A column that is
    // never put keeps offset 0, which means no value.
    const auto put = [&](uint32_t slot, const void* v, size_t size) {
        const uint32_t at = static_cast<uint32_t>(b.size());
        b.insert(b.end(), static_cast<const uint8_t*>(v), static_cast<const uint8_t*>(v) + size);
        // The data pointer is fetched again because the insert above may have moved the buffer.
        std::memcpy(b.data() + 8 + 4 * slot, &at, 4);
    };
    // The long and the short column both travel as doubles, the logical one as a 16-bit value;
    // only the stored form is narrower.
    const double id64 = r.id, qty = r.qty;
    const int16_t ok = r.ok ? 1 : 0;
    put(0, &id64, 8);
    // The terminating zero is part of the value.
    if (!r.name.empty()) put(1, r.name.c_str(), r.name.size() + 1);
    put(2, &r.amt, 8);
    if (r.day) put(3, &r.day, 4);
    put(4, &qty, 8);
    put(5, &ok, 2);
    // The size is known only after the last value was appended.
    const uint32_t size = static_cast<uint32_t>(b.size());
    std::memcpy(b.data(), &size, 4);
    return b;
}

// Works for buffers of six columns only: that is where the id starts at 33.
std::vector<uint8_t> IdIn(const std::vector<uint8_t>& b) { return {b.begin() + 33, b.begin() + 37}; }

class PxChanges : public ::testing::Test {
protected:
    void Write(const std::vector<ChangesRow>& rows) {
        std::vector<std::string> records;
        for (const ChangesRow& r : rows) records.push_back(ChangesStored(r));
        ASSERT_TRUE(WriteKeyedTable(stem_, kChangesFields, 1, records, true));
    }
    // h_ and t_ are two views of one open table and are set and cleared together.
    void Open(SlotWord flags = 0) {
        SlotWord block[2] = {flags, 0};
        TableHandle* h = nullptr;
        ASSERT_EQ(OpenTable(0, (stem_ + ".DB").c_str(), &h, block, nullptr), 0);
        h_ = h;
        t_ = AsPx(h);
    }
    // Can be called again after a test has closed the table; TearDown relies on that.
    void Close() {
        if (h_) {
            EXPECT_EQ(CloseTable(h_), 0);
        }
        h_ = nullptr;
        t_ = nullptr;
    }
    void TearDown() override {
        Close();
        PxResetDriverForTests();
    }
    // The id goes in as EE bytes, so a caller can tell a refused insert, which must leave them,
    // from a successful one, which writes the new key there.
    int Insert(const ChangesRow& r, std::vector<uint8_t>* id = nullptr) {
        std::vector<uint8_t> b = ChangesBufferOf(r, std::vector<uint8_t>(4, 0xEE));
        const int status = InsertRecord(h_, Rb(b), 0);
        if (id) *id = IdIn(b);
        return status;
    }
    // The buffer names the record to change by its old id while the row carries the key it shall
    // have. `id` is filled in after a refusal too, so tests can check that it was left alone.
    int Modify(int oldId, const ChangesRow& r, std::vector<uint8_t>* id = nullptr) {
        std::vector<uint8_t> b = ChangesBufferOf(r, LongIdKey(oldId));
        const int status = ModifyRecord(h_, Rb(b), 0);
        if (id) *id = IdIn(b);
        return status;
    }
    // The ids go in back to back, four bytes each, with their number beside them.
    int Delete(const std::vector<int>& ids) {
        std::vector<uint8_t> run;
        for (int id : ids) {
            const std::vector<uint8_t> k = LongIdKey(id);
            run.insert(run.end(), k.begin(), k.end());
        }
        return DeleteRecord(h_, static_cast<SlotWord>(ids.size()), run.data());
    }
    // The stored records in chain (key) order.
    std::vector<std::string> Chain() {
        std::vector<std::string> out;
        PxCursor c;
        // The cap ends the walk should a damaged chain run in a circle.
        while (PxStep(t_, &c, 1) == 0 && out.size() < 100000) {
            const uint8_t* p = PxAt(t_, c);
            out.emplace_back(reinterpret_cast<const char*>(p), kChangesRecordSize);
        }
        return out;
    }
    std::string Find(int id) {
        PxCursor c;
        const std::vector<uint8_t> k = LongIdKey(id);
        if (PxFindRecord(t_, k.data(), &c) != 0) return "<none>";
        return std::string(reinterpret_cast<const char*>(PxAt(t_, c)), kChangesRecordSize);
    }
    int32_t Count() {
        // Starts at -1 so that a count never filled in cannot pass for an empty table.
        int32_t n = -1;
        EXPECT_EQ(RecordCount(h_, &n, 0), 0);
        return n;
    }
    // The map is ordered by id, which is the table's key order, so the result compares directly
    // with Chain and with pxlib's records.
    static std::vector<std::string> Expected(const std::map<int, ChangesRow>& model) {
        std::vector<std::string> out;
        for (const auto& [id, r] : model) out.push_back(ChangesStored(r));
        return out;
    }

    PxTempFolder folder_;
    std::string stem_ = folder_.File("T");
    TableHandle* h_ = nullptr;
    PxTableHandle* t_ = nullptr;
};

TEST_F(PxChanges, InsertChangeMoveAndDeleteReadBackInPxlib) {
    Write({MakeRow(10, 0), MakeRow(20, 0), MakeRow(30, 0)});
    Open();
    std::map<int, ChangesRow> model{{10, MakeRow(10, 0)}, {20, MakeRow(20, 0)}, {30, MakeRow(30, 0)}};
    EXPECT_EQ(IsKeyField(h_, &h_->fields[0]), 1);
    EXPECT_EQ(IsKeyField(h_, &h_->fields[1]), 0);
    // The program's callers name the field by its index.
    const auto byIndex = [](uintptr_t i) { return reinterpret_cast<const FieldDescriptor*>(i); };
    EXPECT_EQ(IsKeyField(h_, byIndex(0)), 1);
    EXPECT_EQ(IsKeyField(h_, byIndex(1)), 0);

    std::vector<uint8_t> id;
    ASSERT_EQ(Insert(MakeRow(15, 0), &id), 0);
    // The insert has replaced the EE bytes with the key of the new record.
    EXPECT_EQ(id, LongIdKey(15));
    model[15] = MakeRow(15, 0);

    // In place: the id stays.
    ASSERT_EQ(Modify(20, MakeRow(20, 5), &id), 0);
    EXPECT_EQ(id, LongIdKey(20));
    model[20] = MakeRow(20, 5);

    // A new key moves the record and hands out the new id; the old finds nothing.
    ASSERT_EQ(Modify(10, MakeRow(40, 1), &id), 0);
    EXPECT_EQ(id, LongIdKey(40));
    model.erase(10);
    model[40] = MakeRow(40, 1);
    std::vector<uint8_t> space(h_->recordSize);
    int32_t count = 1;
    const std::vector<uint8_t> gone = LongIdKey(10);
    // Reading by the old id must fail rather than return a neighbouring record.
    EXPECT_EQ(ReadRecord(h_, &count, gone.data(), static_cast<SlotWord>(space.size()),
                         reinterpret_cast<RecordBuffer*>(space.data()), 0), -1013);

    // Columns without values are stored blank.
    ChangesRow blank;
    blank.id = 25;
    std::vector<uint8_t> b = ChangesBufferOf(blank, LongIdKey(0));
    // Clears the offset words of columns 1 to 5. Their value bytes are still in the buffer, but
    // without an offset they do not count.
    std::memset(b.data() + 8 + 4, 0, 4 * 5);
    ASSERT_EQ(InsertRecord(h_, Rb(b), 0), 0);
    // Expected: the key and otherwise zero bytes. ChangesStored cannot build this, as it would
    // write AMT, QTY and OK as real zeros.
    std::string blankStored(kChangesRecordSize, '\0');
    PutLongField(25, reinterpret_cast<uint8_t*>(blankStored.data()));
    EXPECT_EQ(Find(25), blankStored);

    // Delete of three with a missing second: the first stays deleted.
    EXPECT_EQ(Delete({15, 16, 30}), -1013);
    model.erase(15);

    std::vector<std::string> want = Expected(model);
    // The model holds 20, 30 and 40 at this point; the blank record was kept out of it because no
    // ChangesRow describes it.
    want.insert(want.begin() + 1, blankStored);  // key 25 after 20
    EXPECT_EQ(Chain(), want);
    EXPECT_EQ(Count(), static_cast<int32_t>(want.size()));
    // Closed first, so that pxlib reads what has reached the files.
    Close();

    std::vector<std::string> peer;
    ASSERT_TRUE(PxlibRecords(stem_ + ".DB", &peer));
    EXPECT_EQ(peer, want);
    Open();
    // The index tree must still agree with the table after the inserts, the move and the deletes,
    // or lookups would fall back to the data chain.
    EXPECT_TRUE(t_->treeUsable);
    EXPECT_EQ(Chain(), want);
    EXPECT_EQ(Find(40), ChangesStored(MakeRow(40, 1)));
}

TEST_F(PxChanges, RefusedChangesLeaveTheTableAsItWas) {
    Write({MakeRow(1, 0), MakeRow(2, 0), MakeRow(3, 0)});
    // Both files are kept as bytes, since a refused change may not touch even a header.
    const std::vector<uint8_t> before = folder_.Read("T.DB");
    const std::vector<uint8_t> indexBefore = folder_.Read("T.PX");
    Open();
    struct Case {
        const char* what;
        std::function<int()> call;
        int want;
        std::vector<uint8_t> id;  // the buffer's id afterwards
    };
    // 40000 is above 32767, the largest short.
    ChangesRow shortTooBig = MakeRow(2, 3);
    shortTooBig.qty = 40000;
    // -32768 fits a short but is how a blank is marked, so storing it would lose the value.
    ChangesRow shortBlankForm = MakeRow(2, 3);
    shortBlankForm.qty = -32768;
    std::vector<uint8_t> id;
    // The lambdas share `id` by reference and each call sets it anew. Delete has no buffer to hand
    // back, so its case fills in the expected id itself.
    const std::vector<Case> cases = {
        {"duplicate insert", [&] { return Insert(MakeRow(2, 9), &id); }, -3004, std::vector<uint8_t>(4, 0xEE)},
        {"move onto an existing key", [&] { return Modify(1, MakeRow(3, 9), &id); }, -3004, LongIdKey(1)},
        {"change of a missing record", [&] { return Modify(7, MakeRow(7, 9), &id); }, -1013, LongIdKey(7)},
        {"short out of range", [&] { return Modify(2, shortTooBig, &id); }, -2008, LongIdKey(2)},
        {"short's blank form", [&] { return Insert(shortBlankForm, &id); }, -2008, std::vector<uint8_t>(4, 0xEE)},
        {"delete of a missing record", [&] { id = LongIdKey(9); return Delete({9}); }, -1013, LongIdKey(9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The call has to come before the check of `id`, which it fills.
        EXPECT_EQ(c.call(), c.want);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(Count(), 3);
        EXPECT_EQ(Chain(), (std::vector<std::string>{ChangesStored(MakeRow(1, 0)), ChangesStored(MakeRow(2, 0)),
                                                     ChangesStored(MakeRow(3, 0))}));
    }
    // Null arguments get the same status as values out of range.
    EXPECT_EQ(InsertRecord(h_, nullptr, 0), -2008);
    EXPECT_EQ(ModifyRecord(h_, nullptr, 0), -2008);
    EXPECT_EQ(DeleteRecord(h_, 1, nullptr), -2008);
    // With nothing but refusals behind it the unit ends well and has nothing to write, as the byte
    // comparison after the close confirms.
    EXPECT_EQ(ExecEnd(), 0);
    Close();
    EXPECT_EQ(folder_.Read("T.DB"), before);
    EXPECT_EQ(folder_.Read("T.PX"), indexBefore);

    // A read-only handle refuses every change before touching anything.
    Open(kOpenReadOnly);
    EXPECT_EQ(Insert(MakeRow(5, 0)), -6);
    EXPECT_EQ(Modify(1, MakeRow(1, 4)), -6);
    EXPECT_EQ(Delete({1}), -6);
    Close();
    EXPECT_EQ(folder_.Read("T.DB"), before);
}

TEST_F(PxChanges, ExecEndPutsChangesOnDiskWhileTheTableStaysOpen) {
    Write({MakeRow(1, 0), MakeRow(2, 0), MakeRow(3, 0), MakeRow(4, 0)});
    Open();
    // Deletes alone end their unit of work too.
    ASSERT_EQ(Delete({2, 3}), 0);
    EXPECT_EQ(ExecEnd(), 0);
    std::vector<std::string> peer;
    // The handle is still open, so pxlib sees the deletes only if ExecEnd has put them in the
    // file.
    ASSERT_TRUE(PxlibRecords(stem_ + ".DB", &peer));
    EXPECT_EQ(peer, (std::vector<std::string>{ChangesStored(MakeRow(1, 0)), ChangesStored(MakeRow(4, 0))}));

    // Takes a key that was deleted above; version 7 sets the new record apart from the old one.
    ASSERT_EQ(Insert(MakeRow(3, 7)), 0);
    EXPECT_EQ(ExecEnd(), 0);
    peer.clear();
    ASSERT_TRUE(PxlibRecords(stem_ + ".DB", &peer));
    EXPECT_EQ(peer, (std::vector<std::string>{ChangesStored(MakeRow(1, 0)), ChangesStored(MakeRow(3, 7)), ChangesStored(MakeRow(4, 0))}));
}

// Random inserts, changes (many moving the record) and deletes against a
// model, over enough records for block splits and a tree of two levels;
// every step checks the touched keys and the count, every 250 steps the
// whole chain; at the end the reopened table and pxlib agree.
TEST_F(PxChanges, RandomChangesAgainstAModel) {
    // Starting empty also covers the first insert into a table without records.
    Write({});
    Open();
    std::map<int, ChangesRow> model;
    // A fixed seed, so a failing step number can be reached again.
    std::mt19937 rng(41);
    std::uniform_int_distribution<int> key(1, 1500), op(0, 9);
    for (int step = 0; step < 3000; ++step) {
        // The three draws happen at every step, used or not, so the random sequence does not
        // depend on the operation chosen.
        const int k = key(rng), k2 = key(rng), o = op(rng);
        const bool present = model.count(k) != 0;
        // Half the steps insert, three in ten change (one of these to another key) and two in ten
        // delete, so the table grows over the run.
        if (o < 5) {
            ASSERT_EQ(Insert(MakeRow(k, step)), present ? -3004 : 0) << step;
            if (!present) model[k] = MakeRow(k, step);
        } else if (o < 8) {
            const int target = o == 7 ? k2 : k;  // o == 7 moves the record
            std::vector<uint8_t> id;
            // A missing source is reported before a taken target. When k2 happens to equal k, the
            // change is an ordinary one in place.
            const int want = !present ? -1013 : (target != k && model.count(target)) ? -3004 : 0;
            ASSERT_EQ(Modify(k, MakeRow(target, step), &id), want) << step;
            if (want == 0) {
                ASSERT_EQ(id, LongIdKey(target)) << step;
                // Erased before the new row is set: with target equal to k the other order would
                // lose the row.
                model.erase(k);
                model[target] = MakeRow(target, step);
            }
            // Checked after a refusal too: the record already at the target must be unchanged.
            ASSERT_EQ(Find(target), model.count(target) ? ChangesStored(model[target]) : "<none>") << step;
        } else {
            ASSERT_EQ(Delete({k}), present ? 0 : -1013) << step;
            model.erase(k);
        }
        // After a move this shows that the old key is gone; after a refused step, that the model
        // and the table still agree.
        ASSERT_EQ(Find(k), model.count(k) ? ChangesStored(model[k]) : "<none>") << step;
        ASSERT_EQ(Count(), static_cast<int32_t>(model.size())) << step;
        if (step % 250 == 0) {
            ASSERT_EQ(Chain(), Expected(model)) << step;
        }
        // Units are ended only now and then, so that many changes pile up in between.
        if (step % 500 == 0) ExecEnd();
    }
    // Makes sure the run did grow the tree beyond a single level; otherwise it would prove less
    // than intended.
    EXPECT_GE(t_->primary->h.indexLevels, 1);
    Close();
    Open();
    EXPECT_TRUE(t_->treeUsable);
    EXPECT_EQ(Chain(), Expected(model));
    // Looks up each key on its own, since a correct chain says nothing about the tree.
    for (const auto& [k, r] : model) ASSERT_EQ(Find(k), ChangesStored(r)) << k;
    Close();
    std::vector<std::string> peer;
    ASSERT_TRUE(PxlibRecords(stem_ + ".DB", &peer));
    EXPECT_EQ(peer, Expected(model));
    // Guards the test itself: with few records left, the comparisons above would cover little.
    EXPECT_GT(model.size(), 500u);
}

// Every column type the slots write, from engine values to stored bytes.
TEST_F(PxChanges, ValuesAreStoredInEachColumnsForm) {
    // Seven columns in 29 bytes. Two of them are alpha in the file but must be served as other
    // types, which the assertions after the open make sure of.
    ASSERT_TRUE(WriteKeyedTable(stem_,
                                {{"K", pxfShort, 2}, {"AT_TIME9", pxfAlpha, 8}, {"ON_LOGIC9", pxfAlpha, 1},
                                 {"PRICE", pxfCurrency, 8}, {"CLOCK", pxfLong, 4}, {"NAME", pxfAlpha, 5},
                                 {"DONE", pxfLogical, 1}},
                                1, {std::string(29, '\0')}, true));
    Open();
    // 3 is the time type and 5 the logical one. If these were plain text, the cases for columns 1
    // and 2 would test something else.
    ASSERT_EQ(t_->fields[1].valueType, 3u) << t_->fields[1].name;
    ASSERT_EQ(t_->fields[2].valueType, 5u);
    const auto number = [](double v) { return std::string(reinterpret_cast<const char*>(&v), 8); };
    const auto word = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    const auto flag = [](int16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    const auto bytesOf = [](std::initializer_list<int> b) {
        std::string s;
        for (int c : b) s.push_back(static_cast<char>(c));
        return s;
    };
    // 12:34:56.78 in hundredths of a second: 4320000 + 204000 + 5600 + 78 = 4529678.
    const uint32_t noon = 12 * 360000 + 34 * 6000 + 56 * 100 + 78;
    struct Case {
        int column;
        std::string value;     // packed engine value; empty: no value
        int status;
        std::string stored;    // the column's bytes afterwards
    };
    // Fractions are cut towards zero: 2.9 is stored as 2 and -2.9 as -2. Numbers are stored high
    // byte first with the sign bit flipped, so 2 becomes 80 02; negative currency has every bit
    // inverted. In the text time column, 25 hours is held at 23. Any nonzero flag counts as true,
    // and a text too long for its column is cut to the width.
    const std::vector<Case> cases = {
        {0, number(2.9), 0, bytesOf({0x80, 0x02})},
        {0, number(-2.9), 0, bytesOf({0x7F, 0xFE})},
        {0, number(40000), -2008, ""},
        {0, number(-32768), -2008, ""},
        {1, word(noon), 0, "12345678"},
        {1, word(25 * 360000 + 1), 0, "23000001"},
        {2, flag(1), 0, "1"},
        {2, flag(-5), 0, "1"},
        {2, flag(0), 0, "0"},
        {3, number(100.5), 0, bytesOf({0xC0, 0x59, 0x20, 0, 0, 0, 0, 0})},
        {3, number(-1), 0, bytesOf({0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {3, number(0), 0, bytesOf({0x80, 0, 0, 0, 0, 0, 0, 0})},
        {4, number(45296780.7), 0, bytesOf({0x82, 0xB3, 0x2C, 0x8C})},
        {4, number(-1), 0, bytesOf({0x7F, 0xFF, 0xFF, 0xFF})},
        {4, number(3e9), -2008, ""},
        {5, std::string("abcdefgh\0", 9), 0, "abcde"},
        {5, std::string("ab\0", 3), 0, std::string("ab\0\0\0", 5)},
        {6, flag(1), 0, bytesOf({0x81})},
        {6, flag(0), 0, bytesOf({0x80})},
    };
    // Where the seven columns start in the 29-byte record; the widths below go with them.
    const int offsets[] = {0, 2, 10, 11, 19, 23, 28};
    const int widths[] = {2, 8, 1, 8, 4, 5, 1};
    for (const Case& c : cases) {
        // The case's index is worked out from its address, as the loop keeps no counter.
        SCOPED_TRACE("column " + std::to_string(c.column) + " case " + std::to_string(&c - cases.data()));
        // One value; the other columns have none and are written blank.
        const uint32_t idAt = 8 + 4 * 7 + 1;
        // The id of this table is its 2-byte short key, so the value starts at 37 + 2 = 39.
        const uint32_t at = idAt + 2;
        std::vector<uint8_t> b(at + c.value.size());
        b[6] = 7;
        std::memcpy(b.data() + at, c.value.data(), c.value.size());
        // Only the tested column gets an offset; the zeros left for the others mean no value.
        std::memcpy(b.data() + 8 + 4 * c.column, &at, 4);
        // The 55 fill shows two things: a refused value leaves the record alone, and blank columns
        // are really written as zeros instead of being skipped.
        std::vector<uint8_t> record(29, 0x55);
        const int status = PxBufferToRecord(*t_, b.data(), record.data());
        ASSERT_EQ(status, c.status);
        if (status != 0) {
            EXPECT_EQ(record, std::vector<uint8_t>(29, 0x55));  // untouched
            continue;
        }
        for (int col = 0; col < 7; ++col) {
            const std::string got(reinterpret_cast<const char*>(record.data()) + offsets[col], widths[col]);
            // A value must not spill into its neighbours either, so the other six columns are
            // checked as well.
            EXPECT_EQ(got, col == c.column ? c.stored : std::string(widths[col], '\0')) << col;
        }
    }
}

TEST_F(PxChanges, TimeColumnsStoreMillisecondsOfTheDay) {
    ASSERT_TRUE(WriteKeyedTable(stem_, {{"K", pxfShort, 2}, {"CLOCK", pxfTime, 4}}, 1, {}, true));
    Open();
    ASSERT_EQ(t_->fields[1].valueType, 3u);
    const uint32_t noon = 12 * 360000 + 34 * 6000 + 56 * 100 + 78;
    // A day has 24 * 360000 = 8640000 hundredths: 8639999 is the last one taken, and 8640000 is
    // refused instead of wrapping to midnight.
    const std::vector<std::pair<uint32_t, int>> cases = {{noon, 0}, {0, 0}, {8639999, 0}, {8640000, -2008}};
    for (const auto& [hundredths, status] : cases) {
        SCOPED_TRACE(hundredths);
        // Two columns make the offsets end at 16; one byte and the 2-byte id follow, so the value
        // starts at 19.
        const uint32_t at = 8 + 4 * 2 + 1 + 2;
        std::vector<uint8_t> b(at + 4);
        b[6] = 2;
        std::memcpy(b.data() + at, &hundredths, 4);
        std::memcpy(b.data() + 8 + 4, &at, 4);
        std::vector<uint8_t> record(6, 0);
        ASSERT_EQ(PxBufferToRecord(*t_, b.data(), record.data()), status);
        if (status == 0) {
            int32_t ms = -1;
            ASSERT_TRUE(GetTimeField(record.data() + 2, &ms));
            // Hundredths times ten: 4529678 is stored as 45296780 milliseconds.
            EXPECT_EQ(ms, static_cast<int32_t>(hundredths * 10));
        }
    }
}

// Blocks of a protected table are written back scrambled as pxlib expects.
TEST_F(PxChanges, ProtectedTableTakesChangesPxlibReads) {
    std::vector<std::string> records;
    std::map<int, ChangesRow> model;
    for (int id : {5, 10, 15}) {
        model[id] = MakeRow(id, 0);
        records.push_back(ChangesStored(model[id]));
    }
    ASSERT_TRUE(WriteKeyedTable(stem_, kChangesFields, 1, records, true, true, "Hidden"));
    // Given before the open, which needs it to read the table.
    ASSERT_EQ(PxGivePassword("Hidden"), 0);
    Open();
    // Without this the test would pass on an unprotected table and show nothing about scrambling.
    ASSERT_TRUE(t_->encrypted);
    // Counting down puts each new key right after 15 and ahead of those inserted before, so blocks
    // fill and split in the middle of the chain. It ends at 17, clear of the three first keys.
    for (int id = 200; id > 16; --id) {
        ASSERT_EQ(Insert(MakeRow(id, 1)), 0) << id;
        model[id] = MakeRow(id, 1);
    }
    // Moves the first record to a key that is again the lowest, so the front of the chain is
    // rewritten as well.
    ASSERT_EQ(Modify(5, MakeRow(1, 2)), 0);
    model.erase(5);
    model[1] = MakeRow(1, 2);
    ASSERT_EQ(Delete({100}), 0);
    model.erase(100);
    // Closed so that the scrambled blocks are in the file before pxlib reads it.
    Close();
    PxGivePassword(nullptr);
    std::vector<std::string> peer;
    ASSERT_TRUE(PxlibRecords(stem_ + ".DB", &peer));
    EXPECT_EQ(peer, Expected(model));
}

}  // namespace
