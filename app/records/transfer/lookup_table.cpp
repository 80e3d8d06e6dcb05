#include "lookup_table.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "engine_errors.h"
#include "field_id_map.h"
#include "import_export.h"
#include "joins.h"
#include "message_box.h"
#include "msg_args.h"
#include "names.h"
#include "normtable.h"
#include "platform/win_user.h"
#include "qengine.h"
#include "rec_pos.h"
#include "schema.h"
#include "table_create.h"
#include "table_names.h"
#include "table_open.h"
#include "transfer_messages.h"
#include "vlmrexpr.h"

namespace transfer {

namespace {

constexpr uint32_t kDbase4Code = 7;

// The used entries of a map, in map order.
std::vector<schemaops::FieldIdMapEntry*> UsedEntries(schemaops::FieldIdMap& map) {
    std::vector<schemaops::FieldIdMapEntry*> used;
    for (uint16_t i = 0; map.entries && i < map.count; ++i)
        if (map.entries[i].flags & schemaops::kEntryUsed) used.push_back(&map.entries[i]);
    return used;
}

void SetTarget(ExportParams* params, const char* path) {
    std::snprintf(params->target->tableSpec.name, sizeof params->target->tableSpec.name, "%s", path);
    params->target->typeCode = kDbase4Code;
    params->target->tableSpec.connection = nullptr;
    params->format.reset();
}

// The display name `base`, else base + "0000", "0001" ... the first one no
// table of the document has.
std::string UniqueTableName(DocumentRecord* doc, const std::string& base) {
    if (!schema::DocFindTableByName(doc, base.c_str())) return base;
    for (unsigned n = 0;; ++n) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%04u", n);
        if (!schema::DocFindTableByName(doc, (base + suffix).c_str())) return base + suffix;
    }
}

// Opens a dBASE file through the engine; null when it cannot.
TableHandle* OpenDbase(const char* path, int32_t typeIndex) {
    OpenParameterBlock block{};
    TableHandle* handle = nullptr;
    if (XOpenTable(typeIndex, 0, path, &handle, &block) != 0) return nullptr;
    return handle;
}

// The NORMTABLE block of a lookup table: own id, source table, then the
// source of each field after the first.
bool StoreLookupInformation(TableRecord* t, uint16_t ownId, uint16_t sourceTable,
                            const std::vector<uint32_t>& sources) {
    const uint32_t size = docrecords::NormBlockSize(t->fieldCount);
    auto* block = static_cast<uint8_t*>(dallocGFixed(size));
    if (!block) return false;
    std::memset(block, 0, size);
    bytes::Put16(block, ownId);
    bytes::Put16(block + 2, sourceTable);
    for (uint16_t k = 1; k < t->fieldCount; ++k)
        bytes::Put32(block + 4 + 4u * (k - 1u), k - 1u < sources.size() ? sources[k - 1u] : kNoFieldId);
    dfreeGFixed(t->temporaryBlock);
    t->temporaryBlock = block;
    return true;
}

}  // namespace

uint16_t MakeLookupTable(DocumentRecord* doc, ExportParams* params, bool inTemp, const char* folder) {
    if (!doc || !params || !params->target) return 0;
    std::vector<schemaops::FieldIdMapEntry*> used = UsedEntries(params->map);
    if (used.size() < 2) return 0;
    const uint16_t sourceTable = FieldIdTable(used[0]->sourceId);
    // The lookup table is joined on field 1 of its source table, and all of
    // its fields come from that one table.
    if (FieldIdIndex(used[0]->sourceId) != 1) return 0;
    for (const schemaops::FieldIdMapEntry* e : used)
        if (FieldIdTable(e->sourceId) != sourceTable || !schema::FldGetById(doc, e->sourceId)) return 0;
    const int32_t typeIndex = TypeIndexOf(kDbase4Code);
    if (typeIndex < 0) return 0;

    char base[sizeof(FieldRecord::name) + 1];
    std::snprintf(base, sizeof base, "%s", schema::FldGetById(doc, used[1]->sourceId)->name);
    tables::TblSanitizeName(base);
    char path[sizeof params->target->tableSpec.name];
    std::snprintf(path, sizeof path, "%s", folder && !inTemp ? folder : "");
    if (tables::TblTempPath(path, sizeof path, base, inTemp) != 0) {
        app::ShowMessageId(IDS_MSG_GENERIC_ERROR, MB_ICONHAND, {app::MsgArg(-1)});
        return 0;
    }
    SetTarget(params, path);
    std::vector<uint32_t> sources;
    for (size_t k = 1; k < used.size(); ++k) sources.push_back(used[k]->sourceId);
    if (ExportRecords(doc, sourceTable, params, nullptr, false) != 1) {
        std::remove(path);
        return 0;
    }
    // Fields the dBASE file could not hold were left out of the map.
    sources.clear();
    for (size_t k = 1; k < used.size(); ++k)
        if (used[k]->flags & schemaops::kEntryUsed) sources.push_back(used[k]->sourceId);

    const std::string name = UniqueTableName(doc, base);
    // The file is opened before the table record is made, so that a file
    // that cannot be opened leaves the document as it was.
    TableHandle* handle = OpenDbase(path, typeIndex);
    const uint16_t id = handle ? tables::TblAppendNew(doc) : 0;
    if (id == 0) {
        if (handle) XCloseTable(handle);
        app::FatalMessageBox(3);
        return 0;
    }
    // TblAttach closes the handle itself when it fails.
    if (!docopen::TblAttach(doc, id, path, handle, static_cast<uint32_t>(typeIndex), nullptr, nullptr, nullptr,
                            docopen::AttachOptions{}, 0)) {
        app::FatalMessageBox(3);
        return 0;
    }
    TableRecord* t = schema::DocGetTable(doc, id);
    std::snprintf(t->displayName, sizeof t->displayName, "%s", name.c_str());
    const uint32_t join = joins::JoinNew(doc);
    if (join == joins::kNoJoin ||
        joins::JoinSetTables(doc, static_cast<uint16_t>(join), sourceTable, 0, id, 0) != 0 ||
        joins::JoinAddFieldPair(doc, static_cast<uint16_t>(join), MakeFieldId(sourceTable, 1), MakeFieldId(id, 1)) != 0 ||
        !StoreLookupInformation(t, id, sourceTable, sources)) {
        app::FatalMessageBox(3);
        return 0;
    }
    t->tableFlags |= kLookupReadOnly | kLookupTable | (inTemp ? kLookupInTemp : 0);
    // Rows laid out for the document's tables make room for the new one.
    if (doc->scratchRow) app::DocLayoutRecPosFor(doc);
    const std::string title = app::UtilLoadText(IDS_STR_LOOKUP_TABLE_TITLE);
    char text[512];
    std::snprintf(text, sizeof text, app::UtilLoadText(IDS_MSG_LOOKUP_TABLE_MADE).c_str(), name.c_str());
    app::DlgMessageBox(nullptr, text, title.c_str(), MB_OK, 0);
    return id;
}

int TblRefreshLookupTable(DocumentRecord* doc, uint16_t tableId) {
    TableRecord* t = schema::DocGetTable(doc, tableId);
    if (!t || !(t->tableFlags & kLookupTable) || !t->temporaryBlock) return 0;
    const auto* block = static_cast<const uint8_t*>(t->temporaryBlock);
    const uint16_t sourceTable = bytes::Get16(block + 2);
    const int32_t typeIndex = TypeIndexOf(kDbase4Code);
    if (!schema::DocGetTable(doc, sourceTable) || typeIndex < 0) return 0;

    // Field 1 of the source table, then each listed source (none skipped).
    auto params = ExportParamsCreate();
    std::vector<uint32_t> sources{MakeFieldId(sourceTable, 1)};
    for (uint16_t k = 1; k < t->fieldCount; ++k) {
        const uint32_t id = bytes::Get32(block + 4 + 4u * (k - 1u));
        if (id != kNoFieldId) sources.push_back(id);
    }
    params->map.count = static_cast<uint16_t>(sources.size());
    params->map.entries = schemaops::FieldMapAlloc(params->map.count);
    if (!params->map.entries) {
        ExportParamsFree(std::move(params));
        app::ShowMessageId(tables::kMsgNoMemory, MB_ICONHAND, {});
        return 0;
    }
    for (size_t k = 0; k < sources.size(); ++k)
        params->map.entries[k] = {schemaops::kEntryUsed, sources[k], kNoFieldId};

    // A file in the temporary folder is rebuilt beside the old one, which
    // goes once the new one is in place; any other is rebuilt where it is.
    const bool inTemp = (t->tableFlags & kLookupInTemp) != 0;
    const std::string oldPath = t->fileName;
    char path[sizeof params->target->tableSpec.name] = "";
    if (inTemp) {
        char base[sizeof t->displayName];
        std::snprintf(base, sizeof base, "%s", t->displayName);
        tables::TblSanitizeName(base);
        if (tables::TblTempPath(path, sizeof path, base, true) != 0) {
            ExportParamsFree(std::move(params));
            return 0;
        }
    } else {
        std::snprintf(path, sizeof path, "%s", oldPath.c_str());
        tables::TblDelete(t);
    }
    SetTarget(params.get(), path);
    const int copied = ExportRecords(doc, sourceTable, params.get(), nullptr, false);
    ExportParamsFree(std::move(params));
    TableHandle* handle = copied == 1 ? OpenDbase(path, typeIndex) : nullptr;
    if (!handle) {
        if (inTemp) std::remove(path);
        app::ShowMessageId(IDS_MSG_LOOKUP_TABLE_NOT_REFILLED, MB_ICONHAND, {app::MsgArg::Text(t->displayName)});
        return 0;
    }
    if (TableIsOpen(t)) XCloseTable(t->engineTable);
    if (inTemp && oldPath != path) std::remove(oldPath.c_str());
    t->engineTable = handle;
    std::snprintf(t->fileName, sizeof t->fileName, "%s", path);
    int32_t count = -1;
    t->recordCount = XRecordCount(handle, reinterpret_cast<SlotWord>(&count), 0) == 0 ? count : -1;
    t->tableFlags |= kLookupTable;
    return 1;
}

}  // namespace transfer
