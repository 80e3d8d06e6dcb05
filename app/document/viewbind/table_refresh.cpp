/*
 * Brings the current view's tables up to date with their source. DocOpenAllTables walks the open
 * tables, reopens stale query tables when asked, recounts the main table and runs the find last,
 * so that it works on the new handles. TblReopenQueryTable opens the new handle before it closes
 * the old one, so a failed open changes no handle.
 */
#include "table_refresh.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "qengine.h"
#include "qengine_sql.h"
#include "schema.h"
#include "table_open.h"
#include "view_bind_services.h"
#include "view_context.h"

namespace viewbind {
namespace {

// The group is the high byte of the flags, 0 for none: 0x0301 is group 3.
uint8_t AliasGroup(const TableRecord* t) { return static_cast<uint8_t>(t->tableFlags >> 8); }

// The first table of the table's alias group, or null when the table is
// the first or belongs to none.
const TableRecord* GroupHead(const DocumentRecord* doc, uint16_t tableId) {
    const uint8_t group = AliasGroup(doc->tables[tableId - 1]);
    if (!group) return nullptr;
    for (uint16_t i = 1; i < tableId; ++i)
        if (AliasGroup(doc->tables[i - 1]) == group) return doc->tables[i - 1];
    return nullptr;
}

// A property request that fails counts as stale too.
bool IsStale(TableRecord* t) {
    SlotWord current = 0;
    return XGetTableProperty(t->engineTable, kPropertyCurrent, reinterpret_cast<SlotWord>(&current)) != 0 ||
           current == 0;
}

// The select text the old handle was opened with, or "".
std::string SelectText(TableRecord* t) {
    if (!TableIsOpen(t)) return {};
    SlotWord size = 0;
    if (XGetTableProperty(t->engineTable, kPropertySelectSize, reinterpret_cast<SlotWord>(&size)) != 0 || size <= 0)
        return {};
    // The block is zero-filled and one byte longer than the text, so it stays terminated when the
    // engine fills the whole size.
    HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(size) + 1);
    char* text = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
    std::string result;
    if (text && XGetTableProperty(t->engineTable, kPropertySelectText, reinterpret_cast<SlotWord>(text)) == 0)
        result.assign(text, strnlen(text, static_cast<size_t>(size)));
    if (block) {
        GlobalUnlock(block);
        GlobalFree(block);
    }
    return result;
}

// A count of -1 stands for unknown, when the engine cannot tell.
void RefreshRecordCount(TableRecord* t) {
    int32_t records = -1;
    if (XRecordCount(t->engineTable, reinterpret_cast<SlotWord>(&records), 0) != 0) records = -1;
    t->recordCount = records;
}

}  // namespace

int TblReopenQueryTable(DocumentRecord* doc, uint16_t tableId, uint16_t mainTable) {
    TableRecord* t = doc->tables[tableId - 1];
    ViewBindServices& s = Services();
    // A member of an alias group opens what the group's first table opened.
    const TableRecord* head = GroupHead(doc, tableId);
    std::string name = t->fileName;
    uint32_t typeIndex = t->typeIndex;
    EngineConnectionRecord* connection = t->connection;
    uint32_t fourth = t->fourthEngineWord;
    if (head) {
        // An open head is asked for the name the engine has for it; a closed one gives its stored
        // file name.
        const char* headName = TableIsOpen(head) ? XTableName(head->engineTable) : head->fileName;
        name = headName ? headName : "";
        typeIndex = head->typeIndex;
        connection = head->connection;
        fourth = head->fourthEngineWord;
    }
    if (connection && s.ConnOpen(doc, t) == 0) typeIndex = t->typeIndex;

    // The select text can only be asked of the old handle while it is open. The stored query is
    // the fallback, and with neither the table is opened by name.
    std::string query = SelectText(t);
    if (query.empty() && t->queryText) query = t->queryText;
    TableHandle* handle = nullptr;
    OpenParameterBlock block{};
    block.words[0] = docopen::kAccessNormal | ((t->tableFlags & schema::kTableReadOnly) ? docopen::kAccessReadOnly : 0);
    block.words[1] = t->dataSourceType;
    const int status = query.empty()
                           ? XOpenTable(static_cast<int>(typeIndex), reinterpret_cast<SlotWord>(connection),
                                        name.c_str(), &handle, &block)
                           : SQLOpen(connection, static_cast<int>(typeIndex), query.c_str(), &handle, &block);
    // Nothing in the table has been replaced up to here, so the caller can go on with the old
    // handle.
    if (status != 0 || !handle) return 0;

    if (TableIsOpen(t)) {
        schema::TblBeforeClose(t->engineTable);
        XCloseTable(t->engineTable);
    }
    t->engineTable = handle;
    t->typeIndex = typeIndex;
    t->connection = connection;
    const int kind = XGetType(handle);
    t->thirdEngineWord = static_cast<uint32_t>(kind);
    // A table that is still a query table gets 0 here; another kind takes the word of the group's
    // head, or keeps its own.
    t->fourthEngineWord = static_cast<uint32_t>(kind) != kEngineQueryTable ? fourth : 0;
    // The index handles go with the engine table that was just closed.
    for (uint16_t f = 0; t->fields && f < t->fieldCount; ++f) t->fields[f].indexHandle = 0;
    if (tableId == mainTable) {
        BoundView* view = s.CurrentView();
        if (view && view->state && view->state->foundSet) s.FoundSetCloseFindHandles(view->state->foundSet, tableId);
    }
    return 1;
}

int DocOpenAllTables(int reopen) {
    ViewBindServices& s = Services();
    BoundView* view = s.CurrentView();
    if (!view || !view->doc) return 1;
    DocumentRecord* doc = view->doc;
    // Table ids start at 1, so 0 matches no table when the view has no state.
    const uint16_t mainTable = view->state ? view->state->mainTable : 0;
    app::BeginWaitCursor();
    bool reopened = false;
    for (uint16_t id = 1; id <= doc->tableCount; ++id) {
        TableRecord* t = doc->tables[id - 1];
        if (!TableIsOpen(t)) continue;
        if (reopen && t->thirdEngineWord == kEngineQueryTable && IsStale(t) && TblReopenQueryTable(doc, id, mainTable))
            reopened = true;
        // Counted after the reopen, so the number comes from the new handle.
        if (id == mainTable) RefreshRecordCount(t);
    }
    if (reopened) s.DocCheckTablesAndJoins(doc, kMsgBrokenJoin);
    FoundSet* found = view->state ? view->state->foundSet : nullptr;
    if (found)
        s.FindRunForView(s.FoundSetFindNumber(found), s.FoundSetSort(found));
    else
        s.FindRunForView(kFindAllRecords, 0);
    app::EndWaitCursor();
    return 1;
}

}  // namespace viewbind
