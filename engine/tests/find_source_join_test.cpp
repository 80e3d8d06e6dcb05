// Finds over joined tables of an ODBC data source (SQLite through unixODBC):
// the engine hands the whole find to the source, which joins the tables
// itself; the found customers are checked against sqlite3's own JOIN.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../drivers/odbc/tests/odbc_fixture.h"
#include "expr_types.h"
#include "find/find_block.h"
#include "find_sandbox.h"

using namespace qengine::find;
using odbctest::SqliteQuery;

namespace {

FindSandbox& SourceJoinBox() {
    static FindSandbox* box = [] {
        odbctest::Env();
        static HostCallbackTable host{};
        auto* b = new FindSandbox(false, {"lqodbc.so", "lqzdb.so"});
        b->RemoveFolderAtExit();
        if (b->Start(&host) != 0) throw std::runtime_error("the engine does not start");
        return b;
    }();
    return *box;
}

struct SourceJoinCell {
    uint16_t table;
    const char* field;
    const char* text;
};

// A find of requests of cells (at most one per table in a request), built
// table by table as the main program builds its find grid.
EngineFind* RequestsOf(FindApi& api, TestDocument& doc, const std::vector<std::vector<SourceJoinCell>>& requests) {
    EngineFind* f = api.FndAlloc(static_cast<uint16_t>(requests.size()), doc.doc()->tableCount + 2);
    for (uint16_t t = 1; t <= doc.doc()->tableCount; ++t) {
        bool any = false;
        for (size_t r = 0; r < requests.size(); ++r)
            for (const SourceJoinCell& c : requests[r]) {
                if (c.table != t) continue;
                int first = -1;
                EXPECT_EQ(api.FndParse(c.text, &f, t, doc.FieldIndex(t, c.field), &first, doc.doc()), 0) << c.text;
                api.FndAddTblPtr(&f, static_cast<uint32_t>(r), t, static_cast<uint16_t>(first));
                any = true;
            }
        if (any) Part(f, PartCount(f) - 1)->connector = kConnectLastRequest;
    }
    return f;
}

// A one-part sort list on a number field of a table.
ExpressionList* NumberSortList(FindApi& api, TestDocument& doc, uint16_t table, const char* field, bool ascending) {
    uint8_t code[10] = {25, 21, kValueNumber};
    const uint32_t fieldId = MakeFieldId(table, static_cast<uint16_t>(doc.FieldIndex(table, field) + 1));
    const uint16_t length = 8;
    std::memcpy(code + 3, &fieldId, 4);
    std::memcpy(code + 7, &length, 2);
    ExpressionList* list = nullptr;
    EXPECT_EQ(api.exprCreateS(&list), 0);
    EXPECT_EQ(api.exprAddS(code, sizeof code, kValueNumber, 8, ascending ? 1 : 0, &list), 0);
    return list;
}

class SourceJoins : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string sql =
            "DROP TABLE IF EXISTS jcust; DROP TABLE IF EXISTS jorders; DROP TABLE IF EXISTS jitems;"
            "CREATE TABLE jcust (cid INTEGER PRIMARY KEY, name VARCHAR(12), city VARCHAR(12));"
            "CREATE TABLE jorders (oid INTEGER PRIMARY KEY, cid INTEGER, amount DOUBLE PRECISION);"
            "CREATE TABLE jitems (iid INTEGER PRIMARY KEY, oid INTEGER, product VARCHAR(8));"
            "DROP TABLE IF EXISTS jnames; CREATE TABLE jnames (nid INTEGER PRIMARY KEY, name VARCHAR(12));";
        // Names of the column's full width, with letters beyond ASCII, with
        // blanks another program stored after them, and one that is empty.
        const char* names[] = {"abcdefghijkl", "Zoe", "\xc3\x89mile", "Zo\xc3\xa9 Lind", "\xc3\x85ngstr\xc3\xb6m",
                               "trail  ", "trail!", "mmmmmmmmmmmm", "b", "", "Ab Cd Ef Gh", "zzzzzzzzzzz\xc3\xa9"};
        int nid = 0;
        for (const char* n : names)
            sql += "INSERT INTO jnames VALUES (" + std::to_string(++nid) + ",'" + n + "');";
        const char* cities[] = {"Oslo", "Rome", "Lima"};
        const char* products[] = {"pen", "ink", "cap"};
        // Names run against the ids, so the sort order is not the id order.
        for (int c = 1; c <= 40; ++c)
            sql += "INSERT INTO jcust VALUES (" + std::to_string(c) + ",'N" + std::to_string(200 - c) + "','" +
                   cities[c % 3] + "');";
        // Some orders name no customer (cid above 40), some customers have none.
        for (int o = 1; o <= 120; ++o)
            sql += "INSERT INTO jorders VALUES (" + std::to_string(o) + "," + std::to_string((o * 7) % 45 + 1) + "," +
                   std::to_string((o * 37) % 600) + ");";
        for (int i = 1; i <= 200; ++i)
            sql += "INSERT INTO jitems VALUES (" + std::to_string(i) + "," + std::to_string((i * 11) % 130 + 1) +
                   ",'" + products[(i / 2) % 3] + "');";
        SqliteQuery(sql);
    }

    void SetUp() override {
        FindSandbox& box = SourceJoinBox();
        sqlite_ = box.TypeIndex(odbctest::kSqliteDriver);
        ASSERT_GE(sqlite_, 0);
        ASSERT_EQ(api().XDBLogin(sqlite_, reinterpret_cast<SlotWord>(user_), reinterpret_cast<SlotWord>(password_),
                                 reinterpret_cast<SlotWord>(server_), reinterpret_cast<SlotWord>(description_),
                                 reinterpret_cast<SlotWord>(&connection_)),
                  0);
        doc_ = std::make_unique<TestDocument>(api());
        customers_ = Add("jcust");
        orders_ = Add("jorders");
        items_ = Add("jitems");
        doc_->Join(customers_, doc_->FieldIndex(customers_, "cid"), orders_, doc_->FieldIndex(orders_, "cid"));
        doc_->Join(orders_, doc_->FieldIndex(orders_, "oid"), items_, doc_->FieldIndex(items_, "oid"));
    }

    void TearDown() override {
        doc_.reset();
        api().XDBLogout(sqlite_, connection_);
    }

    static FindApi& api() { return SourceJoinBox().api; }

    uint16_t Add(const char* name) {
        TableHandle* h = nullptr;
        OpenParameterBlock block{};
        if (api().XOpenTable(sqlite_, connection_, name, &h, &block) != 0 || !h)
            throw std::runtime_error(std::string("cannot open ") + name);
        return doc_->AddOpenTable(h, name, sqlite_, name);
    }

    // Runs the find on table `main` to its end; the sort file of its entries.
    uint32_t Execute(EngineFind*& f, const ExpressionList* sortList, uint32_t entrySize, int* strategy, uint16_t main,
                     FindResult** result) {
        uint32_t sortNumber = 0;
        EXPECT_EQ(api().FndExecStart(&f, result, nullptr, nullptr, entrySize, &sortNumber, sortList, nullptr, nullptr,
                                     strategy, main, doc_->doc()),
                  0);
        int more = 0;
        for (int calls = 0;
             (more = api().FndExecMore(*result, nullptr, nullptr, nullptr, 0, nullptr, doc_->doc())) == 0 && calls < 1000;
             ++calls) {
        }
        EXPECT_EQ(more, kFindMoreDone);
        return sortNumber;
    }

    // The numbers in field `field` of the found records of `main` (0: the
    // customers), in the order found; with `keys`, each entry's sort key (a
    // number) instead.
    std::vector<std::string> Run(EngineFind* f, const ExpressionList* sortList, int* strategy, uint16_t main = 0,
                                 const char* field = "cid", bool keys = false) {
        if (main == 0) main = customers_;
        TableHandle* h = doc_->doc()->tables[main - 1]->engineTable;
        const uint32_t idSize = h->recordIdSize;
        const uint32_t entrySize = idSize + (sortList ? api().exprSizeS(sortList) : 0);
        FindResult* result = nullptr;
        const uint32_t sortNumber = Execute(f, sortList, entrySize, strategy, main, &result);
        std::vector<std::string> cids;
        std::vector<uint8_t> entry(entrySize), image(h->recordSize + 256);
        const uint32_t cid = doc_->FieldIndex(main, field);
        for (uint32_t n = 1; api().ReadSort(sortNumber, n, entry.data()) == 0; ++n) {
            if (keys) {
                double key = 0;
                std::memcpy(&key, entry.data() + idSize + 1, 8);
                cids.push_back(std::to_string(static_cast<long long>(key)));
                continue;
            }
            uint32_t one = 1;
            EXPECT_EQ(api().XReadRecord(h, reinterpret_cast<SlotWord>(&one), reinterpret_cast<SlotWord>(entry.data()),
                                        image.size(), reinterpret_cast<SlotWord>(image.data()), 0),
                      0);
            const void* v = api().DataBuffGetValuePtr(&h->fields[cid], reinterpret_cast<RecordBuffer*>(image.data()));
            double d = 0;
            if (v) std::memcpy(&d, v, 8);
            cids.push_back(v ? std::to_string(static_cast<long long>(d)) : "-");
        }
        api().dsortFree(sortNumber);
        api().FndResultFree(result);
        api().FndFree(f);
        return cids;
    }

    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> out;
        for (size_t at = 0; at < text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            if (end > at) out.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }

    // The text keys of the entries of a one-table find on the names, sorted
    // by name, in the order they come (code page 1252 as the engine holds
    // text), and each entry's record read back by its id.
    std::vector<std::string> SortedNameKeys(uint16_t names, bool ascending, std::vector<std::string>* readBack,
                                            int* strategy) {
        const uint16_t width = 12;
        ExpressionList* sortList = nullptr;
        EXPECT_EQ(api().exprCreateS(&sortList), 0);
        uint8_t code[10] = {25, 21, kValueText};
        const uint32_t fieldId = MakeFieldId(names, static_cast<uint16_t>(doc_->FieldIndex(names, "name") + 1));
        std::memcpy(code + 3, &fieldId, 4);
        std::memcpy(code + 7, &width, 2);
        EXPECT_EQ(api().exprAddS(code, sizeof code, kValueText, width + 1u, ascending ? 1 : 0, &sortList), 0);
        TableHandle* h = doc_->doc()->tables[names - 1]->engineTable;
        const uint32_t idSize = h->recordIdSize;
        const uint32_t entrySize = idSize + api().exprSizeS(sortList);
        FindResult* result = nullptr;
        EngineFind* f = RequestsOf(api(), *doc_, {{{names, "nid", ">0"}}});
        const uint32_t sortNumber = Execute(f, sortList, entrySize, strategy, names, &result);
        std::vector<std::string> keys;
        std::vector<uint8_t> entry(entrySize + 16, 0xAA), image(h->recordSize + 256);
        const uint32_t name = doc_->FieldIndex(names, "name");
        for (uint32_t n = 1; api().ReadSort(sortNumber, n, entry.data()) == 0; ++n) {
            // A key holds the text and its ending NUL within the part's length.
            const char* key = reinterpret_cast<const char*>(entry.data() + idSize + 1);
            EXPECT_TRUE(entry[idSize] == 0 || *key == 0) << "entry " << n << " is marked NULL";
            EXPECT_LT(strnlen(key, width + 1u), width + 1u) << "entry " << n << " has no ending NUL";
            EXPECT_EQ(entry[entrySize], 0xAA) << "entry " << n << " is longer than the sort file's";
            keys.emplace_back(key, strnlen(key, width));
            uint32_t one = 1;
            EXPECT_EQ(api().XReadRecord(h, reinterpret_cast<SlotWord>(&one), reinterpret_cast<SlotWord>(entry.data()),
                                        image.size(), reinterpret_cast<SlotWord>(image.data()), 0),
                      0);
            const void* v = api().DataBuffGetValuePtr(&h->fields[name], reinterpret_cast<RecordBuffer*>(image.data()));
            readBack->push_back(v ? static_cast<const char*>(v) : "");  // an empty text reads as blank
        }
        api().exprDelS(sortList);
        api().dsortFree(sortNumber);
        api().FndResultFree(result);
        api().FndFree(f);
        return keys;
    }

    int sqlite_ = -1;
    char user_[41] = {}, password_[32] = {}, server_[261] = {}, description_[565] = {};
    SlotWord connection_ = 0;
    std::unique_ptr<TestDocument> doc_;
    uint16_t customers_ = 0, orders_ = 0, items_ = 0;
};

// The customers related (through orders, and items below them) to rows that
// satisfy `where`.
std::string SourceJoinRelated(const char* where, bool items) {
    return std::string("SELECT c.cid FROM jcust c JOIN jorders o ON o.cid = c.cid ") +
           (items ? "JOIN jitems i ON i.oid = o.oid " : "") + "WHERE " + where;
}

TEST_F(SourceJoins, FoundCustomersEqualTheSourcesOwnJoin) {
    const struct {
        const char* name;
        std::vector<std::vector<SourceJoinCell>> requests;
        std::string want;  // sqlite3's customer numbers
        int strategy;      // kFindSeveralTables: the source ran the whole find
    } cases[] = {
        {"order amount only", {{{orders_, "amount", ">500"}}}, SourceJoinRelated("o.amount > 500", false), kFindSeveralTables},
        {"customer and item two levels apart",
         {{{customers_, "city", "=Oslo"}, {items_, "product", "=pen"}}},
         SourceJoinRelated("c.city = 'Oslo' AND i.product = 'pen'", true), kFindSeveralTables},
        {"two requests over the same joins",
         {{{orders_, "amount", ">550"}}, {{orders_, "amount", "100...120"}}},
         SourceJoinRelated("o.amount > 550 OR o.amount BETWEEN 100 AND 120", false), kFindSeveralTables},
        // Requests over different tables: an OR under one inner join would
        // lose customers without orders, or orders without items; the engine
        // scans the customers and looks their related records up.
        {"requests over different tables",
         {{{customers_, "city", "=Lima"}}, {{orders_, "amount", ">570"}}},
         "SELECT cid FROM jcust WHERE city = 'Lima' UNION " + SourceJoinRelated("o.amount > 570", false), kFindScan},
        {"order and item conditions in two requests",
         {{{orders_, "amount", "100...200"}, {items_, "product", "=cap"}}, {{orders_, "amount", ">590"}}},
         SourceJoinRelated("o.amount BETWEEN 100 AND 200 AND i.product = 'cap'", true) + " UNION " +
             SourceJoinRelated("o.amount > 590", false),
         kFindScan},
        // A customer without orders reads an empty amount, which is below 20.
        {"a missing order reads as empty",
         {{{orders_, "amount", "<20"}}},
         SourceJoinRelated("o.amount < 20", false) + " UNION SELECT cid FROM jcust WHERE cid NOT IN (SELECT cid FROM jorders)",
         kFindScan},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> wanted =
            Lines(SqliteQuery("SELECT DISTINCT cid FROM (" + c.want + ") ORDER BY cid;"));
        ASSERT_GT(wanted.size(), 2u) << c.name;
        int strategy = -1;
        std::vector<std::string> got = Run(RequestsOf(api(), *doc_, c.requests), nullptr, &strategy);
        std::sort(got.begin(), got.end(),
                  [](const std::string& a, const std::string& b) { return std::stol(a) < std::stol(b); });
        EXPECT_EQ(got, wanted) << c.name;
        // The engine's own run over several tables takes record ids of four
        // bytes only; these tables' are longer, so the strategy of that run
        // means the source ran the find.
        EXPECT_GT(doc_->doc()->tables[customers_ - 1]->engineTable->recordIdSize, 4u);
        EXPECT_EQ(strategy, c.strategy) << c.name;
    }
}

TEST_F(SourceJoins, SortedFindsComeInTheSourcesOrder) {
    ExpressionList* byNumber = NumberSortList(api(), *doc_, customers_, "cid", false);
    int strategy = -1;
    const std::vector<std::string> got =
        Run(RequestsOf(api(), *doc_, {{{items_, "product", "=ink"}, {orders_, "amount", ">300"}}}), byNumber, &strategy,
            0, "cid", true);
    api().exprDelS(byNumber);
    EXPECT_EQ(strategy, kFindSeveralTables);
    const std::vector<std::string> want = Lines(SqliteQuery(
        "SELECT cid FROM jcust WHERE cid IN (" + SourceJoinRelated("i.product = 'ink' AND o.amount > 300", true) +
        ") ORDER BY cid DESC;"));
    EXPECT_GT(want.size(), 3u);
    EXPECT_EQ(got, want);
}

// Code page 1252 text as UTF-8 for the bytes the test uses (Latin-1 range).
std::string Utf8Of(const std::string& ansi) {
    std::string out;
    for (const unsigned char c : ansi) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A one-table find pushed to the source and sorted on a text field: every
// entry carries the whole name as its key (full-width names, letters beyond
// ASCII), in the source's own order, and names its own record.
TEST_F(SourceJoins, TextSortKeysOfAPushedFindAreWhole) {
    const uint16_t names = Add("jnames");
    for (const bool ascending : {true, false}) {
        std::vector<std::string> readBack;
        int strategy = -1;
        const std::vector<std::string> keys = SortedNameKeys(names, ascending, &readBack, &strategy);
        EXPECT_EQ(strategy, kFindPushDown);
        // The driver hands text on without the blanks stored after it.
        const std::vector<std::string> want = Lines(SqliteQuery(
            std::string("SELECT '[' || rtrim(name) || ']' FROM jnames WHERE nid > 0 ORDER BY name") +
            (ascending ? ";" : " DESC;")));
        ASSERT_EQ(want.size(), 12u);
        std::vector<std::string> got, gotRecords;
        for (const std::string& k : keys) got.push_back("[" + Utf8Of(k) + "]");
        for (const std::string& r : readBack) gotRecords.push_back("[" + Utf8Of(r) + "]");
        EXPECT_EQ(got, want) << (ascending ? "ascending" : "descending");
        EXPECT_EQ(gotRecords, want) << (ascending ? "ascending" : "descending");
    }
}

// A find on the orders alone, sorted by their customers' city: the source
// finds the orders and the engine sorts them, each with its customer (an
// order without one reads an empty city).
TEST_F(SourceJoins, SortsOnRelatedFieldsAreTheEnginesOverTheSourcesRecords) {
    ExpressionList* sortList = nullptr;
    ASSERT_EQ(api().exprCreateS(&sortList), 0);
    const struct {
        uint16_t table;
        const char* field;
        uint32_t type;
        uint16_t length;
        uint32_t ascending;
    } parts[] = {{customers_, "city", kValueText, 12, 1}, {orders_, "amount", kValueNumber, 8, 0}};
    for (const auto& p : parts) {
        uint8_t code[10] = {25, 21, static_cast<uint8_t>(p.type)};
        const uint32_t fieldId = MakeFieldId(p.table, static_cast<uint16_t>(doc_->FieldIndex(p.table, p.field) + 1));
        std::memcpy(code + 3, &fieldId, 4);
        std::memcpy(code + 7, &p.length, 2);
        ASSERT_EQ(api().exprAddS(code, sizeof code, p.type, p.type == kValueText ? p.length + 1u : 8u, p.ascending,
                                 &sortList),
                  0);
    }
    int strategy = -1;
    const std::vector<std::string> got =
        Run(RequestsOf(api(), *doc_, {{{orders_, "amount", ">350"}}}), sortList, &strategy, orders_, "oid");
    api().exprDelS(sortList);
    EXPECT_EQ(strategy, kFindPushDown);
    // An empty city sorts before every other.
    const std::vector<std::string> want = Lines(SqliteQuery(
        "SELECT o.oid FROM jorders o LEFT JOIN jcust c ON c.cid = o.cid WHERE o.amount > 350 "
        "ORDER BY coalesce(c.city, ''), o.amount DESC;"));
    ASSERT_GT(want.size(), 20u);
    EXPECT_EQ(got, want);
}

}  // namespace
