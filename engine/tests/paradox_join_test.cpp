// Finds over two keyed Paradox tables pxlib wrote, customers and their
// orders, joined on the customer number: every customer has several orders,
// so each look-up of a customer's orders reads several records by key in
// one call. The customers found must be those pxlib's own reading of the
// two files gives for the same condition.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "find/find_block.h"
#include "find_sandbox.h"
#include "px_fixture.h"
#include "px_values.h"
#include "pxlib_keyed.h"

namespace {

constexpr uint32_t kJoinParadoxType = 2;
constexpr int kCustomers = 40;

FindSandbox& PxJoinBox() {
    static FindSandbox* box = [] {
        static HostCallbackTable host{};
        auto* b = new FindSandbox(false, {"lqpdx.so"});
        b->RemoveFolderAtExit();
        if (b->Start(&host) != 0) throw std::runtime_error("the engine does not start");
        return b;
    }();
    return *box;
}

SlotWord PxWord(const void* p) { return reinterpret_cast<SlotWord>(p); }

std::string LongFields(const std::vector<int32_t>& values, size_t size) {
    std::string record(size, '\0');
    for (size_t i = 0; i < values.size(); ++i)
        lqpdx::PutLongField(values[i], reinterpret_cast<uint8_t*>(record.data()) + 4 * i);
    return record;
}

int32_t LongAt(const std::string& record, size_t offset) {
    int32_t v = 0;
    EXPECT_TRUE(lqpdx::GetLongField(reinterpret_cast<const uint8_t*>(record.data()) + offset, &v));
    return v;
}

// Customer c has 2 + c % 5 orders (customers 7, 14, ... none); the orders
// of a customer are not next to each other in the file.
struct OrderRow {
    int32_t number, customer, amount;
};
std::vector<OrderRow> Orders() {
    std::vector<OrderRow> rows;
    int32_t number = 1;
    for (int round = 0; round < 6; ++round)
        for (int32_t c = 1; c <= kCustomers + 3; ++c) {  // 41..43: no such customer
            if (c % 7 == 0 || round >= 2 + c % 5) continue;
            rows.push_back({number, c, (number * 37 + c * 11) % 1000});
            ++number;
        }
    return rows;
}

class ParadoxJoin : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> customers, orders;
        for (int32_t c = 1; c <= kCustomers; ++c) {
            std::string record = LongFields({c}, 14);
            std::snprintf(record.data() + 4, 10, "cust%d", c);
            customers.push_back(record);
        }
        for (const OrderRow& o : Orders()) orders.push_back(LongFields({o.number, o.customer, o.amount}, 12));
        ASSERT_TRUE(WriteKeyedTable(folder_.File("CUSTS"), {{"CNO", pxfLong, 4}, {"NAME", pxfAlpha, 10}}, 1,
                                    customers, true));
        ASSERT_TRUE(WriteKeyedTable(folder_.File("ORDERS"),
                                    {{"ONO", pxfLong, 4}, {"CNO", pxfLong, 4}, {"AMOUNT", pxfLong, 4}}, 1, orders,
                                    true));
        doc_ = std::make_unique<TestDocument>(api());
        customers_ = Open("CUSTS", "customers");
        orders_ = Open("ORDERS", "orders");
        ASSERT_TRUE(customers_ && orders_);
        IndexByCustomer("orders", orders_);
        IndexByCustomer("customers", customers_);
        doc_->Join(customers_, doc_->FieldIndex(customers_, "CNO"), orders_, doc_->FieldIndex(orders_, "CNO"));
    }
    void TearDown() override { doc_.reset(); }
    static FindApi& api() { return PxJoinBox().api; }

    uint16_t Open(const char* stem, const char* name) {
        const int type = PxJoinBox().TypeIndexOfCode(kJoinParadoxType);
        const std::string path = folder_.File(std::string(stem) + ".DB");
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        EXPECT_EQ(api().XOpenTable(type, 0, path.c_str(), &h, &block), 0);
        if (!h) return 0;
        handles_[name] = h;
        return doc_->AddOpenTable(h, path, type, name);
    }

    // The joins read each table through an index on the customer number,
    // which the program makes before it runs finds over the join.
    void IndexByCustomer(const char* name, uint16_t table) {
        TableHandle* h = handles_[name];
        const uint32_t field = doc_->FieldIndex(table, "CNO");
        ExpressionList* key = nullptr;
        ASSERT_EQ(api().exprCreateS(&key), 0);
        uint8_t code[10] = {25, 21, static_cast<uint8_t>(kValueNumber)};
        std::memcpy(code + 3, &field, 4);
        const uint16_t length = 8;
        std::memcpy(code + 7, &length, 2);
        ASSERT_EQ(api().exprAddS(code, sizeof code, kValueNumber, 8, 1, &key), 0);
        int32_t slot = 0;
        EXPECT_EQ(api().XIndex(h, PxWord(key), PxWord(&slot), 1, 0), 0) << name;
        api().exprDelS(key);
    }

    // The customers found, by number, in the order they come.
    std::vector<int32_t> Find(const char* amount) {
        EngineFind* f = api().FndAlloc(1, doc_->doc()->tableCount + 2);
        int first = -1;
        EXPECT_EQ(api().FndParse(amount, &f, orders_, doc_->FieldIndex(orders_, "AMOUNT"), &first, doc_->doc()), 0);
        namespace qf = qengine::find;
        qf::Part(f, qf::PartCount(f) - 1u)->connector = qf::kConnectLastRequest;
        api().FndAddTblPtr(&f, 0, orders_, static_cast<uint16_t>(first));
        std::vector<uint32_t> ids;
        int strategy = -1;
        EXPECT_EQ(RunFindIds(api(), f, customers_, doc_->doc(), &ids, &strategy), 0) << amount;
        api().FndFree(f);
        std::vector<int32_t> found;
        for (uint32_t id : ids) {
            std::string bytes(4, '\0');
            std::memcpy(bytes.data(), &id, 4);  // a customer's id is its key's bytes
            found.push_back(LongAt(bytes, 0));
        }
        return found;
    }

    // pxlib's reading of both files: the customers, in key order, with an
    // order that `meets`. A customer without orders is joined to one empty
    // order, whose blank amount a condition may meet (`blankMeets`).
    template <typename Meets>
    std::vector<int32_t> PxlibJoin(Meets meets, bool blankMeets) {
        std::vector<std::string> customers, orders;
        EXPECT_TRUE(PxlibRecords(folder_.File("CUSTS.DB"), &customers));
        EXPECT_TRUE(PxlibRecords(folder_.File("ORDERS.DB"), &orders));
        std::set<int32_t> with, any;
        for (const std::string& o : orders) {
            any.insert(LongAt(o, 4));
            if (meets(LongAt(o, 8))) with.insert(LongAt(o, 4));
        }
        std::vector<int32_t> want;
        for (const std::string& c : customers) {
            const int32_t number = LongAt(c, 0);
            if (with.count(number) || (blankMeets && !any.count(number))) want.push_back(number);
        }
        return want;
    }

    PxTempFolder folder_;
    std::unique_ptr<TestDocument> doc_;
    std::map<std::string, TableHandle*> handles_;
    uint16_t customers_ = 0, orders_ = 0;
};

TEST_F(ParadoxJoin, CustomersWithAQualifyingOrderAreThosePxlibsRecordsGive) {
    const struct {
        const char* condition;
        bool (*meets)(int32_t);
        bool blankMeets;
    } cases[] = {
        {">900", [](int32_t a) { return a > 900; }, false},
        {"<60", [](int32_t a) { return a < 60; }, true},
        {">=0", [](int32_t a) { return a >= 0; }, false},
        {">5000", [](int32_t a) { return a > 5000; }, false},
    };
    for (const auto& c : cases) {
        const std::vector<int32_t> want = PxlibJoin(c.meets, c.blankMeets);
        EXPECT_EQ(Find(c.condition), want) << c.condition;
    }
}

}  // namespace
