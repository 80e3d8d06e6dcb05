// A table's two order lists (the display order and the user's custom order)
// hold one id per field of the table: whatever changes the field count
// fits them again, or a walk over the count reads past their end.
#include <vector>

#include "schema.h"
#include "vlmrexpr.h"

namespace schema {

uint16_t OrderListLength(const uint32_t* list, uint16_t count) {
    const uint32_t held = dsizeGFixed(list) / sizeof(uint32_t);
    return static_cast<uint16_t>(held < count ? held : count);
}

uint32_t* RebuiltOrderList(const uint32_t* listed, uint16_t listedCount, uint16_t t, uint16_t count) {
    listedCount = OrderListLength(listed, listedCount);
    auto* list = static_cast<uint32_t*>(dallocGFixed(static_cast<uint32_t>(sizeof(uint32_t) * (count ? count : 1))));
    if (!list) return nullptr;
    std::vector<bool> placed(count + 1u, false);
    uint16_t n = 0;
    for (uint16_t i = 0; listed && i < listedCount; ++i) {
        const uint32_t id = listed[i];
        if (FieldIdTable(id) != t || FieldIdIndex(id) < 1 || FieldIdIndex(id) > count || placed[FieldIdIndex(id)])
            continue;
        placed[FieldIdIndex(id)] = true;
        list[n++] = id;
    }
    for (uint16_t k = 1; k <= count; ++k)
        if (!placed[k]) list[n++] = MakeFieldId(t, k);
    return list;
}

void TblRebuildOrderLists(TableRecord* t, uint16_t listedCount, uint16_t tableId, uint16_t count) {
    for (int k = 0; t && k < 2; ++k) {
        if (!t->idArrays[k]) continue;
        uint32_t* list = RebuiltOrderList(t->idArrays[k], listedCount, tableId, count);
        // Out of memory: an old list of the right length stays; a shorter or
        // longer one goes (no list: built again when asked, or no custom order).
        if (!list && listedCount == count) continue;
        dfreeGFixed(t->idArrays[k]);
        t->idArrays[k] = list;
    }
}

}  // namespace schema
