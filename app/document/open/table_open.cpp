// Field lists, attaching and opening the tables of a document.
#include "table_open.h"

#include <cstdio>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "conn_open.h"
#include "delimited_open.h"
#include "document_io.h"
#include "revision.h"
#include "error_report.h"
#include "message_box.h"
#include "formulas.h"
#include "neighbour_objects.h"
#include "neighbours.h"
#include "normtable.h"
#include "open_names.h"
#include "platform/mempool.h"
#include "platform/win_files.h"
#include "privileges.h"
#include "qengine.h"
#include "query_items.h"
#include "schema.h"
#include "table_helpers.h"
#include "table_open_steps.h"
#include "table_relocate.h"
#include "vlmrexpr.h"
#include "view_context.h"

namespace docopen {

// The part of a field record that comes from the engine's descriptor.
void FldTakeDescriptor(FieldRecord& f, const FieldDescriptor& d, uint32_t number) {
    f.dataType = d.valueType;
    f.width = d.declaredLength;
    f.decimals = d.valueType == 0 ? static_cast<int32_t>(d.decimals) : 0;
    std::memcpy(f.name, d.name, sizeof f.name);
    f.name[sizeof f.name - 1] = '\0';
    f.engineFieldNumber = number;
    f.storageSize = static_cast<uint16_t>(XFieldSize(&d));
}

// The driver's comparison of two field names (1 same, 0 not); without an
// answer from the driver, the names compare without case.
bool TblSameFieldName(const TableRecord* t, const char* a, const char* b) {
    const int r = XCmpFldNm(static_cast<int>(t->typeIndex), reinterpret_cast<SlotWord>(t->connection), a, b);
    if (r == 1 || r == 0) return r == 1;
    return strcasecmp(a, b) == 0;
}

namespace {

// Table option bits of NORMTABLE tables (the document keeps their data).
using docrecords::kTableNormTable;
constexpr uint16_t kTableNormScratch = 0x02 | 0x08;

// The slot of the record named like the descriptor, else the last record
// with an empty name met on the way, else a new one at the end.
uint32_t MatchingSlot(const std::vector<FieldRecord>& fields, const FieldDescriptor& d, const TableRecord* t,
                      const std::vector<bool>& taken) {
    uint32_t empty = UINT32_MAX;
    for (uint32_t i = 0; i < fields.size(); ++i) {
        if (taken[i]) continue;
        if (fields[i].name[0] == '\0') {
            empty = i;
            continue;
        }
        if (TblSameFieldName(t, fields[i].name, d.name)) return i;
    }
    return empty != UINT32_MAX ? empty : static_cast<uint32_t>(fields.size());
}

// A groupware database may have moved with the document: its file in the
// document's folder is tried once; the record stays as it was when that
// fails too.
EngineConnectionRecord* OpenInDocumentFolder(DocumentRecord* doc, docrecords::StoredConnection* stored,
                                             uint32_t typeIndex, const std::string& documentPath) {
    const std::string location = docrecords::ConnLocationPart(stored->server);
    std::string moved;
    if (stored->typeCode != kTypeCodeGroupware1 || location.empty() || documentPath.empty() ||
        PathReplaceFolder(moved, documentPath.c_str(), location.c_str()) == 0)
        return nullptr;
    const docrecords::StoredConnection kept = *stored;
    if (!docrecords::ConnSetLocation(stored, moved)) return nullptr;
    EngineConnectionRecord* live = docrecords::ConnOpen(doc, stored, typeIndex);
    if (!live) {
        std::memcpy(stored->server, kept.server, sizeof stored->server);
        stored->live = kept.live;
        return nullptr;
    }
    docrecords::ConnReleaseReplaced(doc, kept.live);
    return live;
}

// An empty scratch table in place of table n's data (its display name
// kept), made from the table's fields by the records subsystem's table
// creation, as every new table is.
int MakeScratchTable(DocumentRecord* doc, uint16_t n) { return docrecords::TblCreateTempTable(doc, n); }

const char* UserTableName(const TableRecord* t) { return t->displayName[0] ? t->displayName : t->fileName; }

AUserEntry* RightsEntry(const APrivileges* list) {
    if (list->currentUser) return list->currentUser;
    return list->entries.empty() ? nullptr : list->entries.front();
}

void CloseGiven(TableHandle* engineTable, char* queryText) {
    if (engineTable && engineTable != kNoEngineTable) XCloseTable(engineTable);
    schema::DocHeapFree(queryText);
}

uint32_t TypeCode(uint32_t typeIndex) {
    const app::EngineLink& link = app::Engine();
    return link.types && typeIndex < link.typeCount ? link.types[typeIndex].typeCode : 0;
}

// Opens one candidate path; the engine's status.
int OpenAt(const TableRecord* t, const std::string& path, uint32_t accessFlags, const uint8_t* password,
           TableHandle** handle, OpenParameterBlock* block) {
    *block = OpenParameterBlock{};
    block->words[0] = accessFlags;
    block->words[1] = t->dataSourceType;
    block->words[2] = reinterpret_cast<SlotWord>(password);
    *handle = nullptr;
    return XOpenTable(static_cast<int>(t->typeIndex), reinterpret_cast<SlotWord>(t->connection), path.c_str(), handle,
                      block);
}

// A member of an alias group takes a copy of the group head's fields, with
// the field ids made its own, through a scratch record, and the head's
// custom order with the ids made its own.
bool TakeGroupFields(DocumentRecord* doc, const TableRecord* head, TableRecord* t) {
    TableRecord scratch{};
    scratch.tableId = t->tableId;
    const bool copied = schema::TblCopyDefinition(head, &scratch, doc->segment, 0) == 0;
    if (copied) {
        if (t->fields) {
            for (uint16_t i = 0; i < t->fieldCount; ++i) schema::FldFreeContents(&t->fields[i]);
            dfreeGFixed(t->fields);
        }
        t->fields = scratch.fields;
        t->fieldCount = scratch.fieldCount;
        scratch.fields = nullptr;
        scratch.fieldCount = 0;
        schema::TblTakeGroupOrder(head, t);
    } else if (scratch.fields) {
        for (uint16_t i = 0; i < scratch.fieldCount; ++i) schema::FldFreeContents(&scratch.fields[i]);
        dfreeGFixed(scratch.fields);
    }
    schema::DocHeapFree(scratch.queryText);
    schema::DocHeapFree(scratch.storedText);
    AsstQueryItemFree(scratch.queryItem);
    dfreeGFixed(scratch.idArrays[0]);
    dfreeGFixed(scratch.idArrays[1]);
    return copied;
}

}  // namespace

int TblLoadFieldList(TableRecord* table, int match) {
    if (!TableIsOpen(table)) return 0;
    uint32_t count = 0;
    FieldDescriptor* descriptors = nullptr;
    if (XFieldList(table->engineTable, &count, &descriptors) != 0 || count > 0xFFFF) return 0;
    if (count && !descriptors) return 0;
    std::vector<FieldRecord> fields(table->fields, table->fields + (table->fields ? table->fieldCount : 0));
    std::vector<FieldRecord> dropped;
    if (match) {
        std::vector<bool> taken(fields.size(), false);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t slot = MatchingSlot(fields, descriptors[i], table, taken);
            if (slot == fields.size()) {
                fields.push_back(FieldRecord{});
                taken.push_back(false);
            }
            FldTakeDescriptor(fields[slot], descriptors[i], i);
            taken[slot] = true;
        }
    } else {
        // Records past the engine's count go; their definitions are freed
        // once the new array is in place.
        dropped.assign(fields.begin() + std::min<size_t>(count, fields.size()), fields.end());
        fields.resize(count);
        for (uint32_t i = 0; i < count; ++i) FldTakeDescriptor(fields[i], descriptors[i], i);
    }
    const size_t slots = fields.empty() ? 1 : fields.size();
    auto* array = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * slots)));
    if (!array) return 0;  // the old array still owns every definition
    std::memset(static_cast<void*>(array), 0, sizeof(FieldRecord) * slots);
    if (!fields.empty()) std::memcpy(static_cast<void*>(array), fields.data(), sizeof(FieldRecord) * fields.size());
    for (FieldRecord& gone : dropped) schema::FldFreeContents(&gone);
    dfreeGFixed(table->fields);
    table->fields = array;
    // Fields matched by name keep their slots (their ids); without matching,
    // the slots past the new count go. Either way the order lists follow.
    const auto count16 = static_cast<uint16_t>(fields.size());
    if (count16 != table->fieldCount) schema::TblRebuildOrderLists(table, table->fieldCount, table->tableId, count16);
    table->fieldCount = count16;
    return 1;
}

void TblSetSource(TableRecord* t, const char* name, uint32_t typeIndex) {
    std::snprintf(t->fileName, sizeof t->fileName, "%s", name);
    t->typeIndex = typeIndex;
    t->dataSourceType = TypeCode(typeIndex);
    uint32_t caps = 0;
    if (schema::DsTypeGetCaps(&caps, typeIndex)) t->fourthEngineWord = caps;
}

int TblAttach(DocumentRecord* doc, uint16_t tableId, const char* name, TableHandle* engineTable, uint32_t typeIndex,
              EngineConnectionRecord* connection, char* queryText, void* propertyMap, AttachOptions options,
              uint32_t attachFlags) {
    TableRecord* t = schema::DocGetTable(doc, tableId);
    if (!t || !name) {
        CloseGiven(engineTable, queryText);
        return 0;
    }
    t->engineTable = engineTable;
    // The driver's answer that the table can only be read (a file or
    // folder the user may not write): typing into it is refused up front.
    if (options.flags & 0x01) t->accessMarks |= kMarkReadOnly;
    if (options.flags & (0x02 | 0x04)) t->tableFlags |= 0x0040;
    TblSetSource(t, name, typeIndex);
    t->queryText = queryText;
    t->propertyMap = propertyMap;
    t->connection = connection;
    TblMakeUniqueName(doc, tableId);

    const uint8_t group = static_cast<uint8_t>(t->tableFlags >> 8);
    const TableRecord* head = nullptr;
    for (uint16_t i = 1; group && i < tableId && !head; ++i)
        if (static_cast<uint8_t>(doc->tables[i - 1]->tableFlags >> 8) == group) head = doc->tables[i - 1];
    int loaded = 0;
    if (head) {
        loaded = TakeGroupFields(doc, head, t);
    } else {
        loaded = TblLoadFieldList(t, 0);
    }
    if (!(attachFlags & kAttachNoRecordCount)) {
        int32_t records = -1;
        app::BeginWaitCursor();
        if (!loaded || XRecordCount(engineTable, reinterpret_cast<SlotWord>(&records), 0) != 0) records = -1;
        app::EndWaitCursor();
        t->recordCount = records;
    } else {
        t->recordCount = -1;
    }
    if (loaded && schema::TblAllocRecordBuffer(t)) {
        t->tableId = tableId;
        return 1;
    }
    CloseGiven(engineTable, queryText);
    t->engineTable = nullptr;
    t->queryText = nullptr;
    t->connection = nullptr;
    t->propertyMap = nullptr;
    return 0;
}

bool TblUserMayWrite(const void* privileges, const char* tableName) {
    const auto* list = static_cast<const APrivileges*>(privileges);
    if (!list || (list->flags & kPrivFullRights) || list->entries.empty() || !tableName) return false;
    const AUserEntry* user = RightsEntry(list);
    return user && user->second.count(tableName) != 0;
}

bool DocUserHasDesignRight(const DocumentRecord* doc) {
    const auto* list = static_cast<const APrivileges*>(doc ? doc->privileges : nullptr);
    if (!list) return app::ViewCheckDesignAccess(app::CurrentView().layout, 0) != 0;
    const AUserEntry* user = RightsEntry(list);
    return user && (user->rights & kRightDesign) != 0;
}

bool DocPrivilegesAllowAll(const void* privileges) {
    const auto* list = static_cast<const APrivileges*>(privileges);
    if (!list) return true;
    if ((list->flags & kPrivFullRights) || list->entries.empty()) return false;
    const AUserEntry* user = RightsEntry(list);
    return user && (user->rights & kRightCompared) != 0;
}

int DocOpenDocTable(DocumentRecord* doc, uint16_t n, uint32_t* access, int* pathDiffers, const OpenContext& context,
                    int readOnly) {
    TableRecord* t = schema::DocGetTable(doc, n);
    if (!t) return kOpenNotFound;
    if (access) *access = 0;
    if (pathDiffers) *pathDiffers = 0;
    if ((t->tableFlags & kTableNormScratch) == kTableNormScratch) return MakeScratchTable(doc, n);
    uint32_t typeIndex = 0;
    if (!schema::DsTypeFindIndex(&typeIndex, t->dataSourceType)) return kOpenNoDriver;
    t->typeIndex = typeIndex;
    // The table's connection: its own, else the stored one its number names.
    auto* connections = static_cast<docrecords::StoredConnection*>(doc->connectionList);
    if (!t->connection && t->connectionNumber && connections && t->connectionNumber <= doc->connectionCount) {
        docrecords::StoredConnection* stored = &connections[t->connectionNumber - 1];
        t->connection = docrecords::ConnOpen(doc, stored, typeIndex);
        if (!t->connection) t->connection = OpenInDocumentFolder(doc, stored, typeIndex, context.documentPath);
        if (!t->connection) return kOpenNotFound;
    }
    if (t->queryText && t->queryText[0]) {
        const int status = OpenSqlTable(doc, n, context, readOnly, access);
        if (status == 0 || (context.readerFlags & kReaderNoSql)) return status;
        // The user may pick the table again, or else mend the statement.
        if (RelocateSqlTable(doc, n, status, access) == 0) return 0;
        // The user may mend the statement in the SQL assistant; what it ran
        // becomes the table. Otherwise the open fails as it did.
        app::AssistantServices* assistants = app::Neighbour().assistants;
        if (assistants && assistants->AsstOpenSqlAssistantForTable(doc, n, 0) == 0 && TableIsOpen(t)) return 0;
        return status;
    }

    bool restricted = false;
    const uint32_t accessFlags = TableAccessFlags(doc, t, context, readOnly, &restricted);
    const uint8_t* password = TableOpenPassword(doc, t, accessFlags);
    // An alias opens its group head's engine table, wherever that was found.
    if (const TableRecord* head = TblAliasHead(doc, n)) {
        t->connection = head->connection;
        TableHandle* handle = nullptr;
        OpenParameterBlock block{};
        const int status = OpenAt(t, head->fileName, accessFlags, password, &handle, &block);
        if (status != 0) return status;
        if (std::strcmp(t->fileName, head->fileName) != 0) {
            std::snprintf(t->fileName, sizeof t->fileName, "%s", head->fileName);
            if (pathDiffers) *pathDiffers = 1;
        }
        return FinishTableOpen(doc, n, handle, block, restricted, access);
    }

    // The stored path, and the table's file in the document's folder; a
    // moved document tries its own folder first.
    std::string inFolder;
    const std::string stored = t->fileName;
    if (!context.documentPath.empty()) PathReplaceFolder(inFolder, context.documentPath.c_str(), stored.c_str());
    else inFolder = stored;
    const bool moved = !context.storedPath.empty() && !UtilSameFilePath(context.storedPath.c_str(),
                                                                        context.documentPath.c_str());
    const std::string& first = moved ? inFolder : stored;
    const std::string& second = moved ? stored : inFolder;

    // A delimited text file is asked about and read into a scratch copy, as
    // when it was first opened.
    if (IsDelimitedTextType(static_cast<int>(typeIndex))) {
        const std::string& at = std::ifstream(first).good() || second == first ? first : second;
        TableHandle* handle = nullptr;
        OpenParameterBlock block{};
        const int status = OpenDelimitedAsked(at.c_str(), static_cast<int>(typeIndex), &handle, &block);
        if (status != 0) return status;
        if (at != stored) {
            std::snprintf(t->fileName, sizeof t->fileName, "%s", at.c_str());
            if (pathDiffers) *pathDiffers = 1;
        }
        return FinishTableOpen(doc, n, handle, block, restricted, access);
    }

    TableHandle* handle = nullptr;
    OpenParameterBlock block{};
    int status = OpenAt(t, first, accessFlags, password, &handle, &block);
    std::string openedAt = first;
    if (status == kOpenNotFound && (t->tableFlags & kTableNormTable)) {
        // A table whose data the document keeps: an empty one takes its place.
        app::ShowMessageId(kMsgNormTableMissing, MB_ICONEXCLAMATION, {app::MsgArg(UserTableName(t))});
        const int made = MakeScratchTable(doc, n);
        if (made == 0) {
            doc->changedFlags |= 0x01;
            doc->forceFullSave = 1;
        }
        return made;
    }
    if (status == kOpenNotFound && second != first) {
        status = OpenAt(t, second, accessFlags, password, &handle, &block);
        openedAt = second;
    }
    if (status != 0) return status;
    if (openedAt != stored) {
        std::snprintf(t->fileName, sizeof t->fileName, "%s", openedAt.c_str());
        if (pathDiffers) *pathDiffers = 1;
    }
    return FinishTableOpen(doc, n, handle, block, restricted, access);
}

void DocCloseAndDestroy(DocumentRecord* doc) {
    if (!doc) return;
    // Closing a scratch table of the engine deletes it (the engine's delete
    // only serves scratch tables over a source); the other tables are
    // closed, or deleted when the document owns them, as their records go.
    for (uint16_t i = 0; i < doc->tableCount; ++i) {
        TableRecord* t = doc->tables[i];
        if (TableIsOpen(t) && TypeCode(t->typeIndex) == kTypeCodeScratch) {
            schema::TblBeforeClose(t->engineTable);
            XCloseTable(t->engineTable);
            t->engineTable = nullptr;
        }
    }
    // The connection list and the directories a load or save keeps go with
    // the document.
    docio::DocFreeStoredConnections(doc);
    DocFreeKeptDirectories(doc);
    schema::DocDestroy(doc, 1);
}

}  // namespace docopen
