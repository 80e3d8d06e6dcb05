/*
 * Finds the next place after a given index where a layout refers to a field: the layout's visitor
 * reports its references to a callback, which keeps the smallest matching index in a search record
 * on the stack.
 */
#include "layout_refs.h"

#include "neighbours.h"

namespace schema {

namespace {

struct NextRef {
    uint32_t fieldId;
    uint32_t start;
    uint32_t found;  // 0 none yet
};

void OnFieldRef(uint32_t index, uint32_t fieldId, void* user) {
    auto* search = static_cast<NextRef*>(user);
    // With start 4 and matches at 9, 2 and 6, the result is 6, in whatever order they are
    // reported.
    if (fieldId != search->fieldId || index <= search->start) return;
    if (search->found == 0 || index < search->found) search->found = index;
}

}  // namespace

uint32_t LayoutForEachFieldRef(uint32_t fieldId, const void* layout, uint32_t start) {
    if (!layout) return 0;
    NextRef search{fieldId, start, 0};
    app::Neighbour().views->LayoutVisitFieldRefs(layout, &OnFieldRef, &search);
    return search.found;
}

}  // namespace schema
