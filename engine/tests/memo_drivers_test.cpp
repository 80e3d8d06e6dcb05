// One memo read and write through every driver the engine loads, each
// table keyed the way its driver keys records: dBASE and scratch tables made
// through the engine, a Paradox table pxlib wrote with a 4-byte integer key,
// and a SQLite table through ODBC. The record id is always handed over by the
// address of its bytes in the record buffer; then a find with a condition
// on the memo reads it again through the engine's own find evaluation.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../drivers/odbc/tests/odbc_fixture.h"
#include "find/find_block.h"
#include "find_sandbox.h"
#include "px_fixture.h"
#include "px_values.h"
#include "pxlib_keyed.h"

namespace {

constexpr uint32_t kParadoxTypeCode = 2;

FindSandbox& Box() {
    static FindSandbox* box = [] {
        odbctest::Env();
        static HostCallbackTable host{};
        auto* b = new FindSandbox(false, {"lqpdx.so", "lqzdb.so", "lqodbc.so"});
        b->RemoveFolderAtExit();
        if (b->Start(&host) != 0) throw std::runtime_error("the engine does not start");
        return b;
    }();
    return *box;
}

SlotWord W(const void* p) { return reinterpret_cast<SlotWord>(p); }

class MemoEveryDriver : public ::testing::Test {
protected:
    void SetUp() override { doc_ = std::make_unique<TestDocument>(api()); }
    void TearDown() override {
        doc_.reset();
        if (connection_) api().XDBLogout(sqlite_, connection_);
    }
    static FindApi& api() { return Box().api; }

    // A table of a text field and a memo field made through the engine,
    // with one record.
    TableHandle* Made(int type, const std::string& path) {
        FieldDescriptor fields[2]{};
        fields[0].valueType = kValueText;
        fields[0].declaredLength = 10;
        std::strcpy(fields[0].name, "NAME");
        fields[1].valueType = kValueMemo;
        fields[1].declaredLength = 10;
        std::strcpy(fields[1].name, "NOTE");
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        EXPECT_EQ(api().XCreateTable(type, 0, path.empty() ? nullptr : path.c_str(), 2, W(fields), &h, &block), 0);
        if (!h) return nullptr;
        std::vector<uint8_t> b(h->recordSize + 64);
        auto* rb = reinterpret_cast<RecordBuffer*>(b.data());
        api().DataBuffInit(h->fieldCount, h->recordIdSize, rb);
        api().DataBuffSetValue(&h->fields[0], rb, static_cast<uint32_t>(b.size()), "first");
        EXPECT_EQ(api().XInsertRecord(h, W(rb), 0), 0);
        return h;
    }

    // A keyed Paradox table as pxlib writes it: a Long key and a memo.
    TableHandle* Paradox() {
        const std::vector<KeyedField> fields = {{"ID", pxfLong, 4}, {"NOTE", pxfMemoBLOb, 20}};
        const std::string stem = folder_.File("NOTES");
        std::string record(24, '\0');
        lqpdx::PutLongField(7, reinterpret_cast<uint8_t*>(record.data()));
        if (!WriteKeyedTableWithBlobs(stem, fields, 1, {record}, {}, true)) return nullptr;
        const int type = Box().TypeIndexOfCode(kParadoxTypeCode);
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        EXPECT_EQ(api().XOpenTable(type, 0, (stem + ".DB").c_str(), &h, &block), 0);
        return h;
    }

    // A SQLite table with an integer key and a text column, read through ODBC.
    TableHandle* Sqlite(const std::string& value) {
        odbctest::SqliteQuery("DROP TABLE IF EXISTS mnotes; CREATE TABLE mnotes (id INTEGER PRIMARY KEY, name "
                              "VARCHAR(10), note TEXT); INSERT INTO mnotes VALUES (7, 'first', '" + value + "');");
        sqlite_ = Box().TypeIndex(odbctest::kSqliteDriver);
        if (sqlite_ < 0) return nullptr;
        char user[41] = {}, password[32] = {}, server[261] = {}, description[565] = {};
        if (api().XDBLogin(sqlite_, W(user), W(password), W(server), W(description), W(&connection_)) != 0) return nullptr;
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        EXPECT_EQ(api().XOpenTable(sqlite_, connection_, "mnotes", &h, &block), 0);
        return h;
    }

    static uint32_t MemoField(const TableHandle* h) {
        for (uint32_t i = 0; i < h->fieldCount; ++i)
            if (h->fields[i].valueType == kValueMemo) return i;
        return UINT32_MAX;
    }

    // The table's first record as the engine reads it.
    std::vector<uint8_t> First(TableHandle* h) {
        std::vector<uint8_t> b(h->recordSize + 64);
        int32_t count = 1;
        EXPECT_EQ(api().XReadFirst(h, 0, W(&count), static_cast<SlotWord>(b.size()), W(b.data())), 0);
        EXPECT_EQ(count, 1);
        return b;
    }
    static const uint8_t* IdOf(const TableHandle* h, const std::vector<uint8_t>& record) {
        return record.data() + 8 + 4 * h->fieldCount + 1;
    }

    // The memo of the record, read as the program reads one: asked for its
    // length first, then into a buffer of exactly that length.
    std::string Read(TableHandle* h, std::vector<uint8_t>& record) {
        const uint32_t field = MemoField(h);
        const void* value = api().DataBuffGetValuePtr(&h->fields[field], reinterpret_cast<RecordBuffer*>(record.data()));
        uint8_t reference[5] = {static_cast<uint8_t>(value ? 0 : 0x80)};
        if (value) std::memcpy(reference + 1, value, 4);
        uint32_t size = 0, needed = 0;
        uint8_t stamp[16];
        int r = api().XReadMemo(h, W(IdOf(h, record)), field, W(reference), W(&size), 0, W(&needed), W(stamp));
        if (r != 0) return "<status " + std::to_string(r) + ">";
        std::string text(needed, '\x55');
        size = needed;
        r = api().XReadMemo(h, W(IdOf(h, record)), field, W(reference), W(&size), W(text.data()), W(&needed), W(stamp));
        if (r != 0) return "<status " + std::to_string(r) + ">";
        text.resize(size);
        if (!text.empty() && text.back() == '\0') text.pop_back();
        return text;
    }

    int Write(TableHandle* h, std::vector<uint8_t>& record, const std::string& value) {
        uint8_t reference[5] = {0x80};
        // A memo text goes to the driver without its terminator, as the program writes one.
        return api().XWriteMemo(h, W(IdOf(h, record)), MemoField(h), W(reference), static_cast<SlotWord>(value.size()),
                                W(value.c_str()));
    }

    // How many records a find with `condition` on the memo field finds.
    int Found(TableHandle* h, int type, const std::string& path, const char* condition) {
        // The document closes its tables once each: the table joins it once.
        if (added_ != h) {
            table_ = doc_->AddOpenTable(h, path, type, "notes");
            added_ = h;
        }
        const uint16_t table = table_;
        EngineFind* f = api().FndAlloc(1, doc_->doc()->tableCount + 2);
        int first = -1;
        EXPECT_EQ(api().FndParse(condition, &f, table, static_cast<uint16_t>(MemoField(h)), &first, doc_->doc()), 0);
        if (first < 0) return -1;
        namespace qf = qengine::find;
        qf::Part(f, qf::PartCount(f) - 1u)->connector = qf::kConnectLastRequest;
        api().FndAddTblPtr(&f, 0, table, static_cast<uint16_t>(first));
        FindResult* result = nullptr;
        uint32_t sortNumber = 0;
        int strategy = -1;
        int r = api().FndExecStart(&f, &result, nullptr, nullptr, h->recordIdSize, &sortNumber, nullptr, nullptr,
                                   nullptr, &strategy, table, doc_->doc());
        int more = 0;
        while (r == 0 && (more = api().FndExecMore(result, nullptr, nullptr, nullptr, 0, nullptr, doc_->doc())) == 0) {
        }
        // The found ids in the sort file.
        int count = 0;
        std::vector<uint8_t> entry(h->recordIdSize + 16);
        while (r == 0 && api().ReadSort(sortNumber, static_cast<uint32_t>(count + 1), entry.data()) == 0) ++count;
        api().dsortFree(sortNumber);
        api().FndResultFree(result);
        api().FndFree(f);
        return r != 0 ? r : more != kFindMoreDone ? more : count;
    }

    // Write, read back, find: the same steps for every driver. Without
    // `writes` the memo the table holds is read and found.
    void Check(TableHandle* h, int type, const std::string& path, bool writes, bool finds = true) {
        ASSERT_NE(h, nullptr);
        std::vector<uint8_t> record = First(h);
        const std::string value = writes ? "memo of the record\r\n" + Lines() + "end" : Read(h, record);
        if (writes) {
            ASSERT_EQ(Write(h, record, value), 0);
            record = First(h);
        }
        EXPECT_EQ(Read(h, record), value);
        if (!finds) return;
        const bool blank = value.empty();
        EXPECT_EQ(Found(h, type, path, blank ? "=" : "memo"), 1);
        EXPECT_EQ(Found(h, type, path, blank ? "<>" : "*end"), blank ? 0 : 1);
        EXPECT_EQ(Found(h, type, path, "nothing"), 0);
    }
    // Lines of text longer together than any first read's buffer guess.
    static std::string Lines() {
        std::string text;
        for (int i = 0; text.size() < 9000; ++i) text += "line " + std::to_string(i) + " of the memo\r\n";
        return text;
    }

    PxTempFolder folder_;
    std::unique_ptr<TestDocument> doc_;
    TableHandle* added_ = nullptr;
    uint16_t table_ = 0;
    int sqlite_ = -1;
    SlotWord connection_ = 0;
};

TEST_F(MemoEveryDriver, Dbase) {
    const std::string path = folder_.File("NOTES.DBF");
    Check(Made(Box().DbaseType(), path), Box().DbaseType(), path, true);
}

TEST_F(MemoEveryDriver, Scratch) {
    const int type = Box().TypeIndexOfCode(kTypeCodeScratch);
    Check(Made(type, ""), type, "scratch", true);
}

// The key is one 4-byte field: the record id is as short as a dBASE record
// number, and must still travel by its address.
TEST_F(MemoEveryDriver, ParadoxKeyedOnALongField) {
    const int type = Box().TypeIndexOfCode(kParadoxTypeCode);
    const std::string path = folder_.File("NOTES.DB");
    Check(Paradox(), type, path, true);
}

TEST_F(MemoEveryDriver, OdbcOverSqlite) {
    TableHandle* h = Sqlite("memo at the source, " + std::string(9000, 's') + " end");
    Check(h, sqlite_, "mnotes", true);
}

}  // namespace
