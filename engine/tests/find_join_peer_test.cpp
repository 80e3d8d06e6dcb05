// Finds over dBASE tables joined on two key fields, written by python3-dbf
// and checked against sqlite3 over the same rows (read back from the files
// by python3-dbf): order lines related to their price records by customer
// and product code, codes of their fields' full width among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "find/find_block.h"
#include "find_progress_step.h"
#include "find_sandbox.h"
#include "platform/testing/debian_python.h"

using namespace qengine::find;
using debian_python::kPython;

namespace {


FindSandbox& JoinPeerBox() {
    static FindSandbox* box = [] {
        static HostCallbackTable host{};
        host.progressStep = FindProgressStep;
        auto* b = new FindSandbox(false);
        b->RemoveFolderAtExit();
        b->AddPlugin("enginefake_trickle.so", "lqtrkl.so");
        if (b->Start(&host) != 0) throw std::runtime_error("the engine does not start");
        return b;
    }();
    return *box;
}

// Writes the two tables, then answers each SQL statement given after the
// folder with one line: the LNO values it selects, blank-separated.
constexpr char kPeer[] = R"(
import dbf, sqlite3, sys
folder, lines_count = sys.argv[1], int(sys.argv[2])
def cust(c):
    return 'C%04d' % c if c % 3 else 'C%d' % c        # C0001 fills the field
def prod(p):
    return 'P%02d' % p if p % 4 else 'P%d' % p        # P01 fills the field
tags = ['tool', 'food', 'toyset', 'Tool', '']
lines = dbf.Table(folder + '/lines.dbf', 'LNO N(6,0); CUST C(5); PROD C(3); QTY N(5,0)', dbf_type='db3')
lines.open(dbf.READ_WRITE)
for i in range(1, lines_count + 1):
    c, p = i % 90 + 1, i % 13
    lines.append((i, '' if i % 50 == 0 else cust(c), '' if i % 70 == 0 else prod(p), i % 9))
lines.close()
prices = dbf.Table(folder + '/prices.dbf', 'CUST C(5); PROD C(3); PRICE N(8,2); TAG C(6)', dbf_type='db3')
prices.open(dbf.READ_WRITE)
for c in range(1, 81):
    for p in range(0, 13):
        if (c + p) % 3:
            prices.append((cust(c), prod(p), (c * 7 + p * 11) % 100 + 0.5, tags[(c + p) % 5]))
prices.close()
db = sqlite3.connect(':memory:')
for name, columns in (('lines', 4), ('prices', 4)):
    t = dbf.Table(folder + '/' + name + '.dbf')
    t.open(dbf.READ_ONLY)
    db.execute('CREATE TABLE %s (%s)' % (name, ','.join(f for f in t.field_names)))
    for r in t:
        db.execute('INSERT INTO %s VALUES (%s)' % (name, ','.join('?' * columns)),
                   [v.rstrip() if isinstance(v, str) else v for v in r])
    t.close()
for sql in sys.argv[3:]:
    print(' '.join(str(int(r[0])) for r in db.execute(sql)))
)";

// Writes orders and customers; answers each SQL statement given after the
// folder as kPeer does. Customer codes cycle through more values than one
// look-ahead of a scan gathers; some orders have no code, some codes no
// customer, some two customers.
constexpr char kCustomersPeer[] = R"(
import dbf, sqlite3, sys
folder, orders_count, codes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
cities = ['Oslo', '', 'Bern', 'oslo', 'Paris']
orders = dbf.Table(folder + '/orders.dbf', 'ONO N(7,0); CUST C(7)', dbf_type='db3')
orders.open(dbf.READ_WRITE)
for i in range(1, orders_count + 1):
    orders.append((i, '' if i % 97 == 0 else 'C%05d' % (i * 7919 % codes)))
orders.close()
customers = dbf.Table(folder + '/customer.dbf', 'CUST C(7); CITY C(10)', dbf_type='db3')
customers.open(dbf.READ_WRITE)
for c in range(codes - 1, -1, -1):
    if c % 11:
        customers.append(('C%05d' % c, cities[c % 5]))
    if c % 13 == 0:
        customers.append(('C%05d' % c, cities[(c + 1) % 5]))
customers.close()
db = sqlite3.connect(':memory:')
for name in ('orders', 'customer'):
    t = dbf.Table(folder + '/' + name + '.dbf')
    t.open(dbf.READ_ONLY)
    db.execute('CREATE TABLE %s (%s)' % (name, ','.join(t.field_names)))
    for r in t:
        db.execute('INSERT INTO %s VALUES (?, ?)' % name, [v.rstrip() if isinstance(v, str) else v for v in r])
    t.close()
db.execute('CREATE INDEX customer_cust ON customer(CUST)')
for sql in sys.argv[4:]:
    print(' '.join(str(int(r[0])) for r in db.execute(sql)))
)";

// Runs a peer script with its arguments and the statements; one answer (the
// first column's values) per statement.
std::vector<std::vector<uint32_t>> AskPeer(const std::string& script, const std::string& arguments,
                                           const std::vector<std::string>& statements) {
    std::string command = std::string(kPython) + " " + script + " " + arguments;
    for (const std::string& s : statements) command += " \"" + s + "\"";
    std::vector<std::vector<uint32_t>> answers;
    FILE* out = popen(command.c_str(), "r");
    if (!out) throw std::runtime_error("the peer does not start");
    std::string line;
    char chunk[1 << 16];
    while (std::fgets(chunk, sizeof chunk, out)) {
        line += chunk;
        if (line.back() != '\n') continue;  // a long answer comes in several chunks
        std::istringstream ids(line);
        std::vector<uint32_t> answer;
        for (uint32_t id = 0; ids >> id;) answer.push_back(id);
        answers.push_back(answer);
        line.clear();
    }
    EXPECT_EQ(pclose(out), 0);
    EXPECT_EQ(answers.size(), statements.size());
    return answers;
}

bool HavePythonDbf() {
    return std::filesystem::exists(kPython) && debian_python::PythonModuleAvailable("dbf");
}

// The engine's temporary key-set files in a folder (the service keeps three
// letters of their prefix).
size_t SetFilesIn(const std::string& folder) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("VID", 0) == 0) ++n;
    return n;
}

struct JoinPeerCell {
    bool onPrices;
    const char* field;
    const char* text;
};

class JoinedOnTwoFields : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HavePythonDbf()) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        doc_ = std::make_unique<TestDocument>(api());
    }
    void TearDown() override {
        doc_.reset();
        g_findProgressStep = nullptr;
        for (const char* name : {"lines", "prices"})
            for (const char* ext : {".dbf", ".VDX"}) std::remove(box_.File(std::string(name) + ext).c_str());
    }
    FindApi& api() { return box_.api; }

    // Writes the tables and asks sqlite3 the statements; opens the tables
    // and joins them on both codes.
    std::vector<std::vector<uint32_t>> Prepare(int lineCount, const std::vector<std::string>& statements) {
        const std::string script = box_.File("peer.py");
        std::ofstream(script) << kPeer;
        const auto answers = AskPeer(script, box_.folder() + " " + std::to_string(lineCount), statements);
        const int type = box_.DbaseType();
        lines_ = doc_->AddDbfTable(box_.File("lines.dbf"), type, "lines");
        prices_ = doc_->AddDbfTable(box_.File("prices.dbf"), type, "prices");
        doc_->Join(lines_, {Field(lines_, "CUST"), Field(lines_, "PROD")}, prices_,
                   {Field(prices_, "CUST"), Field(prices_, "PROD")});
        return answers;
    }
    uint16_t Field(uint16_t table, const char* name) const { return doc_->FieldIndex(table, name); }

    // One request; each table's cells form its chain.
    EngineFind* Compile(const std::vector<JoinPeerCell>& cells) {
        EngineFind* f = api().FndAlloc(1, doc_->doc()->tableCount + 2);
        std::map<uint16_t, std::vector<JoinPeerCell>> byTable;
        for (const JoinPeerCell& c : cells) byTable[c.onPrices ? prices_ : lines_].push_back(c);
        int last = -1;
        for (const auto& [table, chain] : byTable) {
            int chainFirst = -1;
            for (size_t i = 0; i < chain.size(); ++i) {
                int first = -1;
                EXPECT_EQ(api().FndParse(chain[i].text, &f, table, Field(table, chain[i].field), &first, doc_->doc()), 0)
                    << chain[i].text;
                if (chainFirst < 0) chainFirst = first;
                last = PartCount(f) - 1;
                if (i + 1 < chain.size()) Part(f, last)->connector = kConnectNextCell;
            }
            api().FndAddTblPtr(&f, 0, table, static_cast<uint16_t>(chainFirst));
        }
        if (last >= 0) Part(f, last)->connector = kConnectLastRequest;
        return f;
    }

    // The found LNO values (record numbers) in delivery order, or the status.
    int Run(EngineFind* f, std::vector<uint32_t>* ids, int* strategy) {
        return RunFindIds(api(), f, lines_, doc_->doc(), ids, strategy);
    }

    FindSandbox& box_ = JoinPeerBox();
    std::unique_ptr<TestDocument> doc_;
    uint16_t lines_ = 0, prices_ = 0;
};

// A price record is related when both codes equal the line's; codes that
// fill their fields are matched as well as shorter ones. A line with a blank
// code has no price record, so its price fields read as empty.
TEST_F(JoinedOnTwoFields, FindsOnPriceRecordsAgreeWithSqlite) {
    const std::string related = "SELECT 1 FROM prices p WHERE p.CUST = l.CUST AND p.PROD = l.PROD";
    const struct {
        const char* name;
        std::vector<JoinPeerCell> cells;
        std::string sql;
        int strategy;
    } cases[] = {
        {"price only", {{true, "PRICE", ">60"}}, related + " AND p.PRICE > 60", kFindSeveralTables},
        {"line and tag", {{false, "QTY", "<4"}, {true, "TAG", "to"}},
         related + " AND lower(p.TAG) LIKE 'to%') AND (l.QTY < 4", kFindSeveralTables},
        {"full-width tag", {{true, "TAG", "toyset"}}, related + " AND lower(p.TAG) LIKE 'toyset%'",
         kFindSeveralTables},
        {"empty tag or no price record", {{true, "TAG", "="}},
         related + " AND p.TAG = '') OR NOT EXISTS (" + related, kFindScan},
    };
    std::vector<std::string> statements;
    for (const auto& c : cases) statements.push_back("SELECT l.LNO FROM lines l WHERE EXISTS (" + c.sql + ") ORDER BY l.LNO");
    const auto answers = Prepare(3000, statements);
    ASSERT_EQ(answers.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_FALSE(answers[i].empty()) << cases[i].name;
        EngineFind* f = Compile(cases[i].cells);
        std::vector<uint32_t> got;
        int strategy = -1;
        ASSERT_EQ(Run(f, &got, &strategy), 0) << cases[i].name;
        EXPECT_EQ(strategy, cases[i].strategy) << cases[i].name;
        EXPECT_EQ(got, answers[i]) << cases[i].name;
        api().FndFree(f);
    }
}

// The keys of the related price records the run gathers go to two
// temporary files of the engine's own, which are gone again after the run.
TEST_F(JoinedOnTwoFields, KeySetsLiveInTwoTemporaryFilesUntilTheRunEnds) {
    const auto answers = Prepare(6000, {"SELECT l.LNO FROM lines l WHERE EXISTS (SELECT 1 FROM prices p WHERE "
                                        "p.CUST = l.CUST AND p.PROD = l.PROD AND p.PRICE > 40) ORDER BY l.LNO"});
    ASSERT_EQ(answers.size(), 1u);
    static std::string folder;
    static size_t most = 0;
    folder = box_.folder();
    most = 0;
    g_findProgressStep = [] {
        most = std::max(most, SetFilesIn(folder));
        return 0;
    };
    EngineFind* f = Compile({{true, "PRICE", ">40"}});
    std::vector<uint32_t> got;
    int strategy = -1;
    ASSERT_EQ(Run(f, &got, &strategy), 0);
    api().FndFree(f);
    EXPECT_EQ(strategy, kFindSeveralTables);
    EXPECT_EQ(got, answers[0]);
    EXPECT_EQ(most, 2u);
    EXPECT_EQ(SetFilesIn(folder), 0u);
}

// The peer script of the orders and customers, written to the sandbox.
std::string CustomersPeer(FindSandbox& box) {
    const std::string script = box.File("customers_peer.py");
    std::ofstream(script) << kCustomersPeer;
    return script;
}

constexpr char kRelatedCustomer[] = "SELECT 1 FROM customer c WHERE c.CUST = o.CUST";

// The orders and customers kCustomersPeer wrote to a folder, joined on
// their customer codes.
struct OrdersAndCustomers {
    OrdersAndCustomers(FindSandbox& sandbox, const std::string& folder, int type) : box(sandbox), doc(sandbox.api) {
        orders = doc.AddDbfTable(folder + "/orders.dbf", type, "orders");
        customers = doc.AddDbfTable(folder + "/customer.dbf", type, "customers");
        doc.Join(orders, doc.FieldIndex(orders, "CUST"), customers, doc.FieldIndex(customers, "CUST"));
    }

    // The orders whose customer's city the find text holds for, or the status.
    int FindByCity(const char* text, std::vector<uint32_t>* got, int* strategy) {
        EngineFind* f = box.api.FndAlloc(1, 4);
        int first = -1;
        int r = box.api.FndParse(text, &f, customers, doc.FieldIndex(customers, "CITY"), &first, doc.doc());
        if (r == 0) {
            Part(f, PartCount(f) - 1)->connector = kConnectLastRequest;
            box.api.FndAddTblPtr(&f, 0, customers, static_cast<uint16_t>(first));
            r = RunFindIds(box.api, f, orders, doc.doc(), got, strategy);
        }
        box.api.FndFree(f);
        return r;
    }

    FindSandbox& box;
    TestDocument doc;
    uint16_t orders = 0, customers = 0;
};

// A scan of the orders looking up each one's customer: the look-ahead
// fetches the customers of many orders at once, over several batches of
// keys; orders without a code or without a customer, and codes with two
// customers, come out as sqlite3 selects them.
TEST(ScanLookingUpCustomers, AgreesWithSqliteOverManyBatchesOfKeys) {
    if (!HavePythonDbf()) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
    FindSandbox& box = JoinPeerBox();
    const std::string script = CustomersPeer(box);
    const std::string related = kRelatedCustomer;
    const struct {
        const char* text;
        std::string sql;
    } cases[] = {
        {"=", "NOT EXISTS (" + related + ") OR EXISTS (" + related + " AND c.CITY = '')"},
        {"oslo", "EXISTS (" + related + " AND lower(c.CITY) LIKE 'oslo%')"},
    };
    std::vector<std::string> statements;
    for (const auto& c : cases) statements.push_back("SELECT o.ONO FROM orders o WHERE " + c.sql + " ORDER BY o.ONO");
    const auto answers = AskPeer(script, box.folder() + " 20000 9000", statements);
    ASSERT_EQ(answers.size(), std::size(cases));
    OrdersAndCustomers tables(box, box.folder(), box.DbaseType());
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_FALSE(answers[i].empty()) << cases[i].text;
        std::vector<uint32_t> got;
        int strategy = -1;
        ASSERT_EQ(tables.FindByCity(cases[i].text, &got, &strategy), 0) << cases[i].text;
        if (i == 0) {
            EXPECT_EQ(strategy, kFindScan);
        }
        EXPECT_EQ(got, answers[i]) << cases[i].text;
    }
}

// The same tables through a driver whose index searches hand over three
// entries a call: a batch shorter than asked is not the end of a key's
// records. Few wanted customers are looked up key by key, many in one walk
// of the orders' index; the scan looks the customers up.
TEST(ShortBatches, FindsAgreeWithSqliteWhenTheDriverHandsOverAFewEntriesACall) {
    if (!HavePythonDbf()) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
    FindSandbox& box = JoinPeerBox();
    const int type = box.TypeIndex("Trickle dBASE");
    ASSERT_GE(type, 0);
    const std::string folder = box.File("narrow");
    std::filesystem::create_directories(folder);
    const std::string script = CustomersPeer(box);
    const std::string related = kRelatedCustomer;
    const struct {
        const char* text;
        std::string sql;
        int strategy;
    } cases[] = {
        {"bern", "EXISTS (" + related + " AND lower(c.CITY) LIKE 'bern%')", kFindSeveralTables},
        {"oslo", "EXISTS (" + related + " AND lower(c.CITY) LIKE 'oslo%')", kFindSeveralTables},
        {"=", "NOT EXISTS (" + related + ") OR EXISTS (" + related + " AND c.CITY = '')", kFindScan},
    };
    std::vector<std::string> statements;
    for (const auto& c : cases) statements.push_back("SELECT o.ONO FROM orders o WHERE " + c.sql + " ORDER BY o.ONO");
    statements.push_back("SELECT ONO FROM orders ORDER BY CUST, ONO DESC");
    // About 70 orders a customer code.
    const auto answers = AskPeer(script, folder + " 20000 300", statements);
    ASSERT_EQ(answers.size(), std::size(cases) + 1);
    OrdersAndCustomers tables(box, folder, type);
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_FALSE(answers[i].empty()) << cases[i].text;
        std::vector<uint32_t> got;
        int strategy = -1;
        ASSERT_EQ(tables.FindByCity(cases[i].text, &got, &strategy), 0) << cases[i].text;
        EXPECT_EQ(strategy, cases[i].strategy) << cases[i].text;
        EXPECT_EQ(got.size(), answers[i].size()) << cases[i].text;
        EXPECT_EQ(got, answers[i]) << cases[i].text;
    }
    // The whole table in the order of two keys, read from the index of the first.
    ExpressionList* sortList = nullptr;
    ASSERT_EQ(box.api.exprCreateS(&sortList), 0);
    const struct {
        const char* field;
        uint32_t type;
        uint16_t length;
        uint32_t bytes;
        int ascending;
    } keys[] = {{"CUST", kValueText, 7, 8, 1}, {"ONO", kValueNumber, 8, 8, 0}};
    DocumentRecord* doc = tables.doc.doc();
    for (const auto& k : keys) {
        uint8_t code[10] = {25, 21, static_cast<uint8_t>(k.type)};
        const uint16_t field = tables.doc.FieldIndex(tables.orders, k.field);
        const uint32_t fieldId = MakeFieldId(tables.orders, static_cast<uint16_t>(field + 1));
        std::memcpy(code + 3, &fieldId, 4);
        std::memcpy(code + 7, &k.length, 2);
        ASSERT_EQ(box.api.exprAddS(code, sizeof code, k.type, k.bytes, k.ascending, &sortList), 0);
    }
    FindResult* result = nullptr;
    uint32_t sortNumber = 0;
    ASSERT_EQ(box.api.FndExecStart(nullptr, &result, nullptr, nullptr, 4, &sortNumber, sortList, nullptr, nullptr,
                                   nullptr, tables.orders, doc),
              0);
    box.api.exprDelS(sortList);
    int more = 0;
    for (int calls = 0; calls <= 20000 && (more = box.api.FndExecMore(result, nullptr, nullptr, nullptr, 0, nullptr, doc)) == 0;
         ++calls) {
    }
    EXPECT_EQ(more, kFindMoreDone);
    std::vector<uint32_t> got;
    uint32_t id = 0;
    for (uint32_t n = 1; box.api.ReadSort(sortNumber, n, &id) == 0; ++n) got.push_back(id);
    EXPECT_EQ(got.size(), answers.back().size());
    EXPECT_EQ(got, answers.back());
    box.api.dsortFree(sortNumber);
    box.api.FndResultFree(result);
}

}  // namespace
