// A started scratch driver with helpers to build record buffers, create
// tables and read them back in chain or index order.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "byte_order.h"
#include "platform/win_module.h"
#include "qengine.h"
#include "scratch_table.h"
#include "slots.h"
#include "vlmrexpr.h"

// One record of the test tables: NAME text(40), AMOUNT number, DAY date,
// FLAG boolean, NOTE memo.
struct Row {
    // An empty optional stands for a null field; Buffer skips it and FromBuffer leaves it empty
    // again when the driver gives no value.
    std::optional<std::string> name;
    std::optional<double> amount;
    std::optional<uint32_t> day;
    std::optional<bool> flag;
    // Amounts are compared exactly. That works because the double is handed to the driver and
    // copied back as its 8 bytes, with no text conversion in the fixture.
    bool operator==(const Row&) const = default;
};

// The count block of a one-record ReadRecord (the count is passed by address).
inline constexpr int32_t kOneRecord = 1;

// The first number of each descriptor is its type code: 1 text, 0 number, 2 date, 5 boolean, 4
// memo. Buffer and FromBuffer address the fields by position, so the order must stay as it is;
// NOTE comes last so that leaving it out does not shift the other four.
inline std::vector<FieldDescriptor> TestFields(bool withMemo = true, uint32_t nameLength = 40) {
    std::vector<FieldDescriptor> f;
    f.push_back(FieldDescriptor{1, nameLength, 0, "NAME", 0, 0, 0, 0, 0});
    f.push_back(FieldDescriptor{0, 10, 2, "AMOUNT", 0, 0, 0, 0, 0});
    f.push_back(FieldDescriptor{2, 8, 0, "DAY", 0, 0, 0, 0, 0});
    f.push_back(FieldDescriptor{5, 1, 0, "FLAG", 0, 0, 0, 0, 0});
    if (withMemo) f.push_back(FieldDescriptor{4, 10, 0, "NOTE", 0, 0, 0, 0, 0});
    return f;
}

// Each test gets a freshly started driver. Tables from Make and lists from KeyList are remembered
// here and released in TearDown, so a test that stops at a failed ASSERT leaves nothing open.
class ScratchTest : public ::testing::Test {
protected:
    // GoogleTest runs this once per test suite, before the first SetUp, so the expression code is
    // ready before any InitDB.
    static void SetUpTestSuite() {
        ExpressionSettingsRecord* s = nullptr;
        ExpressionCallbackTable* c = nullptr;
        ASSERT_EQ(ExprInit(LoadLibraryA("QENGRSEN.DLL"), &s, &c, 1, "EN"), 0);
    }
    void SetUp() override { ASSERT_EQ(InitDB(), 0); }
    void TearDown() override {
        // Tables are closed and expression lists deleted while the driver is still started; ExitDB
        // has to come last.
        for (TableHandle* h : tables_) CloseTable(h);
        for (ExpressionList* l : lists_) exprDelS(l);
        ExitDB(nullptr);
    }

    // Creates a table and registers it for TearDown. With a cache block, the open block carries a
    // flag in word 0 and the address of the block in word 1. A failure is reported with EXPECT,
    // since ASSERT cannot be used in a function that returns a value, so the test goes on with
    // whatever handle is left.
    TableHandle* Make(const std::vector<FieldDescriptor>& fields, const char* name = nullptr,
                      CacheSourceBlock* cache = nullptr) {
        TableHandle* h = nullptr;
        SlotWord block[5] = {cache ? kOpenCacheOfSource : 0, reinterpret_cast<SlotWord>(cache), 0, 0, 0};
        const int r = CreateTable(0, name, static_cast<SlotWord>(fields.size()), fields.data(), &h, block, nullptr);
        EXPECT_EQ(r, 0);
        if (r == 0) tables_.push_back(h);
        return h;
    }
    void Close(TableHandle* h) {
        // Forgetting the handle first keeps TearDown from closing the same table twice.
        std::erase(tables_, h);
        CloseTable(h);
    }
    static lqzdb::ScratchTable* T(TableHandle* h) { return lqzdb::AsTable(h); }

    // Builds the record buffer for a row: DataBuffInit lays it out, then each value present is
    // set. The memo field is not touched; tests write it through WriteMemo.
    std::vector<uint8_t> Buffer(TableHandle* h, const Row& row) {
        std::vector<uint8_t> b(h->recordSize + 64, 0);
        auto* rb = reinterpret_cast<RecordBuffer*>(b.data());
        DataBuffInit(h->fieldCount, h->recordIdSize, rb);
        const auto cap = static_cast<uint32_t>(b.size());
        if (row.name) DataBuffSetValue(&h->fields[0], rb, cap, row.name->c_str());
        if (row.amount) DataBuffSetValue(&h->fields[1], rb, cap, &*row.amount);
        if (row.day) DataBuffSetValue(&h->fields[2], rb, cap, &*row.day);
        if (row.flag) {
            // Booleans travel as 16-bit values, and FromBuffer reads any non-zero one as true.
            const int16_t v = *row.flag ? 1 : 0;
            DataBuffSetValue(&h->fields[3], rb, cap, &v);
        }
        return b;
    }
    static Row FromBuffer(TableHandle* h, uint8_t* bytes) {
        auto* rb = reinterpret_cast<RecordBuffer*>(bytes);
        Row row;
        if (auto* v = DataBuffGetValuePtr(&h->fields[0], rb)) row.name = static_cast<const char*>(v);
        if (auto* v = DataBuffGetValuePtr(&h->fields[1], rb)) {
            double d;
            // Copied bytewise, because the value may lie at an address that is not aligned for a
            // double.
            std::memcpy(&d, v, 8);
            row.amount = d;
        }
        if (auto* v = DataBuffGetValuePtr(&h->fields[2], rb)) row.day = bytes::Get32(static_cast<uint8_t*>(v));
        if (auto* v = DataBuffGetValuePtr(&h->fields[3], rb)) row.flag = bytes::Get16(static_cast<uint8_t*>(v)) != 0;
        return row;
    }
    static std::vector<uint8_t> IdOf(TableHandle* h, std::vector<uint8_t>& buffer) {
        // The id follows 8 bytes of header, 4 bytes per field and one more byte: at offset 25 for
        // a table of 4 fields, 29 for 5.
        uint8_t* id = buffer.data() + 8 + 4 * h->fieldCount + 1;
        return {id, id + h->recordIdSize};
    }
    // Inserts and returns the new record's id.
    std::vector<uint8_t> Insert(TableHandle* h, const Row& row) {
        auto b = Buffer(h, row);
        EXPECT_EQ(InsertRecord(h, reinterpret_cast<RecordBuffer*>(b.data()), static_cast<SlotWord>(b.size())), 0);
        // The driver has written the id of the new record into the buffer passed to it, so it is
        // read from there after the call.
        return IdOf(h, b);
    }
    // The id placed in the buffer tells the driver which record to change. The status is returned
    // unchecked, and the buffer with the id after the change is dropped; a test that needs the new
    // id must make the call itself, as RandomChanges does.
    int Modify(TableHandle* h, const std::vector<uint8_t>& id, const Row& row) {
        auto b = Buffer(h, row);
        std::memcpy(b.data() + 8 + 4 * h->fieldCount + 1, id.data(), id.size());
        return ModifyRecord(h, reinterpret_cast<RecordBuffer*>(b.data()), static_cast<SlotWord>(b.size()));
    }

    struct Read {
        std::vector<Row> rows;
        std::vector<std::vector<uint8_t>> ids;
    };
    // Splits a batch of `count` record buffers.
    static void Split(TableHandle* h, std::vector<uint8_t>& out, int32_t count, Read* read) {
        uint8_t* at = out.data();
        for (int32_t i = 0; i < count; ++i) {
            read->rows.push_back(FromBuffer(h, at));
            uint8_t* id = at + 8 + 4 * h->fieldCount + 1;
            read->ids.emplace_back(id, id + h->recordIdSize);
            // The first 4 bytes of a record buffer hold its length, which leads to the next one in
            // the batch.
            at += bytes::Get32(at);
        }
    }
    // Every record, read `step` at a time with ReadFirst/ReadNext (or
    // ReadLast/ReadPrev backwards).
    Read ReadAll(TableHandle* h, SlotWord index = 0, bool forward = true, int32_t step = 3) {
        Read read;
        std::vector<uint8_t> out(static_cast<size_t>(h->recordSize) * static_cast<size_t>(step) + 64);
        // On the way in this is the number of records wanted, on the way out the number read, so
        // it is set again before each call.
        int32_t count = step;
        auto* rb = reinterpret_cast<RecordBuffer*>(out.data());
        int r = forward ? ReadFirst(h, index, &count, static_cast<SlotWord>(out.size()), rb)
                        : ReadLast(h, index, &count, static_cast<SlotWord>(out.size()), rb);
        EXPECT_EQ(r, 0);
        // A batch of 0 records ends the read: 7 rows at step 3 come as 3, 3 and 1, then 0. The row
        // limit stops the loop if a damaged chain runs in a circle.
        while (r == 0 && count > 0 && read.rows.size() < 100000) {
            Split(h, out, count, &read);
            // The next batch continues from the last record of this one, in either direction.
            const auto last = read.ids.back();
            count = step;
            r = forward ? ReadNext(h, index, nullptr, last.data(), &count, static_cast<SlotWord>(out.size()), rb)
                        : ReadPrev(h, index, nullptr, last.data(), &count, static_cast<SlotWord>(out.size()), rb);
            EXPECT_EQ(r, 0);
        }
        return read;
    }

    // Byte code of one field reference: push field, end.
    static std::vector<uint8_t> FieldCode(uint8_t type, uint32_t field, uint16_t length) {
        std::vector<uint8_t> c{25, 21, type, 0, 0, 0, 0, 0, 0, 0};
        // The field number fills bytes 3 to 6 and the length bytes 7 and 8; the last byte stays 0
        // as the end.
        std::memcpy(c.data() + 3, &field, 4);
        std::memcpy(c.data() + 7, &length, 2);
        return c;
    }
    // Makes a list with a single key expression that refers to one field. The list stays owned by
    // the fixture, so a test must not delete it.
    ExpressionList* KeyList(uint32_t field, uint32_t type, uint32_t length) {
        ExpressionList* list = nullptr;
        EXPECT_EQ(exprCreateS(&list), 0);
        const auto code = FieldCode(static_cast<uint8_t>(type), field, static_cast<uint16_t>(length));
        EXPECT_EQ(exprAddS(code.data(), static_cast<uint32_t>(code.size()), type, length, 1, &list), 0);
        lists_.push_back(list);
        return list;
    }
    // Byte 0 stays 0 and the text starts at byte 1. At most keyLength - 2 characters are copied,
    // which leaves a zero at the end: the default 42 holds the 40 characters of NAME. keyLength
    // must be at least 2.
    static std::vector<uint8_t> TextKey(const std::string& text, uint32_t keyLength = 42) {
        std::vector<uint8_t> k(keyLength, 0);
        std::memcpy(k.data() + 1, text.data(), std::min<size_t>(text.size(), keyLength - 2));
        return k;
    }
    // Same form as TextKey: a zero byte, then the 8 bytes of the double.
    static std::vector<uint8_t> NumberKey(double v) {
        std::vector<uint8_t> k(9, 0);
        std::memcpy(k.data() + 1, &v, 8);
        return k;
    }

    std::vector<TableHandle*> tables_;
    std::vector<ExpressionList*> lists_;
};
