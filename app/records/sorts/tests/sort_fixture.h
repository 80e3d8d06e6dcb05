// The find-mode fixture's tables and view, with the sorts' view services:
// a run for the view that sorts through the engine (the order it gives is
// kept for the test), the sort dialog's answer, the macro recorder and the
// layout's summary parts.
#pragma once

#include <vector>

#include "find_fixture.h"
#include "sort_services.h"
#include "sort_list.h"

namespace sorttest {

using Order = std::vector<uint32_t>;

// Record ids in the order an engine run of `find` (null: all records)
// with the sort gives them, `table` the main table.
inline Order SortedIds(DocumentRecord* doc, const EngineFind* find, const ExpressionList* sort, uint16_t table) {
    return schema_test::PeerTables::RunFindInOrder(doc, find, sort, table, 10000);
}

// The first column of what sqlite3 returns, in its order.
inline Order SqliteOrder(const std::string& query) { return schema_test::PeerTables::SqliteInOrder(query); }

class SortView : public sorts::SortServices {
public:
    DocumentRecord* doc = nullptr;
    uint16_t mainTable = 2;
    uint32_t options = 0;
    bool findMode = false;
    const ExpressionList* foundSetSort = nullptr;
    const ExpressionList* summaryOrderKeys = nullptr;
    const EngineFind* foundSetFind = nullptr;  // the records a re-sort orders
    // What the runs got.
    std::vector<std::pair<uint16_t, int>> runs;  // find, flags
    Order lastOrder;
    int runStatus = 0;
    ExpressionList* dialogAnswer = nullptr;  // handed over on OK; null: Cancel
    bool recording = false;
    std::vector<int> steps;
    std::vector<uint16_t> ranFinds;
    std::vector<int> frameCommands;
    uint16_t summaryPart = 0;  // the part that shows summaries, 0 none

    bool CurrentView(sorts::SortView* out) override {
        *out = sorts::SortView{};
        out->doc = doc;
        out->mainTable = mainTable;
        out->options = options;
        out->findMode = findMode;
        out->foundSetSort = foundSetSort;
        out->summaryOrderKeys = summaryOrderKeys;
        return doc != nullptr;
    }
    int FindRunForView(uint16_t find, const ExpressionList* sort, int flags) override {
        runs.emplace_back(find, flags);
        if (runStatus == 0) lastOrder = SortedIds(doc, foundSetFind, sort, mainTable);
        return runStatus;
    }
    int RunFind(uint16_t find) override {
        ranFinds.push_back(find);
        return runStatus;
    }
    void FrameCommand(int command) override { frameCommands.push_back(command); }
    bool SortDialog(uint16_t, const ExpressionList*, ExpressionList** sort) override {
        *sort = dialogAnswer;
        dialogAnswer = nullptr;
        return *sort != nullptr;
    }
    bool Recording() override { return recording; }
    void RecordStep(int kind, const void*) override { steps.push_back(kind); }
    uint16_t PartShowingField(HGLOBAL, uint32_t) override { return summaryPart; }
    uint16_t PlacementPart(DocumentRecord*, uint32_t, HGLOBAL) override { return summaryPart; }
};

class Sorts : public findtest::FindMode {
protected:
    // One set of rows for every suite of the program (the sqlite3 copy is
    // made anew for each); the items hold find-request tokens: alternatives,
    // wildcards, range dots and a quote.
    static void SetUpTestSuite() {
        std::filesystem::remove(schema_test::EngineFolder() + "/data/rows.db");
        schema_test::PeerTables::Prepare(schema_test::kCustomerOrdersWriter, schema_test::kCustomerOrdersImport,
                                         "40 " + std::to_string(findtest::kOrders) +
                                             " 40 \"toy|food|toy, food|t*y|to?|1...5|1..5|O'Neil|book\"");
    }
    void SetUp() override {
        findtest::FindMode::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        sorts_.doc = doc_;
        sorts::InstallServices(&sorts_);
    }
    void TearDown() override {
        sorts::InstallServices(nullptr);
        findtest::FindMode::TearDown();
    }
    ExpressionList* SortOn(std::vector<uint32_t> fields, std::vector<uint32_t> directions) {
        return sorts::SortListFromFields(doc_, fields.data(), static_cast<uint32_t>(fields.size()),
                                         directions.data(), static_cast<uint32_t>(directions.size()));
    }

    SortView sorts_;
};

}  // namespace sorttest
