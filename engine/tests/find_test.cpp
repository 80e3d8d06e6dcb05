// Finds: the find block, condition text and its display, and finds run over
// dBASE tables written by python3-dbf, checked against the same filter
// computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/testing/debian_python.h"
#include "find/find_block.h"
#include "find/find_range.h"
#include "find_progress_step.h"
#include "find_sandbox.h"
#include "vlmrexpr.h"

using namespace qengine::find;

namespace {

using debian_python::kPython;

// Describes each part: operator, connector, exact flag, operands.
std::string Operand(const EngineFind* f, const FindOperand& o) {
    if (o.type == kOperandNone) return "";
    const bool empty = o.empty == kOperandEmpty;
    char buffer[64];
    switch (o.type) {
        case kValueText: return std::string(" t:") + (OperandText(f, o)[0] || !empty ? OperandText(f, o) : "<empty>");
        case kValueNumber:
            if (empty) return " n:<empty>";
            std::snprintf(buffer, sizeof buffer, " n:%g", OperandNumber(o));
            return buffer;
        case kValueDate: return empty ? " d:<empty>" : " d:" + std::to_string(OperandWord(o));
        case kValueTime: return " tm:" + std::to_string(OperandWord(o));
        case kValueBoolean: return std::string(" b:") + (o.value[0] ? "1" : "0");
        case kOperandFormula: return " f";
        default: return " ?";
    }
}

std::vector<std::string> Describe(const EngineFind* f) {
    std::vector<std::string> out;
    for (uint32_t n = 0; n < PartCount(f); ++n) {
        const FindPart* p = Part(f, n);
        out.push_back(std::to_string(p->op) + " " + std::to_string(p->connector) + " " + std::to_string(p->exactCase) +
                      Operand(f, p->first) + Operand(f, p->second));
    }
    return out;
}


FindSandbox& FindBox() {
    static FindSandbox* box = [] {
        static HostCallbackTable host{};
        host.progressStep = FindProgressStep;
        auto* b = new FindSandbox;
        b->RemoveFolderAtExit();
        if (b->Start(&host) != 0) throw std::runtime_error("the engine does not start");
        return b;
    }();
    return *box;
}

class FindFixture : public ::testing::Test {
protected:
    void SetUp() override {
        g_findProgressStep = nullptr;
        doc_ = std::make_unique<TestDocument>(box_.api);
        plain_ = doc_->AddPlainTable({{"NAME", kValueText}, {"AMOUNT", kValueNumber}, {"BORN", kValueDate},
                                      {"AT", kValueTime}, {"OK", kValueBoolean}},
                                     "People");
    }
    // Parses one cell into a new find; the find's parts or the status.
    int Parse(const char* text, uint16_t field, std::vector<std::string>* parts, uint16_t table = 0) {
        EngineFind* f = api().FndAlloc(1, 1);
        int first = -1;
        const int r = api().FndParse(text, &f, table ? table : plain_, field, &first, doc_->doc());
        if (r == 0) *parts = Describe(f);
        api().FndFree(f);
        return r;
    }
    FindApi& api() { return box_.api; }

    static inline int steps_ = 0;
    static int CountingStep() { return ++steps_ > 3 ? 1 : 0; }

    FindSandbox& box_ = FindBox();
    std::unique_ptr<TestDocument> doc_;
    uint16_t plain_ = 0;
};

enum PlainField : uint16_t { kName, kAmount, kBorn, kAt, kOk };

struct ParseCase {
    const char* text;
    uint16_t field;
    int status;
    std::vector<std::string> parts;
};

TEST_F(FindFixture, ConditionTextsBecomeParts) {
    const std::string leapDay = " d:" + std::to_string(toDate(2024, 2, 29));
    const std::string y2000 = " d:" + std::to_string(toDate(2000, 1, 1));
    const std::string y2000end = " d:" + std::to_string(toDate(2000, 12, 31));
    const std::string halfPast = " tm:" + std::to_string(toTime(12, 30, 0, 0));
    const std::vector<ParseCase> cases = {
        {"smith,jones", kName, 0, {"3 1 0 t:smith", "3 128 0 t:jones"}},
        {">b & <d", kName, 0, {"2 0 0 t:b", "6 128 0 t:d"}},
        {"'a,b'", kName, 0, {"3 128 0 t:a,b"}},
        {"'it''s'", kName, 0, {"3 128 0 t:it's"}},
        {"O''Neil", kName, 0, {"3 128 0 t:O'Neil"}},
        {"'open", kName, 33010, {}},
        {"=", kName, 0, {"7 128 0 t:<empty>"}},
        {"<>", kName, 0, {"8 128 0 t:<empty>"}},
        {"= smith", kName, 0, {"7 128 0 t:smith"}},
        {"<", kName, 33014, {}},
        {"sm*th", kName, 0, {"11 128 0 t:sm*th t:sm"}},
        {"?x", kName, 0, {"11 128 0 t:?x t:<empty>"}},
        {"'sm*th'", kName, 0, {"3 128 0 t:sm*th"}},
        {"!Smith", kName, 0, {"3 128 1 t:Smith"}},
        {"!Smith, jones", kName, 0, {"3 1 1 t:Smith", "3 128 0 t:jones"}},
        {"~smyth", kName, 0, {"9 128 0 t:smyth"}},
        {"a...m", kName, 0, {"4 128 0 t:a t:m"}},
        {"abc   ", kName, 0, {"3 128 0 t:abc"}},
        {"smith,", kName, 0, {"3 128 0 t:smith"}},
        {">5...7", kName, -2012, {}},
        {"IF AMOUNT > 5", kName, 0, {"10 128 0 f"}},
        {"1...5", kAmount, 0, {"4 128 0 n:1 n:5"}},
        {"1..5", kAmount, 0, {"4 128 0 n:1 n:5"}},
        {"1,000", kAmount, 0, {"7 1 0 n:1", "7 128 0 n:0"}},
        {"'1,000'", kAmount, 0, {"7 128 0 n:1000"}},
        {"-12.5", kAmount, 0, {"7 128 0 n:-12.5"}},
        {">= 10", kAmount, 0, {"1 128 0 n:10"}},
        {"1.2.3", kAmount, 32979, {}},
        {"abc", kAmount, 32979, {}},
        {"1*", kAmount, 0, {"11 128 0 t:1* t:1"}},
        {"=", kAmount, 0, {"7 128 0 n:<empty>"}},
        {"2/29/2024", kBorn, 0, {"7 128 0" + leapDay}},
        {"1/1/2000...12/31/2000", kBorn, 0, {"4 128 0" + y2000 + y2000end}},
        {"31/31/2024", kBorn, 32980, {}},
        {"12:30", kAt, 0, {"7 128 0" + halfPast}},
        {"noon", kAt, 32981, {}},
        {"Yes", kOk, 0, {"7 128 0 b:1"}},
    };
    for (const ParseCase& c : cases) {
        std::vector<std::string> parts;
        EXPECT_EQ(Parse(c.text, c.field, &parts), c.status) << c.text;
        if (c.status == 0) {
            EXPECT_EQ(parts, c.parts) << c.text;
        }
    }
}

TEST_F(FindFixture, VariableFieldsAndFreeTablesTakeNoConditions) {
    EngineFind* f = api().FndAlloc(1, 1);
    int first = 0;
    EXPECT_EQ(api().FndParse("x", &f, kTableVariable, 0, &first, doc_->doc()), -2008);
    EXPECT_EQ(api().FndParse("x", &f, kTableUnused, 0, &first, doc_->doc()), -2008);
    api().FndFree(f);
}

// Parses, shows the text, and parses the text again: same parts.
TEST_F(FindFixture, DisplayedTextParsesToTheSameParts) {
    const struct {
        const char* typed;
        uint16_t field;
        const char* shown;  // null: only the round trip is checked
    } cases[] = {
        {"smith,jones", kName, "smith, jones"},
        {">b & <d", kName, "> b & < d"},
        {"' lead'", kName, "' lead'"},
        {"'trail '", kName, "'trail '"},
        {"'a,b'", kName, "'a,b'"},
        {"'it''s'", kName, "'it''s'"},
        {"'<x'", kName, "'<x'"},
        {"=", kName, "="},
        {"<>", kName, "<> "},
        {"= smith", kName, "= smith"},
        {"sm*th", kName, "sm*th"},
        {"'a b'*' c'", kName, nullptr},
        {"!Smith", kName, "!Smith"},
        {"~smyth", kName, "~smyth"},
        {"a...m", kName, "a...m"},
        {"1...5", kAmount, "1...5"},
        {">= 10", kAmount, ">= 10"},
        {"-12.5", kAmount, "-12.5"},
        {"2/29/2024", kBorn, nullptr},
        {"12:30", kAt, nullptr},
        {"Yes", kOk, nullptr},
        {"IF AMOUNT > 5", kName, nullptr},
    };
    for (const auto& c : cases) {
        EngineFind* f = api().FndAlloc(1, 1);
        int first = -1;
        ASSERT_EQ(api().FndParse(c.typed, &f, plain_, c.field, &first, doc_->doc()), 0) << c.typed;
        ASSERT_EQ(api().FndAddTblPtr(&f, 0, plain_, static_cast<uint16_t>(first)), 0);
        char* shown = nullptr;
        ASSERT_EQ(api().FndDisplay(f, 0, c.field, plain_, &shown, doc_->doc()), 0) << c.typed;
        ASSERT_NE(shown, nullptr) << c.typed;
        if (c.shown) {
            EXPECT_STREQ(shown, c.shown);
        }
        std::vector<std::string> again;
        EXPECT_EQ(Parse(shown, c.field, &again), 0) << shown;
        EXPECT_EQ(again, Describe(f)) << c.typed << " shown as " << shown;
        // Another field of the same request has no text.
        char* none = reinterpret_cast<char*>(1);
        EXPECT_EQ(api().FndDisplay(f, 0, c.field == kName ? kAmount : kName, plain_, &none, doc_->doc()), 0);
        EXPECT_EQ(none, nullptr);
        api().FndFree(f);
    }
}

TEST_F(FindFixture, BlockLayoutAndGrowth) {
    EngineFind* f = api().FndAlloc(1, 1);
    EXPECT_EQ(U32(f, kOffSize), 1024u);
    EXPECT_EQ(U32(f, kOffMatrix), 1020u);
    EXPECT_EQ(U32(f, kOffLowMark), 1016u);
    EXPECT_EQ(RowTable(f, 0), kFreeRow);
    EXPECT_EQ(RowSlot(f, 0, 0), kNoPart);
    api().FndFree(f);

    // Six tables: five rows reserved, the sixth row grows the block by 4 x requests.
    f = api().FndAlloc(3, 6);
    EXPECT_EQ(RowCount(f), 5);
    for (uint16_t t = 1; t <= 5; ++t) ASSERT_EQ(api().FndAddTblPtr(&f, 0, t, t), 0);
    const uint32_t size = U32(f, kOffSize);
    ASSERT_EQ(api().FndAddTblPtr(&f, 2, 6, 9), 0);
    EXPECT_EQ(U32(f, kOffSize), size + 12);
    EXPECT_EQ(RowCount(f), 6);
    EXPECT_EQ(api().FndGetTableId(f, 5), 6);
    EXPECT_EQ(api().FndGetTableId(f, 6), kFreeRow);
    EXPECT_EQ(api().FndAddTblPtr(&f, 3, 6, 1), -1);
    EXPECT_EQ(api().FndTblChngId(f, 6, 7), 0);
    EXPECT_EQ(api().FndTblChngId(f, 6, 7), -1);
    EXPECT_EQ(U16(f, kOffRowsTaken), 6);
    api().FndFree(f);

    // Parts added until the block grows: stored texts still read back.
    f = api().FndAlloc(1, 1);
    std::vector<std::string> typed;
    for (int i = 0; i < 60; ++i) {
        typed.push_back("name number " + std::to_string(i));
        int first = -1;
        ASSERT_EQ(api().FndParse(typed.back().c_str(), &f, plain_, kName, &first, doc_->doc()), 0);
    }
    EXPECT_GT(U32(f, kOffSize), 1024u);
    EXPECT_EQ(U32(f, kOffSize) % 1024, 0u);
    for (int i = 0; i < 60; ++i) EXPECT_STREQ(OperandText(f, Part(f, i)->first), typed[i].c_str());
    EXPECT_EQ(U32(f, kOffMatrix) + 4, U32(f, kOffSize));
    EngineFind* copy = api().FndCopyList(f);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Describe(copy), Describe(f));
    api().FndFree(copy);
    api().FndFree(f);
}

TEST_F(FindFixture, UndefinedRequestsAreRemoved) {
    EngineFind* f = api().FndAlloc(2, 1);
    FindOperand none{};
    none.type = kOperandNone;
    int a = 0, b = 0;
    ASSERT_EQ(api().FndAddExpr(&a, 0, plain_, 0, &none, &none, 0, &f), 0);
    ASSERT_EQ(api().FndAddExpr(&b, 3, plain_, 0, &none, &none, 0, &f), 0);
    api().FndAddTblPtr(&f, 0, plain_, static_cast<uint16_t>(a));
    api().FndAddTblPtr(&f, 1, plain_, static_cast<uint16_t>(b));
    api().FndDelUndef(&f);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(api().FndGetExpr(f, 0, plain_), nullptr);
    EXPECT_NE(api().FndGetExpr(f, 1, plain_), nullptr);
    Part(f, b)->op = 0;
    api().FndDelUndef(&f);
    EXPECT_EQ(f, nullptr);
}

// Chains of three parts over a record supplied by a field callback.
TEST_F(FindFixture, ChainsAreWalkedLeftToRight) {
    struct Case {
        const char* text;
        const char* value;
        int matched;
    } cases[] = {
        {"a, b & c", "a", 0},   // A true skips B; C false: fails
        {"a, b & a", "a", 1},   // A true skips B; C true: holds
        {"a, b & c", "c", 0},   // A and B false: fails without reaching C
        {"x & y, b", "b", 1},   // A false, B skipped, C true: holds
        {"x & y, b", "y", 0},
        {"b...d", "b", 1},
        {"b...d", "d", 1},
        {"b...d", "e", 0},
        {"=", "", 1},
        {"=", "q", 0},
        {"<>", "", 0},
        {"<>", "q", 1},
    };
    for (const Case& c : cases) {
        EngineFind* f = api().FndAlloc(1, 1);
        int first = -1;
        ASSERT_EQ(api().FndParse(c.text, &f, plain_, kName, &first, doc_->doc()), 0);
        api().FndAddTblPtr(&f, 0, plain_, static_cast<uint16_t>(first));
        struct Value {
            const char* text;
        } value{c.value};
        const auto fetch = [](uint32_t, const void** v, int* empty, void* context) {
            const char* text = static_cast<Value*>(context)->text;
            *v = text;
            *empty = text[0] == 0;
            return 0;
        };
        int matched = -1;
        EXPECT_EQ(api().FndEvalAll(f, fetch, &value, &matched, kTableUnused, doc_->doc()), 0);
        EXPECT_EQ(matched, c.matched) << c.text << " on '" << c.value << "'";
        api().FndFree(f);
    }
}

// --- finds over dBASE tables written by python3-dbf ---

bool PythonHasDbf() {
    return std::filesystem::exists(kPython) &&
           debian_python::PythonModuleAvailable("dbf");
}

constexpr char kWriter[] = R"(
import dbf, sys, datetime
path, count = sys.argv[1], int(sys.argv[2])
cities = ['Berlin', 'bern', 'Paris', 'PARIS', 'Oslo', '']
t = dbf.Table(path, 'NAME C(8); CITY C(10); AMOUNT N(10,2); BORN D; OK L', dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
for i in range(1, count + 1):
    born = None if i % 17 == 0 else datetime.date(2000, 1, 1) + datetime.timedelta(days=(i * 13) % 3650)
    t.append(('N%05d' % i, cities[i % 6], ((i * 37) % 1000) - 200 + (i % 4) * 0.25, born, i % 3 == 0))
t.close()
)";

struct FindRow {
    int id;
    std::string city;
    double amount;
    int bornOffset;  // days after 1 January 2000, -1 when blank
    bool ok;
};

FindRow MakeRow(int i) {
    static const char* cities[] = {"Berlin", "bern", "Paris", "PARIS", "Oslo", ""};
    return {i, cities[i % 6], ((i * 37) % 1000) - 200 + (i % 4) * 0.25, i % 17 == 0 ? -1 : (i * 13) % 3650,
            i % 3 == 0};
}

std::string FindLower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

using FindCell = std::pair<const char*, const char*>;  // field name, typed text
using FindRequest = std::vector<FindCell>;

class DbfFinds : public FindFixture {
protected:
    void SetUp() override {
        FindFixture::SetUp();
        if (!PythonHasDbf()) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        table_ = FreshPeopleTable();
        main_ = doc_->AddDbfTable(table_, box_.DbaseType(), "people");
    }
    // The table python3-dbf writes is the same for every test: it is written
    // once per program and each test starts on its own copy of it.
    std::string FreshPeopleTable() {
        static const std::string written = WriteTable("people-as-written.dbf", kRows);
        const std::string path = box_.File("people.dbf");
        std::filesystem::copy_file(written, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    std::string WriteTable(const char* name, int rows) {
        const std::string script = box_.File("writer.py");
        std::ofstream(script) << kWriter;
        const std::string path = box_.File(name);
        const std::string command = std::string(kPython) + " " + script + " " + path + " " + std::to_string(rows);
        EXPECT_EQ(std::system(command.c_str()), 0);
        return path;
    }
    // Builds a find the way the main program compiles its find grid.
    // A sort list on fields of the main table (text keys of 10 characters).
    ExpressionList* SortOn(std::initializer_list<std::pair<const char*, uint32_t>> fields) {
        ExpressionList* list = nullptr;
        EXPECT_EQ(api().exprCreateS(&list), 0);
        for (const auto& [name, type] : fields) {
            const uint32_t fieldId = MakeFieldId(main_, static_cast<uint16_t>(doc_->FieldIndex(main_, name) + 1));
            const uint16_t length = type == kValueText ? 10 : 8;
            uint8_t code[10] = {25, 21, static_cast<uint8_t>(type)};
            std::memcpy(code + 3, &fieldId, 4);
            std::memcpy(code + 7, &length, 2);
            EXPECT_EQ(api().exprAddS(code, sizeof code, type, type == kValueText ? length + 1u : 8u, 1, &list), 0);
        }
        return list;
    }
    EngineFind* Compile(const std::vector<FindRequest>& requests, uint16_t table) {
        EngineFind* f = api().FndAlloc(static_cast<uint16_t>(requests.size()), doc_->doc()->tableCount + 2);
        int last = -1;
        for (size_t r = 0; r < requests.size(); ++r) {
            int requestFirst = -1;
            for (size_t c = 0; c < requests[r].size(); ++c) {
                int first = -1;
                const uint16_t field = doc_->FieldIndex(table, requests[r][c].first);
                EXPECT_EQ(api().FndParse(requests[r][c].second, &f, table, field, &first, doc_->doc()), 0)
                    << requests[r][c].second;
                if (requestFirst < 0) requestFirst = first;
                last = PartCount(f) - 1;
                if (c + 1 < requests[r].size()) Part(f, last)->connector = kConnectNextCell;
            }
            if (requestFirst >= 0) api().FndAddTblPtr(&f, static_cast<uint32_t>(r), table, static_cast<uint16_t>(requestFirst));
        }
        if (last >= 0) Part(f, last)->connector = kConnectLastRequest;
        return f;
    }
    // Runs a find; the found record ids in delivery order, or the status.
    int Run(EngineFind* f, uint16_t table, std::vector<uint32_t>* ids, int* strategy) {
        return RunFindIds(api(), f, table, doc_->doc(), ids, strategy);
    }

    // Runs the find request `text` on `field` alone: it reads its index
    // range to the end, which makes the field's index on a small table.
    void IndexByFind(const char* field, const char* text) {
        EngineFind* f = Compile({{{field, text}}}, main_);
        std::vector<uint32_t> got;
        int strategy = -1;
        ASSERT_EQ(Run(f, main_, &got, &strategy), 0) << text;
        EXPECT_EQ(strategy, kFindIndexRange) << text;
        api().FndFree(f);
    }

    static constexpr int kRows = 3000;
    std::string table_;
    uint16_t main_ = 0;
};

TEST_F(DbfFinds, FoundRecordsMatchTheFilter) {
    const int y2005 = 1827;  // days from 1 January 2000 to 1 January 2005
    const struct {
        std::vector<FindRequest> requests;
        std::function<bool(const FindRow&)> want;
    } cases[] = {
        {{{{"CITY", "berlin"}}}, [](const FindRow& r) { return r.city == "Berlin"; }},
        {{{{"CITY", "paris"}}}, [](const FindRow& r) { return FindLower(r.city) == "paris"; }},
        {{{{"CITY", "!PARIS"}}}, [](const FindRow& r) { return r.city == "PARIS"; }},
        {{{{"CITY", "="}}}, [](const FindRow& r) { return r.city.empty(); }},
        {{{{"CITY", "<>"}}}, [](const FindRow& r) { return !r.city.empty(); }},
        {{{{"CITY", "b*n"}}}, [](const FindRow& r) { return FindLower(r.city) == "berlin" || r.city == "bern"; }},
        {{{{"CITY", "oslo, bern"}}}, [](const FindRow& r) { return r.city == "Oslo" || r.city == "bern"; }},
        {{{{"AMOUNT", "100...500"}}}, [](const FindRow& r) { return r.amount >= 100 && r.amount <= 500; }},
        {{{{"AMOUNT", ">100 & <200"}}}, [](const FindRow& r) { return r.amount > 100 && r.amount < 200; }},
        {{{{"BORN", ">=1/1/2005"}}}, [&](const FindRow& r) { return r.bornOffset >= y2005; }},
        {{{{"BORN", "="}}}, [](const FindRow& r) { return r.bornOffset < 0; }},
        {{{{"OK", "Yes"}}}, [](const FindRow& r) { return r.ok; }},
        {{{{"CITY", "paris"}, {"AMOUNT", "<0"}}},
         [](const FindRow& r) { return FindLower(r.city) == "paris" && r.amount < 0; }},
        {{{{"CITY", "oslo"}}, {{"AMOUNT", "<-150"}}},
         [](const FindRow& r) { return r.city == "Oslo" || r.amount < -150; }},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> want;
        for (int i = 1; i <= kRows; ++i)
            if (c.want(MakeRow(i))) want.push_back(static_cast<uint32_t>(i));
        ASSERT_FALSE(want.empty());
        EngineFind* f = Compile(c.requests, main_);
        std::vector<uint32_t> got;
        int strategy = -1;
        ASSERT_EQ(Run(f, main_, &got, &strategy), 0) << c.requests[0][0].second;
        // Ranges of an index come in key order.
        EXPECT_TRUE(strategy == kFindScan || strategy == kFindIndexRange || strategy == kFindIdSet) << strategy;
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << c.requests[0][0].second;
        api().FndFree(f);
    }
}

// A formula operand naming a variable field compares with the variable's
// value at the time of the run: the same find, run again after the value
// changed, finds the records of the new value. A number variable (or a
// formula of constants) bounds the field's index range like a literal; an
// empty one leaves the find to the scan.
TEST_F(DbfFinds, VariableOperandsTakeTheirCurrentValues) {
    doc_->SetVariables({{"LIMIT", kValueNumber}, {"TOWN", kValueText}});
    constexpr int kAny = -1;
    const struct {
        const char* field;
        const char* text;
        double limit;  // NaN: empty
        const char* town;  // null: empty
        int strategy;
        std::function<bool(const FindRow&)> want;
    } cases[] = {
        {"AMOUNT", ">@LIMIT", 790, "x", kFindIndexRange, [](const FindRow& r) { return r.amount > 790; }},
        {"AMOUNT", ">@LIMIT", -190, "x", kFindIndexRange, [](const FindRow& r) { return r.amount > -190; }},
        {"AMOUNT", ">@LIMIT", NAN, "x", kFindScan, [](const FindRow&) { return true; }},  // blank sorts first
        {"AMOUNT", ">=@LIMIT & <=795", 790, "x", kFindIndexRange,
         [](const FindRow& r) { return r.amount >= 790 && r.amount <= 795; }},
        {"AMOUNT", "<@LIMIT", -190, "x", kFindIndexRange, [](const FindRow& r) { return r.amount < -190; }},
        {"AMOUNT", ">@LIMIT + 10", 780, "x", kFindIndexRange, [](const FindRow& r) { return r.amount > 790; }},
        {"AMOUNT", ">@700 + 90", 0, "x", kFindIndexRange, [](const FindRow& r) { return r.amount > 790; }},
        // A value that changes from call to call is tested on each record.
        {"AMOUNT", ">@Random() * 0 + 790", 0, "x", kFindScan, [](const FindRow& r) { return r.amount > 790; }},
        {"CITY", "@TOWN", 0, "par", kFindIndexRange, [](const FindRow& r) { return FindLower(r.city).rfind("par", 0) == 0; }},
        {"CITY", "=@TOWN", 0, "oslo", kAny, [](const FindRow& r) { return r.city == "Oslo"; }},
        // An empty variable is an empty operand: "begins with" nothing is the empty field.
        {"CITY", "@TOWN", 0, nullptr, kAny, [](const FindRow& r) { return r.city.empty(); }},
        {"CITY", "=@TOWN", 0, nullptr, kAny, [](const FindRow& r) { return r.city.empty(); }},
    };
    EngineFind* previous = nullptr;
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        doc_->SetVariable(0, std::isnan(c.limit) ? nullptr : &c.limit);
        doc_->SetVariable(1, c.town);
        std::vector<uint32_t> want;
        for (int i = 1; i <= kRows; ++i)
            if (c.want(MakeRow(i))) want.push_back(static_cast<uint32_t>(i));
        ASSERT_FALSE(want.empty());
        // The first two cases run one find: its operand is read again at the second run.
        const bool keep = first;
        first = false;
        EngineFind* f = previous ? previous : Compile({{{c.field, c.text}}}, main_);
        previous = keep ? f : nullptr;
        std::vector<uint32_t> got;
        int strategy = -1;
        ASSERT_EQ(Run(f, main_, &got, &strategy), 0);
        if (c.strategy != kAny) {
            EXPECT_EQ(strategy, c.strategy);
        }
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
        if (!keep) api().FndFree(f);
    }
}

// Conditions on a memo field compare the memo's text, which the driver
// reads for each record (python3-dbf writes the table and its memo file):
// short and empty memos, and one longer than the first read's buffer.
TEST_F(DbfFinds, MemoConditionsCompareTheMemoText) {
    constexpr int kNotes = 60;
    auto note = [](int i) -> std::string {
        if (i % 5 == 0) return "";
        if (i == 7) return std::string(40000, 'x') + " tail";
        return (i % 3 == 0 ? "Urgent call " : "routine visit ") + std::to_string(i);
    };
    const std::string script = box_.File("notes.py");
    std::ofstream(script) << R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'NAME C(8); NOTE M', dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
for i in range(1, 61):
    if i % 5 == 0: n = ''
    elif i == 7: n = 'x' * 40000 + ' tail'
    else: n = ('Urgent call ' if i % 3 == 0 else 'routine visit ') + str(i)
    t.append(('N%05d' % i, n))
t.close()
)";
    const std::string path = box_.File("notes.dbf");
    ASSERT_EQ(std::system((std::string(kPython) + " " + script + " " + path).c_str()), 0);
    const uint16_t notes = doc_->AddDbfTable(path, box_.DbaseType(), "notes");
    const struct {
        const char* text;
        std::function<bool(const std::string&)> want;
    } cases[] = {
        {"urgent", [](const std::string& n) { return n.rfind("Urgent", 0) == 0; }},
        {"=", [](const std::string& n) { return n.empty(); }},
        {"<>", [](const std::string& n) { return !n.empty(); }},
        {"*tail", [](const std::string& n) { return n.size() > 4 && n.compare(n.size() - 4, 4, "tail") == 0; }},
        {"routine*1", [](const std::string& n) { return n.rfind("routine", 0) == 0 && n.back() == '1'; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint32_t> want;
        for (int i = 1; i <= kNotes; ++i)
            if (c.want(note(i))) want.push_back(static_cast<uint32_t>(i));
        ASSERT_FALSE(want.empty());
        EngineFind* f = Compile({{{"NOTE", c.text}}}, notes);
        std::vector<uint32_t> got;
        int strategy = -1;
        ASSERT_EQ(Run(f, notes, &got, &strategy), 0);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
        api().FndFree(f);
    }
}

// Conditions that narrow an index's key ranges: the found records (in key
// order) against the filter computed here, and whether the index was used.
TEST_F(DbfFinds, IndexRangesFindTheFilteredRecords) {
    std::string alternatives;  // "1, 2, ..., 31": more alternatives than ranges
    for (int i = 1; i <= 31; ++i) alternatives += (i > 1 ? ", " : "") + std::to_string(i);
    const struct {
        std::vector<FindRequest> requests;
        int strategy;
        std::function<bool(const FindRow&)> want;
    } cases[] = {
        {{{{"AMOUNT", ">5 & <10"}}}, kFindIndexRange, [](const FindRow& r) { return r.amount > 5 && r.amount < 10; }},
        {{{{"AMOUNT", "1...5, 8"}}}, kFindIndexRange,
         [](const FindRow& r) { return (r.amount >= 1 && r.amount <= 5) || r.amount == 8; }},
        {{{{"AMOUNT", "1...5, 3...7"}}}, kFindIndexRange,  // overlapping ranges: each record once
         [](const FindRow& r) { return r.amount >= 1 && r.amount <= 7; }},
        {{{{"AMOUNT", ">10 & <5"}}}, kFindIndexRange, [](const FindRow&) { return false; }},
        {{{{"AMOUNT", ">=10 & <=10"}}}, kFindIndexRange, [](const FindRow& r) { return r.amount == 10; }},
        {{{{"AMOUNT", ">10 & <=10"}}}, kFindIndexRange, [](const FindRow&) { return false; }},
        {{{{"AMOUNT", alternatives.c_str()}}}, kFindScan,
         [](const FindRow& r) { return r.amount >= 1 && r.amount <= 31 && r.amount == static_cast<int>(r.amount); }},
        // Left to right: (a > 790 or a < -190) and a < 795, not a > 790 or (a < -190 and a < 795).
        {{{{"AMOUNT", ">790, <-190 & <795"}}}, kFindIndexRange,
         [](const FindRow& r) { return (r.amount > 790 || r.amount < -190) && r.amount < 795; }},
        {{{{"CITY", "par"}}}, kFindIndexRange, [](const FindRow& r) { return FindLower(r.city).rfind("par", 0) == 0; }},
        // Exact case on a table that ignores case: the range, then the case checked on the record.
        {{{{"NAME", "!N0001"}}}, kFindIndexRange, [](const FindRow& r) { return r.id >= 10 && r.id <= 19; }},
        {{{{"NAME", "!n0001"}}}, kFindIndexRange, [](const FindRow&) { return false; }},
        // A third of the table in ranges whose records must be read: the scan is cheaper.
        {{{{"CITY", "!PARIS"}}}, kFindScan, [](const FindRow& r) { return r.city == "PARIS"; }},
        {{{{"CITY", "b*n"}}}, kFindScan, [](const FindRow& r) { return FindLower(r.city) == "berlin" || r.city == "bern"; }},
        // A pattern's literal beginning as a prefix range, the rest tested on the record.
        {{{{"NAME", "n002*5"}}}, kFindIndexRange, [](const FindRow& r) { return r.id >= 200 && r.id <= 299 && r.id % 10 == 5; }},
        {{{{"BORN", ">=1/1/2005"}}}, kFindIndexRange, [](const FindRow& r) { return r.bornOffset >= 1827; }},
        {{{{"AMOUNT", "<-190"}, {"CITY", "oslo"}}}, kFindIndexRange,
         [](const FindRow& r) { return r.city == "Oslo" && r.amount < -190; }},
        {{{{"CITY", "<>"}, {"AMOUNT", "100...120"}}}, kFindIndexRange,
         [](const FindRow& r) { return !r.city.empty() && r.amount >= 100 && r.amount <= 120; }},
    };
    // Ranges whose records must be read may be given up for a scan, so
    // they never make an index: they read the ones these finds made.
    for (const auto& [field, text] : {std::pair{"AMOUNT", ">0"}, {"CITY", "oslo"}, {"NAME", "N"}, {"BORN", ">1/1/2000"}})
        IndexByFind(field, text);
    for (const auto& c : cases) {
        const char* text = c.requests[0].back().second;
        std::vector<uint32_t> want;
        for (int i = 1; i <= kRows; ++i)
            if (c.want(MakeRow(i))) want.push_back(static_cast<uint32_t>(i));
        EngineFind* f = Compile(c.requests, main_);
        std::vector<uint32_t> got;
        int strategy = -1;
        ASSERT_EQ(Run(f, main_, &got, &strategy), 0) << text;
        EXPECT_EQ(strategy, c.strategy) << text;
        if (strategy == kFindIndexRange && c.requests[0].size() == 1 && c.requests[0][0].first == std::string("AMOUNT")) {
            std::vector<double> amounts;  // key order: amounts never decrease within one range
            for (uint32_t id : got) amounts.push_back(MakeRow(static_cast<int>(id)).amount);
            if (std::string(text).find(',') == std::string::npos) {
                EXPECT_TRUE(std::is_sorted(amounts.begin(), amounts.end())) << text;
            }
        }
        std::vector<uint32_t> sorted = got;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << text;  // no duplicates
        EXPECT_EQ(sorted, want) << text;
        api().FndFree(f);
    }
}

// Index files appear beside a table only for finds that read the index: a
// find that may give its ranges up for a scan makes none, a find that reads
// its range to the end makes one on a small table, and on a large table at
// the field's second find (the first scans).
TEST_F(DbfFinds, IndexFilesOnlyForFindsThatReadThem) {
    const auto fresh = [&](const char* name, int rows) {
        const std::string path = box_.File(name);
        if (rows == kRows) std::filesystem::copy_file(table_, path, std::filesystem::copy_options::overwrite_existing);
        else WriteTable(name, rows);
        for (const char* extension : {".OYZ", ".VDX"})
            std::filesystem::remove(std::filesystem::path(path).replace_extension(extension));
        return std::pair{path, doc_->AddDbfTable(path, box_.DbaseType(), name)};
    };
    const auto indexBeside = [](const std::string& path) {
        return std::filesystem::exists(std::filesystem::path(path).replace_extension(".OYZ")) ||
               std::filesystem::exists(std::filesystem::path(path).replace_extension(".VDX"));
    };
    const auto run = [&](uint16_t table, const std::vector<FindRequest>& requests, int rows,
                         const std::function<bool(const FindRow&)>& want) {
        std::vector<uint32_t> expected;
        for (int i = 1; i <= rows; ++i)
            if (want(MakeRow(i))) expected.push_back(static_cast<uint32_t>(i));
        EngineFind* f = Compile(requests, table);
        std::vector<uint32_t> got;
        int strategy = -1;
        EXPECT_EQ(Run(f, table, &got, &strategy), 0);
        api().FndFree(f);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
        return strategy;
    };
    const auto paris = [](const FindRow& r) { return FindLower(r.city) == "paris" && r.amount > 100; };
    const auto oslo = [](const FindRow& r) { return r.city == "Oslo"; };

    const auto [small, smallId] = fresh("small.dbf", kRows);
    EXPECT_EQ(run(smallId, {{{"CITY", "paris"}, {"AMOUNT", ">100"}}}, kRows, paris), kFindScan);
    EXPECT_EQ(run(smallId, {{{"CITY", "!Oslo"}}}, kRows, oslo), kFindScan);
    EXPECT_EQ(run(smallId, {{{"CITY", "paris"}}, {{"CITY", "oslo"}, {"AMOUNT", ">100"}}}, kRows,
                  [](const FindRow& r) { return FindLower(r.city) == "paris" || (r.city == "Oslo" && r.amount > 100); }),
              kFindScan);
    EXPECT_FALSE(indexBeside(small));
    EXPECT_EQ(run(smallId, {{{"CITY", "oslo"}}}, kRows, oslo), kFindIndexRange);
    EXPECT_TRUE(indexBeside(small));
    // An index that exists serves a find with a second condition, also in
    // the second cell.
    EXPECT_EQ(run(smallId, {{{"AMOUNT", ">790"}}}, kRows, [](const FindRow& r) { return r.amount > 790; }),
              kFindIndexRange);
    EXPECT_EQ(run(smallId, {{{"NAME", "n0"}, {"AMOUNT", "<-190"}}}, kRows, [](const FindRow& r) { return r.amount < -190; }),
              kFindIndexRange);

    constexpr int kLargeRows = kSmallTableRecords + 2000;
    const auto [large, largeId] = fresh("large.dbf", kLargeRows);
    EXPECT_EQ(run(largeId, {{{"CITY", "oslo"}}}, kLargeRows, oslo), kFindScan);
    EXPECT_FALSE(indexBeside(large));
    EXPECT_EQ(run(largeId, {{{"CITY", "oslo"}}}, kLargeRows, oslo), kFindIndexRange);
    EXPECT_TRUE(indexBeside(large));
}

// Several requests on one table: the ids of every request's indexed cell
// gathered into one set, each record once, in record order.
TEST_F(DbfFinds, RequestsGatheredThroughIndexesIntoOneSet) {
    const struct {
        std::vector<FindRequest> requests;
        std::function<bool(const FindRow&)> want;
    } cases[] = {
        // More than one slice of 500 ids, walked by FndExecMore.
        {{{{"AMOUNT", "<-150"}}, {{"AMOUNT", ">700"}}, {{"NAME", "N001"}}},
         [](const FindRow& r) { return r.amount < -150 || r.amount > 700 || (r.id >= 100 && r.id <= 199); }},
        {{{{"AMOUNT", "1...50"}}, {{"AMOUNT", "40...60"}}}, [](const FindRow& r) { return r.amount >= 1 && r.amount <= 60; }},
        // A request with a second cell: the set is tested record by record.
        {{{{"AMOUNT", "<-150"}, {"CITY", "oslo"}}, {{"AMOUNT", ">790"}}},
         [](const FindRow& r) { return (r.amount < -150 && r.city == "Oslo") || r.amount > 790; }},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> want;
        for (int i = 1; i <= kRows; ++i)
            if (c.want(MakeRow(i))) want.push_back(static_cast<uint32_t>(i));
        EngineFind* f = Compile(c.requests, main_);
        std::vector<uint32_t> got;
        int strategy = -1;
        ASSERT_EQ(Run(f, main_, &got, &strategy), 0) << c.requests[0][0].second;
        EXPECT_EQ(strategy, kFindIdSet) << c.requests[0][0].second;
        EXPECT_EQ(got, want) << c.requests[0][0].second;
        api().FndFree(f);
    }
}

// A set of many ids that needs no testing, with a sort list on the table's
// fields: it comes in the order of the first sort field's index, filtered by
// the set, as FndExecMore asks; further keys order equal first keys.
TEST_F(DbfFinds, DenseSetsComeInTheSortFieldsIndexOrder) {
    const auto listOf = [&](const std::vector<std::pair<const char*, uint32_t>>& keys) {
        ExpressionList* list = nullptr;
        EXPECT_EQ(api().exprCreateS(&list), 0);
        for (const auto& [name, type] : keys) {
            const uint16_t length = type == kValueText ? 10 : 8;
            uint8_t code[10] = {25, 21, static_cast<uint8_t>(type)};
            const uint32_t fieldId = MakeFieldId(main_, static_cast<uint16_t>(doc_->FieldIndex(main_, name) + 1));
            std::memcpy(code + 3, &fieldId, 4);
            std::memcpy(code + 7, &length, 2);
            EXPECT_EQ(api().exprAddS(code, sizeof code, type, type == kValueText ? length + 1u : 8u, 1, &list), 0);
        }
        return list;
    };
    const auto holds = [](const FindRow& r) { return r.amount < -150 || r.amount > 700 || (r.id >= 100 && r.id <= 199); };
    const struct {
        const char* name;
        std::vector<std::pair<const char*, uint32_t>> keys;
        std::function<bool(const FindRow&, const FindRow&)> before;
    } cases[] = {
        {"amount", {{"AMOUNT", kValueNumber}}, [](const FindRow& a, const FindRow& b) { return a.amount < b.amount; }},
        {"city, amount", {{"CITY", kValueText}, {"AMOUNT", kValueNumber}},
         [](const FindRow& a, const FindRow& b) {
             return FindLower(a.city) != FindLower(b.city) ? FindLower(a.city) < FindLower(b.city) : a.amount < b.amount;
         }},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> want;
        for (int i = 1; i <= kRows; ++i)
            if (holds(MakeRow(i))) want.push_back(static_cast<uint32_t>(i));
        ASSERT_GT(want.size() * 20, static_cast<size_t>(kRows));
        std::stable_sort(want.begin(), want.end(), [&](uint32_t a, uint32_t b) {
            return c.before(MakeRow(static_cast<int>(a)), MakeRow(static_cast<int>(b)));
        });
        EngineFind* f = Compile({{{"AMOUNT", "<-150"}}, {{"AMOUNT", ">700"}}, {{"NAME", "N001"}}}, main_);
        ExpressionList* list = listOf(c.keys);
        FindResult* result = nullptr;
        uint32_t sortNumber = 0;
        int strategy = -1;
        ASSERT_EQ(api().FndExecStart(&f, &result, nullptr, nullptr, 4, &sortNumber, list, nullptr, nullptr, &strategy,
                                     main_, doc_->doc()),
                  0)
            << c.name;
        EXPECT_EQ(strategy, kFindIdSet) << c.name;
        int32_t count = -1;
        EXPECT_EQ(api().FndExecCount(nullptr, result, &count), 0);
        EXPECT_EQ(count, static_cast<int32_t>(want.size())) << c.name;
        uint32_t id = 0;
        EXPECT_NE(api().ReadSort(sortNumber, 1, &id), 0) << c.name;  // nothing read yet
        while (api().FndExecMore(result, nullptr, nullptr, nullptr, 0, nullptr, doc_->doc()) == 0) {
        }
        std::vector<uint32_t> got;
        for (uint32_t n = 1; api().ReadSort(sortNumber, n, &id) == 0; ++n) got.push_back(id);
        EXPECT_EQ(got, want) << c.name;
        api().dsortFree(sortNumber);
        api().FndResultFree(result);
        api().exprDelS(list);
        api().FndFree(f);
    }
}

// A caller's record callback is handed the found record itself wherever
// the engine holds it whole: byte for byte what a read by its id gives. A
// scan converts every field for such a callback (not only the conditions'),
// with or without a sort list; outside the callback nothing is in hand. The
// first pass builds the indexes that a range uses.
struct InHandCheck {
    FindApi* api;
    TableHandle* table;
    uint32_t delivered = 0, inHand = 0, differing = 0;
    const void* lastId = nullptr;
};

int CheckRecordInHand(const void* recordId, const void** entry, void* context) {
    auto* c = static_cast<InHandCheck*>(context);
    ++c->delivered;
    c->lastId = recordId;
    *entry = recordId;
    const RecordBuffer* held = c->api->FndFoundRecord(recordId);
    if (!held) return 0;
    ++c->inHand;
    std::vector<uint8_t> read(65536);
    uint32_t count = 1, id = 0;
    std::memcpy(&id, recordId, 4);
    if (c->api->XReadRecord(c->table, reinterpret_cast<SlotWord>(&count), reinterpret_cast<SlotWord>(&id),
                            static_cast<SlotWord>(read.size()), reinterpret_cast<SlotWord>(read.data()), 0) != 0)
        return -1;
    const auto* bytes = reinterpret_cast<const uint8_t*>(held);
    uint32_t used = 0;
    std::memcpy(&used, bytes, 4);
    if (used < 8 || std::memcmp(bytes, read.data(), used) != 0) ++c->differing;
    return 0;
}

TEST_F(DbfFinds, RecordCallbackIsHandedTheRecordInHand) {
    ExpressionList* byCity = SortOn({{"CITY", kValueText}});
    ExpressionList* byAmount = SortOn({{"AMOUNT", kValueNumber}});
    ExpressionList* byCityAmount = SortOn({{"CITY", kValueText}, {"AMOUNT", kValueNumber}});
    const struct {
        const char* name;
        std::vector<FindRequest> requests;
        const ExpressionList* sort;
        int strategy;
        bool allInHand;
    } cases[] = {
        // Ids from the index alone, their records read in batches for the callback.
        {"index range", {{{"AMOUNT", ">5 & <10"}}}, nullptr, kFindIndexRange, true},
        {"scan", {{{"CITY", "b*n"}}}, nullptr, kFindScan, true},
        {"scan, two conditions", {{{"CITY", "b*n"}, {"AMOUNT", ">100"}}}, nullptr, kFindScan, true},
        {"scan, sorted", {{{"CITY", "b*n"}}}, byCity, kFindScan, true},
        {"index range with a record test", {{{"AMOUNT", "<-190"}, {"CITY", "oslo"}}}, nullptr, kFindIndexRange, true},
        // Walked a slice per FndExecMore, the records read in batches.
        {"id set", {{{"AMOUNT", "<-150"}}, {{"AMOUNT", ">700"}}, {{"NAME", "N001"}}}, nullptr, kFindIdSet, true},
        // A dense set in the order of its sort field's index, entry by entry.
        {"id set in index order", {{{"AMOUNT", "<-150"}}, {{"AMOUNT", ">700"}}, {{"NAME", "N001"}}}, byAmount,
         kFindIdSet, true},
        // Two keys: runs of equal first keys ordered by the second.
        {"id set in index order, two keys", {{{"AMOUNT", "<-150"}}, {{"AMOUNT", ">700"}}, {{"NAME", "N001"}}},
         byCityAmount, kFindIdSet, true},
    };
    TableHandle* table = doc_->doc()->tables[main_ - 1]->engineTable;
    for (int pass = 0; pass < 2; ++pass)
    for (const auto& c : cases) {
        EngineFind* f = Compile(c.requests, main_);
        InHandCheck check{&api(), table};
        FindResult* result = nullptr;
        uint32_t sortNumber = 0;
        int strategy = -1;
        ASSERT_EQ(api().FndExecStart(&f, &result, &CheckRecordInHand, &check, 4, &sortNumber, c.sort, nullptr,
                                     nullptr, &strategy, main_, doc_->doc()),
                  0)
            << c.name;
        while (api().FndExecMore(result, &CheckRecordInHand, &check, nullptr, 0, nullptr, doc_->doc()) == 0) {
        }
        if (pass == 1) {
            EXPECT_EQ(strategy, c.strategy) << c.name;
        }
        EXPECT_GT(check.delivered, 0u) << c.name;
        EXPECT_EQ(check.inHand, c.allInHand ? check.delivered : 0u) << c.name;
        EXPECT_EQ(check.differing, 0u) << c.name;
        EXPECT_EQ(api().FndFoundRecord(check.lastId), nullptr) << c.name;
        api().dsortFree(sortNumber);
        api().FndResultFree(result);
        api().FndFree(f);
    }
    for (ExpressionList* list : {byCity, byAmount, byCityAmount}) api().exprDelS(list);
}

// A callback that leaves out the records of odd ids: the sort file holds
// the other records in the order a full run gives them, and the result's
// count drops by the records left out. Over the results FndExecMore walks
// (an id set, and an id set in the order of one or two sort keys) and those
// delivered at once (a sorted range read as a scan, an index range).
struct LeaveOutOdd {
    bool leaveOut = false;
    uint32_t lastOut = 0;
};

int LeaveOutOddIds(const void* recordId, const void** entry, void* context) {
    auto* c = static_cast<LeaveOutOdd*>(context);
    uint32_t id = 0;
    std::memcpy(&id, recordId, 4);
    *entry = recordId;
    if (c->leaveOut && id % 2 == 1) {
        c->lastOut = id;
        return kFindLeaveOut;
    }
    return 0;
}

TEST_F(DbfFinds, RecordsTheCallbackLeavesOutStayOutOfTheResult) {
    ExpressionList* byAmount = SortOn({{"AMOUNT", kValueNumber}});
    ExpressionList* byCityAmount = SortOn({{"CITY", kValueText}, {"AMOUNT", kValueNumber}});
    const std::vector<FindRequest> idSet = {{{"AMOUNT", "<-150"}}, {{"AMOUNT", ">700"}}, {{"NAME", "N001"}}};
    const struct {
        const char* name;
        std::vector<FindRequest> requests;
        const ExpressionList* sort;
    } cases[] = {
        {"id set", idSet, nullptr},
        {"id set in index order", idSet, byAmount},
        {"id set in index order, two keys", idSet, byCityAmount},
        {"range read as a scan, sorted", {{{"AMOUNT", ">5 & <200"}}}, byAmount},
        {"index range", {{{"AMOUNT", ">5 & <10"}}}, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> runs[2];
        int32_t counts[2] = {0, 0};
        LeaveOutOdd callback;
        for (int pass = 0; pass < 2; ++pass) {
            callback.leaveOut = pass == 1;
            EngineFind* f = Compile(c.requests, main_);
            FindResult* result = nullptr;
            uint32_t sortNumber = 0;
            ASSERT_EQ(api().FndExecStart(&f, &result, &LeaveOutOddIds, &callback, 4, &sortNumber, c.sort, nullptr,
                                         nullptr, nullptr, main_, doc_->doc()),
                      0)
                << c.name;
            while (api().FndExecMore(result, &LeaveOutOddIds, &callback, nullptr, 0, nullptr, doc_->doc()) == 0) {
            }
            EXPECT_EQ(api().FndExecCount(nullptr, result, &counts[pass]), 0) << c.name;
            uint32_t id = 0;
            for (uint32_t n = 1; api().ReadSort(sortNumber, n, &id) == 0; ++n) runs[pass].push_back(id);
            api().dsortFree(sortNumber);
            api().FndResultFree(result);
            api().FndFree(f);
        }
        std::vector<uint32_t> even;
        for (uint32_t id : runs[0])
            if (id % 2 == 0) even.push_back(id);
        EXPECT_NE(callback.lastOut, 0u) << c.name;
        EXPECT_LT(even.size(), runs[0].size()) << c.name;
        EXPECT_EQ(runs[1], even) << c.name;
        EXPECT_EQ(counts[0], static_cast<int32_t>(runs[0].size())) << c.name;
        EXPECT_EQ(counts[1], static_cast<int32_t>(even.size())) << c.name;
    }
    for (ExpressionList* list : {byAmount, byCityAmount}) api().exprDelS(list);
}

TEST_F(DbfFinds, CancelFromTheProgressCallbackStopsTheRun) {
    EngineFind* f = Compile({{{"CITY", "paris"}}}, main_);
    FindResult* result = nullptr;
    uint32_t sortNumber = 0;
    steps_ = 0;
    g_findProgressStep = CountingStep;
    EXPECT_EQ(api().FndExecStart(&f, &result, nullptr, nullptr, 4, &sortNumber, nullptr, nullptr, nullptr, nullptr,
                                 main_, doc_->doc()),
              -999);
    g_findProgressStep = nullptr;
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(steps_, 4);  // every 50 records; the fourth tick says stop
    api().FndFree(f);
}

// A scan whose records all fail the find still steps the progress every 50
// records read and stops when told (the driver leaves the records out
// unconverted, but counts them).
TEST_F(DbfFinds, ProgressCountsTheRecordsAScanLeavesOut) {
    EngineFind* f = Compile({{{"CITY", "paris"}, {"AMOUNT", ">100000"}}}, main_);
    std::vector<uint32_t> ids;
    int strategy = -1;
    // The first run builds the field's index (with progress of its own).
    ASSERT_EQ(Run(f, main_, &ids, &strategy), 0);
    EXPECT_TRUE(ids.empty());
    steps_ = 0;
    g_findProgressStep = [] { return ++steps_ > 1000 ? 1 : 0; };
    ASSERT_EQ(Run(f, main_, &ids, &strategy), 0);
    EXPECT_EQ(strategy, kFindScan);
    EXPECT_GE(steps_, kRows / 50);  // every 50 records read
    steps_ = 0;
    g_findProgressStep = CountingStep;
    EXPECT_EQ(Run(f, main_, &ids, &strategy), -999);
    g_findProgressStep = nullptr;
    EXPECT_EQ(steps_, 4);  // the fourth tick says stop
    api().FndFree(f);
}

TEST_F(DbfFinds, RequestOnASecondTable) {
    const std::string second = WriteTable("second.dbf", 200);
    const uint16_t other = doc_->AddDbfTable(second, box_.DbaseType(), "second");
    doc_->Join(main_, doc_->FieldIndex(main_, "NAME"), other, doc_->FieldIndex(other, "NAME"));
    EngineFind* f = Compile({{{"AMOUNT", "<0"}}}, other);
    std::vector<uint32_t> want, got;
    for (int i = 1; i <= 200; ++i)
        if (MakeRow(i).amount < 0) want.push_back(static_cast<uint32_t>(i));
    int strategy = -1;
    ASSERT_EQ(Run(f, other, &got, &strategy), 0);
    EXPECT_EQ(strategy, kFindIndexRange);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    // Run for the first table, the find on the second goes through the join
    // on NAME: the people whose namesake in the second table qualifies, and
    // those without a namesake, whose empty amount sorts below 0.
    for (int i = 201; i <= kRows; ++i) want.push_back(static_cast<uint32_t>(i));
    got.clear();
    ASSERT_EQ(Run(f, main_, &got, &strategy), 0);
    EXPECT_EQ(strategy, kFindScan);
    EXPECT_EQ(got, want);
    api().FndFree(f);
}

TEST_F(DbfFinds, NoFindAndNoSortListGivesNoResult) {
    FindResult* result = reinterpret_cast<FindResult*>(1);
    EngineFind* none = nullptr;
    EXPECT_EQ(api().FndExecStart(&none, &result, nullptr, nullptr, 4, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 main_, doc_->doc()),
              0);
    EXPECT_EQ(result, nullptr);
}

// Another program changes every record's city in place: the same size, the
// same record count, the same header date. Finds read the new rows, whether
// the table was closed meanwhile, stayed open or the engine was restarted,
// never the old rows an index built earlier still holds.
constexpr char kCityRewriter[] = R"(
import dbf, sys
path, shift = sys.argv[1], int(sys.argv[2])
cities = ['Berlin', 'bern', 'Paris', 'PARIS', 'Oslo', '']
t = dbf.Table(path)
t.open(dbf.READ_WRITE)
for i, record in enumerate(t, 1):
    dbf.write(record, city=cities[(i + shift) % 6])
t.close()
)";

TEST_F(DbfFinds, RowsAnotherProgramChangedAreFoundByTheirNewValues) {
    const std::string script = box_.File("rewriter.py");
    std::ofstream(script) << kCityRewriter;
    const auto rewrite = [&](int shift) {
        const std::string command = std::string(kPython) + " " + script + " " + table_ + " " + std::to_string(shift);
        ASSERT_EQ(std::system(command.c_str()), 0);
    };
    const auto oslo = [](int shift) {
        std::vector<uint32_t> ids;
        for (uint32_t i = 1; i <= static_cast<uint32_t>(kRows); ++i)
            if ((i + static_cast<uint32_t>(shift)) % 6 == 4) ids.push_back(i);
        return ids;
    };
    const auto findOslo = [&](int shift, const char* when) {
        EngineFind* f = Compile({{{"CITY", "oslo"}}}, main_);
        std::vector<uint32_t> got;
        int strategy = -1;
        ASSERT_EQ(Run(f, main_, &got, &strategy), 0) << when;
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, oslo(shift)) << when;
        api().FndFree(f);
    };
    const uintmax_t size = std::filesystem::file_size(table_);
    findOslo(0, "as written");  // builds the index on CITY
    doc_.reset();
    rewrite(1);
    ASSERT_EQ(std::filesystem::file_size(table_), size);
    doc_ = std::make_unique<TestDocument>(box_.api);
    main_ = doc_->AddDbfTable(table_, box_.DbaseType(), "people");
    findOslo(1, "changed while closed");
    // Changed while the table is open: seen at the next open (the driver
    // asks the table's time at every use only with the time check on).
    rewrite(2);
    doc_.reset();
    doc_ = std::make_unique<TestDocument>(box_.api);
    main_ = doc_->AddDbfTable(table_, box_.DbaseType(), "people");
    findOslo(2, "changed while open, seen at the next open");
    // And across a restart of the engine, as a later session sees the table.
    doc_.reset();
    api().XExit();
    rewrite(3);
    static HostCallbackTable host{};
    host.progressStep = FindProgressStep;
    ASSERT_EQ(box_.Start(&host), 0);
    doc_ = std::make_unique<TestDocument>(box_.api);
    main_ = doc_->AddDbfTable(table_, box_.DbaseType(), "people");
    findOslo(3, "changed while the engine was down");
}


// Sets record 1's AMOUNT to 999.5 and the first other record above 500 to
// 10, in place, then prints the record numbers sqlite3 selects with
// AMOUNT > 500 over the rows read back.
constexpr char kAmountRewriter[] = R"(
import dbf, sqlite3, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_WRITE)
lowered = False
for i, record in enumerate(t, 1):
    if i == 1:
        dbf.write(record, amount=999.5)
    elif record.amount > 500 and not lowered:
        dbf.write(record, amount=10)
        lowered = True
db = sqlite3.connect(':memory:')
db.execute('CREATE TABLE t (id INTEGER, amount REAL)')
db.executemany('INSERT INTO t VALUES (?, ?)', [(i, r.amount) for i, r in enumerate(t, 1)])
t.close()
print(' '.join(str(r[0]) for r in db.execute('SELECT id FROM t WHERE amount > 500 ORDER BY id')))
)";

// Another program changes values in place while the engine has the table
// open shared (the index-time check off, as by default): a new find, through
// the index it built or by a scan, and a plain read see the new values.
TEST_F(DbfFinds, ValuesAnotherProgramChangesInASharedOpenTableAreFound) {
    ASSERT_EQ(api().XDBLogin(box_.DbaseType(), reinterpret_cast<SlotWord>("DBASE3"), 0, 0, 1, 0), 0);
    struct LoginBack {
        FindApi& api;
        int type;
        ~LoginBack() { api.XDBLogin(type, reinterpret_cast<SlotWord>("NONE"), 0, 0, 0, 0); }
    } back{api(), box_.DbaseType()};
    doc_.reset();
    doc_ = std::make_unique<TestDocument>(box_.api);
    main_ = doc_->AddDbfTable(table_, box_.DbaseType(), "people");
    TableHandle* table = doc_->doc()->tables[main_ - 1]->engineTable;
    const auto find = [&](const FindRequest& request, int* strategy) {
        EngineFind* f = Compile({request}, main_);
        std::vector<uint32_t> got;
        EXPECT_EQ(Run(f, main_, &got, strategy), 0);
        api().FndFree(f);
        std::sort(got.begin(), got.end());
        return got;
    };
    std::vector<uint32_t> before;
    for (int i = 1; i <= kRows; ++i)
        if (MakeRow(i).amount > 500) before.push_back(static_cast<uint32_t>(i));
    int strategy = -1;
    ASSERT_EQ(find({{"AMOUNT", ">500"}}, &strategy), before);  // builds the index on AMOUNT
    EXPECT_EQ(strategy, kFindIndexRange);
    // The same condition with one more that every record meets: a scan.
    ASSERT_EQ(find({{"AMOUNT", ">500"}, {"NAME", "N*"}}, &strategy), before);
    EXPECT_EQ(strategy, kFindScan);

    const std::string script = box_.File("amounts.py");
    std::ofstream(script) << kAmountRewriter;
    FILE* out = popen((std::string(kPython) + " " + script + " " + table_).c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::vector<uint32_t> after;
    for (uint32_t id = 0; std::fscanf(out, "%u", &id) == 1;) after.push_back(id);
    ASSERT_EQ(pclose(out), 0);
    ASSERT_NE(after, before);
    ASSERT_EQ(after.front(), 1u);

    EXPECT_EQ(find({{"AMOUNT", ">500"}}, &strategy), after) << "through the index";
    EXPECT_EQ(find({{"AMOUNT", ">500"}, {"NAME", "N*"}}, &strategy), after) << "by a scan";
    std::vector<uint8_t> image(65536);
    uint32_t one = 1, id = 1;
    ASSERT_EQ(api().XReadRecord(table, reinterpret_cast<SlotWord>(&one), reinterpret_cast<SlotWord>(&id), image.size(),
                                reinterpret_cast<SlotWord>(image.data()), 0),
              0);
    const void* v = api().DataBuffGetValuePtr(&table->fields[doc_->FieldIndex(main_, "AMOUNT")],
                                             reinterpret_cast<RecordBuffer*>(image.data()));
    double amount = 0;
    if (v) std::memcpy(&amount, v, 8);
    EXPECT_EQ(amount, 999.5);
}

}  // namespace
