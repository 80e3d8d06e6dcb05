// Every table read-only or shared: a table of documents and current
// documents. A table of the current record flagged changed: the edit
// snapshot's state bytes.
#include <gtest/gtest.h>

#include <vector>

#include "document_records.h"
#include "neighbours.h"
#include "table_sharing.h"
#include "view_context.h"

namespace {

// The tables belong to the document passed in, but the shared copy flags are read from the current
// document, a separate record here. 0x0200 alone makes the result 1 even with a plain table; with
// 0x1000 added, as in 0x1200, the tables decide again.
TEST(DocAllTablesShared, ReadOnlyOrSharedTablesAndSharedCopies) {
    enum Table { kPlain, kReadOnly, kShared };
    struct Case {
        std::vector<Table> tables;
        uint32_t currentFlags;
        int result;
    } const cases[] = {
        {{}, 0, 1},                          // no tables
        {{kPlain}, 0, 0},
        {{kReadOnly}, 0, 1},
        {{kShared}, 0, 1},
        {{kReadOnly, kShared}, 0, 1},
        {{kShared, kPlain}, 0, 0},
        {{kPlain}, 0x0200, 1},               // the current document is a shared copy
        {{kPlain}, 0x1200, 0},               // ... unless it owns its tables
    };
    for (const Case& c : cases) {
        // Sized once before any address is taken, so the pointers collected below stay valid.
        std::vector<TableRecord> records(c.tables.size());
        std::vector<TableRecord*> pointers;
        for (size_t i = 0; i < records.size(); ++i) {
            records[i] = TableRecord{};
            if (c.tables[i] == kReadOnly) records[i].accessMarks = 0x8000;
            if (c.tables[i] == kShared) records[i].tableFlags = 0x0301;  // alias group 3, shared
            pointers.push_back(&records[i]);
        }
        static DocumentRecord document;
        document = DocumentRecord{};
        document.tableCount = static_cast<uint16_t>(records.size());
        document.tables = pointers.empty() ? nullptr : pointers.data();
        static DocumentRecord current;
        current = DocumentRecord{};
        current.flags = c.currentFlags;
        app::CurrentView().document = &current;
        EXPECT_EQ(app::DocAllTablesShared(&document), c.result) << c.tables.size() << " " << c.currentFlags;
    }
    // Drops the pointer to this test's record so that later tests start without a current
    // document.
    app::CurrentView() = app::CurrentViewContext{};
}

// Returns the states a case sets, or false with the output left untouched when there is no
// snapshot.
class SnapshotRecords : public app::RecordsServices {
public:
    bool snapshot = false;
    std::vector<uint8_t> states;
    bool EditSnapshotStates(std::vector<uint8_t>* out) override {
        if (snapshot) *out = states;
        return snapshot;
    }
};

// An entry counts only with both 0x80 (taking part) and 0x01 (changed) set. Other bits do not
// matter: 0x85 counts just as 0x81 does.
TEST(DocAnyTableFlagged, OnlyAnEntryTakingPartAndChangedCountsUpToTheVariableTable) {
    SnapshotRecords records;
    app::Neighbours n{};
    n.records = &records;
    app::InstallNeighbours(n);
    static DocumentRecord document;
    document = DocumentRecord{};
    // Entries 0 to 2 are examined, so a changed state at index 3 is ignored. A list shorter than
    // that is accepted too, and the entries it lacks count as unchanged.
    document.tableCount = 2;  // entries 0 and 1 the tables, 2 the variable table
    // Only its address is used, to make the current view non-null.
    int view = 0;
    struct Case {
        const char* what;
        bool view, snapshot;
        std::vector<uint8_t> states;
        int result;
    } const cases[] = {
        {"no snapshot", true, false, {0x81}, 0},
        {"no current view", false, true, {0x81}, 0},
        {"nothing changed", true, true, {0x80, 0x80, 0x80}, 0},
        {"only taking part", true, true, {0x80, 0, 0}, 0},
        {"only changed", true, true, {0x01, 0x01, 0x01}, 0},
        {"first table", true, true, {0x81, 0, 0}, 1},
        {"locked and changed", true, true, {0, 0x85, 0}, 1},
        {"the variable table", true, true, {0, 0, 0x81}, 1},
        {"past the document's entries", true, true, {0, 0, 0, 0x81}, 0},
        {"fewer states than entries", true, true, {0x80}, 0},
    };
    for (const Case& c : cases) {
        records.snapshot = c.snapshot;
        records.states = c.states;
        app::CurrentView().view = c.view ? &view : nullptr;
        app::CurrentView().document = &document;
        EXPECT_EQ(app::DocAnyTableFlagged(), c.result) << c.what;
    }
    app::CurrentView() = app::CurrentViewContext{};
    // The installed services point at the local records object, so they must be replaced before it
    // goes out of scope.
    app::InstallNeighbours(app::Neighbours{});
}

}  // namespace
