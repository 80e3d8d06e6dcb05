// Walking the related records below a table of a row, depth first.
#include <cstring>
#include <vector>

#include "detail_walk.h"
#include "joins.h"
#include "rec_pos.h"
#include "row_layout.h"
#include "rows.h"
#include "view_context.h"

namespace editing {

namespace {

// Related records of one table at most (a guard against a cache that never ends).
constexpr int kWalkLimit = 1 << 24;

// False also when the table has no image in the row, so callers need no check of their own.
bool ShowsRecord(DocumentRecord* doc, Row* row, uint16_t table) {
    const uint8_t* image = rows::RowImageAt(doc, row, table);
    return image && image[0] == rows::kStateLoaded;
}

// Seeks move the row they are given; working on a copy leaves the caller's row on its record.
std::vector<uint8_t> CopyOf(DocumentRecord* doc, const Row* row) {
    std::vector<uint8_t> copy(rows::RowSizeFor(doc, 0));
    std::memcpy(copy.data(), row, copy.size());
    return copy;
}

// Returns 0 as soon as an action does, which ends every level of the recursion, otherwise 1. With
// table 2 joined below 1 and 3 below 2, the records of 3 are acted on before their record of 2.
int Walk(DocumentRecord* doc, Row* row, uint16_t table, DetailFilter filter, DetailAction action, void* context) {
    const uint16_t main = app::CurrentMainTable();
    for (uint16_t child = 1; child <= doc->tableCount; ++child) {
        if (child == main || joins::DocGetJoinEntry(doc, main, child) != table) continue;
        // A refused table is skipped with everything below it.
        if (filter && !filter(child, table, context)) continue;
        std::vector<uint8_t> current = CopyOf(doc, row);
        Row* at = reinterpret_cast<Row*>(current.data());
        if (!rows::RowSeekFoundSet(at, child, rows::kMoveFirst, 0) || !ShowsRecord(doc, at, child)) continue;
        for (int n = 0; n < kWalkLimit; ++n) {
            if (const int stop = Walk(doc, at, child, filter, action, context); stop == 0) return 0;
            // The next record is sought before the action runs, since the action may delete the
            // record the seek starts from.
            std::vector<uint8_t> following = CopyOf(doc, at);
            Row* next = reinterpret_cast<Row*>(following.data());
            const bool more = rows::RowSeekFoundSet(next, child, rows::kMoveNext, 0) && ShowsRecord(doc, next, child);
            if (const int result = action(at, more ? next : nullptr, child, context); result == 0) return 0;
            if (!more) break;
            current = following;
            at = reinterpret_cast<Row*>(current.data());
        }
    }
    return 1;
}

}  // namespace

// Nothing to walk counts as success: RowDeleteRecord takes 0 as a stop and would not delete the
// record itself.
int RowForEachDetailRecord(Row* row, uint16_t table, DetailFilter filter, DetailAction action, void* context) {
    DocumentRecord* doc = app::CurrentView().document;
    if (!doc || !row || !action || table == 0 || table > doc->tableCount || !doc->joinMatrix) return 1;
    return Walk(doc, row, table, filter, action, context);
}

int RowCascadeFilter(uint16_t table, uint16_t parent, void*) {
    DocumentRecord* doc = app::CurrentView().document;
    return doc && (parent == 0 || (joins::JoinSideOption(doc, table, parent) & kJoinDeleteRelated)) ? 1 : 0;
}

}  // namespace editing
