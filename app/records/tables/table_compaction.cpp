#include "table_compaction.h"

#include <vector>

#include "apply_definitions.h"
#include "schema.h"

namespace tables {

void TblSetLinks(DocumentRecord* doc, uint16_t tableId, uint16_t link) {
    TableRecord* t = schema::DocGetTable(doc, tableId);
    if (!t) return;
    t->counter = link;
    for (uint16_t i = 0; t->fields && i < t->fieldCount; ++i)
        t->fields[i].remapId = link ? MakeFieldId(link, static_cast<uint16_t>(i + 1)) : 0;
}

void TblCompactLinks(DocumentRecord* doc) {
    if (!doc) return;
    const uint16_t count = doc->tableCount;
    std::vector<bool> open(count + 1u, false);
    uint16_t openCount = 0;
    for (uint16_t t = 1; t <= count; ++t)
        if (TableIsOpen(doc->tables[t - 1])) open[t] = true, ++openCount;
    std::vector<uint16_t> links(count + 1u, 0), gaps, movers;
    for (uint16_t t = 1; t <= openCount; ++t) {
        if (open[t]) links[t] = t;
        else gaps.push_back(t);
    }
    for (uint16_t t = count; t > openCount; --t)
        if (open[t]) movers.push_back(t);
    // The first gap takes the last open table, the next gap the one before.
    for (size_t i = 0; i < gaps.size() && i < movers.size(); ++i) links[movers[i]] = gaps[i];
    for (uint16_t t = 1; t <= count; ++t) TblSetLinks(doc, t, links[t]);
    doc->flags &= ~schemaops::kDocUnchanged;
}

void TblApplyCompaction(DocumentRecord* doc) {
    if (!doc) return;
    const uint16_t count = doc->tableCount;
    std::vector<TableRecord*> placed(count + 1u, nullptr);
    uint16_t highest = 0;
    for (uint16_t t = 1; t <= count; ++t) {
        TableRecord* table = doc->tables[t - 1];
        const uint32_t link = table ? table->counter : 0;
        if (table && TableIsOpen(table) && link >= 1 && link <= count && !placed[link]) {
            placed[link] = table;
            if (link > highest) highest = static_cast<uint16_t>(link);
        } else if (table) {
            schema::TblFreeRecord(doc, table);
        }
    }
    // Freed records stay in the segment past the new count.
    std::vector<TableRecord*> rest;
    for (uint16_t t = 1; t <= count; ++t) {
        TableRecord* table = doc->tables[t - 1];
        bool kept = false;
        for (uint16_t p = 1; p <= highest; ++p) kept = kept || placed[p] == table;
        if (!kept) rest.push_back(table);
    }
    for (uint16_t p = 1; p <= highest; ++p) {
        doc->tables[p - 1] = placed[p];
        if (placed[p]) placed[p]->tableId = p;
    }
    for (size_t i = 0; i < rest.size(); ++i) doc->tables[highest + i] = rest[i];
    doc->tableCount = highest;
}

}  // namespace tables
