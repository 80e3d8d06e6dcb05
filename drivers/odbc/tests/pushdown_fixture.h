// The push-down tests' fixture: a login to SQLite or PostgreSQL (the test's
// parameter) with a table of people, finds pushed down beside the engine's
// own evaluation of the same formula, and the readers of ids and index rows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "byte_order.h"
#include "byte_code.h"
#include "driver_session.h"
#include "expr_types.h"
#include "odbc_slots.h"
#include "platform/win_module.h"
#include "pushdown_query.h"
#include "qengine.h"
#include "search_queries.h"
#include "vlmrexpr.h"

namespace odbctest {

using namespace lqodbc;

struct WordRecord {
    const OdbcTableRecord* table;
    const uint8_t* record;
};

// The engine's own formula evaluator, started once as the engine starts it.
inline int StartEvaluator() {
    static const int started = [] {
        ExpressionSettingsRecord* settings = nullptr;
        ExpressionCallbackTable* callbacks = nullptr;
        return ExprInit(LoadLibraryA("QENGRSEN.DLL"), &settings, &callbacks, 1, "EN");
    }();
    return started;
}

// Every record of a table (up to 64), read into `area`.
inline std::vector<const uint8_t*> AllRecords(OdbcTableRecord* table, std::vector<uint8_t>& area) {
    area.assign(static_cast<size_t>(table->head.recordSize) * 64, 0);
    SlotWord cursor = 0;
    int32_t count = -1;
    EXPECT_EQ(SeqReadStart(table, &cursor, 0, &count, area.size(), reinterpret_cast<RecordBuffer*>(area.data())), 0);
    SeqClose(table, cursor);
    std::vector<const uint8_t*> records;
    const uint8_t* p = area.data();
    for (int32_t i = 0; i < count; ++i, p += bytes::Get32(p)) records.push_back(p);
    return records;
}

// A field of a record for the engine's own formula evaluator.
inline int WordField(uint32_t fieldId, void* destination, uint32_t* blank, void* user) {
    const auto* w = static_cast<const WordRecord*>(user);
    const FieldDescriptor& f = w->table->head.fields[(fieldId & 0xFFFF) - 1];
    const void* v = DataBuffGetValuePtr(&f, reinterpret_cast<RecordBuffer*>(const_cast<uint8_t*>(w->record)));
    *blank = v ? 0 : 1;
    void* target = *static_cast<void**>(destination);
    if (f.valueType == kValueText) std::strcpy(static_cast<char*>(target), v ? static_cast<const char*>(v) : "");
    else if (v) std::memcpy(target, v, 8);
    return 0;
}

inline std::string Ascending(const std::string& ids);

class PushDown : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) SKIP_WITHOUT_POSTGRES();
        if (GetParam()) EnsurePostgresSchema();
        login = std::make_unique<LoginBuffers>("", "", GetParam() ? std::string("!!DSN=") + kPgDsn : std::string());
        ASSERT_EQ(login->Login(TypeCodeOf(GetParam() ? kPgDriver : kSqliteDriver)), 0) << TakeLastErrorText();
        Tool("DROP TABLE IF EXISTS " + T("people") + "; CREATE TABLE " + T("people") +
             " (id INTEGER PRIMARY KEY, name VARCHAR(40), amount DOUBLE PRECISION);"
             " INSERT INTO " + T("people") + " VALUES (1,'O''Brien',10),(2,'obrien',20),(3,'50% off',30),"
             "(4,'500 left',40),(5,'a_b',50),(6,'axb',60),(7,NULL,70),(8,'',80),(9,'back\\slash',90),"
             "(10,'Zed',100);");
        SlotWord flags[2] = {};
        ASSERT_EQ(OpenTable(login->connection, "people", &table, flags, 0), 0) << TakeLastErrorText();
    }
    void TearDown() override {
        if (table) CloseTable(table);
        login.reset();
    }
    std::string Tool(const std::string& sql) const { return GetParam() ? PsqlQuery(sql) : SqliteQuery(sql); }
    std::string T(const std::string& name) const { return GetParam() ? "postgres." + name : name; }

    // The ids of the records a pushed-down condition finds, in key order, and their count.
    std::string Find(Code code, int32_t* countOut = nullptr, int* status = nullptr) {
        ListOwner key{nullptr};
        int32_t handle = 0;
        EXPECT_EQ(ExtCreate(table, nullptr, &handle, nullptr, nullptr), 0);
        ListOwner condition{code.List()};
        const int r = ExtAddExpr(table, handle, condition.list);
        if (status) *status = r;
        if (r != 0) {
            DeleteIndex(table, handle);
            return "refused";
        }
        int32_t count = -1;
        EXPECT_EQ(SearchCount(table, handle, &count, 16), 0) << TakeLastErrorText();
        if (countOut) *countOut = count;
        const std::string ids = Read(handle, nullptr, 0);
        DeleteIndex(table, handle);
        return ids;
    }
    std::string Read(SlotWord search, const uint8_t* values, SlotWord kind) {
        std::vector<uint8_t> area(4096);
        SlotWord cursor = 0;
        int32_t count = 3;
        std::vector<std::string> ids;
        int r = SeqSearchStart(table, &cursor, search, values, kind, &count, area.size(),
                               reinterpret_cast<RecordBuffer*>(area.data()));
        EXPECT_EQ(r, 0) << TakeLastErrorText();
        for (int guard = 0; r == 0 && count > 0 && guard < 100; ++guard) {
            const uint8_t* p = area.data();
            for (int32_t i = 0; i < count; ++i) {
                const FieldDescriptor& id = table->head.fields[0];
                double v = 0;
                if (const void* value = DataBuffGetValuePtr(&id, reinterpret_cast<RecordBuffer*>(const_cast<uint8_t*>(p))))
                    std::memcpy(&v, value, 8);
                ids.push_back(std::to_string(static_cast<int>(v)));
                p += bytes::Get32(p);
            }
            count = 3;
            r = SeqReadMore(table, cursor, &count, area.size(), reinterpret_cast<RecordBuffer*>(area.data()));
        }
        SeqClose(table, cursor);
        std::string out;
        for (const std::string& id : ids) out += (out.empty() ? "" : ",") + id;
        return out;
    }
    // Each find, pushed down, gives the records the engine's own evaluation gives.
    void ExpectTheEnginesRecords(const std::vector<Code>& cases) {
        for (const Code& c : cases) {
            int status = 0;
            const std::string expected = EngineFinds(c);
            Code code = c;
            EXPECT_EQ(Ascending(Find(code, nullptr, &status)), expected) << &c - cases.data();
            EXPECT_EQ(status, 0) << &c - cases.data();
        }
    }
    // Opens table `name` as the one Find and Read work on; the table it
    // replaces (null when the open fails) comes back with SwapBack.
    OdbcTableRecord* SwapIn(const char* name) {
        OdbcTableRecord* opened = nullptr;
        SlotWord flags[2] = {};
        EXPECT_EQ(OpenTable(login->connection, name, &opened, flags, 0), 0) << TakeLastErrorText();
        if (!opened) return nullptr;
        std::swap(opened, table);
        return opened;
    }
    void SwapBack(OdbcTableRecord* replaced) {
        std::swap(replaced, table);
        CloseTable(replaced);
    }
    // The ids (ascending) of the records of `table` for which the engine's
    // own formula evaluator, started as the engine starts it, finds `code`.
    std::string EngineFinds(Code code) {
        EXPECT_EQ(StartEvaluator(), 0);
        std::vector<uint8_t> all;
        std::vector<int> ids;
        code.End();
        for (const uint8_t* p : AllRecords(table, all)) {
            WordRecord record{table, p};
            ExprResult result{};
            if (exprEval(code.bytes.data(), &result, WordField, nullptr, &record) != 0 || result.blank || !result.value)
                continue;
            int16_t holds = 0;
            std::memcpy(&holds, result.value, 2);
            double id = 0;
            std::memcpy(&id, DataBuffGetValuePtr(&table->head.fields[0], reinterpret_cast<RecordBuffer*>(
                                                                              const_cast<uint8_t*>(p))),
                        8);
            if (holds) ids.push_back(static_cast<int>(id));
        }
        std::sort(ids.begin(), ids.end());
        std::string out;
        for (int id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
        return out;
    }
    // The tool's ids for a WHERE text, ordered by id.
    std::string Expected(const std::string& where) const {
        std::string rows = Tool("SELECT id FROM " + T("people") + " WHERE " + where + " ORDER BY id;");
        std::string out;
        for (char ch : rows) out += ch == '\n' ? ',' : ch;
        while (!out.empty() && out.back() == ',') out.pop_back();
        return out;
    }
    std::unique_ptr<LoginBuffers> login;
    OdbcTableRecord* table = nullptr;
};

inline int PeopleField(uint32_t fieldId, TableHandle** table, uint32_t* field, void* context) {
    *table = static_cast<TableHandle*>(context);
    *field = (fieldId & 0xFFFF) - 1;
    return 0;
}

// Comma-separated ids in ascending order (a search of an index gives them in
// the index's order).
inline std::string Ascending(const std::string& ids) {
    std::vector<int> v;
    for (size_t at = 0; at < ids.size();) {
        const size_t end = std::min(ids.find(',', at), ids.size());
        v.push_back(std::stoi(ids.substr(at, end - at)));
        at = end + 1;
    }
    std::sort(v.begin(), v.end());
    std::string out;
    for (int id : v) out += (out.empty() ? "" : ",") + std::to_string(id);
    return out;
}

// Texts another program stored with blanks after them: the driver reads them

// Flagged values of index rows as text: "-" for a blank, texts as they are,
// numbers whole.
inline std::string RowsText(const uint8_t* rows, int32_t count, const std::vector<std::pair<uint32_t, uint32_t>>& columns,
                     uint32_t prefix) {
    std::string out;
    const uint8_t* p = rows;
    for (int32_t i = 0; i < count; ++i) {
        p += prefix;
        for (size_t c = 0; c < columns.size(); ++c) {
            out += c ? "|" : "";
            if (p[0] & 0x80) {
                out += "-";
            } else if (columns[c].first == kValueText) {
                out += reinterpret_cast<const char*>(p + 1);
            } else {
                double v = 0;
                std::memcpy(&v, p + 1, 8);
                out += std::to_string(static_cast<long long>(v));
            }
            p += 1 + columns[c].second;
        }
        out += "\n";
    }
    return out;
}

}  // namespace odbctest
