// A started driver with tables, their indexes made through the Index slot,
// and readers of an index's entries in order.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "index_slots.h"
#include "platform/win_module.h"
#include "own_index.h"
#include "vlmrexpr.h"
#include "write_fixture.h"

// Builds on the table-writing fixture to let tests make indexes and compare their entries with
// expected keys. Key parts become byte code, the byte code becomes an expression list, and the
// Index slot turns that list into an index known by its number. Walk then reads the entries back
// through SearchIdx, using the key length in the driver's own index state.
class IndexTest : public WriteTest {
protected:
    static void SetUpTestSuite() {
        ExpressionSettingsRecord* s = nullptr;
        ExpressionCallbackTable* c = nullptr;
        ASSERT_EQ(ExprInit(LoadLibraryA("QENGRSEN.DLL"), &s, &c, 1, "EN"), 0);
    }
    void TearDown() override {
        for (ExpressionList* l : lists_) exprDelS(l);
        WriteTest::TearDown();
    }


    // Byte code of one field reference: push field, end.
    static std::vector<uint8_t> FieldCode(uint8_t type, uint32_t field, uint16_t length) {
        // The field number sits at bytes 3 to 6 and the length at 7 and 8, in the host's byte
        // order. Type 1, field 1, length 8 gives 25 21 1 1 0 0 0 8 0 0.
        std::vector<uint8_t> c{25, 21, type, 0, 0, 0, 0, 0, 0, 0};
        std::memcpy(c.data() + 3, &field, 4);
        std::memcpy(c.data() + 7, &length, 2);
        return c;
    }
    struct Part {
        uint32_t field, type, length;
        bool ascending = true;
    };
    ExpressionList* KeyList(const std::vector<Part>& parts) {
        ExpressionList* list = nullptr;
        EXPECT_EQ(exprCreateS(&list), 0);
        for (const Part& p : parts) {
            const auto code = FieldCode(static_cast<uint8_t>(p.type), p.field, static_cast<uint16_t>(p.length));
            EXPECT_EQ(exprAddS(code.data(), static_cast<uint32_t>(code.size()), p.type, p.length, p.ascending, &list), 0);
        }
        // exprAddS receives the list's address and may replace the pointer, so it is stored only
        // after the last part. A test that adds more parts must update lists_.back().
        lists_.push_back(list);
        return list;
    }
    int MakeIndex(TableHandle* h, const std::vector<Part>& parts, int32_t* number, int kind = 1) {
        return Index(h, KeyList(parts), number, kind, 0);
    }

    lqdbf::OwnIndex& State(TableHandle* h, int32_t number) {
        // Index numbers start at 1, so number 0 would wrap to a huge position.
        return lqdbf::IndexesOf(lqdbf::AsTable(h)).states[static_cast<size_t>(number - 1)];
    }
    // Record numbers of the index in key order.
    std::vector<uint32_t> Walk(TableHandle* h, int32_t number) {
        std::vector<uint32_t> ids;
        std::vector<uint8_t> out(1 << 20);
        int32_t count = 100000;
        EXPECT_EQ(SearchIdx(h, number, nullptr, 5, &count, out.data()), 0);
        // Each entry is a record number followed by its key; a 9-byte number key gives steps of 13
        // bytes. All entries together must fit the 1 MiB buffer.
        const uint32_t stride = 4 + State(h, number).bt.keyLength;
        for (int32_t i = 0; i < count; ++i) {
            uint32_t n;
            std::memcpy(&n, out.data() + static_cast<size_t>(i) * stride, 4);
            ids.push_back(n);
        }
        return ids;
    }
    static std::vector<uint8_t> TextKey(const std::string& text, uint32_t keyLength) {
        std::vector<uint8_t> k(keyLength, 0);
        // Byte 0 and the last byte stay zero, so keyLength must be at least 2.
        std::memcpy(k.data() + 1, text.data(), std::min<size_t>(text.size(), keyLength - 2));
        return k;
    }
    static std::vector<uint8_t> NumberKey(double v) {
        std::vector<uint8_t> k(9, 0);
        std::memcpy(k.data() + 1, &v, 8);
        return k;
    }
    std::vector<uint8_t> FileBytes(const std::string& name) { return folder_.Read(name); }

    std::vector<ExpressionList*> lists_;
};
