// Sorting a whole table through the index of its sort key field.
#include "find/find_index_order.h"

#include "find/find_document.h"
#include "find/find_pushdown.h"
#include "find/find_range.h"
#include "qengine.h"
#include "vlmrexpr.h"

namespace qengine::find {
namespace {

constexpr int kSearchForwards = 5;
constexpr int kSearchBackwards = 6;

bool OrderedByIndex(uint32_t type) {
    return type == kValueText || type == kValueNumber || type == kValueDate || type == kValueTime;
}

}  // namespace

int IndexOrder(const ScanRequest& request, FindResult* result) {
    uint32_t fieldId = 0, ascending = 1;
    // One key only: a second key would order the first key's ties.
    if (!request.sortList || GetSortField(request.sortList, &fieldId, &ascending, -1) != 0) return kNoIndexOrder;
    if (FieldIdTable(fieldId) != request.table) return kNoIndexOrder;
    TableRecord* t = TableById(request.doc, request.table);
    FieldRecord* field = FieldById(request.doc, fieldId);
    if (!TableIsOpen(t) || !field || t->engineTable->recordIdSize != 4) return kNoIndexOrder;
    TableHandle* h = t->engineTable;
    if (field->engineFieldNumber >= h->fieldCount) return kNoIndexOrder;
    const FieldDescriptor& d = h->fields[field->engineFieldNumber];
    // The index compares texts without regard to case, as the sort does only
    // on tables that compare so.
    if (!OrderedByIndex(d.valueType) || (d.valueType == kValueText && TableCaseSensitive(request.doc, request.table)))
        return kNoIndexOrder;
    uint32_t index = 0;
    if (const int made = FieldIndex(t, field, d, &index); made != 0)
        return made == kEngineCancelled ? made : kNoIndexOrder;
    int32_t records = -1;
    if (XRecordCount(h, reinterpret_cast<SlotWord>(&records), 0) != 0) records = -1;
    const IndexEntries entries{h, static_cast<int32_t>(index), ascending ? kSearchForwards : kSearchBackwards, false,
                               field->keySize, records};
    return IndexEntriesResult(entries, result, request.entrySize, request.sortHandle);
}

}  // namespace qengine::find
