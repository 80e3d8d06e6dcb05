// Picking a stored SQL table again after its statement failed.
#include "table_relocate.h"

#include <cstdio>

#include "conn_open.h"
#include "file_dialog_record.h"
#include "message_box.h"
#include "neighbours.h"
#include "open_names.h"
#include "query_items.h"
#include "schema.h"
#include "table_helpers.h"
#include "table_open.h"
#include "table_open_steps.h"

namespace docopen {
namespace {

// Replaces the source of a stored SQL table with one the user picks. RelocateSqlTable asks, runs
// the dialog on a local location record and passes an open result to AdoptPickedTable, which swaps
// handle, statement, type and connection into the table, repeats the new source in its alias group
// and ends in FinishTableOpen. The alias group is the high byte of the table flags, so 0x0205 is
// group 2, and group 0 means no aliases.
uint8_t AliasGroupOf(const TableRecord* t) { return static_cast<uint8_t>(t->tableFlags >> 8); }

// The other tables of t's alias group read the same engine table: they
// name the new source too.
void MoveAliases(DocumentRecord* doc, uint16_t n) {
    const TableRecord* t = schema::DocGetTable(doc, n);
    const uint8_t group = AliasGroupOf(t);
    if (!group) return;
    for (uint16_t i = 1; i <= doc->tableCount; ++i) {
        TableRecord* other = schema::DocGetTable(doc, i);
        if (i == n || !other || AliasGroupOf(other) != group) continue;
        // Copies from table n, so n must already hold its new name, type and connection when this
        // runs.
        TblSetSource(other, t->fileName, t->typeIndex);
        other->connection = t->connection;
        other->connectionNumber = 0;
    }
}

}  // namespace

int AdoptPickedTable(DocumentRecord* doc, uint16_t n, schema::ATableSpec& picked, uint32_t* access) {
    TableRecord* t = schema::DocGetTable(doc, n);
    TableHandle* handle = picked.table;
    // The handle leaves the spec at once; from here each path either closes it or passes it to
    // FinishTableOpen.
    picked.table = nullptr;
    if (!t || !handle) {
        if (handle) XCloseTable(handle);
        return kOpenNotFound;
    }
    char* statement = nullptr;
    // The statement is copied before the table is touched, so running out of memory leaves the
    // stored table as it was. An empty text is no failure and leaves the statement null.
    if (picked.sqlText && picked.sqlText[0] && !(statement = schema::DocHeapStrDup(picked.sqlText, doc->segment))) {
        XCloseTable(handle);
        return kOpenNotFound;
    }
    if (TableIsOpen(t)) XCloseTable(t->engineTable);
    t->engineTable = nullptr;
    schema::DocHeapFree(t->queryText);
    t->queryText = statement;
    AsstQueryItemFree(t->queryItem);
    t->queryItem = nullptr;
    // Kept aside because the field is overwritten before the old connection can be released.
    EngineConnectionRecord* old = t->connection;
    TblSetSource(t, picked.name, static_cast<uint32_t>(picked.typeIndex));
    // The connection's use passes to the table; the next save numbers it.
    t->connection = picked.connection;
    picked.connection = nullptr;
    t->connectionNumber = 0;
    // The dialog was given the table's own connection and may return the same record, which must
    // then not be released.
    if (old && old != t->connection) docrecords::ConnReleaseReplaced(doc, old);
    // FinishTableOpen only adds marks, so those of the old source have to go first.
    t->accessMarks &= static_cast<uint16_t>(~(kMarkReadOnly | kMarkMemoMissing | kMarkState));
    MoveAliases(doc, n);
    TblMakeUniqueName(doc, n);
    doc->changedFlags |= 0x01;
    doc->forceFullSave = 1;
    OpenParameterBlock block{};
    // Word 1 stays zero, so FinishTableOpen keeps the type that TblSetSource stored.
    block.words[0] = static_cast<SlotWord>(picked.openParams[0]);
    return FinishTableOpen(doc, n, handle, block, false, access);
}

int RelocateSqlTable(DocumentRecord* doc, uint16_t n, int status, uint32_t* access) {
    app::FilesServices* filesSide = app::Neighbour().files;
    TableRecord* t = schema::DocGetTable(doc, n);
    if (!t || !filesSide || !filesSide->OffersTableRelocation()) return status;
    // A table without a display name is shown by its file name.
    const char* shown = t->displayName[0] ? t->displayName : t->fileName;
    if (app::ShowMessageId(kMsgRelocateSqlTable, MB_YESNO | MB_ICONQUESTION, {app::MsgArg(shown)}) != IDYES)
        return status;
    files::FileDlgLocation location{};
    location.tableSpec.typeIndex = static_cast<int32_t>(t->typeIndex);
    std::snprintf(location.tableSpec.name, sizeof location.tableSpec.name, "%s", t->fileName);
    files::FileDlgRecord record;
    record.location = &location;
    record.connection = t->connection;
    // A zero result without an open table also counts as no choice; whatever the dialog left in
    // the spec is closed and the caller gets the original failure.
    if (filesSide->FileRelocateTableDialog(&record) != 0 || !location.tableSpec.table) {
        schema::TblCloseSource(&location.tableSpec);
        return status;
    }
    return AdoptPickedTable(doc, n, location.tableSpec, access);
}

}  // namespace docopen
