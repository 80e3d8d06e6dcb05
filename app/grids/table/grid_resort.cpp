/*
 * Checks the current view's data state step by step, and asks the engine about the main table only
 * once that table is known to be open.
 */
#include "grid_resort.h"

#include "document_records.h"
#include "found_set.h"
#include "qengine.h"
#include "view_data_state.h"

namespace gridtable {
namespace {

// Engine table property: nonzero when the table caches a source table.
constexpr SlotWord kPropertyCachedSource = 14;

}  // namespace

int GridViewNeedsResort() {
    const foundsets::ViewDataState* state = foundsets::CurrentDataState();
    if (!state || !state->doc || !state->foundSet || !state->foundSet->sort) return 0;
    const uint16_t main = state->foundSet->mainTable;
    DocumentRecord* doc = state->doc;
    // Table numbers start at 1: with three tables, 3 is valid and reads tables[2], while 0 gives
    // no table.
    if (!main || main > doc->tableCount || !doc->tables || !TableIsOpen(doc->tables[main - 1])) return 0;
    SlotWord cached = 0;
    // A property the engine fails to read counts as not cached.
    return XGetTableProperty(doc->tables[main - 1]->engineTable, kPropertyCachedSource,
                             reinterpret_cast<SlotWord>(&cached)) == 0 && cached != 0
               ? 1
               : 0;
}

}  // namespace gridtable
