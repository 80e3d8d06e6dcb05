#include "table_compaction.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "apply_definitions.h"
#include "found_set.h"
#include "joins.h"
#include "remap_ids.h"
#include "remap_modes.h"
#include "schema.h"
#include "schema_fields.h"
#include "view_context.h"
#include "view_data_state.h"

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

namespace {

// The calculated and variable tables and the placed calculated fields keep
// their ids: each links to itself.
void LinkSpecialTablesToThemselves(DocumentRecord* doc) {
    for (TableRecord* t : {doc->calcTable, doc->variableTable}) {
        if (!t) continue;
        const uint16_t id = t == doc->calcTable ? kTableCalculated : kTableVariable;
        t->counter = id;
        for (uint16_t i = 0; t->fields && i < t->fieldCount; ++i)
            t->fields[i].remapId = t->fields[i].name[0] ? MakeFieldId(id, static_cast<uint16_t>(i + 1)) : 0;
    }
    CalcInstanceList* placed = doc->calcInstances;
    for (uint16_t i = 0; placed && i < placed->count; ++i)
        placed->entries[i].remapId = MakeFieldId(kTablePlacedCalc, static_cast<uint16_t>(i + 1));
}

// The current view's data state: its tables and its found set's sort
// follow; a detail table that went leaves the main table to list, a main
// table that went the first table. The
// found set holds records by their old tables, so it is marked to be made
// again.
void DataStateRemap(DocumentRecord* doc) {
    foundsets::ViewDataState* state = foundsets::CurrentDataState();
    if (!state || (state->doc && state->doc != doc)) return;
    uint16_t main = schemaops::TblRemapId(doc, state->mainTable);
    // A main table that went leaves the view on the first table, as the
    // views' clean-up leaves the body of its layout.
    bool tablesRemain = false;
    for (uint16_t t = 1; t <= doc->tableCount; ++t) tablesRemain = tablesRemain || (doc->tables[t - 1] && doc->tables[t - 1]->counter);
    if (main == kTableUnused && state->mainTable != kTableUnused && tablesRemain) main = 1;
    state->mainTable = main;
    const uint16_t detail = state->detailTable ? schemaops::TblRemapId(doc, state->detailTable) : 0;
    state->detailTable = detail == kTableUnused ? (main == kTableUnused ? 0 : main) : detail;
    if (foundsets::FoundSet* set = state->foundSet) {
        schemaops::SortListRemap(&set->sort, doc);
        const uint16_t setMain = set->mainTable ? schemaops::TblRemapId(doc, set->mainTable) : 0;
        set->mainTable = setMain == kTableUnused ? 0 : setMain;
        state->flags |= foundsets::kStateRefresh;
    }
}

bool NameTaken(const DocumentRecord* doc, const TableRecord* self, const std::string& name) {
    for (uint16_t t = 1; t <= doc->tableCount; ++t) {
        const TableRecord* other = doc->tables[t - 1];
        if (other && other != self && strcasecmp(other->displayName, name.c_str()) == 0) return true;
    }
    return false;
}

}  // namespace

void TblDissolveLoneAliasGroups(DocumentRecord* doc) {
    if (!doc) return;
    std::vector<uint16_t> members(256, 0);
    for (uint16_t t = 1; t <= doc->tableCount; ++t)
        if (const TableRecord* table = doc->tables[t - 1]) ++members[schemaops::GroupOf(table)];
    for (uint16_t t = 1; t <= doc->tableCount; ++t) {
        TableRecord* table = doc->tables[t - 1];
        const uint8_t group = table ? schemaops::GroupOf(table) : 0;
        if (!group || members[group] >= 2) continue;
        table->tableFlags &= 0x00FF;
        std::string base = table->displayName;
        if (const size_t colon = base.rfind(':'); colon != std::string::npos && colon > 0) base.erase(colon);
        std::string name = base;
        for (int n = 2; NameTaken(doc, table, name); ++n) name = base + "_" + std::to_string(n);
        std::snprintf(table->displayName, sizeof table->displayName, "%s", name.c_str());
    }
}

int DocRebuildAfterSchemaChange(DocumentRecord* doc) {
    if (!doc) return 0;
    // The document is the current one for the renumbering.
    DocumentRecord* current = app::CurrentView().document;
    app::CurrentView().document = doc;
    TblCompactLinks(doc);
    LinkSpecialTablesToThemselves(doc);
    schemaops::DocRemapWithLinks(doc, doc, schemaops::kPassAll | schemaops::kPassTableIds);
    DataStateRemap(doc);
    TblApplyCompaction(doc);
    TblDissolveLoneAliasGroups(doc);
    joins::JoinBuildMatrix(doc);
    app::CurrentView().document = current;
    return schemaops::DocRemapFieldIds(doc, nullptr, schemaops::kRemapClean);
}

}  // namespace tables
