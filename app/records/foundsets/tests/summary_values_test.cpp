// Summary fields of a view over the python3-dbf orders: totals, counts,
// averages, minimum, maximum and the deviation computed per group and over
// the whole found set give what sqlite3's GROUP BY gives for the same rows,
// and stay right after a find, a sort and a record leaving the found set.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>

#include "byte_order.h"
#include "formulas.h"
#include "found_set_edits.h"
#include "found_set_remove.h"
#include "found_sets_fixture.h"
#include "rows.h"
#include "schema.h"
#include "sort_list.h"
#include "vlmrexpr.h"
#include "summary_values.h"
#include "summary_source_groups.h"
#include "view_value_tables.h"
#include "view_bind_services.h"
#include "calc_fields.h"
#include "group_part.h"
#include "summary_rules.h"
#include "design/mouse/summary_commands.h"
#include "design/parts.h"
#include "design/selection.h"
#include "fields/field_object_data.h"
#include "fields/field_objects.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "layout/layouts.h"
#include "layout/views_services.h"

namespace findtest {
namespace {

using namespace summaries;

// Per group: count, total, average, minimum, maximum, deviation.
struct Expected {
    double count = 0, sum = 0, average = 0, minimum = 0, maximum = 0, deviation = 0;
};

class SummaryValues : public FoundSets {
protected:
    static constexpr const char* kFormulas[] = {"Count(AMOUNT)", "Sum(AMOUNT)", "Average(AMOUNT)",
                                                "Min(AMOUNT)",   "Max(AMOUNT)", "StdDev(AMOUNT)"};
    static constexpr size_t kFields = sizeof kFormulas / sizeof kFormulas[0];
    // The largest and the smallest item total, the largest of those again.
    static constexpr const char* kOfSummaryFormulas[] = {"Max(S2)", "Min(S2)", "Max(S7)"};
    static constexpr size_t kOfSummaries = sizeof kOfSummaryFormulas / sizeof kOfSummaryFormulas[0];

    void SetUp() override {
        FoundSets::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        TableRecord* t = doc_->calcTable;
        ASSERT_NE(t, nullptr);
        dfreeGFixed(t->fields);
        const size_t all = kFields + kOfSummaries;
        t->fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * all)));
        ASSERT_NE(t->fields, nullptr);
        std::memset(t->fields, 0, sizeof(FieldRecord) * all);
        t->fieldCount = static_cast<uint16_t>(kFields);
        for (size_t i = 0; i < all; ++i) {
            // The summaries of summaries name the fields before them.
            if (i == kFields) t->fieldCount = static_cast<uint16_t>(all);
            const char* text = i < kFields ? kFormulas[i] : kOfSummaryFormulas[i - kFields];
            std::snprintf(t->fields[i].name, sizeof t->fields[i].name, "S%zu", i + 1);
            uint8_t* block = nullptr;
            ASSERT_EQ(schema::FormulaCompile(text, doc_, kOrdersTable, 0, &block), 0) << text;
            t->fields[i].formula = block;
            t->fields[i].dataType = bytes::Get32(block + kFormulaResultTypeAt);
            t->fields[i].storageSize = 8;
            (i < kFields ? ids_ : ofSummaries_).push_back(MakeFieldId(kTableCalculated, static_cast<uint16_t>(i + 1)));
        }
    }
    void TearDown() override {
        if (doc_ && doc_->calcTable) {
            for (uint16_t i = 0; i < doc_->calcTable->fieldCount; ++i) {
                schema::FormulaFree(doc_->calcTable->fields[i].formula);
                doc_->calcTable->fields[i].formula = nullptr;
            }
        }
        FoundSets::TearDown();
    }

    // sqlite3's figures per key of `groupBy` (one group for an empty key)
    // over the rows of `where`.
    static std::map<std::string, Expected> Sqlite(const std::string& groupBy, const std::string& where = "",
                                                  const std::string& from = "orders") {
        const std::string key = groupBy.empty() ? "''" : groupBy;
        const std::string query = "SELECT " + key +
                                  ", COUNT(AMOUNT), SUM(AMOUNT), AVG(AMOUNT), MIN(AMOUNT), MAX(AMOUNT), "
                                  "SUM(AMOUNT * AMOUNT) FROM " + from + " " +
                                  (where.empty() ? "" : "WHERE " + where + " ") +
                                  (groupBy.empty() ? "" : "GROUP BY " + groupBy);
        std::map<std::string, Expected> out;
        FILE* p = popen(("cd " + folder_ + " && sqlite3 rows.db \"" + query + "\"").c_str(), "r");
        if (!p) return out;
        char line[512];
        while (fgets(line, sizeof line, p)) {
            std::vector<std::string> cells;
            std::string text(line), cell;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            for (char c : text + "|") {
                if (c == '|') {
                    cells.push_back(cell);
                    cell.clear();
                } else {
                    cell += c;
                }
            }
            if (cells.size() != 7) continue;
            Expected e;
            e.count = std::atof(cells[1].c_str());
            e.sum = std::atof(cells[2].c_str());
            e.average = std::atof(cells[3].c_str());
            e.minimum = std::atof(cells[4].c_str());
            e.maximum = std::atof(cells[5].c_str());
            // The deviation of the whole population.
            const double squares = std::atof(cells[6].c_str());
            e.deviation = std::sqrt(std::max(0.0, squares / e.count - e.average * e.average));
            out[cells[0]] = e;
        }
        pclose(p);
        return out;
    }
    // The field's value for the record at `ordinal`: NAN for a blank.
    double At(size_t field, uint16_t group, uint32_t ordinal) {
        uint8_t out[16] = {};
        EXPECT_EQ(foundsets::SumValueAt(state_, (shown_ ? *shown_ : ids_)[field], group, ordinal, out, sizeof out), 1)
            << kFormulas[field] << " at " << ordinal;
        if (out[0] & kValueBlankFlag) return NAN;
        double v = 0;
        std::memcpy(&v, out + 1, 8);
        return v;
    }
    // Every record of the found set shows the figures of its key (keys[n - 1]).
    void ExpectFigures(uint16_t group, const std::vector<std::string>& keys,
                       const std::map<std::string, Expected>& want, const char* name) {
        SCOPED_TRACE(name);
        for (uint32_t n = 1; n <= keys.size(); ++n) {
            const auto it = want.find(keys[n - 1]);
            ASSERT_NE(it, want.end()) << keys[n - 1];
            const Expected& e = it->second;
            const double figures[kFields] = {e.count, e.sum, e.average, e.minimum, e.maximum, e.deviation};
            for (size_t f = 0; f < kFields; ++f) ASSERT_NEAR(At(f, group, n), figures[f], 1e-6) << kFormulas[f] << " " << n;
        }
    }
    // Runs find n with a sort of the fields (the list freed here).
    int Run(uint16_t n, std::initializer_list<std::pair<const char*, bool>> keys) {
        ExpressionList* sort = SortOn(keys);
        const int status = foundsets::FindRunForView(n, sort, 0, nullptr);
        exprDelS(sort);
        return status;
    }
    uint16_t ItemGroup() {
        SummaryGroup g;
        g.kind = kGroupBreak;
        g.table = kOrdersTable;
        g.breakField = Id(kOrdersTable, "ITEM");
        return SumGroupAdd(foundsets::SumMapsOf(state_), g, kPlacedTrailing);
    }

    std::vector<uint32_t> ids_;
    std::vector<uint32_t> ofSummaries_;
    // The fields whose figures At reads (null: ids_).
    const std::vector<uint32_t>* shown_ = nullptr;
};

TEST_F(SummaryValues, GroupsAndTheWholeSetMatchSqliteThroughFindsAndSorts) {
    const uint16_t items = ItemGroup();
    const uint16_t whole = foundsets::SumWholeSetGroup(state_);
    ASSERT_NE(items, 0);
    ASSERT_NE(whole, 0);
    ASSERT_NE(foundsets::SumMapForFields(state_, items, ids_), nullptr);
    ASSERT_NE(foundsets::SumMapForFields(state_, whole, ids_), nullptr);

    const uint16_t big = TypeFind({{{kOrdersTable, "AMOUNT", ">500"}}});
    const struct {
        const char* name;
        uint16_t find;
        std::initializer_list<std::pair<const char*, bool>> sort;
        const char* where;
    } cases[] = {
        {"all orders by item", 0, {{"ITEM", true}, {"ORDNO", true}}, ""},
        {"amounts over 500 by item, descending", big, {{"ITEM", false}, {"ORDNO", true}}, "AMOUNT > 500"},
        // A sort alone re-sorts the records found.
        {"the found records sorted again", 0, {{"ITEM", true}, {"AMOUNT", true}}, "AMOUNT > 500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Run(c.find, c.sort), 0);
        EXPECT_FALSE(foundsets::SumCurrent(state_));
        const std::string where = *c.where ? std::string(" WHERE ") + c.where : "";
        const std::string order = c.sort.begin()->second ? "ITEM" : "ITEM DESC";
        const std::vector<std::string> keys = SqliteLines("SELECT ITEM FROM orders" + where + " ORDER BY " + order);
        ASSERT_EQ(foundsets::SumComputeAll(state_), 0);
        EXPECT_TRUE(foundsets::SumCurrent(state_));
        ExpectFigures(items, keys, Sqlite("ITEM", c.where), "per item");
        ExpectFigures(whole, std::vector<std::string>(keys.size(), ""), Sqlite("", c.where), "whole set");
        // Runs start and end where the item changes.
        for (uint32_t n = 1; n <= keys.size(); ++n) {
            EXPECT_EQ(foundsets::SumIsGroupBoundary(state_, items, n, false), n == 1 || keys[n - 2] != keys[n - 1]) << n;
            EXPECT_EQ(foundsets::SumIsGroupBoundary(state_, items, n, true), n == keys.size() || keys[n] != keys[n - 1])
                << n;
        }
    }
    FindRelease(doc_, big);
    EXPECT_TRUE(reported_.empty());
}

// The data source's groups: a stand-in that groups as sqlite3 does (the
// list's expressions run as GROUP BY over the same rows) or fails as told.
class SourceGroups {
public:
    enum class Answer { kGroups, kCannot, kOneRecordShort, kFails };
    Answer answer = Answer::kGroups;
    std::string where;   // the found set's records
    int calls = 0;
    std::vector<std::string> texts;
    std::vector<std::string> (*lines)(const std::string& query) = nullptr;   // sqlite3's answer

    static int Find(const foundsets::GroupedRequest& r, std::vector<foundsets::GroupedRow>* rows, void* user) {
        auto* self = static_cast<SourceGroups*>(user);
        ++self->calls;
        self->texts = r.texts;
        if (self->answer == Answer::kCannot) return foundsets::kCannotGroup;
        if (self->answer == Answer::kFails) return -1021;
        std::string keys, order;
        for (size_t k = 0; k < r.breakFields.size(); ++k) {
            const FieldRecord* f = schema::FldGetById(r.doc, r.breakFields[k]);
            keys += std::string(k ? ", " : "") + f->name;
            order += std::string(k ? ", " : "") + f->name + (r.directions[k] ? "" : " DESC");
        }
        std::string select = keys;
        for (const std::string& text : r.texts)
            select += (select.empty() ? "" : ", ") +
                      std::regex_replace(text, std::regex(R"("ORDERS\.DBF"\.)"), "");
        const std::string query = "SELECT " + select + " FROM orders" + (self->where.empty() ? "" : " WHERE " + self->where) +
                                  (keys.empty() ? "" : " GROUP BY " + keys + " ORDER BY " + order);
        for (const std::string& line : self->lines(query)) {
            std::vector<std::string> cells;
            std::string cell;
            for (char c : line + "|") {
                if (c != '|') {
                    cell += c;
                    continue;
                }
                cells.push_back(cell);
                cell.clear();
            }
            if (cells.size() != r.breakFields.size() + r.texts.size()) return -1;
            foundsets::GroupedRow row;
            for (size_t k = 0; k < cells.size(); ++k) {
                if (k < r.breakFields.size()) {
                    row.breaks.emplace_back(cells[k].begin(), cells[k].end());
                    row.blankBreaks.push_back(cells[k].empty());
                } else {
                    row.values.push_back(std::atof(cells[k].c_str()));
                    row.blankValues.push_back(cells[k].empty());
                }
            }
            rows->push_back(row);
        }
        // A count one short: the records no longer agree with the groups.
        if (self->answer == Answer::kOneRecordShort && !rows->empty())
            for (size_t v = 0; v < r.texts.size(); ++v)
                if (r.texts[v] == "Count(1)") rows->front().values[v] -= 1;
        return 0;
    }
};

// Where the data source can group the found set (sorted on the break
// field) its figures fill the maps, and they are sqlite3's; a set in
// another order, a source that cannot group, or figures that disagree with
// the records leave the summaries to the walk, with the same figures; a
// source's failure ends the computation with its status.
TEST_F(SummaryValues, TheDataSourcesGroupsGiveSqlitesFiguresOrTheWalkDoes) {
    const uint16_t items = ItemGroup();
    const uint16_t whole = foundsets::SumWholeSetGroup(state_);
    ASSERT_NE(foundsets::SumMapForFields(state_, items, ids_), nullptr);
    ASSERT_NE(foundsets::SumMapForFields(state_, whole, ids_), nullptr);
    SourceGroups source;
    source.lines = &SqliteLines;
    foundsets::SumSetGroupedFind(&SourceGroups::Find, &source);
    const uint16_t big = TypeFind({{{kOrdersTable, "AMOUNT", ">500"}}});
    using Answer = SourceGroups::Answer;
    const struct {
        const char* name;
        uint16_t find;
        std::initializer_list<std::pair<const char*, bool>> sort;
        const char* where;
        Answer answer;
        bool asked, bySource;
    } cases[] = {
        {"by item: the source groups", 0, {{"ITEM", true}, {"ORDNO", true}}, "", Answer::kGroups, true, true},
        {"not sorted on the item: walked", 0, {{"ORDNO", true}}, "", Answer::kGroups, false, false},
        {"a source that cannot group", 0, {{"ITEM", true}, {"ORDNO", true}}, "", Answer::kCannot, true, false},
        {"a count that disagrees", 0, {{"ITEM", true}, {"ORDNO", true}}, "", Answer::kOneRecordShort, true, false},
        // Last: a sort alone keeps the records found.
        {"found, by item descending", big, {{"ITEM", false}, {"ORDNO", true}}, "AMOUNT > 500", Answer::kGroups, true,
         true},
    };
    // The list: each expression once, averages and deviations as sums and
    // counts, the records of each group counted.
    ASSERT_EQ(Run(0, {{"ITEM", true}, {"ORDNO", true}}), 0);
    ASSERT_EQ(foundsets::SumComputeAll(state_), 0);
    const std::string amount = "\"ORDERS.DBF\".AMOUNT";
    EXPECT_EQ(source.texts,
              (std::vector<std::string>{"Count(" + amount + ")", "Sum(" + amount + ")", "Min(" + amount + ")",
                                        "Max(" + amount + ")", "Sum((" + amount + ")*(" + amount + "))", "Count(1)"}));
    // A redefined field is computed again with its new formula.
    FieldRecord& total = doc_->calcTable->fields[1];
    uint8_t* block = nullptr;
    ASSERT_EQ(schema::FormulaCompile("Sum(ORDNO)", doc_, kOrdersTable, 0, &block), 0);
    uint8_t* was = total.formula;
    total.formula = block;
    EXPECT_NEAR(At(1, whole, 1), kOrders * (kOrders + 1) / 2.0, 1e-6);
    EXPECT_TRUE(state_->summaryMaps->fedBySource);
    total.formula = was;
    schema::FormulaFree(block);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        source.answer = c.answer;
        source.where = c.where;
        source.calls = 0;
        ASSERT_EQ(Run(c.find, c.sort), 0);
        ASSERT_EQ(foundsets::SumComputeAll(state_), 0);
        EXPECT_EQ(source.calls, c.asked ? 1 : 0);
        EXPECT_EQ(state_->summaryMaps->fedBySource, c.bySource);
        const std::string where = *c.where ? std::string(" WHERE ") + c.where : "";
        std::string order = "ITEM";
        if (c.sort.size() == 1) order = "ORDNO";
        else if (!c.sort.begin()->second) order = "ITEM DESC";
        const std::vector<std::string> keys = SqliteLines("SELECT ITEM FROM orders" + where + " ORDER BY " + order + ", ORDNO");
        if (c.sort.size() > 1) {
            ExpectFigures(items, keys, Sqlite("ITEM", c.where), "per item");
            for (uint32_t n = 1; n <= keys.size(); ++n) {
                EXPECT_EQ(foundsets::SumIsGroupBoundary(state_, items, n, false), n == 1 || keys[n - 2] != keys[n - 1]) << n;
                EXPECT_EQ(foundsets::SumIsGroupBoundary(state_, items, n, true),
                          n == keys.size() || keys[n] != keys[n - 1])
                    << n;
            }
        }
        ExpectFigures(whole, std::vector<std::string>(keys.size(), ""), Sqlite("", c.where), "whole set");
    }
    // The source's failure is the computation's.
    source.answer = Answer::kFails;
    foundsets::SumInvalidate(state_);
    EXPECT_EQ(foundsets::SumComputeAll(state_), -1021);
    EXPECT_FALSE(foundsets::SumCurrent(state_));
    foundsets::SumSetGroupedFind(&foundsets::SumEngineGroupedFind, nullptr);
    FindRelease(doc_, big);
    EXPECT_TRUE(reported_.empty());
}

// A row reads the figures of the record it shows; a record leaving the
// found set makes them stale, and they are computed again without it.
TEST_F(SummaryValues, ARowReadsItsGroupAndARemovedRecordLeavesTheFigures) {
    const uint16_t items = ItemGroup();
    ASSERT_NE(foundsets::SumMapForFields(state_, items, ids_), nullptr);
    ASSERT_EQ(Run(0, {{"ITEM", true}, {"ORDNO", true}}), 0);
    const std::vector<std::string> keys = SqliteLines("SELECT ITEM FROM orders ORDER BY ITEM, ORDNO");
    const auto want = Sqlite("ITEM");
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst), 1);
    for (uint32_t n = 1; n <= 3; ++n) {
        if (n > 1) {
            ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveNext), 1);
        }
        uint8_t out[16] = {};
        ASSERT_EQ(foundsets::SumValueFromMap(ids_[1], 0, row_, out, sizeof out), 1);
        double total = 0;
        std::memcpy(&total, out + 1, 8);
        EXPECT_NEAR(total, want.at(keys[n - 1]).sum, 1e-6) << n;
    }
    // The third record (its order number) leaves the found set.
    const int gone = Number("ORDNO");
    ASSERT_TRUE(foundsets::SumCurrent(state_));
    ASSERT_EQ(foundsets::FoundSetRemoveMain(row_, state_->foundSet), 0);
    EXPECT_FALSE(foundsets::SumCurrent(state_));
    const std::string where = "ORDNO <> " + std::to_string(gone);
    const std::vector<std::string> left = SqliteLines("SELECT ITEM FROM orders WHERE " + where + " ORDER BY ITEM, ORDNO");
    ExpectFigures(items, left, Sqlite("ITEM", where), "without the removed order");
    EXPECT_TRUE(reported_.empty());
}

// A view without summary groups: its row asks for a summary field's value
// and gets the figure of the whole found set (the field joins the whole
// set's map as it is first asked for).
TEST_F(SummaryValues, AViewWithoutGroupsShowsTheWholeFoundSetsFigures) {
    const uint16_t big = TypeFind({{{kOrdersTable, "AMOUNT", ">500"}}});
    ASSERT_EQ(Run(big, {{"ORDNO", true}}), 0);
    const Expected e = Sqlite("", "AMOUNT > 500").at("");
    const double figures[kFields] = {e.count, e.sum, e.average, e.minimum, e.maximum, e.deviation};
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, pass == 0 ? rows::kMoveFirst : rows::kMoveNext), 1);
        for (size_t f = 0; f < kFields; ++f) {
            const auto* value =
                static_cast<const uint8_t*>(app::Neighbour().records->RowGetFieldValue(ids_[f], row_));
            ASSERT_NE(value, nullptr) << kFormulas[f];
            ASSERT_FALSE(value[0] & kValueBlankFlag) << kFormulas[f];
            double v = 0;
            std::memcpy(&v, value + 1, 8);
            EXPECT_NEAR(v, figures[f], 1e-6) << kFormulas[f];
        }
    }
    ASSERT_NE(state_->summaryMaps, nullptr);
    EXPECT_EQ(state_->summaryMaps->maps.size(), 1u);
    // The found records sorted again show the same figures.
    ASSERT_EQ(Run(0, {{"AMOUNT", false}}), 0);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst), 1);
    const auto* value = static_cast<const uint8_t*>(app::Neighbour().records->RowGetFieldValue(ids_[1], row_));
    ASSERT_NE(value, nullptr);
    double v = 0;
    std::memcpy(&v, value + 1, 8);
    EXPECT_NEAR(v, e.sum, 1e-6);
    EXPECT_EQ(Number("ORDNO"), SqliteOrdered("SELECT ORDNO FROM orders WHERE AMOUNT > 500 ORDER BY AMOUNT DESC")[0]);
    FindRelease(doc_, big);
    EXPECT_TRUE(reported_.empty());
}

// A summary field redefined after its figures were computed is computed
// again with its new formula; one whose formula went has no figure.
TEST_F(SummaryValues, ARedefinedFieldIsComputedWithItsNewFormula) {
    const uint16_t whole = foundsets::SumWholeSetGroup(state_);
    ASSERT_NE(foundsets::SumMapForFields(state_, whole, {ids_[1], ids_[2]}), nullptr);
    ASSERT_EQ(Run(0, {{"ORDNO", true}}), 0);
    EXPECT_NEAR(At(1, whole, 1), Sqlite("").at("").sum, 1e-6);
    FieldRecord& total = doc_->calcTable->fields[1];
    uint8_t* block = nullptr;
    ASSERT_EQ(schema::FormulaCompile("Sum(ORDNO)", doc_, kOrdersTable, 0, &block), 0);
    schema::FormulaFree(total.formula);
    total.formula = block;
    EXPECT_NEAR(At(1, whole, 7), kOrders * (kOrders + 1) / 2.0, 1e-6);
    schema::FormulaFree(total.formula);
    total.formula = nullptr;
    uint8_t out[16] = {};
    EXPECT_EQ(foundsets::SumValueAt(state_, ids_[1], whole, 1, out, sizeof out), 0);
    EXPECT_TRUE(out[0] & kValueBlankFlag);
    EXPECT_NEAR(At(2, whole, 1), Sqlite("").at("").average, 1e-6);
    EXPECT_TRUE(reported_.empty());
}

// The tables' data source compares text without case: an item written in
// capitals by another program stays in the run of its lower-case fellows.
TEST_F(SummaryValues, ItemsDifferingInCaseShareAGroupOfACaseBlindSource) {
    ChangeOrdersBy("dbf.write(t[int(sys.argv[2]) - 1], item='BOOK')\n", {3});
    const uint16_t items = ItemGroup();
    ASSERT_NE(foundsets::SumMapForFields(state_, items, ids_), nullptr);
    ASSERT_EQ(Run(0, {{"ITEM", true}, {"ORDNO", true}}), 0);
    const std::vector<std::string> keys = SqliteLines("SELECT ITEM FROM orders ORDER BY ITEM, ORDNO");
    ExpectFigures(items, keys, Sqlite("ITEM"), "BOOK among book");
    EXPECT_EQ(foundsets::SumMapsOf(state_)->groups[items].caseFlag, kCaseBlind);
    RestoreOrders();
    EXPECT_TRUE(reported_.empty());
}

// Groups of the records of each customer (a related table of the orders):
// every order shows the figures of its customer's orders, as sqlite3's
// GROUP BY over the join gives them, also after a find and a re-sort.
TEST_F(SummaryValues, GroupsOfARelatedRecordMatchSqliteOverTheJoin) {
    SummaryGroup perCustomer;
    perCustomer.kind = kGroupRecords;
    perCustomer.table = kOrdersTable;
    perCustomer.breakTable = kCustomer;
    const uint16_t group = SumGroupAdd(foundsets::SumMapsOf(state_), perCustomer, kPlacedTrailing);
    ASSERT_NE(group, 0);
    ASSERT_NE(foundsets::SumMapForFields(state_, group, ids_), nullptr);
    const std::string join = "orders o JOIN customer c ON o.CUSTNO = c.CUSTNO";
    const uint16_t big = TypeFind({{{kOrdersTable, "AMOUNT", ">500"}}});
    const struct {
        const char* name;
        uint16_t find;
        const char* second;   // the second key, ascending
        uint32_t customers;   // the customer key's direction
        const char* where;
    } cases[] = {
        {"all orders by customer", 0, "ORDNO", 1, ""},
        {"amounts over 500 by customer, descending", big, "AMOUNT", 0, "o.AMOUNT > 500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The orders' own customer number (the name is the customers' too).
        const uint32_t keys[] = {Id(kOrdersTable, "CUSTNO"), Id(kOrdersTable, c.second)};
        const uint32_t directions[] = {c.customers, 1};
        ExpressionList* sort = sorts::SortListFromFields(doc_, keys, 2, directions, 2);
        ASSERT_NE(sort, nullptr);
        const int status = foundsets::FindRunForView(c.find, sort, 0, nullptr);
        exprDelS(sort);
        ASSERT_EQ(status, 0);
        const std::string where = *c.where ? std::string(" WHERE ") + c.where : "";
        const std::string order = c.customers ? "o.CUSTNO" : "o.CUSTNO DESC";
        const std::vector<std::string> customers =
            SqliteLines("SELECT c.CUSTNO FROM " + join + where + " ORDER BY " + order);
        ASSERT_EQ(static_cast<int32_t>(customers.size()), FoundCount());
        ASSERT_EQ(foundsets::SumComputeAll(state_), 0);
        ExpectFigures(group, customers, Sqlite("c.CUSTNO", c.where, join), "per customer");
        for (uint32_t n = 1; n <= customers.size(); ++n)
            EXPECT_EQ(foundsets::SumIsGroupBoundary(state_, group, n, false),
                      n == 1 || customers[n - 2] != customers[n - 1])
                << n;
    }
    FindRelease(doc_, big);
    EXPECT_TRUE(reported_.empty());
}

// Finds with conditions on summary fields keep the records of the groups
// whose figures meet them: what sqlite3's HAVING keeps. The figures are
// those of the records the find reads; afterwards the view's figures are
// those of its new found set.
TEST_F(SummaryValues, FindsOnSummaryFieldsKeepTheGroupsSqlitesHavingKeeps) {
    const uint16_t items = ItemGroup();
    ASSERT_NE(foundsets::SumMapForFields(state_, items, ids_), nullptr);
    auto having = [](const std::string& condition) {
        return "ITEM IN (SELECT ITEM FROM orders GROUP BY ITEM HAVING " + condition + ")";
    };
    const struct {
        const char* name;
        std::vector<Request> requests;
        std::string where;
    } cases[] = {
        {"items whose total passes 40530", {{{kTableCalculated, "S2", ">40530"}}}, having("SUM(AMOUNT) > 40530")},
        {"items whose smallest amount is below 25", {{{kTableCalculated, "S4", "<25"}}}, having("MIN(AMOUNT) < 25")},
        {"a plain condition beside a total",
         {{{kOrdersTable, "AMOUNT", ">500"}, {kTableCalculated, "S2", "<40500"}}},
         "AMOUNT > 500 AND " + having("SUM(AMOUNT) < 40500")},
        {"a total or a small amount",
         {{{kTableCalculated, "S2", ">40590"}}, {{kOrdersTable, "AMOUNT", "<30"}}},
         having("SUM(AMOUNT) > 40590") + " OR AMOUNT < 30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t n = TypeFind(c.requests);
        ASSERT_NE(n, 0);
        ASSERT_EQ(Run(n, {{"ITEM", true}, {"ORDNO", true}}), 0);
        const std::vector<int> want = SqliteOrdered("SELECT ORDNO FROM orders WHERE " + c.where + " ORDER BY ITEM, ORDNO");
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(Walk(), want);
        EXPECT_EQ(FoundCount(), static_cast<int32_t>(want.size()));
        // The figures shown now are those of the records found.
        const std::vector<std::string> keys =
            SqliteLines("SELECT ITEM FROM orders WHERE " + c.where + " ORDER BY ITEM, ORDNO");
        ExpectFigures(items, keys, Sqlite("ITEM", c.where), "over the records found");
        FindRelease(doc_, n);
    }
    // No group meets the condition: nothing found, the found set kept.
    const int32_t before = FoundCount();
    const uint16_t none = TypeFind({{{kTableCalculated, "S2", ">50000"}}});
    EXPECT_EQ(Run(none, {{"ORDNO", true}}), foundsets::kNothingFound);
    EXPECT_EQ(FoundCount(), before);
    // Stop while the figures are computed: -999, the found set kept.
    progress_.stopAt = 2;
    const uint16_t some = TypeFind({{{kTableCalculated, "S2", ">40530"}}});
    EXPECT_EQ(Run(some, {{"ORDNO", true}}), foundsets::kStopped);
    progress_.stopAt = 0;
    EXPECT_EQ(FoundCount(), before);
    FindRelease(doc_, none);
    FindRelease(doc_, some);
    EXPECT_TRUE(reported_.empty());
}

// A view without summary groups: a condition on a summary field tests the
// figure over every record the find reads (the field joins the whole set's
// map).
TEST_F(SummaryValues, AFindOnASummaryOfAViewWithoutGroupsTestsTheWholeFigure) {
    const double total = Sqlite("").at("").sum;
    ASSERT_GT(total, 1000);
    const uint16_t holds = TypeFind({{{kOrdersTable, "AMOUNT", "<100"}, {kTableCalculated, "S2", ">1000"}}});
    ASSERT_EQ(Run(holds, {{"ORDNO", true}}), 0);
    EXPECT_EQ(Walk(), SqliteOrdered("SELECT ORDNO FROM orders WHERE AMOUNT < 100 AND "
                                    "(SELECT SUM(AMOUNT) FROM orders) > 1000 ORDER BY ORDNO"));
    ASSERT_NE(state_->summaryMaps, nullptr);
    EXPECT_EQ(state_->summaryMaps->maps.size(), 1u);
    const uint16_t fails = TypeFind({{{kOrdersTable, "AMOUNT", "<100"}, {kTableCalculated, "S2", "<1000"}}});
    EXPECT_EQ(Run(fails, {{"ORDNO", true}}), foundsets::kNothingFound);
    FindRelease(doc_, holds);
    FindRelease(doc_, fails);
    EXPECT_TRUE(reported_.empty());
}

// Highest, lowest and distinct records by a summary field: the records are
// found first in the order of the sort, the field's figures computed over
// them per item, and the records ranked by their item's figure (ties of the
// n-th stay), as sqlite3 ranks its GROUP BY over the same rows. Stop while
// the figures are computed keeps the found set.
TEST_F(SummaryValues, SpecialFindsByASummaryKeepWhatSqlitesGroupBySelects) {
    const uint16_t items = ItemGroup();
    ASSERT_NE(foundsets::SumMapForFields(state_, items, ids_), nullptr);
    const auto ranked = [](const char* where, const char* aggregate, const char* direction,
                           const std::string& nth) {
        const std::string figures = std::string("(SELECT ORDNO, ITEM, (SELECT ") + aggregate +
                                    " FROM orders i WHERE i.ITEM = o.ITEM AND " + where + ") AS T FROM orders o WHERE " +
                                    where + ")";
        return "SELECT ORDNO FROM " + figures + " WHERE T " + (direction[0] == 'D' ? ">=" : "<=") +
               " (SELECT T FROM " + figures + " ORDER BY T " + direction + " LIMIT 1 OFFSET " + nth +
               ") ORDER BY T " + direction + ", ITEM, ORDNO";
    };
    const struct {
        const char* name;
        Request request;
        const char* field;
        uint8_t top;  // none: one record of each figure
        uint16_t count;
        std::string query;
    } cases[] = {
        {"one record of each item's total", {{kOrdersTable, "ORDNO", ">0"}}, "S2", finds::kTopNone, 0,
         "SELECT MIN(ORDNO) FROM orders GROUP BY ITEM ORDER BY SUM(AMOUNT), ITEM"},
        {"top 2 by the item's total of amounts over 500", {{kOrdersTable, "AMOUNT", ">500"}}, "S2",
         finds::kTopCount, 2, ranked("AMOUNT > 500", "SUM(AMOUNT)", "DESC", "1")},
        {"lowest 30 percent by the item's average", {{kOrdersTable, "ORDNO", ">0"}}, "S3", finds::kLowestPercent,
         30, ranked("ORDNO > 0", "AVG(AMOUNT)", "ASC", "(SELECT MAX(1, COUNT(*) * 30 / 100) - 1 FROM orders)")},
        {"top 1 by the item's smallest amount", {{kOrdersTable, "AMOUNT", "<300"}}, "S4", finds::kTopCount, 1,
         ranked("AMOUNT < 300", "MIN(AMOUNT)", "DESC", "0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t n = TypeFind({c.request});
        ASSERT_NE(n, 0);
        finds::FindRecord* f = FindAt(doc_, n);
        if (c.top == finds::kTopNone) {
            f->specialKind = finds::kSpecialDistinct;
            f->specialKeys = SortOn({{c.field, true}});
        } else {
            f->topKey = SortOn({{c.field, true}});
            f->topType = c.top;
            f->topCount = c.count;
        }
        ASSERT_EQ(Run(n, {{"ITEM", true}, {"ORDNO", true}}), 0);
        const std::vector<int> want = SqliteOrdered(c.query);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(Walk(), want);
        EXPECT_EQ(FoundCount(), static_cast<int32_t>(want.size()));
        FindRelease(doc_, n);
    }
    const int32_t before = FoundCount();
    const uint16_t n = TypeFind({{{kOrdersTable, "ORDNO", ">0"}}});
    finds::FindRecord* f = FindAt(doc_, n);
    f->topKey = SortOn({{"S2", true}});
    f->topType = finds::kTopCount;
    f->topCount = 3;
    progress_.waitPhase = foundsets::kPhaseSummaries;
    progress_.stopAt = 1;
    EXPECT_EQ(Run(n, {{"ITEM", true}, {"ORDNO", true}}), foundsets::kStopped);
    progress_.stopAt = progress_.waitPhase = 0;
    EXPECT_EQ(FoundCount(), before);
    FindRelease(doc_, n);
    EXPECT_TRUE(reported_.empty());
}

// Summaries of summaries come in later passes: the largest and smallest
// item total over the whole set, and the largest of the largest (a third
// pass), as sqlite3 gives them over its GROUP BY; Stop in a later pass
// keeps no figures.
TEST_F(SummaryValues, SummariesOfSummariesMatchSqliteOverItsGroups) {
    const uint16_t items = ItemGroup();
    const uint16_t whole = foundsets::SumWholeSetGroup(state_);
    ASSERT_NE(foundsets::SumMapForFields(state_, items, {ids_[1]}), nullptr);
    ASSERT_NE(foundsets::SumMapForFields(state_, whole, ofSummaries_), nullptr);
    const uint16_t big = TypeFind({{{kOrdersTable, "AMOUNT", ">300"}}});
    for (const char* where : {"", "AMOUNT > 300"}) {
        SCOPED_TRACE(where);
        ASSERT_EQ(Run(*where ? big : 0, {{"ITEM", true}, {"ORDNO", true}}), 0);
        const std::string filter = *where ? std::string(" WHERE ") + where : "";
        const std::vector<std::string> totals =
            SqliteLines("SELECT MAX(t), MIN(t) FROM (SELECT SUM(AMOUNT) t FROM orders" + filter + " GROUP BY ITEM)");
        ASSERT_EQ(totals.size(), 1u);
        const double largest = std::atof(totals[0].c_str());
        const double smallest = std::atof(totals[0].substr(totals[0].find('|') + 1).c_str());
        ASSERT_LT(smallest, largest);
        // Stop as the second pass ends (the first steps every 64 records).
        const int32_t count = FoundCount();
        progress_.stopAt = progress_.steps + count / 64 + 1;
        EXPECT_EQ(foundsets::SumComputeAll(state_), foundsets::kStopped);
        EXPECT_FALSE(foundsets::SumCurrent(state_));
        progress_.stopAt = 0;
        for (uint32_t n : {1u, static_cast<uint32_t>(count)}) {
            uint8_t out[16] = {};
            double v[kOfSummaries] = {};
            for (size_t f = 0; f < kOfSummaries; ++f) {
                ASSERT_EQ(foundsets::SumValueAt(state_, ofSummaries_[f], whole, n, out, sizeof out), 1);
                ASSERT_FALSE(out[0] & kValueBlankFlag) << kOfSummaryFormulas[f];
                std::memcpy(&v[f], out + 1, 8);
            }
            EXPECT_NEAR(v[0], largest, 1e-6) << n;
            EXPECT_NEAR(v[1], smallest, 1e-6) << n;
            EXPECT_NEAR(v[2], largest, 1e-6) << n;
        }
        EXPECT_EQ(foundsets::SumMapsOf(state_)->passes, 3);
    }
    FindRelease(doc_, big);
    EXPECT_TRUE(reported_.empty());
}

// A report layout of the orders with a sub-summary by item (a band leading
// and a band trailing the item's records) and a grand summary; a repeating
// panel of customers has a band of its own. The summary fields placed in
// the trailing band show, for every order, the figures sqlite3's GROUP BY
// gives for its item, the one in the grand summary the whole set's; runs
// start and end where the item changes. The customers' panel gives no
// group of the orders.
TEST_F(SummaryValues, AReportsSubSummaryByItemGivesSqlitesGroupBy) {
    views::InstallViewsServices();
    HGLOBAL layout = views::LayoutCreate(doc_, views::kKindReport, nullptr, true);
    ASSERT_NE(layout, nullptr);
    auto* l = static_cast<views::LayoutRecord*>(GlobalLock(layout));
    const auto addBand = [&](views::PartRecord* panel, uint16_t flags, uint32_t breakValue) {
        views::BandEntry band;
        views::BandInit(&band);
        band.flags = flags;
        band.size = 4000;
        band.breakValue = breakValue;
        views::PartRef ref{views::kPartPanel, panel};
        EXPECT_EQ(views::PartInsertBand(nullptr, &ref, &band), 1);
        return band.code;
    };
    const uint32_t item = Id(kOrdersTable, "ITEM");
    addBand(l->root, views::kBandTop | views::kBandBreakField, item);
    const uint16_t trailing = addBand(l->root, views::kBandBottom | views::kBandBreakField | views::kBandMadeTrailing, item);
    const uint16_t grand = addBand(l->root, views::kBandBottom | views::kBandGrandSummary | views::kBandMadeTrailing,
                                   kOrdersTable);
    addBand(l->root, views::kBandTop | 0x1, 5);   // a band before every 5 records
    const views::LRect inside{l->root->rect.left, l->root->rect.top, l->root->rect.left + 2000, l->root->rect.top + 2000};
    views::PartRecord* customers = views::PartCreate(kCustomer, views::kPartKindRepeated | 3, l->root, &inside);
    ASSERT_NE(customers, nullptr);
    addBand(customers, views::kBandBottom | views::kBandBreakField | views::kBandMadeTrailing, Id(kCustomer, "NAME"));
    GlobalUnlock(layout);
    // The six summaries placed in the trailing band, the total in the grand summary.
    const uint32_t instance = viewbind::LayoutInstanceId(layout);
    std::vector<uint32_t> perItem;
    for (size_t f = 0; f < kFields; ++f)
        perItem.push_back(schema::CalcInstanceFindOrAdd(doc_, ids_[f], instance, trailing, static_cast<uint32_t>(f + 1)));
    const std::vector<uint32_t> whole = {kNoFieldId, schema::CalcInstanceFindOrAdd(doc_, ids_[1], instance, grand, 9)};

    views::ViewInstance view;
    view.document = doc_;
    view.layout = layout;
    app::CurrentView().view = &view;
    app::CurrentView().layoutHandle = layout;
    state_ = foundsets::ViewDataStateCreate(&view, doc_, kOrdersTable, 0);
    ASSERT_NE(state_, nullptr);
    // Opening the view's records makes the layout's groups.
    ASSERT_EQ(foundsets::ViewOpenFoundSet(), 0);
    ASSERT_NE(state_->summaryMaps, nullptr);
    EXPECT_EQ(state_->summaryMaps->layout, layout);
    EXPECT_EQ(state_->summaryMaps->maps.size(), 3u);
    ASSERT_EQ(Run(0, {{"ITEM", true}, {"ORDNO", true}}), 0);
    const std::vector<std::string> keys = SqliteLines("SELECT ITEM FROM orders ORDER BY ITEM, ORDNO");
    ASSERT_EQ(foundsets::SumComputeAll(state_), 0);
    shown_ = &perItem;
    ExpectFigures(0, keys, Sqlite("ITEM"), "the item's band");
    const SummaryMaps* maps = state_->summaryMaps;
    ASSERT_NE(maps, nullptr);
    ASSERT_EQ(maps->groups.size(), 4u) << "one group per item, one for the whole set, one of fives";
    // The groups in the panel's band order.
    const auto groupOf = [&](uint16_t kind, uint16_t everyN) {
        for (uint16_t g = 1; g < maps->groups.size(); ++g)
            if (maps->groups[g].kind == kind && (kind != kGroupEveryN || maps->groups[g].everyN == everyN)) return g;
        return uint16_t{0};
    };
    const uint16_t items = groupOf(kGroupBreak, 0), fives = groupOf(kGroupEveryN, 5);
    ASSERT_NE(items, 0);
    ASSERT_NE(fives, 0);
    ASSERT_NE(groupOf(kGroupEveryN, 0), 0);
    EXPECT_EQ(maps->groups[items].breakField, item);
    EXPECT_EQ(maps->groups[items].placement, kPlacedLeading | kPlacedTrailing);
    EXPECT_EQ(maps->groups[fives].placement, kPlacedLeading);
    for (uint32_t n = 1; n <= keys.size(); ++n) {
        EXPECT_EQ(foundsets::SumIsGroupBoundary(state_, items, n, false), n == 1 || keys[n - 2] != keys[n - 1]) << n;
        EXPECT_EQ(foundsets::SumIsGroupBoundary(state_, items, n, true), n == keys.size() || keys[n] != keys[n - 1])
            << n;
        EXPECT_EQ(foundsets::SumIsGroupBoundary(state_, fives, n, false), n % 5 == 1) << n;
    }
    // The row reads a placed total as the band shows it: its item's.
    const auto want = Sqlite("ITEM");
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst), 1);
    for (uint32_t n = 1; n <= keys.size(); n += 97) {
        if (n > 1) {
            ASSERT_EQ(foundsets::RowSkipRecords(row_, kOrdersTable, 97), 97);
        }
        const auto* value = static_cast<const uint8_t*>(app::Neighbour().records->RowGetFieldValue(perItem[1], row_));
        ASSERT_NE(value, nullptr);
        ASSERT_FALSE(value[0] & kValueBlankFlag) << n;
        double v = 0;
        std::memcpy(&v, value + 1, 8);
        EXPECT_NEAR(v, want.at(keys[n - 1]).sum, 1e-6) << n;
    }
    const double total = Sqlite("").at("").sum;
    shown_ = &whole;
    for (uint32_t n : {1u, static_cast<uint32_t>(keys.size() / 2), static_cast<uint32_t>(keys.size())})
        EXPECT_NEAR(At(1, 0, n), total, 1e-6) << n;
    // After a find the same layout's groups give the figures of the records found.
    const uint16_t big = TypeFind({{{kOrdersTable, "AMOUNT", ">500"}}});
    ASSERT_EQ(Run(big, {{"ITEM", false}, {"ORDNO", true}}), 0);
    shown_ = &perItem;
    ExpectFigures(0, SqliteLines("SELECT ITEM FROM orders WHERE AMOUNT > 500 ORDER BY ITEM DESC, ORDNO"),
                  Sqlite("ITEM", "AMOUNT > 500"), "the item's band over the orders found");
    shown_ = nullptr;
    FindRelease(doc_, big);

    EXPECT_TRUE(foundsets::ViewDataStateRelease(&view));
    app::CurrentView().view = &token_;
    app::CurrentView().layoutHandle = nullptr;
    state_ = foundsets::ViewDataStateOf(&token_);
    views::LayoutFree(layout);
    EXPECT_TRUE(reported_.empty());
}

// A total placed in design under a report's AMOUNT column: the layout
// gains a grand-summary band holding the summary, and the view, open
// before, shows sqlite's total there.
TEST_F(SummaryValues, ATotalPlacedInDesignShowsSqlitesTotal) {
    views::InstallViewsServices();
    views::InstallFieldObjects();
    static ExpressionSettingsRecord settings{};
    settings.functionNames[63] = "Sum";
    views::InstallSummaryFieldMaker([](DocumentRecord* doc, int command, uint32_t field) {
        return schemaops::CalcFindOrCreateSummary(doc, &settings, command, field, 0);
    });
    HGLOBAL layout = views::LayoutCreate(doc_, views::kKindReport, nullptr, true);
    ASSERT_NE(layout, nullptr);
    auto* l = static_cast<views::LayoutRecord*>(GlobalLock(layout));
    l->root->code = kOrdersTable;   // a report of the orders
    views::ViewInstance view;
    view.document = doc_;
    view.layout = layout;
    app::CurrentView().view = &view;
    app::CurrentView().layoutHandle = layout;
    // The view shows its records before the total is placed: its groups
    // are those of a report without bands.
    state_ = foundsets::ViewDataStateCreate(&view, doc_, kOrdersTable, 0);
    ASSERT_NE(state_, nullptr);
    ASSERT_EQ(foundsets::ViewOpenFoundSet(), 0);
    view.mode = views::kViewModeDesign;
    app::CurrentView().layout = l;
    views::FldCreateParams p;
    p.base.rect = views::LRect{l->root->rect.left + 320, l->root->rect.top, l->root->rect.left + 320,
                               l->root->rect.top};
    p.flags = 0;
    p.field = Id(kOrdersTable, "AMOUNT");
    views::ObjSlot t;
    views::FldInitTemplate(&t);
    ASSERT_NE(views::ObjSend(&t, views::OM_CREATE, 10, reinterpret_cast<LPARAM>(&p)), 0);
    const uint16_t amount = views::ObjCreateFromTemplate(l, &t, 0, views::PartRef{views::kPartPanel, l->root});
    ASSERT_NE(amount, 0);
    views::ObjSelect(l, amount, 0);
    ASSERT_EQ(views::DesignAddSummaryFields(l, 4427), 1);
    ASSERT_EQ(l->root->bandCount, 1);
    EXPECT_EQ(l->root->bands[0].breakValue, kOrdersTable) << "the whole set of the report's records";
    const uint16_t band = l->root->bands[0].code;
    uint32_t placed = kNoFieldId;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
        if (l->current.objects[i].part.code == band) placed = views::FldData(&l->current.objects[i])->field;
    ASSERT_EQ(FieldIdTable(placed), kTablePlacedCalc);
    GlobalUnlock(layout);
    views::InstallSummaryFieldMaker(nullptr);

    view.mode = views::kViewModeData;
    app::CurrentView().layout = nullptr;
    ASSERT_EQ(Run(0, {{"ORDNO", true}}), 0);
    ASSERT_EQ(foundsets::SumComputeAll(state_), 0);
    const std::vector<uint32_t> shown = {placed};
    shown_ = &shown;
    const double total = Sqlite("").at("").sum;
    for (uint32_t n : {1u, 50u, 120u}) EXPECT_NEAR(At(0, 0, n), total, 1e-6) << n;
    shown_ = nullptr;

    EXPECT_TRUE(foundsets::ViewDataStateRelease(&view));
    app::CurrentView().view = &token_;
    app::CurrentView().layoutHandle = nullptr;
    state_ = foundsets::ViewDataStateOf(&token_);
    views::LayoutFree(layout);
    EXPECT_TRUE(reported_.empty());
}

// A report's summary line as the report assistant builds it: a band
// breaking on ITEM with the total of AMOUNT, below the field area, and the
// value band under it. Every record of the view, sorted by item, shows
// sqlite3's SUM of its item in both bands.
TEST_F(SummaryValues, ASummaryLinePartShowsSqlitesSumPerItem) {
    views::InstallViewsServices();
    views::InstallFieldObjects();
    static ExpressionSettingsRecord settings{};
    settings.functionNames[63] = "Sum";
    views::InstallSummaryFieldMaker([](DocumentRecord* doc, int command, uint32_t field) {
        return schemaops::CalcFindOrCreateSummary(doc, &settings, command, field, 0);
    });
    HGLOBAL layout = views::LayoutCreate(doc_, views::kKindReport, nullptr, true);
    ASSERT_NE(layout, nullptr);
    auto* l = static_cast<views::LayoutRecord*>(GlobalLock(layout));
    l->root->code = kOrdersTable;
    views::ViewInstance view;
    view.document = doc_;
    view.layout = layout;
    view.mode = views::kViewModeDesign;
    app::CurrentView().view = &view;
    app::CurrentView().layoutHandle = layout;
    app::CurrentView().layout = l;

    asst::AAssistant report(doc_);
    report.SetRect(RECT{0, 0, 1000, 1000});
    report.Parts().Add(std::make_unique<asst::APartAssistant>(1, &report, RECT{0, 0, 1000, 300}, -1, -1, -1));
    asst::ASummaryPartAssistant line(29, &report, RECT{0, 400, 1000, 500}, Id(kOrdersTable, "AMOUNT"),
                                     Id(kOrdersTable, "ITEM"), 8703, 0, -1, -1, -1, -1);
    const int32_t xScale = std::max(1, (l->page.right - l->page.left) / 1000);
    const int32_t yScale = std::max(1, (l->page.bottom - l->page.top) / 1000);
    EXPECT_EQ(line.PlaceObjects(xScale, yScale), 0);
    ASSERT_EQ(l->root->bandCount, 2);
    std::vector<uint32_t> totals;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        const uint32_t field = views::FldData(&l->current.objects[i])->field;
        if (FieldIdTable(field) == kTablePlacedCalc) totals.push_back(field);
    }
    ASSERT_EQ(totals.size(), 2u) << "the total beside the item, and in the value band";
    GlobalUnlock(layout);
    views::InstallSummaryFieldMaker(nullptr);

    view.mode = views::kViewModeData;
    app::CurrentView().layout = nullptr;
    state_ = foundsets::ViewDataStateCreate(&view, doc_, kOrdersTable, 0);
    ASSERT_NE(state_, nullptr);
    ASSERT_EQ(foundsets::ViewOpenFoundSet(), 0);
    ASSERT_EQ(Run(0, {{"ITEM", true}, {"ORDNO", true}}), 0);
    ASSERT_EQ(foundsets::SumComputeAll(state_), 0);
    const std::vector<std::string> keys = SqliteLines("SELECT ITEM FROM orders ORDER BY ITEM, ORDNO");
    const std::map<std::string, Expected> sums = Sqlite("ITEM");
    ASSERT_FALSE(keys.empty());
    shown_ = &totals;
    for (size_t t = 0; t < totals.size(); ++t)
        for (uint32_t n = 1; n <= keys.size(); ++n)
            ASSERT_NEAR(At(t, 0, n), sums.at(keys[n - 1]).sum, 1e-6) << keys[n - 1] << " at " << n;
    shown_ = nullptr;

    EXPECT_TRUE(foundsets::ViewDataStateRelease(&view));
    app::CurrentView().view = &token_;
    app::CurrentView().layoutHandle = nullptr;
    state_ = foundsets::ViewDataStateOf(&token_);
    views::LayoutFree(layout);
    EXPECT_TRUE(reported_.empty());
}

// A report grouped by ITEM with the total of AMOUNT as the report
// assistant builds it: the group part breaks on ITEM, the calculated
// summaries put the total into the band after each item and into a band
// after all records. Each record shows sqlite3's SUM of its item in the
// first and the SUM of all orders in the second.
TEST_F(SummaryValues, GroupAndCalculatedSummaryPartsShowSqlitesSums) {
    views::InstallViewsServices();
    views::InstallFieldObjects();
    static ExpressionSettingsRecord settings{};
    settings.functionNames[63] = "Sum";
    views::InstallSummaryFieldMaker([](DocumentRecord* doc, int command, uint32_t field) {
        return schemaops::CalcFindOrCreateSummary(doc, &settings, command, field, 0);
    });
    HGLOBAL layout = views::LayoutCreate(doc_, views::kKindReport, nullptr, true);
    ASSERT_NE(layout, nullptr);
    auto* l = static_cast<views::LayoutRecord*>(GlobalLock(layout));
    l->root->code = kOrdersTable;
    views::ViewInstance view;
    view.document = doc_;
    view.layout = layout;
    view.mode = views::kViewModeDesign;
    app::CurrentView().view = &view;
    app::CurrentView().layoutHandle = layout;
    app::CurrentView().layout = l;

    asst::AAssistant report(doc_);
    report.SetRect(RECT{0, 0, 1000, 1000});
    const uint32_t item = Id(kOrdersTable, "ITEM"), amount = Id(kOrdersTable, "AMOUNT");
    report.Parts().Add(std::make_unique<asst::APartAssistant>(1, &report, RECT{0, 0, 1000, 300}, -1, -1, -1));
    report.Parts().Add(std::make_unique<asst::AGroupPartAssistant>(9, std::vector<asst::BreakFieldData>{{item, 0}},
                                                                   &report, RECT{0, 400, 1000, 500}, -1, -1, 0, -1));
    report.Parts().Add(std::make_unique<asst::ACalcPartAssistant>(10, std::vector<asst::BreakFieldData>{{amount, 2}},
                                                                  &report, RECT{0, 600, 1000, 700}, -1, -1, -1));
    const int32_t xScale = std::max(1, (l->page.right - l->page.left) / 1000);
    const int32_t yScale = std::max(1, (l->page.bottom - l->page.top) / 1000);
    for (int i = 0; i < report.Parts().GetCount(); ++i) report.Parts().GetAt(i)->PlaceObjects(xScale, yScale);
    // The placed totals by the kind of their band.
    uint32_t perItem = 0, whole = 0;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        const views::ObjSlot& slot = l->current.objects[i];
        const uint32_t field = views::FldData(&l->current.objects[i])->field;
        if (FieldIdTable(field) != kTablePlacedCalc) continue;
        for (int b = 0; b < l->root->bandCount; ++b) {
            if (l->root->bands[b].code != slot.part.code) continue;
            if (l->root->bands[b].flags & views::kBandBreakField) perItem = field;
            else whole = field;
        }
    }
    ASSERT_NE(perItem, 0u) << "a total after each item";
    ASSERT_NE(whole, 0u) << "a total after all records";
    GlobalUnlock(layout);
    views::InstallSummaryFieldMaker(nullptr);

    view.mode = views::kViewModeData;
    app::CurrentView().layout = nullptr;
    state_ = foundsets::ViewDataStateCreate(&view, doc_, kOrdersTable, 0);
    ASSERT_NE(state_, nullptr);
    ASSERT_EQ(foundsets::ViewOpenFoundSet(), 0);
    ASSERT_EQ(Run(0, {{"ITEM", true}, {"ORDNO", true}}), 0);
    ASSERT_EQ(foundsets::SumComputeAll(state_), 0);
    const std::vector<std::string> keys = SqliteLines("SELECT ITEM FROM orders ORDER BY ITEM, ORDNO");
    const std::map<std::string, Expected> sums = Sqlite("ITEM");
    const double total = Sqlite("").at("").sum;
    const std::vector<uint32_t> shown = {perItem, whole};
    shown_ = &shown;
    for (uint32_t n = 1; n <= keys.size(); ++n) {
        ASSERT_NEAR(At(0, 0, n), sums.at(keys[n - 1]).sum, 1e-6) << keys[n - 1] << " at " << n;
        ASSERT_NEAR(At(1, 0, n), total, 1e-6) << n;
    }
    shown_ = nullptr;

    EXPECT_TRUE(foundsets::ViewDataStateRelease(&view));
    app::CurrentView().view = &token_;
    app::CurrentView().layoutHandle = nullptr;
    state_ = foundsets::ViewDataStateOf(&token_);
    views::LayoutFree(layout);
    EXPECT_TRUE(reported_.empty());
}

// A band of a table's records counts the table its key's low half names:
// the whole found set for the main table and for a key naming no table (a
// field id whose number is past the tables, or a band switched from a
// field break in design, which keeps the field's high half), each
// customer's orders for the customer table. The total placed in it is
// sqlite3's.
TEST_F(SummaryValues, ABandOfATablesRecordsCountsTheTableItsKeyNames) {
    views::InstallViewsServices();
    HGLOBAL layout = views::LayoutCreate(doc_, views::kKindReport, nullptr, true);
    ASSERT_NE(layout, nullptr);
    auto* l = static_cast<views::LayoutRecord*>(GlobalLock(layout));
    views::BandEntry band;
    views::BandInit(&band);
    band.flags = views::kBandBottom | views::kBandGrandSummary | views::kBandMadeTrailing;
    band.size = 4000;
    band.breakValue = kOrdersTable;
    views::PartRef ref{views::kPartPanel, l->root};
    ASSERT_EQ(views::PartInsertBand(nullptr, &ref, &band), 1);
    GlobalUnlock(layout);
    const std::vector<uint32_t> placed = {
        schema::CalcInstanceFindOrAdd(doc_, ids_[1], viewbind::LayoutInstanceId(layout), band.code, 1)};

    views::ViewInstance view;
    view.document = doc_;
    view.layout = layout;
    app::CurrentView().view = &view;
    app::CurrentView().layoutHandle = layout;
    state_ = foundsets::ViewDataStateCreate(&view, doc_, kOrdersTable, 0);
    ASSERT_NE(state_, nullptr);
    ASSERT_EQ(foundsets::ViewOpenFoundSet(), 0);
    // By the orders' own customer number (the name is the customers' too).
    const uint32_t sortKeys[] = {Id(kOrdersTable, "CUSTNO"), Id(kOrdersTable, "ORDNO")};
    const uint32_t ascending[] = {1, 1};
    ExpressionList* sort = sorts::SortListFromFields(doc_, sortKeys, 2, ascending, 2);
    ASSERT_NE(sort, nullptr);
    const int found = foundsets::FindRunForView(0, sort, 0, nullptr);
    exprDelS(sort);
    ASSERT_EQ(found, 0);
    const std::string join = "orders o JOIN customer c ON o.CUSTNO = c.CUSTNO";
    const std::vector<std::string> customers = SqliteLines("SELECT c.CUSTNO FROM " + join + " ORDER BY o.CUSTNO, o.ORDNO");
    ASSERT_EQ(static_cast<int32_t>(customers.size()), FoundCount());
    const auto perCustomer = Sqlite("c.CUSTNO", "", join);
    const double total = Sqlite("").at("").sum;
    const struct {
        const char* name;
        uint32_t key;
        bool byCustomer;
    } cases[] = {
        {"a field id in place of a table", Id(kOrdersTable, "ITEM"), false},
        {"no table", 0x7777, false},
        {"the no-field mark", kNoFieldId, false},
        {"the main table after a customer field break", (Id(kCustomer, "NAME") & 0xFFFF0000u) | kOrdersTable, false},
        {"the customer table", kCustomer, true},
        {"the customer table after an order field break", (Id(kOrdersTable, "ITEM") & 0xFFFF0000u) | kCustomer, true},
    };
    ASSERT_GT(Id(kOrdersTable, "ITEM") & 0xFFFF, doc_->tableCount) << "the field's number names no table";
    shown_ = &placed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        l = static_cast<views::LayoutRecord*>(GlobalLock(layout));
        l->root->bands[0].breakValue = c.key;
        GlobalUnlock(layout);
        foundsets::SumForgetLayout(state_, layout);
        ASSERT_EQ(foundsets::SumComputeAll(state_), 0);
        const SummaryMaps* maps = state_->summaryMaps;
        ASSERT_NE(maps, nullptr);
        ASSERT_EQ(maps->groups.size(), 2u);
        EXPECT_EQ(maps->groups[1].kind, c.byCustomer ? kGroupRecords : kGroupEveryN);
        for (uint32_t n = 1; n <= customers.size(); ++n)
            ASSERT_NEAR(At(0, 0, n), c.byCustomer ? perCustomer.at(customers[n - 1]).sum : total, 1e-6) << n;
    }
    shown_ = nullptr;
    // A group of a table the document does not have gets no figures.
    SummaryGroup beyond;
    beyond.kind = kGroupRecords;
    beyond.table = kOrdersTable;
    beyond.breakTable = 0x7777;
    const uint16_t nowhere = SumGroupAdd(state_->summaryMaps, beyond, kPlacedTrailing);
    ASSERT_NE(nowhere, 0);
    EXPECT_EQ(foundsets::SumMapForFields(state_, nowhere, {ids_[1]}), nullptr);
    EXPECT_EQ(foundsets::SumComputeAll(state_), 0);

    EXPECT_TRUE(foundsets::ViewDataStateRelease(&view));
    app::CurrentView().view = &token_;
    app::CurrentView().layoutHandle = nullptr;
    state_ = foundsets::ViewDataStateOf(&token_);
    views::LayoutFree(layout);
    EXPECT_TRUE(reported_.empty());
}

// Groups of every 5 records; Stop during the computation keeps no partial
// figures.
TEST_F(SummaryValues, EveryFiveRecordsAndStop) {
    SummaryGroup five;
    five.kind = kGroupEveryN;
    five.everyN = 5;
    five.table = kOrdersTable;
    SummaryMaps* maps = foundsets::SumMapsOf(state_);
    const uint16_t byFive = SumGroupAdd(maps, five, kPlacedTrailing);
    ASSERT_NE(foundsets::SumMapForFields(state_, byFive, {ids_[0], ids_[1]}), nullptr);
    ASSERT_EQ(Run(0, {{"ORDNO", true}}), 0);

    progress_.stopAt = 2;
    EXPECT_EQ(foundsets::SumComputeAll(state_), foundsets::kStopped);
    EXPECT_FALSE(foundsets::SumCurrent(state_));
    progress_.stopAt = 0;

    const std::vector<std::string> amounts = SqliteLines("SELECT AMOUNT FROM orders ORDER BY ORDNO");
    ASSERT_EQ(amounts.size(), static_cast<size_t>(kOrders));
    for (uint32_t n = 1; n <= amounts.size(); ++n) {
        // Records 1-5, 6-10, ... form a group.
        const uint32_t first = (n - 1) / 5 * 5 + 1;
        const uint32_t last = std::min<uint32_t>(first + 4, static_cast<uint32_t>(amounts.size()));
        double total = 0;
        for (uint32_t k = first; k <= last; ++k) total += std::atof(amounts[k - 1].c_str());
        ASSERT_EQ(At(0, byFive, n), last - first + 1) << n;
        ASSERT_NEAR(At(1, byFive, n), total, 1e-6) << n;
        ASSERT_EQ(foundsets::SumIsGroupBoundary(state_, byFive, n, true), n % 5 == 0 || n == amounts.size()) << n;
    }
    EXPECT_TRUE(reported_.empty());
}

// Browsing summary parts over the orders over 500 by item: a part leading
// and trailing the items' runs, a part leading them only, and a part with a
// leading item group and a trailing group of every 5 records. From each
// record the row moves to where sqlite3's runs of the same items (and the
// fives) put the part.
TEST_F(SummaryValues, BrowsingASummaryPartMovesTheRowToWhereThePartShows) {
    int both = 0, leads = 0, mixed = 0;   // the parts: their addresses
    SummaryMaps* maps = foundsets::SumMapsOf(state_);
    const auto place = [&](const void* part, uint16_t kind, uint16_t placement) {
        SummaryGroup g;
        g.kind = kind;
        g.table = kOrdersTable;
        g.part = part;
        g.breakField = kind == kGroupBreak ? Id(kOrdersTable, "ITEM") : 0;
        g.everyN = kind == kGroupEveryN ? 5 : 0;
        const uint16_t n = SumGroupAdd(maps, g, placement);
        if (!summaries::SumMapOfGroup(maps, n)) {
            EXPECT_NE(foundsets::SumMapForFields(state_, n, {ids_[0]}), nullptr);
        }
    };
    place(&both, kGroupBreak, kPlacedLeading);
    place(&both, kGroupBreak, kPlacedTrailing);
    place(&leads, kGroupBreak, kPlacedLeading);
    place(&mixed, kGroupBreak, kPlacedLeading);
    place(&mixed, kGroupEveryN, kPlacedTrailing);
    const uint16_t big = TypeFind({{{kOrdersTable, "AMOUNT", ">500"}}});
    ASSERT_EQ(Run(big, {{"ITEM", true}, {"ORDNO", true}}), 0);
    const std::vector<std::string> keys = SqliteLines("SELECT ITEM FROM orders WHERE AMOUNT > 500 ORDER BY ITEM, ORDNO");
    const uint32_t count = static_cast<uint32_t>(keys.size());
    ASSERT_GT(count, 10u);
    const auto endsRun = [&](uint32_t n) { return n == count || keys[n] != keys[n - 1]; };
    const auto nextRun = [&](uint32_t n) {
        for (uint32_t m = n + 1; m <= count; ++m)
            if (keys[m - 1] != keys[m - 2]) return m;
        return 0u;
    };
    const auto runEnd = [&](uint32_t n) {
        while (!endsRun(n)) ++n;
        return n;
    };
    const struct {
        const char* name;
        const void* part;
        std::function<uint32_t(uint32_t)> want;   // 0: the row stays
    } cases[] = {
        {"leading and trailing", &both, [&](uint32_t n) { return endsRun(n) ? nextRun(n) : runEnd(n); }},
        {"leading", &leads, nextRun},
        {"leading items, trailing fives",
         &mixed,
         [&](uint32_t n) {
             const uint32_t five = std::min(((n + 4) / 5) * 5, count), next = nextRun(n);
             return next ? std::min(next, five) : five;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t n = 1; n <= count; ++n) {
            ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst), 1);
            ASSERT_EQ(foundsets::RowSkipRecords(row_, kOrdersTable, static_cast<int32_t>(n - 1)),
                      static_cast<int32_t>(n - 1));
            const uint32_t want = c.want(n);
            ASSERT_EQ(foundsets::SumGotoGroupStart(state_, row_, c.part), want ? 1 : 0) << n;
            ASSERT_EQ(foundsets::ViewRowFoundIndex(row_), static_cast<int32_t>(want ? want : n)) << n;
        }
    }
    int other = 0;
    EXPECT_EQ(foundsets::SumGotoGroupStart(state_, row_, &other), 0);
    FindRelease(doc_, big);
    EXPECT_TRUE(reported_.empty());
}

}  // namespace
}  // namespace findtest

namespace findtest {
namespace {

// A crosstab of item by customer fed from the view's records: over every
// record of the table while the view has no found set, then over a find's
// records. Every cell, and the item averages rolled up from the cells,
// equal sqlite3's GROUP BY over the same rows (texts compared by their
// bytes, as sqlite3 does); the headers are its distinct values.
TEST_F(SummaryValues, TheViewFeedsCrosstabTablesAsSqlitesGroupBy) {
    summaries::SummaryMaps* maps = foundsets::SumMapsOf(state_);
    ASSERT_NE(maps, nullptr);
    const uint32_t item = Id(kOrdersTable, "ITEM"), customer = Id(kOrdersTable, "CUSTNO");
    const uint32_t amount = Id(kOrdersTable, "AMOUNT");
    maps->maps.push_back(std::make_unique<SummaryMap>());
    maps->maps.push_back(std::make_unique<SummaryMap>());
    ValueTable* cells = SumMapMakeValueTable(maps->maps[maps->maps.size() - 2].get(), {item, customer}, {amount},
                                             {kSumTotal});
    ValueTable* averages = SumMapMakeValueTable(maps->maps.back().get(), {item}, {amount}, {kSumAverage});
    cells->caseBlind = averages->caseBlind = false;
    averages->rollsUp = true;
    const auto cents = [](double v) { return std::to_string(std::llround(v * 100)); };
    const auto Trimmed = [](std::string t) {
        t.erase(0, t.find_first_not_of(' '));
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    };
    const uint16_t big = TypeFind({{{kOrdersTable, "AMOUNT", ">500"}}});
    for (const char* where : {"", "AMOUNT > 500"}) {
        SCOPED_TRACE(*where ? where : "every record");
        if (*where) {
            ASSERT_EQ(Run(big, {{"ORDNO", true}}), 0);
        } else {
            ASSERT_EQ(state_->foundSet, nullptr) << "the view shows the table itself";
        }
        ASSERT_EQ(foundsets::SumBuildViewValueTables(state_), 0);
        const std::string filter = *where ? std::string(" WHERE ") + where : "";
        std::vector<std::string> ours;
        for (size_t i = 0; i < SumHeaderCount(*cells, 0); ++i)
            for (size_t c = 0; c < SumHeaderCount(*cells, 1); ++c) {
                double sum = 0;
                if (!SumCellValue(*cells, amount, {i, c}, &sum)) continue;
                ours.push_back(SumHeaderValue(*cells, 0, i)->string + "|" +
                               std::to_string(std::llround(SumHeaderValue(*cells, 1, c)->number)) + "|" + cents(sum));
            }
        EXPECT_EQ(ours, SqliteLines("SELECT ITEM || '|' || CUSTNO || '|' || CAST(ROUND(SUM(AMOUNT) * 100) AS INTEGER) "
                                    "FROM orders" + filter + " GROUP BY ITEM, CUSTNO ORDER BY ITEM, CUSTNO"));
        std::vector<std::string> rolled;
        for (size_t i = 0; i < SumHeaderCount(*averages, 0); ++i) {
            double average = 0;
            ASSERT_EQ(SumCellValue(*averages, amount, {i}, &average), 1);
            rolled.push_back(SumHeaderValue(*averages, 0, i)->string + "|" + cents(average));
        }
        EXPECT_EQ(rolled, SqliteLines("SELECT ITEM || '|' || CAST(ROUND(AVG(AMOUNT) * 100) AS INTEGER) FROM orders" +
                                      filter + " GROUP BY ITEM ORDER BY ITEM"));
        std::vector<std::string> customers;
        for (size_t c = 0; c < SumHeaderCount(*cells, 1); ++c)
            customers.push_back(std::to_string(std::llround(SumHeaderValue(*cells, 1, c)->number)));
        EXPECT_EQ(customers, SqliteLines("SELECT DISTINCT CUSTNO FROM orders" + filter + " ORDER BY CUSTNO"));
        // The header texts are the values as the fields show them.
        std::vector<std::string> texts;
        for (size_t c = 0; c < SumHeaderCount(*cells, 1); ++c) texts.push_back(Trimmed(foundsets::SumHeaderText(doc_, *cells, 1, c)));
        EXPECT_EQ(texts, customers);
        EXPECT_EQ(foundsets::SumHeaderText(doc_, *cells, 0, 0), SumHeaderValue(*cells, 0, 0)->string);
        EXPECT_EQ(foundsets::SumHeaderText(doc_, *cells, 1, SumHeaderCount(*cells, 1)), "") << "past the end";
    }
    // A header of a summary (a formula not evaluated per record) shows the
    // summary label.
    SummaryMap labelled;
    ValueTable& bySummary = *SumMapMakeValueTable(&labelled, {ids_[1]}, {}, {});
    SumTableAddRow(&bySummary, {KeyValue::Number(5)});
    auto* formula = static_cast<uint8_t*>(doc_->calcTable->fields[1].formula);
    const uint8_t flags = formula[kFormulaFlagsWordAt];
    formula[kFormulaFlagsWordAt] = static_cast<uint8_t>(flags | kFormulaNotPerRecord);
    EXPECT_EQ(foundsets::SumHeaderText(doc_, bySummary, 0, 0), "Summary");
    formula[kFormulaFlagsWordAt] = flags;
    EXPECT_EQ(Trimmed(foundsets::SumHeaderText(doc_, bySummary, 0, 0)), "5");

    // Stop part way: no table keeps part of the records.
    progress_.stopAt = progress_.steps + 2;
    EXPECT_EQ(foundsets::SumBuildViewValueTables(state_), foundsets::kStopped);
    progress_.stopAt = 0;
    EXPECT_TRUE(cells->rows.empty() && averages->rows.empty());
    EXPECT_EQ(SumHeaderCount(*cells, 0), 0u);
    FindRelease(doc_, big);
    EXPECT_TRUE(reported_.empty());
}

}  // namespace
}  // namespace findtest
