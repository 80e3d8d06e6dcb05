// Finds over dBASE tables joined on two key fields, written by python3-dbf
// and checked against sqlite3 over the same rows (read back from the files
// by python3-dbf): order lines related to their price records by customer
// and product code, codes of their fields' full width among them.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "find_sandbox.h"
#include "platform/testing/debian_python.h"

using namespace qengine::find;
using debian_python::kPython;

namespace {

// The progress tick asks the current test (it looks into the temporary folder).
int (*g_progressStep)() = nullptr;
int ProgressStep() { return g_progressStep ? g_progressStep() : 0; }

FindSandbox& Box() {
    static FindSandbox* box = [] {
        static HostCallbackTable host{};
        host.progressStep = ProgressStep;
        auto* b = new FindSandbox(false);
        b->RemoveFolderAtExit();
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

// The engine's temporary key-set files in a folder (the service keeps three
// letters of their prefix).
size_t SetFilesIn(const std::string& folder) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("VID", 0) == 0) ++n;
    return n;
}

struct Cell {
    bool onPrices;
    const char* field;
    const char* text;
};

class JoinedOnTwoFields : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kPython) || !debian_python::PythonModuleAvailable("dbf"))
            GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        doc_ = std::make_unique<TestDocument>(api());
    }
    void TearDown() override {
        doc_.reset();
        g_progressStep = nullptr;
        for (const char* name : {"lines", "prices"})
            for (const char* ext : {".dbf", ".VDX"}) std::remove(box_.File(std::string(name) + ext).c_str());
    }
    FindApi& api() { return box_.api; }

    // Writes the tables and asks sqlite3 the statements; opens the tables
    // and joins them on both codes.
    std::vector<std::vector<uint32_t>> Prepare(int lineCount, const std::vector<std::string>& statements) {
        const std::string script = box_.File("peer.py");
        std::ofstream(script) << kPeer;
        std::string command = std::string(kPython) + " " + script + " " + box_.folder() + " " + std::to_string(lineCount);
        for (const std::string& s : statements) command += " \"" + s + "\"";
        std::vector<std::vector<uint32_t>> answers;
        FILE* out = popen(command.c_str(), "r");
        if (!out) throw std::runtime_error("the peer does not start");
        char line[1 << 16];
        while (std::fgets(line, sizeof line, out)) {
            std::istringstream ids(line);
            std::vector<uint32_t> answer;
            for (uint32_t id = 0; ids >> id;) answer.push_back(id);
            answers.push_back(answer);
        }
        EXPECT_EQ(pclose(out), 0);
        EXPECT_EQ(answers.size(), statements.size());
        const int type = box_.DbaseType();
        lines_ = doc_->AddDbfTable(box_.File("lines.dbf"), type, "lines");
        prices_ = doc_->AddDbfTable(box_.File("prices.dbf"), type, "prices");
        doc_->Join(lines_, {Field(lines_, "CUST"), Field(lines_, "PROD")}, prices_,
                   {Field(prices_, "CUST"), Field(prices_, "PROD")});
        return answers;
    }
    uint16_t Field(uint16_t table, const char* name) const { return doc_->FieldIndex(table, name); }

    // One request; each table's cells form its chain.
    EngineFind* Compile(const std::vector<Cell>& cells) {
        EngineFind* f = api().FndAlloc(1, doc_->doc()->tableCount + 2);
        std::map<uint16_t, std::vector<Cell>> byTable;
        for (const Cell& c : cells) byTable[c.onPrices ? prices_ : lines_].push_back(c);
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

    FindSandbox& box_ = Box();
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
        std::vector<Cell> cells;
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
    g_progressStep = [] {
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

}  // namespace
