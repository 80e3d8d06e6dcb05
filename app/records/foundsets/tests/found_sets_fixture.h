// A view over the python3-dbf customers and orders with its data state, a
// progress dialog whose Stop answers at a chosen step, and helpers that run
// finds, walk the found set through the rows and ask sqlite3 for the same
// rows in order.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "expression_parts.h"
#include "find_fixture.h"
#include "find_run.h"
#include "found_set_services.h"
#include "open_results.h"
#include "neighbours.h"
#include "rows.h"
#include "view_context.h"
#include "view_data_state.h"

namespace findtest {

using foundsets::ViewDataState;

// The progress dialog: Stop answers at a chosen step; a hook runs at
// another step (for a table cut by another program during a run).
// A hook or a Stop may also wait for a phase: they then count the steps
// from the phase's start.
class Progress : public app::DialogKitServices {
public:
    int steps = 0, stopAt = 0, hookAt = 0, phase = 0, waitPhase = 0;
    std::function<void()> hook;
    int DlgProgressStep() override {
        if (waitPhase && phase != waitPhase) return 0;
        ++steps;
        if (hookAt && steps == hookAt && hook) hook();
        return stopAt && steps >= stopAt ? 1 : 0;
    }
    void DlgProgressSetPhase(int32_t, int32_t kind) override {
        if (waitPhase && kind == waitPhase && phase != waitPhase) steps = 0;
        phase = kind;
    }
};

// A find typed as requests and run with a sort, and sqlite3's query for the
// same records in the same order.
struct SortedFindCase {
    const char* name;
    std::vector<Request> requests;
    std::initializer_list<std::pair<const char*, bool>> sort;
    const char* query;
};

// The view answers No to "nothing found".
class AnswerNo : public FindModeView {
public:
    int ShowMessage(int id, UINT style, const char* text) override {
        FindModeView::ShowMessage(id, style, text);
        return IDNO;
    }
};

class FoundSets : public FindMode {
protected:
    void SetUp() override {
        FindMode::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        rows::InstallRowsServices();
        app::Neighbours n = app::Neighbour();
        n.dialogs = &progress_;
        app::InstallNeighbours(n);
        app::CurrentView().document = doc_;
        app::CurrentView().view = &token_;
        foundsets::InstallFoundSetServices();
        InstallServices(&view_);   // the fixture's view for typing finds
        state_ = foundsets::ViewDataStateCreate(&token_, doc_, kOrdersTable, 0);
        ASSERT_NE(state_, nullptr);
    }
    void TearDown() override {
        if (doc_) {
            EXPECT_TRUE(foundsets::ViewDataStateRelease(&token_));
            app::InstallNeighbours(app::Neighbours{});
            app::CurrentView() = app::CurrentViewContext{};
        }
        FindMode::TearDown();
    }

    // A sort on fields of a table (descending where asked), field ids of
    // the document.
    ExpressionList* SortOn(std::initializer_list<std::pair<const char*, bool>> keys, uint16_t table = kOrdersTable) {
        ExpressionList* list = nullptr;
        for (const auto& [field, ascending] : keys) {
            uint8_t* block = nullptr;
            EXPECT_EQ(schema::FormulaCompile(field, doc_, table, 0, &block), 0) << field;
            if (!block) continue;
            ExpressionList* one = nullptr;
            EXPECT_EQ(viewbind::ListAppendBlock(&one, block), 0);
            schema::FormulaFree(block);
            viewbind::ListPart part = viewbind::ListPartAt(one, 0);
            part.ascending = ascending ? 1 : 0;
            EXPECT_EQ(viewbind::ListAppendPart(&list, part), 0);
            exprDelS(one);
        }
        return list;
    }
    int Number(const char* field) {
        const void* value = rows::RowFieldValue(row_, Id(kOrdersTable, field));
        double number = 0;
        if (value) std::memcpy(&number, value, sizeof number);
        return static_cast<int>(number);
    }
    // The order numbers of the found set, first to last through the rows.
    std::vector<int> Walk() {
        std::vector<int> numbers;
        for (int ok = rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst); ok == 1;
             ok = rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveNext))
            numbers.push_back(Number("ORDNO"));
        return numbers;
    }
    static std::vector<int> SqliteOrdered(const std::string& query) {
        std::vector<int> numbers;
        FILE* p = popen(("cd " + folder_ + " && sqlite3 rows.db \"" + query + "\"").c_str(), "r");
        if (!p) return numbers;
        char line[64];
        while (fgets(line, sizeof line, p)) numbers.push_back(std::atoi(line));
        pclose(p);
        return numbers;
    }
    // The lines sqlite3 prints for a query over the same rows.
    static std::vector<std::string> SqliteLines(const std::string& query) {
        std::vector<std::string> lines;
        FILE* p = popen(("cd " + folder_ + " && sqlite3 rows.db \"" + query + "\"").c_str(), "r");
        if (!p) return lines;
        char line[256];
        while (fgets(line, sizeof line, p)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            lines.push_back(text);
        }
        pclose(p);
        return lines;
    }
    int32_t FoundCount() const { return state_->foundSet ? state_->foundSet->recordCount : -2; }
    // Another program changes the orders table with a python3-dbf script
    // (the table open as t, sys.argv[2:] the arguments); RestoreOrders puts
    // the table back.
    static void ChangeOrdersBy(const std::string& body, const std::vector<int>& arguments) {
        fs::copy_file(OrdersFile(), folder_ + "/ORDERS.KEEP", fs::copy_options::overwrite_existing);
        const std::string script = folder_ + "/change.py";
        std::ofstream(script) << "import dbf, sys\n"
                                 "t = dbf.Table(sys.argv[1])\n"
                                 "t.open(dbf.READ_WRITE)\n"
                              << body << "t.close()\n";
        std::string command = std::string(kPython) + " " + script + " " + OrdersFile();
        for (int argument : arguments) command += " " + std::to_string(argument);
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // Order `deleted` deleted and order `renamed` given the item "aaa" (1-based).
    static void ChangeOrders(int deleted, int renamed) {
        ChangeOrdersBy("dbf.delete(t[int(sys.argv[2]) - 1])\n"
                       "dbf.write(t[int(sys.argv[3]) - 1], item='aaa')\n",
                       {deleted, renamed});
    }
    // A customers set sorted by name as the view's found set (the view's
    // main table becomes the customers).
    foundsets::FoundSet* CustomersByName() {
        state_ = foundsets::ViewDataStateCreate(&token_, doc_, kCustomer, 0);
        ExpressionList* sort = SortOn({{"NAME", true}}, kCustomer);
        EXPECT_EQ(foundsets::FindRunForView(0, sort, 0, nullptr), 0);
        exprDelS(sort);
        return state_->foundSet;
    }
    static void RestoreOrders() {
        fs::copy_file(folder_ + "/ORDERS.KEEP", OrdersFile(), fs::copy_options::overwrite_existing);
    }
    static std::string OrdersFile() { return folder_ + "/ORDERS.DBF"; }
    // Runs find n with the sort (freed here) and walks the found set: the
    // order numbers sqlite3's query gives, and their count.
    void ExpectSqliteOrder(uint16_t n, ExpressionList* sort, const std::string& query, const char* name) {
        EXPECT_EQ(foundsets::FindRunForView(n, sort, 0, nullptr), 0) << name;
        exprDelS(sort);
        // Results the engine finished within the run leave nothing to come.
        EXPECT_FALSE(foundsets::FoundSetIsOpen(state_->foundSet, kOrdersTable)) << name;
        const std::vector<int> want = SqliteOrdered(query);
        ASSERT_FALSE(want.empty()) << name;
        EXPECT_EQ(Walk(), want) << name;
        EXPECT_EQ(FoundCount(), static_cast<int32_t>(want.size())) << name;
    }

    int token_ = 0;
    Progress progress_;
    ViewDataState* state_ = nullptr;
};

}  // namespace findtest
