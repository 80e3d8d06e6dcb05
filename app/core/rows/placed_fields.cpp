/*
 * Uses the fields' remap ids as marks: each field of the main table starts as not placed, a visit
 * to the layout's field references sets the placed ones to 0, and the zeros are counted.
 */
#include "placed_fields.h"

#include "document_records.h"
#include "neighbours.h"
#include "schema.h"
#include "view_context.h"

namespace {

struct UnplacedCount {
    DocumentRecord* doc;
    uint16_t table;
};

void ClearPlacedMark(uint32_t, uint32_t fieldId, void* user) {
    auto* c = static_cast<UnplacedCount*>(user);
    // References to other tables, empty ids and the no-field id leave the marks alone.
    if (fieldId == 0 || fieldId == kNoFieldId || FieldIdTable(fieldId) != c->table) return;
    schema::FldSetRemapId(c->doc, fieldId, 0);
}

}  // namespace

int FldMarkUsedOnLayout() {
    DocumentRecord* doc = app::CurrentView().document;
    const void* layout = app::CurrentView().layout;
    if (!doc || !layout) return 0;
    const uint16_t shown = app::Neighbour().views->LayoutMainTable(app::CurrentView().layoutHandle);
    // Table 1 is used when the layout reports no main table.
    const uint16_t main = shown ? shown : 1;
    TableRecord* table = schema::DocGetTable(doc, main);
    if (!table || !table->fields) return 0;
    // Earlier remap ids are overwritten here. Field numbers start at 1, the array at 0.
    for (uint16_t i = 0; i < table->fieldCount; ++i)
        schema::FldSetRemapId(doc, MakeFieldId(main, static_cast<uint16_t>(i + 1)), kFieldNotPlacedMark);
    UnplacedCount search{doc, main};
    app::Neighbour().views->LayoutVisitFieldRefs(layout, &ClearPlacedMark, &search);
    int count = 0;
    for (uint16_t i = 0; i < table->fieldCount; ++i) count += table->fields[i].remapId == 0 ? 1 : 0;
    return count;
}
