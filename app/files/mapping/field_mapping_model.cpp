/*
 * Converts a field map into list rows and back, and works out what the dialog's scrolling,
 * dragging and preview steps do. Nothing here touches a window: list rows are read and shown
 * through DragRows, records come through PreviewSource, and the caller draws the result. A map
 * goes through MappingRowsFromMap, is edited as rows, and returns through MappingMapFromRows. Drag
 * and preview progress lives in the DragState and PreviewState the caller passes to each call, so
 * one state object has to last from the first step to the last.
 */
#include "field_mapping_model.h"

#include <algorithm>

#include "platform/win_user.h"
#include "schema.h"

namespace files::mapping {

namespace {

bool IsSpecialTable(uint16_t table) {
    return table == kTableCalculated || table == kTableVariable || table == kNoDataSource;
}

bool IsPseudoTable(uint32_t id) {
    return id != kNoFieldId && (FieldIdTable(id) == kTableCalculated || FieldIdTable(id) == kTableVariable);
}

// Null stands both for an id that means "no field" (kNoFieldId or 0) and for one the document
// cannot resolve, so callers need just one test.
const FieldRecord* FieldOf(DocumentRecord* doc, uint32_t id) {
    return id == kNoFieldId || id == 0 ? nullptr : schema::FldGetById(doc, id);
}

// Rows hold 0 for an empty target while the map uses kNoFieldId; this turns the former into the
// latter on the way back.
uint32_t IdOf(uint32_t itemData) { return itemData == 0 ? kNoFieldId : itemData; }

}  // namespace

uint8_t MappingPurpose(uint8_t flags) {
    // The list order is the precedence when several purpose bits are set. 0x36 contains 0x20 and
    // gives import, 0x41 gives views and 0x8B contains 0x80 and gives refresh; the low bits are
    // ignored.
    for (uint8_t purpose : {kPurposeImport, kPurposeViews, kPurposeRefresh})
        if (flags & purpose) return purpose;
    return 0;
}

bool MappingFieldUnlisted(DocumentRecord* doc, uint32_t fieldId) {
    const FieldRecord* f = FieldOf(doc, fieldId);
    // An id that names no field counts as listed, so its entry can still get a row with that side
    // blank.
    return f && !f->name[0];
}

std::string MappingFieldText(DocumentRecord* doc, uint32_t fieldId, bool qualify) {
    const FieldRecord* f = FieldOf(doc, fieldId);
    if (!f) return {};
    const uint16_t table = FieldIdTable(fieldId);
    const TableRecord* t = schema::DocGetTable(doc, table);
    // A table record that cannot be found also falls back to the bare field name.
    if (qualify && doc->tableCount > 1 && !IsSpecialTable(table) && t) return std::string(t->displayName) + "." + f->name;
    return f->name;
}

std::vector<MappingRow> MappingRowsFromMap(DocumentRecord* source, DocumentRecord* target, uint8_t purpose,
                                           schemaops::FieldIdMapEntry* entries, uint16_t count) {
    std::vector<MappingRow> rows;
    const bool refresh = purpose == kPurposeRefresh;
    for (uint16_t i = 0; entries && i < count; ++i) {
        schemaops::FieldIdMapEntry& e = entries[i];
        if (MappingFieldUnlisted(source, e.sourceId)) continue;
        if (e.sourceId == kNoFieldId && e.targetId == kNoFieldId) continue;
        MappingRow row;
        row.mapped = e.flags & schemaops::kEntryUsed;
        row.match = e.flags & schemaops::kEntryKey;
        // Taken before the source id may be reset below, since a reset id would no longer show its
        // table. In a refresh such a row keeps its ids but both texts stay blank.
        const bool pseudoSource = refresh && IsPseudoTable(e.sourceId);
        if (e.sourceId != kNoFieldId && !FieldOf(source, e.sourceId)) e.sourceId = kNoFieldId;
        if (e.sourceId != kNoFieldId) {
            row.sourceId = e.sourceId;
            if (!pseudoSource) row.source = MappingFieldText(source, e.sourceId, true);
        }
        if (e.targetId != kNoFieldId && !FieldOf(target, e.targetId)) e.targetId = kNoFieldId;
        if (e.targetId != kNoFieldId) {
            row.targetId = e.targetId;
            if (!pseudoSource) row.target = MappingFieldText(target, e.targetId, purpose != kPurposeImport);
        } else {
            // An empty target is stored as 0 here, not as the row's default kNoFieldId; IdOf
            // undoes this when the map is written.
            row.targetId = 0;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

uint16_t MappingMapFromRows(const std::vector<MappingRow>& rows, uint32_t modeItem, schemaops::FieldIdMapEntry* entries,
                            uint16_t count) {
    uint16_t matches = 0;
    // Runs over the entries, not the rows, because there can be fewer rows than entries. Each
    // entry is cleared first, so no old flag or id survives; null entries give 0 matches.
    for (uint16_t r = 0; entries && r < count; ++r) {
        schemaops::FieldIdMapEntry& e = entries[r];
        e = {0, kNoFieldId, kNoFieldId};
        if (r >= rows.size()) continue;
        const MappingRow& row = rows[r];
        if (modeItem != 1 && row.match) {
            e.flags = schemaops::kEntryKey;
            ++matches;
        }
        if (row.mapped) e.flags |= schemaops::kEntryUsed;
        e.sourceId = IdOf(row.sourceId);
        e.targetId = IdOf(row.targetId);
    }
    return matches;
}

uint32_t MappingModeItem(uint32_t requestMode) {
    switch (requestMode) {
        case 2: return 2;
        case 4: return 3;
        default: return 1;
    }
}

uint32_t MappingRequestMode(uint32_t modeItem) {
    switch (modeItem) {
        case 2: return 2;
        case 3: return 4;
        default: return 1;
    }
}

bool MappingOkAllowed(bool anyMapped, bool anyMatched, uint32_t modeItem) {
    return anyMapped && (modeItem == 1 || anyMatched);
}

LineUp MappingLineUp(int targetTop, int mappedTop, int matchTop) {
    if (targetTop == mappedTop && targetTop == matchTop) return LineUp::kNothing;
    // With all three equal ruled out, two equal followers must both differ from the target. When
    // all three differ, as in 3, 1, 2, the mapped list goes first; once it stands at 3, a second
    // call returns kMatchFollows.
    if (mappedTop == matchTop) return LineUp::kAllFollow;
    return mappedTop != targetTop ? LineUp::kMappedFollows : LineUp::kMatchFollows;
}

int MappingScrollTo(int code, int position, int thumb, int rowsPerPage, int rangeMax) {
    // At least 1, because the page codes divide by it.
    const int page = std::max(rowsPerPage, 1);
    int next = position;
    switch (code) {
        case SB_LINEUP: next = position - 1; break;
        case SB_LINEDOWN: next = position + 1; break;
        // Paging lands on multiples of the page size: with 5 rows a page, position 7 goes up to 0
        // or down to 10, before the clamp.
        case SB_PAGEUP: next = (position / page - 1) * page; break;
        case SB_PAGEDOWN: next = (position / page + 1) * page; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: next = thumb; break;
        case SB_TOP: next = 0; break;
        case SB_BOTTOM: next = rangeMax; break;
        default: break;
    }
    return std::clamp(next, 0, std::max(rangeMax, 0));
}

bool DragBegin(DragState* state, const DragRows& rows, int row) {
    *state = DragState{};
    if (row < 0) return false;
    state->start = row;
    state->started = rows.Row(row);
    return true;
}

namespace {

// Every row the drag changed shows its own contents again.
void RestoreRows(DragState* state, DragRows* rows) {
    // When the cursor is back on the start row, hovered equals start and the second line alone
    // restores it.
    if (state->hovered >= 0 && state->hovered != state->start) rows->Show(state->hovered, state->saved);
    if (state->start >= 0) rows->Show(state->start, state->started);
}

}  // namespace

bool DragOver(DragState* state, DragRows* rows, int row) {
    if (state->start < 0 || row < 0 || row == state->hovered) return false;
    // Undoing the previous hover first means that at most two rows ever differ from the original.
    // Dragging A in A B C over B shows B A C, then over C shows C B A, with B back in place.
    RestoreRows(state, rows);
    state->hovered = row;
    state->saved = rows->Row(row);
    if (row != state->start) {
        rows->Show(row, state->started);
        rows->Show(state->start, state->saved);
    }
    return true;
}

bool DragDrop(DragState* state, DragRows* rows, int row) {
    const int drop = row >= 0 ? row : state->hovered;
    bool exchanged = false;
    // Without an earlier DragOver that took effect, hovered is still -1 and the drop changes
    // nothing.
    if (state->start >= 0 && state->hovered >= 0) {
        // Back to the rows as they were, then one exchange: whatever rows
        // the cursor passed, only the start and drop rows change.
        RestoreRows(state, rows);
        if (drop >= 0 && drop != state->start) {
            const DragRow dropped = rows->Row(drop);
            rows->Show(drop, state->started);
            rows->Show(state->start, dropped);
            exchanged = true;
        }
    }
    *state = DragState{};
    return exchanged;
}

void DragCancel(DragState* state, DragRows* rows) {
    RestoreRows(state, rows);
    *state = DragState{};
}

int PreviewCutWidth(int baseUnitX, int listWidth, int averageCharWidth) {
    // Avoids dividing by zero and falls back to the upper limit. Otherwise base unit 8, width 160
    // and average 6 give 1280 / 24, so 53 characters.
    if (averageCharWidth <= 0) return 252;
    return std::clamp(baseUnitX * listWidth / (4 * averageCharWidth), 0, 252);
}

std::string PreviewCut(const std::string& text, int width) {
    if (static_cast<int>(text.size()) < width) return text;
    // The max keeps a negative width from becoming a huge size_t; such a width leaves just the
    // dots.
    return text.substr(0, static_cast<size_t>(std::max(width, 0))) + "...";
}

namespace {

PreviewView ShowNames(PreviewState* state, PreviewSource* source) {
    PreviewView view;
    if (state->atNames) return view;
    view.changed = true;
    view.rows = source->Names();
    // The counter is written only when the record count is known.
    if (state->maximum >= 0) {
        state->position = 0;
        view.counter = true;
    }
    state->atNames = true;
    state->atEnd = false;
    return view;
}

void AddValues(PreviewSource* source, int table, int cutWidth, PreviewView* view) {
    for (const std::string& value : source->Values(table)) view->rows.emplace_back(PreviewCut(value, cutWidth), 0);
}

PreviewView ShowLast(PreviewState* state, PreviewSource* source, int cutWidth) {
    PreviewView view;
    if (state->atEnd) return view;
    view.changed = true;
    for (int t = 0; t < source->TableCount(); ++t)
        if (source->Read(t, PreviewRead::kLast) == 0) AddValues(source, t, cutWidth, &view);
    // Jumps to the known total however many steps came before, so stepping past record 3 of 3
    // still shows 3.
    state->position = state->maximum;
    view.counter = state->maximum >= 0;
    state->atEnd = true;
    state->atNames = false;
    return view;
}

PreviewView ShowNext(PreviewState* state, PreviewSource* source, int cutWidth) {
    PreviewView view;
    if (state->atEnd) return view;
    // Leaving the names starts each table at its first record, wherever earlier reads left it.
    const PreviewRead how = state->atNames ? PreviewRead::kFirst : PreviewRead::kNext;
    std::vector<bool> read;
    for (int t = 0; t < source->TableCount(); ++t) {
        const int status = source->Read(t, how);
        // One table without a record ends the step for all of them. After kNext the last records
        // are shown, which also repositions tables already advanced; after kFirst the names are
        // still up, so ShowNames returns an unchanged view.
        if (status == 1) return how == PreviewRead::kNext ? ShowLast(state, source, cutWidth) : ShowNames(state, source);
        // A failed read, unlike a missing record, just leaves that table's values out of the rows.
        read.push_back(status == 0);
    }
    view.changed = true;
    view.keepTop = true;
    for (int t = 0; t < static_cast<int>(read.size()); ++t)
        if (read[static_cast<size_t>(t)]) AddValues(source, t, cutWidth, &view);
    ++state->position;
    view.counter = state->maximum >= 0;
    state->atNames = state->atEnd = false;
    return view;
}

PreviewView ShowPrevious(PreviewState* state, PreviewSource* source, int cutWidth) {
    PreviewView view;
    if (state->atNames) return view;
    // Stricter than ShowNext: a failed read as well as a missing record brings back the names. All
    // tables are read before any value is added, so no partial row set is shown.
    for (int t = 0; t < source->TableCount(); ++t)
        if (source->Read(t, PreviewRead::kPrevious) != 0) return ShowNames(state, source);
    view.changed = true;
    view.keepTop = true;
    for (int t = 0; t < source->TableCount(); ++t) AddValues(source, t, cutWidth, &view);
    --state->position;
    view.counter = state->maximum >= 0;
    state->atNames = state->atEnd = false;
    return view;
}

}  // namespace

PreviewView PreviewStep(PreviewState* state, PreviewCommand command, PreviewSource* source, int cutWidth) {
    switch (command) {
        case PreviewCommand::kNames: return ShowNames(state, source);
        case PreviewCommand::kNext: return ShowNext(state, source, cutWidth);
        case PreviewCommand::kLast: return ShowLast(state, source, cutWidth);
        case PreviewCommand::kPrevious: return ShowPrevious(state, source, cutWidth);
    }
    // Reached only by a value outside the enum; the default view tells the dialog that nothing
    // changed.
    return {};
}

}  // namespace files::mapping
