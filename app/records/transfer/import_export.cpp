#include "import_export.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "auto_enter.h"
#include "engine_errors.h"
#include "export_dialog.h"
#include "error_report.h"
#include "fast_import.h"
#include "field_mover.h"
#include "found_set.h"
#include "lookup_table.h"
#include "message_box.h"
#include "msg_args.h"
#include "names.h"
#include "neighbours.h"
#include "open_names.h"
#include "platform/win_files.h"
#include "platform/win_user.h"
#include "qengine.h"
#include "qengine_find.h"
#include "qengine_text.h"
#include "schema.h"
#include "table_create.h"
#include "table_helpers.h"
#include "table_open.h"
#include "transfer_messages.h"
#include "table_location.h"
#include "view_context.h"
#include "view_data_state.h"
#include "vlmrexpr.h"

namespace transfer {

namespace {

// Document flags: the design is locked while the document is shared.
constexpr uint32_t kDocShared = 0x200;
constexpr uint32_t kDocSharedDesignOpen = 0x1000;
constexpr uint16_t kAccessReadOnly = 0x8000;
constexpr uint16_t kTableReadOnlyFlag = 0x0001;
// Whole-file copies: a table marked as kept apart is never copied as a
// file, nor are tables of type 2; the table property that says whether the
// engine's copy fits the table.
constexpr uint16_t kTableKeptApart = 0x0040;
constexpr uint32_t kTypeCodeNotCopied = 2;
constexpr SlotWord kPropertyWholeCopy = 9;
// The old target of an export is open elsewhere.
constexpr int kFileInUse = 32;

void Report(int status, int messageId, DocumentRecord* doc, uint16_t table, const char* path) {
    if (status == kEngineCancelled) return;
    app::ErrorReportRecord r;
    r.subCode = 12;
    r.status = status;
    r.messageId = messageId;
    r.document = doc;
    r.tableId = table;
    if (path) r.msgArg1 = app::MsgArg::Text(path);
    app::ReportError(&r);
}

}  // namespace

int32_t TypeIndexOf(uint32_t typeCode) {
    const app::EngineLink& link = app::Engine();
    for (uint32_t i = 0; link.types && i < link.typeCount; ++i)
        if (link.types[i].typeCode == typeCode) return static_cast<int32_t>(i);
    return -1;
}

void FormatOptionsToOpenBlock(const FormatOptions& options, uint32_t typeCode, OpenParameterBlock* block) {
    *block = OpenParameterBlock{};
    switch (FormatFormOf(typeCode)) {
        case FormatForm::kTextOptions:
            SetDelimitedOptions(block, static_cast<char>(options.separator ? options.separator : ','),
                                options.textWord1 != 0, options.textWord2 != 0);
            break;
        case FormatForm::kFixedLength:
            block->words[kFixedLayoutWord] = reinterpret_cast<SlotWord>(options.fixedFields);
            block->words[kFixedCountWord] = options.fixedCount;
            block->words[kFixedOemWord] = options.fixedOem;
            block->words[kFixedNamesWord] = options.fixedFromFirstLine;
            break;
        case FormatForm::kTwoWords:
            block->words[0] = options.words[0];
            block->words[1] = options.words[1];
            break;
    }
}

void FormatOptionsToCreateOptions(const FormatOptions& options, uint32_t typeCode, tables::CreateOptions* out) {
    *out = tables::CreateOptions{};
    auto* bytes = reinterpret_cast<uint8_t*>(out->words);
    switch (FormatFormOf(typeCode)) {
        case FormatForm::kTextOptions:
            bytes[0] = options.separator ? options.separator : static_cast<uint8_t>(',');
            std::memcpy(bytes + 1, &options.textWord1, 4);
            std::memcpy(bytes + 5, &options.textWord2, 4);
            break;
        case FormatForm::kFixedLength:
            out->fixedLayout = options.fixedFields;
            out->fixedLayoutCount = options.fixedFields ? options.fixedCount : 0;
            out->words[kFixedOemWord] = options.fixedOem;
            out->words[kFixedNamesWord] = options.fixedFromFirstLine;
            break;
        case FormatForm::kTwoWords:
            out->words[0] = options.words[0];
            out->words[1] = options.words[1];
            break;
    }
}

DocumentRecord* OpenSourceDocument(const TransferLocation& where, const FormatOptions& format, int* status) {
    *status = 0;
    const int32_t typeIndex = TypeIndexOf(where.typeCode);
    if (typeIndex < 0) {
        *status = kParamsUnknownType;
        Report(*status, 0, nullptr, 0, where.tableSpec.name);
        return nullptr;
    }
    OpenParameterBlock block{};
    FormatOptionsToOpenBlock(format, where.typeCode, &block);
    TableHandle* handle = nullptr;
    *status = XOpenTable(typeIndex, reinterpret_cast<SlotWord>(where.tableSpec.connection), where.tableSpec.name, &handle, &block);
    if (*status != 0 || !handle) {
        if (*status == 0) *status = kEngineNotFound;
        Report(*status, 0, nullptr, 0, where.tableSpec.name);
        return nullptr;
    }
    DocumentRecord* source = schema::DocCreate("import", 0);
    if (!source) {
        XCloseTable(handle);
        *status = kEngineOutOfMemory;
        app::FatalMessageBox(3);
        return nullptr;
    }
    if (!docopen::TblAttach(source, 1, where.tableSpec.name, handle, static_cast<uint32_t>(typeIndex), nullptr, nullptr,
                            nullptr, docopen::AttachOptions{}, 0)) {
        schema::DocDestroy(source, 1);
        *status = kEngineOutOfMemory;
        return nullptr;
    }
    return source;
}

int ImportMapResolveByName(DocumentRecord* sourceDoc, uint16_t sourceTable, ImportParams* params) {
    const TableRecord& recorded = params->sourceTable;
    for (uint16_t i = 0; params->map.entries && i < params->map.count; ++i) {
        schemaops::FieldIdMapEntry& e = params->map.entries[i];
        if (e.sourceId == kNoFieldId || e.sourceId == 0) continue;
        const uint16_t n = FieldIdIndex(e.sourceId);
        uint32_t found = 0;
        if (recorded.fields && n >= 1 && n <= recorded.fieldCount && recorded.fields[n - 1].name[0]) {
            char quoted[80] = {};
            std::snprintf(quoted, sizeof quoted, "%s", recorded.fields[n - 1].name);
            schema::NameQuoteIfNeeded(quoted, sizeof quoted);
            found = schema::FldFindByName(sourceDoc, quoted, sourceTable);
            if (FieldIdTable(found) != sourceTable) found = 0;
        }
        if (found) {
            e.sourceId = found;
        } else if (e.flags & schemaops::kEntryUsed) {
            return 1;
        } else {
            e.sourceId = 0;
        }
    }
    return 0;
}

namespace {

// The document's table the first entry with a target id names, 0 for none.
uint16_t ImportTargetTable(const schemaops::FieldIdMap& map) {
    for (uint16_t i = 0; map.entries && i < map.count; ++i)
        if (map.entries[i].targetId != kNoFieldId && map.entries[i].targetId != 0)
            return FieldIdTable(map.entries[i].targetId);
    return 0;
}

// Why the import into the table is refused (a message shown), or 0.
int RefuseImport(DocumentRecord* doc, uint16_t target, DocumentRecord* sourceDoc) {
    if ((doc->flags & kDocShared) && !(doc->flags & kDocSharedDesignOpen)) {
        app::ShowMessageId(IDS_MSG_DESIGN_LOCKED, MB_ICONHAND, {});
        return IDS_MSG_DESIGN_LOCKED;
    }
    TableRecord* t = schema::DocGetTable(doc, target);
    const TableRecord* s = schema::DocGetTable(sourceDoc, 1);
    if (!TableIsOpen(t)) return -1;
    const bool same = (TableIsOpen(s) && XIsSameTable(t->engineTable, s->engineTable) == 1) ||
                      (s && docopen::UtilSameFilePath(t->fileName, s->fileName));
    if (same) {
        app::ShowMessageId(kMsgImportIntoItself, MB_ICONHAND, {});
        return kMsgImportIntoItself;
    }
    if ((t->accessMarks & kAccessReadOnly) || (t->tableFlags & kTableReadOnlyFlag)) {
        app::ShowMessageId(kMsgTableReadOnly, MB_ICONHAND, {app::MsgArg::Text(t->displayName), app::MsgArg::Number(0)});
        return kMsgTableReadOnly;
    }
    return 0;
}

// A text source takes its types from the target: its mapped fields are
// retyped so that the engine converts while reading, and the throw-away
// document's field list and record buffer follow.
void TypeSourceByTarget(DocumentRecord* doc, DocumentRecord* source, const ImportParams& params) {
    const DataSourceTypeRecord* type = TypeOfCode(params.source.typeCode);
    if (!type || type->libraryKind != kLibraryKindBuiltIn) return;
    // A column the engine could not retype stays text and is converted per value.
    TblAlterToMappedTypes(params.map, source, 1, doc);
    TableRecord* table = source->tables[0];
    if (docopen::TblLoadFieldList(table, 0)) schema::TblAllocRecordBuffer(table);
}

// A copy of the record for the macro recorder.
void RecordImportStep(const ImportParams& params) {
    app::MacroServices* macros = app::Neighbour().macros;
    if (!macros || !macros->MacRecorderIsRecording()) return;
    auto step = ImportParamsCreate(params.segment);
    if (!ImportParamsCopy(step.get(), params)) {
        ImportParamsFree(std::move(step));
        return;
    }
    // The recorder takes the record over as the step's data.
    macros->MacRecorderAddStep(kStepKindImport, step.release(), nullptr);
}

}  // namespace

int ImportRecords(DocumentRecord* doc, ImportParams* given, int mode, CopyCounts* counts) {
    if (!doc || !given) return 0;
    // A working copy: resolving the source ids by name must not change the
    // stored step, whose ids name the fields of the schema it recorded.
    auto params = ImportParamsCreate(given->segment);
    if (!ImportParamsCopy(params.get(), *given)) {
        ImportParamsFree(std::move(params));
        app::FatalMessageBox(3);
        return 0;
    }
    schema::DocResetTableCounters(doc);
    int status = 0;
    DocumentRecord* source = OpenSourceDocument(params->source, params->format, &status);
    if (!source) {
        ImportParamsFree(std::move(params));
        return 0;
    }
    int result = 0;
    do {
        RecordImportStep(*params);
        if (mode == 0 && ImportMapResolveByName(source, 1, params.get()) != 0) {
            app::ShowMessageId(kMsgImportFieldsLost, MB_ICONHAND, {app::MsgArg::Text(params->source.tableSpec.name)});
            result = kImportFieldsLost;
            break;
        }
        const uint16_t target = ImportTargetTable(params->map);
        if (target == 0 || target > doc->tableCount) break;
        if (RefuseImport(doc, target, source) != 0) break;
        TypeSourceByTarget(doc, source, *params);
        app::BeginWaitCursor();
        // Fast mode: the indexes go while the records come in; each one the
        // engine reports is noted first and made again afterwards.
        std::vector<NotedIndex> indexes;
        const bool fast = FastImportAllowed(doc, target, source->tables[0]->recordCount) &&
                          NoteIndexes(doc, target, &indexes) && TblDropIndexes(doc, target) == 0;
        if (params->map.options & 0x1) result = TblCopyRecords(doc, target, source, 1, true, params->map, counts);
        else result = TblUpdateMatchingRecords(doc, target, source, 1, params->map, counts);
        if (fast) {
            if (const int s = RebuildIndexes(doc, target, indexes); s != 0)
                Report(s, 0, doc, target, schema::DocGetTable(doc, target)->fileName);
        }
        app::EndWaitCursor();
    } while (false);
    schema::DocDestroy(source, 1);
    schema::DocResetTableCounters(doc);
    ImportParamsFree(std::move(params));
    return result;
}

namespace {

// The map's option word for a mode of the mapping dialog and back: 1 adds
// every record, 2 updates the matching ones, 4 updates them and adds the
// others.
uint32_t MapOptionsOfMode(uint32_t mode) { return mode == 2 ? 0u : mode == 4 ? 0x4u : 0x1u; }
uint32_t ModeOfMapOptions(uint32_t options) { return (options & 0x1) ? 1u : (options & 0x4) ? 4u : 2u; }

// The document's main table: the view's, else table 1.
uint16_t MainTableOf(DocumentRecord* doc) {
    if (const foundsets::ViewDataState* state = foundsets::CurrentDataState();
        state && state->doc == doc && state->mainTable >= 1 && state->mainTable <= doc->tableCount)
        return state->mainTable;
    return 1;
}

}  // namespace

int ImportEditInDialog(DocumentRecord* doc, ImportParams* given) {
    app::FilesServices* files = app::Neighbour().files;
    if (!doc || !given || !files) return 0;
    auto params = ImportParamsCreate(given->segment);
    if (!ImportParamsCopy(params.get(), *given)) {
        ImportParamsFree(std::move(params));
        app::FatalMessageBox(3);
        return 0;
    }
    int status = 0;
    DocumentRecord* source = OpenSourceDocument(params->source, params->format, &status);
    if (!source) {
        ImportParamsFree(std::move(params));
        return 0;
    }
    int result = 0;
    bool built = true;
    if (!params->map.entries || params->map.count == 0) {
        // A driver's table pairs its fields by name, a file the engine reads
        // itself by position.
        const DataSourceTypeRecord* type = TypeOfCode(params->source.typeCode);
        const uint32_t options = params->map.options;
        schemaops::FieldMapFree(params->map.entries);
        params->map.entries = nullptr;
        const uint16_t main = MainTableOf(doc);
        const int s = type && type->libraryKind == kLibraryKindDriver
                          ? schemaops::DocMapFieldIds(doc, main, source, 1, &params->map.entries, &params->map.count,
                                                      schemaops::kMapImportPair)
                          : schemaops::DocMapFieldIdsByPosition(doc, main, source, 1, &params->map.entries,
                                                                &params->map.count, schemaops::kMapImportPair);
        params->map.options = options;
        built = s != schemaops::kMapNoMemory;
    }
    if (built) {
        schemaops::FieldMappingRequest request;
        request.mode = ModeOfMapOptions(params->map.options);
        request.entryCount = params->map.count;
        request.map = &params->map;
        result = files->FileRunFieldMapping(source, doc, 0x36, &request);
        params->map.count = request.entryCount;
        if (result == 1) {
            params->map.options = MapOptionsOfMode(request.mode);
            params->map.keyCount = request.matchCount;
            // The step remembers the source's fields as they are now, so that
            // a later run finds them again by name.
            if (!ImportParamsSetTable(params.get(), *source->tables[0]) || !ImportParamsCopy(given, *params)) {
                app::FatalMessageBox(3);
                result = 0;
            }
        }
    } else {
        app::FatalMessageBox(3);
    }
    schema::DocDestroy(source, 1);
    ImportParamsFree(std::move(params));
    return result;
}

namespace {

ImportSourcePicker installedPicker = nullptr;

}  // namespace

void InstallImportSourcePicker(ImportSourcePicker picker) { installedPicker = picker; }

int ImportChosenFile(DocumentRecord* doc, ImportParams* params, CopyCounts* counts) {
    if (ImportEditInDialog(doc, params) != 1) return 0;
    return ImportRecords(doc, params, 1, counts);
}

namespace {

// The export replaces a table or file of the same name: a table of the
// target's type is deleted through its driver (with its memo and index
// files), anything else as a plain file. 0 when nothing is in the way.
int RemoveOldTarget(const TransferLocation& target, int32_t typeIndex, DocumentRecord* doc) {
    const char* path = target.tableSpec.name;
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return 0;
    schema::ATableSpec tableSpec{};
    std::memcpy(tableSpec.name, path, sizeof tableSpec.name);
    tableSpec.typeIndex = schema::kSourceNoType;
    // The engine's own file sources (text, worksheets) are single files.
    const DataSourceTypeRecord* type = TypeOfCode(target.typeCode);
    const bool singleFile = type && type->libraryKind == kLibraryKindBuiltIn;
    OpenParameterBlock block{};
    TableHandle* handle = nullptr;
    if (!singleFile &&
        XOpenTable(typeIndex, reinterpret_cast<SlotWord>(target.tableSpec.connection), path, &handle, &block) == 0 && handle) {
        tableSpec.typeIndex = typeIndex;
        tableSpec.table = handle;
    }
    const int status = files::FileDeleteTable(&tableSpec);
    if (status == kFileInUse) {
        app::ShowMessageId(IDS_MSG_DELETE_FILE_IN_USE, MB_ICONHAND, {app::MsgArg::Text(path)});
    } else if (status != 0) {
        Report(status, kMsgCannotReplace, doc, 0, path);
    }
    return status;
}

}  // namespace

bool ExportMatchesSourceFile(DocumentRecord* doc, uint16_t sourceTable, const ExportParams& params,
                             uint16_t targetFields) {
    const TableRecord* t = schema::DocGetTable(doc, sourceTable);
    if (!t || !params.target || (params.options & kExportFoundSet)) return false;
    const uint32_t code = params.target->typeCode;
    if (code != t->dataSourceType || code == kTypeCodeNotCopied || code == kTypeCodeSavedQuery) return false;
    if ((t->tableFlags & kTableKeptApart) || t->fieldCount != targetFields) return false;
    uint16_t next = 1;
    for (uint16_t i = 0; params.map.entries && i < params.map.count; ++i) {
        const schemaops::FieldIdMapEntry& e = params.map.entries[i];
        if (!(e.flags & schemaops::kEntryUsed)) continue;
        if (e.sourceId != MakeFieldId(sourceTable, next)) return false;
        ++next;
    }
    return next - 1u == t->fieldCount;
}

namespace {

// Asks the engine to copy the source table's file as the target: when the
// table's own answer (property 9, 1 when it does not say) agrees with the
// choice of copying files (always made for the groupware and server types;
// the setting that could turn it off for the others is not offered, so
// it stays on). 0 when the file was copied.
int CopyWholeFile(TableRecord* source, const TransferLocation& target) {
    SlotWord answer = 1;
    if (XGetTableProperty(source->engineTable, kPropertyWholeCopy, reinterpret_cast<SlotWord>(&answer)) != 0) answer = 1;
    const bool choice = true;
    if ((answer != 0) != choice) return kEngineNotSupported;
    return XCopyTable(source->engineTable, reinterpret_cast<SlotWord>(target.tableSpec.name));
}

}  // namespace

namespace {

// Fields of two tables may share a name: a later one becomes NAME_2,
// NAME_3, ... (kept within ten characters, the shortest limit of the file
// types that take names).
void GiveUniqueName(const FieldRecord* made, uint16_t count, FieldRecord* field) {
    auto taken = [&](const char* name) {
        for (uint16_t i = 0; i < count; ++i)
            if (strcasecmp(made[i].name, name) == 0) return true;
        return false;
    };
    if (!taken(field->name)) return;
    const std::string base = field->name;
    for (int n = 2; n < 1000; ++n) {
        const std::string suffix = "_" + std::to_string(n);
        const size_t keep = std::min(base.size(), suffix.size() < 10 ? 10 - suffix.size() : size_t{0});
        const std::string name = base.substr(0, keep) + suffix;
        if (taken(name.c_str())) continue;
        std::snprintf(field->name, sizeof field->name, "%s", name.c_str());
        return;
    }
}

// A serial number of the source goes on in the new table: the field takes
// a copy of its definition at the source table's next number, and its
// sequence is written when the new table is filled. 0, or a status.
int CarrySerialNumbers(DocumentRecord* doc, uint16_t sourceTable, const FieldRecord& source, DocumentRecord* targetDoc,
                       FieldRecord* field) {
    const schema::AutoEnterRecord* serial = schema::AutoEnterGet(&source);
    if (!serial || serial->kind != schema::kAutoSerial) return 0;
    schema::AutoEnterRecord* copy = schema::AutoEnterCopyTo(serial, targetDoc->segment);
    if (!copy) return kEngineOutOfMemory;
    // Where the source keeps no sequence its definition holds the number.
    schema::AutoEnterNextSerial(schema::DocGetTable(doc, sourceTable), copy);
    if (const int status = schema::AutoEnterBuild(schema::DocGetTable(targetDoc, 1), copy, field); status != 0) {
        schema::AutoEnterFree(copy);
        return status;
    }
    field->optionFlags |= schema::kFieldHasAutoEnter | schema::kFieldWriteSequence;
    return 0;
}

}  // namespace

uint16_t ExportReadingTable(const DocumentRecord* doc, uint16_t mainTable, const schemaops::FieldIdMap& map) {
    uint16_t reading = mainTable, deepest = 1;
    for (uint16_t i = 0; map.entries && i < map.count; ++i) {
        const schemaops::FieldIdMapEntry& e = map.entries[i];
        if (!(e.flags & schemaops::kEntryUsed) || e.sourceId == kNoFieldId) continue;
        const uint16_t table = FieldIdTable(e.sourceId);
        const uint16_t depth = TblJoinDepth(doc, mainTable, table);
        if (depth > deepest) {
            deepest = depth;
            reading = table;
        }
    }
    return reading;
}

bool ExportBuildTargetTable(DocumentRecord* doc, DocumentRecord* targetDoc, ExportParams* params, uint16_t mainTable) {
    TableRecord* t = schema::DocGetTable(targetDoc, 1);
    const DataSourceTypeRecord* type = TypeOfCode(params->target->typeCode);
    const uint16_t n = params->map.entries ? params->map.count : 0;
    auto* fields = t ? static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * (n + 1u))))
                     : nullptr;
    if (!fields) {
        app::FatalMessageBox(3);
        return false;
    }
    std::memset(static_cast<void*>(fields), 0, sizeof(FieldRecord) * (n + 1u));
    uint16_t made = 0;
    for (uint16_t i = 0; i < n; ++i) {
        schemaops::FieldIdMapEntry& e = params->map.entries[i];
        if (!(e.flags & schemaops::kEntryUsed)) continue;
        const FieldRecord* f = schema::FldGetById(doc, e.sourceId);
        const uint32_t valueType = f ? f->dataType & 0xFFFF : 0;
        // A type the target cannot store leaves the field out, and so does
        // a field of a table no join path links to the exported table.
        const bool reached = mainTable == 0 || TblJoinDepth(doc, mainTable, FieldIdTable(e.sourceId)) != 0;
        if (!f || !reached || (type && valueType < 8 && type->capabilities[valueType].storable == 0)) {
            e.flags &= ~schemaops::kEntryUsed;
            e.targetId = kNoFieldId;
            continue;
        }
        FieldRecord& g = fields[made++];
        g.dataType = f->dataType & 0xFFFF;
        g.width = f->width;
        g.decimals = f->decimals;
        std::memcpy(g.name, f->name, sizeof g.name);
        GiveUniqueName(fields, static_cast<uint16_t>(made - 1), &g);
        e.targetId = MakeFieldId(1, made);
        if (const int status = CarrySerialNumbers(doc, FieldIdTable(e.sourceId), *f, targetDoc, &g); status != 0) {
            for (uint16_t k = 0; k < made; ++k) schema::AutoEnterFree(schema::AutoEnterGet(&fields[k]));
            dfreeGFixed(fields);
            if (status == kEngineOutOfMemory) app::FatalMessageBox(3);
            else Report(status, 0, doc, FieldIdTable(e.sourceId), nullptr);
            return false;
        }
    }
    dfreeGFixed(t->fields);
    t->fields = fields;
    t->fieldCount = made;
    return true;
}

namespace {

// The table property naming the table a cached table serves.
constexpr SlotWord kPropertyBaseTable = 2;

// A saved query of the table instead of its records: the engine writes the
// query text over the exported fields and, for a found set, the view's find
// and sort. 1, or the engine's status (reported with the file's name).
int ExportSavedQuery(DocumentRecord* doc, uint16_t sourceTable, const ExportParams& params, bool recordStep) {
    TableRecord* t = schema::DocGetTable(doc, sourceTable);
    const char* path = params.target->tableSpec.name;
    if (!TableIsOpen(t)) return 0;
    // The engine's numbers of the exported fields, in map order; a field of
    // another table cannot be part of the query.
    std::vector<uint32_t> fields;
    for (uint16_t i = 0; params.map.entries && i < params.map.count; ++i) {
        const schemaops::FieldIdMapEntry& e = params.map.entries[i];
        if (!(e.flags & schemaops::kEntryUsed) || FieldIdTable(e.sourceId) != sourceTable) continue;
        if (const FieldRecord* f = schema::FldGetById(doc, e.sourceId)) fields.push_back(f->engineFieldNumber);
    }
    if (fields.empty()) return 0;
    if (app::MacroServices* macros = app::Neighbour().macros; recordStep && macros && macros->MacRecorderIsRecording()) {
        auto step = ExportParamsCreate();
        if (ExportParamsCopy(step.get(), params)) macros->MacRecorderAddStep(kStepKindExport, step.release(), nullptr);
        else ExportParamsFree(std::move(step));
    }
    // A found set: the find that made it and its sort go with the query.
    const ExpressionList* sort = nullptr;
    ExpressionList* conditions = nullptr;
    foundsets::ViewDataState* state = foundsets::CurrentDataState();
    foundsets::FoundSet* set = state && state->doc == doc ? state->foundSet : nullptr;
    if ((params.options & kExportFoundSet) && set && set->mainTable == sourceTable) {
        sort = set->sort;
        const foundsets::FoundSetEntry* entry = foundsets::FoundSetEntryOf(set, sourceTable);
        if (entry && entry->engineFind) {
            conditions = FndGetToken(entry->engineFind, nullptr, sourceTable, 0, doc);
            if (!conditions) {
                app::FatalMessageBox(3);
                return 0;
            }
        }
    }
    // A table the engine serves from a cache is asked through its source.
    TableHandle* handle = t->engineTable;
    SlotWord base = 0;
    if (XGetTableProperty(handle, kPropertyBaseTable, reinterpret_cast<SlotWord>(&base)) == 0 && base != 0)
        handle = reinterpret_cast<TableHandle*>(base);
    const int status = XCreateQuery(handle, reinterpret_cast<SlotWord>(conditions), reinterpret_cast<SlotWord>(sort),
                                    reinterpret_cast<SlotWord>(fields.data()), static_cast<SlotWord>(fields.size()),
                                    reinterpret_cast<SlotWord>(path));
    if (conditions) exprDelS(conditions);
    if (status != 0) {
        Report(status, IDS_MSG_QUERY_FILE_NOT_WRITTEN, doc, sourceTable, path);
        return status;
    }
    return 1;
}

}  // namespace

int ExportRecords(DocumentRecord* doc, uint16_t sourceTable, ExportParams* params, CopyCounts* counts, bool recordStep) {
    if (!doc || !params || !params->target) return 0;
    if (params->target->typeCode == kTypeCodeSavedQuery) return ExportSavedQuery(doc, sourceTable, *params, recordStep);
    const char* path = params->target->tableSpec.name;
    const int32_t typeIndex = TypeIndexOf(params->target->typeCode);
    if (typeIndex < 0) {
        Report(kParamsUnknownType, 0, nullptr, 0, path);
        return 0;
    }
    DocumentRecord* targetDoc = schema::DocCreate("export", 0);
    if (!targetDoc || !tables::TblInitFields(targetDoc, 1)) {
        if (targetDoc) schema::DocDestroy(targetDoc, 1);
        app::ShowMessageId(tables::kMsgNoMemory, MB_ICONHAND, {});
        return 0;
    }
    int result = 0;
    do {
        // A failure was reported there.
        if (!ExportBuildTargetTable(doc, targetDoc, params, sourceTable)) break;
        if (app::MacroServices* macros = app::Neighbour().macros;
            recordStep && macros && macros->MacRecorderIsRecording()) {
            auto step = ExportParamsCreate();
            if (ExportParamsCopy(step.get(), *params)) macros->MacRecorderAddStep(kStepKindExport, step.release(), nullptr);
            else ExportParamsFree(std::move(step));
        }
        TableRecord* t = targetDoc->tables[0];
        const size_t pathLength = strnlen(path, sizeof t->fileName - 1);
        std::memcpy(t->fileName, path, pathLength);
        t->fileName[pathLength] = 0;
        t->dataSourceType = params->target->typeCode;
        t->typeIndex = static_cast<uint32_t>(typeIndex);
        t->connection = params->target->tableSpec.connection;
        if (RemoveOldTarget(*params->target, typeIndex, doc) != 0) break;
        // Nothing to convert: the engine may copy the file itself; a copy it
        // cannot make goes on record by record.
        if (ExportMatchesSourceFile(doc, sourceTable, *params, t->fieldCount) &&
            TableIsOpen(doc->tables[sourceTable - 1]) && CopyWholeFile(doc->tables[sourceTable - 1], *params->target) == 0) {
            result = 1;
            break;
        }
        tables::CreateOptions options;
        if (params->format) FormatOptionsToCreateOptions(*params->format, params->target->typeCode, &options);
        const int created = tables::TblCreateFromDefinition(targetDoc, 1, params->format ? &options : nullptr, false);
        if (created != 0) {
            result = created;
            break;
        }
        // Fields of related tables: one record per row of the view, down
        // the joins to the deepest table mapped. A found set is written in
        // its order; without one the view shows its whole table, read in
        // stored order.
        foundsets::ViewDataState* state = foundsets::CurrentDataState();
        foundsets::FoundSet* set = state && state->doc == doc ? state->foundSet : nullptr;
        const uint16_t reading = ExportReadingTable(doc, sourceTable, params->map);
        if (reading != sourceTable)
            result = TblCopyAlongJoin(targetDoc, 1, doc, sourceTable, reading, params->map, counts);
        else if ((params->options & kExportFoundSet) && set && set->mainTable == sourceTable)
            result = TblCopyFoundSet(targetDoc, 1, doc, set, params->map, counts);
        else
            result = TblCopyRecords(targetDoc, 1, doc, sourceTable, false, params->map, counts);
        if (result != 1) {
            // What was written of a new file goes with it.
            tables::TblDelete(t);
        }
    } while (false);
    schema::DocDestroy(targetDoc, 1);
    return result;
}

DocumentRecord* ConvertDataFileRecords(DocumentRecord* doc, const TransferLocation& target, int* status) {
    *status = 0;
    TableRecord* from = schema::DocGetTable(doc, 1);
    const int32_t typeIndex = TypeIndexOf(target.typeCode);
    if (!TableIsOpen(from) || typeIndex < 0) {
        *status = typeIndex < 0 ? kParamsUnknownType : kEngineNotFound;
        return nullptr;
    }
    DocumentRecord* copy = schema::DocCopySchema(doc, 0, 1);
    if (!copy || copy->tableCount < 1) {
        if (copy) schema::DocDestroy(copy, 1);
        app::ShowMessageId(tables::kMsgNoMemory, MB_ICONHAND, {});
        *status = kEngineOutOfMemory;
        return nullptr;
    }
    TableRecord* t = copy->tables[0];
    for (uint16_t i = 0; i < copy->tableCount; ++i) copy->tables[i]->engineTable = nullptr;
    const size_t pathLength = strnlen(target.tableSpec.name, sizeof t->fileName - 1);
    std::memcpy(t->fileName, target.tableSpec.name, pathLength);
    t->fileName[pathLength] = 0;
    t->dataSourceType = target.typeCode;
    t->typeIndex = static_cast<uint32_t>(typeIndex);
    t->connection = target.tableSpec.connection;
    t->recordCount = 0;
    if ((*status = RemoveOldTarget(target, typeIndex, doc)) != 0 ||
        (*status = tables::TblCreateFromDefinition(copy, 1, nullptr, false)) != 0) {
        schema::DocDestroy(copy, 1);
        return nullptr;
    }
    // Fields pair by position: the new table was made from the same list.
    schemaops::FieldIdMap map;
    if (schemaops::DocMapFieldIdsByPosition(copy, 1, doc, 1, &map.entries, &map.count, schemaops::kMapImportPair) == -1000) {
        *status = kEngineOutOfMemory;
    } else if (TblCopyRecords(copy, 1, doc, 1, false, map) != 1) {
        *status = kMsgCopyFailed;
    }
    schemaops::FieldMapFree(map.entries);
    map.entries = nullptr;
    if (*status != 0) {
        tables::TblDelete(t);
        schema::DocDestroy(copy, 1);
        return nullptr;
    }
    return copy;
}

int TransferServicesImpl::TblImport(void* importRecord, int mode) {
    // The dialogs of the interactive command and of the step editor belong
    // to the files interface; a stored step runs here without them.
    if (!importRecord) {
        // The Import command: the user picks the file, then lines it up.
        DocumentRecord* doc = app::CurrentView().document;
        if (!doc || !installedPicker) return 0;
        auto params = ImportParamsCreate(doc->segment);
        int result = 0;
        if (installedPicker(&params->source, &params->format)) result = ImportChosenFile(doc, params.get());
        ImportParamsFree(std::move(params));
        return result;
    }
    if (mode != 0) {
        // The step editor: a record that names no file yet has the user
        // pick one first, as the Import command does.
        auto* params = static_cast<ImportParams*>(importRecord);
        if (!params->source.tableSpec.name[0] && (!installedPicker || !installedPicker(&params->source, &params->format)))
            return 0;
        return ImportEditInDialog(app::CurrentView().document, params);
    }
    return ImportRecords(app::CurrentView().document, static_cast<ImportParams*>(importRecord), mode);
}

int TransferServicesImpl::TblExport(void* exportRecord, int withoutDialog) {
    auto* params = static_cast<ExportParams*>(exportRecord);
    // The Export command: the user picks the file and the fields.
    if (!params) return ExportThroughDialog();
    // The step editor: the dialog edits the step's settings.
    if (!withoutDialog) return ExportDefineInDialog(params);
    if (!params->target || !params->target->tableSpec.name[0]) return 0;
    DocumentRecord* doc = app::CurrentView().document;
    // The view's main table; without a data state, the first field's table.
    uint16_t main = FieldIdTable(params->map.count && params->map.entries ? params->map.entries[0].sourceId : 0);
    if (const foundsets::ViewDataState* state = foundsets::CurrentDataState();
        state && state->doc == doc && state->mainTable >= 1 && doc && state->mainTable <= doc->tableCount)
        main = state->mainTable;
    if (!doc || main == 0 || main > doc->tableCount) return 0;
    return ExportRecords(doc, main, params);
}

int TransferServicesImpl::TblRefreshLookupTable(DocumentRecord* doc, uint16_t tableId) {
    return transfer::TblRefreshLookupTable(doc, tableId);
}

uint16_t TransferServicesImpl::TblMoveFieldsToNewTable(DocumentRecord* doc, uint16_t tableId) {
    return transfer::TblMoveFieldsToNewTable(doc, tableId);
}

void InstallTransfer() {
    static TransferServicesImpl services;
    records::InstallTransferServices(&services);
}

}  // namespace transfer
