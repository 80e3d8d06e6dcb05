// Every table read-only or shared: a table of documents and current
// documents.
#include <gtest/gtest.h>

#include <vector>

#include "document_records.h"
#include "table_sharing.h"
#include "view_context.h"

namespace {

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
    app::CurrentView() = app::CurrentViewContext{};
}

}  // namespace
