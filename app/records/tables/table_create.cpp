#include "table_create.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "calc_order.h"
#include "engine_errors.h"
#include "error_report.h"
#include "field_lines.h"
#include "message_box.h"
#include "names.h"
#include "neighbours.h"
#include "open_names.h"
#include "platform/win_files.h"
#include "platform/win_memory.h"
#include "platform/win_openfile.h"
#include "preferences.h"
#include "qengine.h"
#include "qengine_sql.h"
#include "auto_enter.h"
#include "batch_reads.h"
#include "rec_pos.h"
#include "schema.h"
#include "table_helpers.h"
#include "table_names.h"
#include "table_open.h"
#include "vlmrexpr.h"

namespace tables {

namespace {

constexpr uint32_t kReportSubCodeTable = 13;
constexpr int kAnswerRetry = 4;
constexpr int kAnswerYes = 6;
constexpr uint32_t kNumberOfTemporaryCopy = 7;
// The engine's property of a type: new tables may be given primary keys.
constexpr SlotWord kPkPropertyNewTableKeys = 6;
// A descriptor's position word marks a field of the new table's key.
constexpr uint32_t kDescriptorKey = 0xFFFFFFFFu;
// The automatic key: a whole number the engine's sequence fills with 1,
// 2, 3 ...
constexpr char kAutomaticKeyName[] = "ID";
constexpr uint32_t kAutomaticKeyWidth = 10;
constexpr int32_t kSequenceMaximum = 0x7FFFFFFF;
constexpr uint32_t kSequenceMinimum = 0x80000000u;

const DataSourceTypeRecord* TypeOf(uint32_t typeIndex) {
    const app::EngineLink& link = app::Engine();
    return link.types && typeIndex < link.typeCount ? &link.types[typeIndex] : nullptr;
}

// The connection word the drivers take: the login behind the table's
// connection record (0 for a local table).
SlotWord DriverConnection(const TableRecord* t) { return t->connection ? t->connection->handle : 0; }

bool IsGroupware(uint32_t typeCode) { return typeCode == kTypeCodeGroupware1 || typeCode == kTypeCodeGroupware2; }

// The name checks of one table's data source, with the options block's
// name bit.
struct NameFitting {
    int typeIndex;
    SlotWord connection;
    uint32_t checkFlags;

    int Check(char* name, uint32_t valueType) const {
        return XChkFldName(typeIndex, connection, 0, name, valueType, checkFlags);
    }
    bool Same(const char* a, const char* b) const {
        const int r = XCmpFldNm(typeIndex, connection, a, b);
        return r == 1 || (r != 0 && strcasecmp(a, b) == 0);
    }
    // The longest name the data source takes for the type (at most a field
    // record's), found by shortening a name it calls too long.
    size_t MaxLength(uint32_t valueType) const {
        size_t length = sizeof FieldRecord::name - 1;
        for (; length > 1; --length) {
            char probe[sizeof FieldRecord::name] = {};
            std::memset(probe, 'N', length);
            if (Check(probe, valueType) != kEngineNameTooLong) break;
        }
        return length;
    }
};

NameFitting* currentFitting = nullptr;
int FittingConvert(int, char* name) { return currentFitting ? XFldNmConvert(currentFitting->typeIndex, currentFitting->connection, name) : 0; }
int FittingCheck(int, char* name, uint32_t type) { return currentFitting ? currentFitting->Check(name, type) : 0; }
bool FittingCanCreate(int, uint32_t) { return true; }

// Fits descriptor i's name: cut, converted, repaired while refused, then
// made unique among the descriptors before it.
void FitName(const NameFitting& fitting, std::vector<FieldDescriptor>& d, size_t i) {
    char name[sizeof FieldRecord::name] = {};
    std::memcpy(name, d[i].name, sizeof name - 1);
    const size_t max = fitting.MaxLength(d[i].valueType);
    name[max] = '\0';
    XFldNmConvert(fitting.typeIndex, fitting.connection, name);
    if (fitting.Check(name, d[i].valueType) != 0) {
        currentFitting = const_cast<NameFitting*>(&fitting);
        const fields::FieldNameRules rules{&FittingConvert, &FittingCheck, &FittingCanCreate};
        fields::FieldNameRepair(name, d[i].valueType, fitting.typeIndex, rules);
        currentFitting = nullptr;
    }
    const auto taken = [&](const char* candidate) {
        for (size_t j = 0; j < i; ++j)
            if (fitting.Same(d[j].name, candidate)) return true;
        return false;
    };
    const std::string base = name;
    for (int n = 2; taken(name) && n < 10000; ++n) {
        const std::string suffix = "_" + std::to_string(n);
        const size_t keep = std::min(base.size(), max > suffix.size() ? max - suffix.size() : 0);
        std::snprintf(name, sizeof name, "%s%s", base.substr(0, keep).c_str(), suffix.c_str());
    }
    std::memcpy(d[i].name, name, sizeof d[i].name);
}

// The descriptor of a field as the new table gets it; false when the
// field is left out.
bool Describe(const FieldRecord& f, const DataSourceTypeRecord& type, bool temporary, FieldDescriptor* d) {
    *d = FieldDescriptor{};
    d->valueType = f.dataType & 0xFFFF;
    d->declaredLength = f.width;
    d->decimals = f.decimals > 0 ? static_cast<uint32_t>(f.decimals) : 0;
    std::memcpy(d->name, f.name, sizeof d->name);
    d->name[sizeof d->name - 1] = '\0';
    if (d->valueType == kValueNumber && temporary) d->valueType = kNumberOfTemporaryCopy;
    if (d->valueType == kValueText && !temporary && type.textFileKind == 1) {
        const uint32_t widest = type.capabilities[kValueText].maxLength;
        if (widest && d->declaredLength > widest) d->declaredLength = widest;
    }
    if (d->valueType == kValuePicture) {
        if (type.textFileKind == 2) return false;
        if (!IsGroupware(type.typeCode)) d->valueType = kValueMemo;
    }
    return true;
}

// Places a fixed-length field at the column and width its layout entry
// gives (entries found by name; a field without one is left as it is).
void PlaceInLayout(const CreateOptions& options, FieldDescriptor* d) {
    for (uint32_t i = 0; options.fixedLayout && i < options.fixedLayoutCount; ++i) {
        const FixedLengthFieldRecord& e = options.fixedLayout[i];
        char name[sizeof e.name + 1] = {};
        std::memcpy(name, e.name, sizeof e.name);
        if (strcasecmp(name, d->name) != 0) continue;
        d->valueSlot = e.startColumn;
        d->declaredLength = e.width;
        return;
    }
}

// Marks the descriptors of the fields the key list's table keys (the
// field's engine number there); false when the list's table has no keys.
bool MarkKeysFromList(TableHandle* keyList, const TableRecord& t, const std::vector<uint16_t>& sourceField,
                      std::vector<FieldDescriptor>& d) {
    bool marked = false;
    for (size_t i = 0; i < d.size(); ++i) {
        const int r = XIsKeyField(keyList, static_cast<SlotWord>(t.fields[sourceField[i]].engineFieldNumber & 0xFFFF));
        if (r == kEngineNotSupported) return false;
        d[i].nativePosition = r != 0 ? kDescriptorKey : 0;
        marked |= r != 0;
    }
    return marked;
}

// Asks the user for the key of a table whose fields name none: the chosen
// fields marked, or an automatic key wanted (true in *automatic). 0, or
// kStatusKeyCancelled. Without the dialog kit the automatic key serves.
int AskForKey(const TableRecord& t, std::vector<FieldDescriptor>& d, bool* automatic) {
    *automatic = false;
    std::vector<const char*> names;
    for (const FieldDescriptor& f : d) names.push_back(f.name);
    std::vector<uint8_t> chosen(d.size() + 1, 0);
    const char* table = t.displayName[0] ? t.displayName : t.fileName;
    app::DialogKitServices* kit = app::Neighbour().dialogs;
    const int answer = kit ? kit->TableKeyDialog(table, names.data(), static_cast<int>(names.size()), chosen.data())
                           : -1;
    if (answer == kKeyAnswerCancel) return kStatusKeyCancelled;
    if (answer == kKeyAnswerChosen) {
        bool any = false;
        for (size_t i = 0; i < d.size(); ++i) {
            d[i].nativePosition = chosen[i] ? kDescriptorKey : 0;
            any |= chosen[i] != 0;
        }
        if (any) return 0;
    }
    *automatic = true;
    return 0;
}

// Puts the automatic key in front of the fields: a whole number named so
// that it clashes with none of them.
void AddAutomaticKey(const NameFitting& fitting, std::vector<FieldDescriptor>& d) {
    FieldDescriptor key{};
    key.valueType = kValueNumber;
    key.declaredLength = kAutomaticKeyWidth;
    std::snprintf(key.name, sizeof key.name, "%s", kAutomaticKeyName);
    key.nativePosition = kDescriptorKey;
    d.push_back(key);
    FitName(fitting, d, d.size() - 1);
    std::rotate(d.begin(), d.end() - 1, d.end());
}

// The automatic key's sequence, counting from 1, and the serial auto-enter
// of its field record that hands its values out. False when either cannot
// be made (the key then stays, to be typed in).
bool StartAutomaticKey(TableRecord* t, const char* keyName) {
    FieldRecord* key = nullptr;
    for (uint16_t i = 0; t->fields && i < t->fieldCount && !key; ++i)
        if (std::strcmp(t->fields[i].name, keyName) == 0) key = &t->fields[i];
    if (!key || (key->dataType & 0xFFFF) != kValueNumber) return false;
    int32_t sequence = 0;
    if (XWriteSequence(t->engineTable, reinterpret_cast<SlotWord>(&sequence),
                       static_cast<SlotWord>(key->engineFieldNumber & 0xFFFF), 1, kSequenceMaximum,
                       static_cast<SlotWord>(kSequenceMinimum), 1, 1) != 0)
        return false;
    return schema::TblSyncFieldSequence(t, key) == 1 && schema::AutoEnterGet(key) != nullptr;
}

void ReportCreateFailure(DocumentRecord* doc, uint16_t tableId, const TableRecord* t, int status, int* answer) {
    app::ErrorReportRecord r;
    r.subCode = kReportSubCodeTable;
    r.status = status;
    r.messageId = kMsgCannotCreateTable;
    r.document = doc;
    r.tableId = tableId;
    r.typeIndex = t->typeIndex;
    r.msgArg1 = app::MsgArg::Text(t->fileName);
    *answer = app::ReportError(&r);
}

void DropEngineTable(TableRecord* t) {
    if (TableIsOpen(t)) XDeleteTable(t->engineTable);
    t->engineTable = nullptr;
}


// Makes the engine table of the record `t` (failures reported as table
// `tableId` of the document).
int CreateFromDefinition(DocumentRecord* doc, uint16_t tableId, TableRecord* t, const CreateOptions* options,
                         bool temporary, TableHandle* keyList) {
    t->engineTable = nullptr;
    uint32_t typeIndex = 0;
    if (!schema::DsTypeFindIndex(&typeIndex, t->dataSourceType)) return -9996;
    const DataSourceTypeRecord* type = TypeOf(typeIndex);
    if (!type) return -9996;
    t->typeIndex = typeIndex;

    CreateOptions block = options ? *options : CreateOptions{};
    const bool textFile = type->textFileKind != 0;
    if (!options && type->textFileKind == 2) {
        auto* bytes = reinterpret_cast<uint8_t*>(block.words);
        bytes[0] = ',';
        bytes[5] = 1;
    }
    SlotWord keysAnswer = 0;
    const bool keys = XGetPKProperty(static_cast<int>(typeIndex), kPkPropertyNewTableKeys,
                                     DriverConnection(t),
                                     reinterpret_cast<SlotWord>(&keysAnswer)) == 0;
    // A text file's options are its format, not flags. Names follow the OEM
    // rules when the type asks for them or the user chose them (816).
    if (!temporary && !textFile && ((type->dbaseCap376 & 1) || app::PrefIsNonDefaultChoice()))
        block.words[0] |= kCreateCheckNames;

    std::vector<FieldDescriptor> descriptors;
    descriptors.reserve(static_cast<size_t>(t->fieldCount) + 1);
    std::vector<uint16_t> sourceField, leftOut;
    for (uint16_t i = 0; t->fields && i < t->fieldCount; ++i) {
        if (!t->fields[i].name[0]) continue;
        FieldDescriptor d;
        if (!Describe(t->fields[i], *type, temporary, &d)) {
            leftOut.push_back(i);
            continue;
        }
        if (type->textFileKind == 1) PlaceInLayout(block, &d);
        descriptors.push_back(d);
        sourceField.push_back(i);
    }
    const NameFitting fitting{static_cast<int>(typeIndex), DriverConnection(t),
                              textFile ? 0 : block.words[0] & kCreateCheckNames};
    for (size_t i = 0; i < descriptors.size(); ++i) FitName(fitting, descriptors, i);

    bool automaticKey = false;
    if (keys) {
        const bool listed = keyList && MarkKeysFromList(keyList, *t, sourceField, descriptors);
        if (!listed) {
            for (FieldDescriptor& d : descriptors) d.nativePosition = 0;
            if (const int asked = AskForKey(*t, descriptors, &automaticKey)) return asked;
        }
        if (automaticKey) AddAutomaticKey(fitting, descriptors);
    }
    // The automatic key is the first descriptor; the table's fields follow.
    const size_t firstField = automaticKey ? 1 : 0;

    // On a server the name is a category and an object: the category is
    // opened first, the table made in it.
    std::string engineName = t->fileName;
    if (t->connection) {
        char category[MAX_PATH + 1] = {}, object[MAX_PATH + 1] = {};
        app::Neighbour().files->FileSplitDataSourcePath(static_cast<int>(typeIndex), t->fileName, category, object);
        if (object[0]) engineName = object;
        if (category[0]) {
            const int opened = XOpenCategory(static_cast<int>(typeIndex), DriverConnection(t), 0,
                                             reinterpret_cast<SlotWord>(category));
            if (opened != 0) return opened;
        }
    }

    TableHandle* handle = nullptr;
    int status = 0;
    for (;;) {
        OpenParameterBlock engineBlock{};
        if (textFile) {
            std::memcpy(engineBlock.words, block.words, sizeof block.words);
        } else {
            for (int w = 0; w < 5; ++w) engineBlock.words[w] = block.words[w];
            engineBlock.words[1] = t->dataSourceType;
        }
        handle = nullptr;
        status = XCreateTable(static_cast<int>(typeIndex), DriverConnection(t), engineName.c_str(),
                              static_cast<SlotWord>(descriptors.size()),
                              reinterpret_cast<SlotWord>(descriptors.data()), &handle, &engineBlock);
        if (status == 0 && handle) break;
        if (status == 0) status = -1001;
        int answer = 0;
        ReportCreateFailure(doc, tableId, t, status, &answer);
        if (status >= kKeepableFirst && status <= kKeepableLast) {
            if (answer == kAnswerYes && handle) {
                status = 0;
                break;
            }
            if (handle) XDeleteTable(handle);
            return status;
        }
        if (handle) XDeleteTable(handle);
        handle = nullptr;
        if (answer != kAnswerRetry) return status;
    }

    // The fitted names are the fields' names from now on; a field the file
    // could not take is no field of the table (its place stays, so that the
    // other fields keep their ids). The old names come back on failure.
    std::vector<std::string> oldNames;
    for (uint16_t i = 0; t->fields && i < t->fieldCount; ++i) oldNames.emplace_back(t->fields[i].name);
    for (size_t i = firstField; i < descriptors.size(); ++i)
        std::memcpy(t->fields[sourceField[i - firstField]].name, descriptors[i].name, sizeof t->fields[0].name);
    for (uint16_t i : leftOut) t->fields[i].name[0] = '\0';
    t->engineTable = handle;
    if (const char* made = XTableName(handle); made && *made)
        std::snprintf(t->fileName, sizeof t->fileName, "%s", made);
    if (temporary) t->tableFlags |= schema::kTableTemporary;
    if (!docopen::TblLoadFieldList(t, 1) || !schema::TblAllocRecordBuffer(t)) {
        app::ShowMessageId(kMsgNoMemory, MB_ICONHAND, {});
        DropEngineTable(t);
        for (uint16_t i = 0; t->fields && i < t->fieldCount && i < oldNames.size(); ++i)
            std::snprintf(t->fields[i].name, sizeof t->fields[i].name, "%s", oldNames[i].c_str());
        return kStatusNoFieldList;
    }
    t->recordCount = 0;
    if (automaticKey) StartAutomaticKey(t, descriptors.front().name);
    return 0;
}

}  // namespace

int TblCreateFromDefinition(DocumentRecord* doc, uint16_t tableId, const CreateOptions* options, bool temporary,
                            TableHandle* keyList) {
    TableRecord* t = schema::DocGetTable(doc, tableId);
    if (!t || tableId > doc->tableCount) return kStatusNoFieldList;
    if (const int status = CreateFromDefinition(doc, tableId, t, options, temporary, keyList)) return status;
    fields::TblRebuildFieldInfo(doc, tableId);
    return 0;
}

TableRecord* TblCreateTempCopy(DocumentRecord* doc, uint16_t tableId, int* status) {
    int ignored = 0;
    int& result = status ? *status : ignored;
    result = kStatusNoMemory;
    const TableRecord* source = schema::DocGetTable(doc, tableId);
    if (!source || tableId > doc->tableCount) {
        result = kStatusNoFieldList;
        return nullptr;
    }
    auto* copy = static_cast<TableRecord*>(SubAlloc(schema::kZeroFill, sizeof(TableRecord), doc->segment));
    if (!copy) return nullptr;
    copy->tableId = tableId;
    if (schema::TblCopyDefinition(source, copy, doc->segment, 0) != 0) {
        schema::TblFreeRecord(doc, copy);
        schema::DocHeapFree(copy);
        return nullptr;
    }
    // Only the fields travel: no alias group, no stored query, a local file.
    copy->tableFlags = 0;
    copy->connection = nullptr;
    copy->connectionNumber = 0;
    copy->dataSourceType = kTypeCodeDbase4;
    // Named in capitals, as dBASE files are.
    std::string base = source->displayName[0] ? source->displayName : "TEMP";
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    char path[MAX_PATH] = {};
    if (TblTempPath(path, sizeof path, base.c_str(), true) != 0) {
        result = -1;
        schema::TblFreeRecord(doc, copy);
        schema::DocHeapFree(copy);
        return nullptr;
    }
    std::snprintf(copy->fileName, sizeof copy->fileName, "%s", path);
    result = CreateFromDefinition(doc, tableId, copy, nullptr, true, nullptr);
    // The driver names its file "X.dbf"; the file layer finds the claimed
    // "X.DBF" under that name, so the claimed path is the file on disk.
    if (result == 0) std::snprintf(copy->fileName, sizeof copy->fileName, "%s", path);
    if (result != 0) {
        // The claimed name goes with the failed copy.
        DeleteFileA(path);
        schema::TblFreeRecord(doc, copy);
        schema::DocHeapFree(copy);
        return nullptr;
    }
    return copy;
}

void TblFreeTempCopy(DocumentRecord* doc, TableRecord* copy) {
    if (!copy) return;
    const std::string path = copy->fileName;
    // A temporary table's engine table is deleted with its record.
    schema::TblFreeRecord(doc, copy);
    schema::DocHeapFree(copy);
    if (!path.empty()) DeleteFileA(path.c_str());
}

uint16_t TblAppendNew(DocumentRecord* doc) {
    TableRecord* t = doc ? schema::DocAppendTable(doc) : nullptr;
    return t ? t->tableId : 0;
}

FieldRecord* TblInitFields(DocumentRecord* doc, uint16_t tableId) {
    TableRecord* t = schema::DocGetTable(doc, tableId);
    if (!t) return nullptr;
    auto* fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord)));
    if (!fields) return nullptr;
    if (t->fields) {
        for (uint16_t i = 0; i < t->fieldCount; ++i) schema::FldFreeContents(&t->fields[i]);
        dfreeGFixed(t->fields);
    }
    t->fields = fields;
    t->fieldCount = 0;
    docopen::TblMakeUniqueName(doc, tableId);
    return fields;
}

int TblDelete(TableRecord* table) {
    if (!table) return 0;
    if (table->dataSourceType == kTypeCodeSavedQuery) {
        const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        OFSTRUCT of{};
        const HFILE r = OpenFile(table->fileName, &of, OF_DELETE);
        SetErrorMode(oldMode);
        return r == HFILE_ERROR ? of.nErrCode : 0;
    }
    if (!TableIsOpen(table)) return 0;
    const int status = XDeleteTable(table->engineTable);
    if (status == 0) table->engineTable = nullptr;
    return status;
}

bool TblHasKeySupport(DocumentRecord* doc, uint16_t tableId) {
    const TableRecord* t = schema::DocGetTable(doc, tableId);
    if (!t) return false;
    if (IsGroupware(t->dataSourceType)) return true;
    SlotWord answer = 0;
    return XGetPKProperty(static_cast<int>(t->typeIndex), 1, 0, reinterpret_cast<SlotWord>(&answer)) == 0;
}

bool TblHasNoNamedFields(DocumentRecord* doc, uint16_t tableId) {
    const TableRecord* t = schema::DocGetTable(doc, tableId);
    for (uint16_t i = 0; t && t->fields && i < t->fieldCount; ++i)
        if (t->fields[i].name[0]) return false;
    return true;
}

bool TblTypeOptionOn(DocumentRecord* doc, uint16_t tableId) {
    const TableRecord* t = schema::DocGetTable(doc, tableId);
    if (!t || !(doc->optionBits & kDocOptionStrictNames)) return false;
    uint32_t typeIndex = 0;
    const DataSourceTypeRecord* type = schema::DsTypeFindIndex(&typeIndex, t->dataSourceType) ? TypeOf(typeIndex) : nullptr;
    return type && type->dbaseCap376 != 0;
}

int ViewGetRowForm(DocumentRecord* doc, const app::RecPosBufferData* row, char* form) {
    const uint16_t main = app::CurrentMainTable();
    TableRecord* t = schema::DocGetTable(doc, main);
    if (!form || !row || !t || main > doc->tableCount || !TableIsOpen(t) || t->recordImageSize < 2 ||
        app::RecPosStatus(doc, row, main) != app::kRowLoaded)
        return -1;
    const uint8_t* image = app::RecPosImage(doc, row, main);
    if (!image) return -1;
    std::string id = rows::RecordKey(t, image + 1, t->recordImageSize - 1u);
    if (id.empty()) return -1;
    // The engine takes the whole id, whatever its width.
    if (id.size() < t->engineTable->recordIdSize) id.resize(t->engineTable->recordIdSize, '\0');
    return XGetRowForm(t->engineTable, reinterpret_cast<SlotWord>(id.data()), reinterpret_cast<SlotWord>(form));
}

int TblGetEngineIds(DocumentRecord* doc, uint16_t tableId, uint32_t* a, uint32_t* b) {
    const TableRecord* t = schema::DocGetTable(doc, tableId);
    if (!t) return -1;
    if (a) *a = t->storedEngineWords[0];
    if (b) *b = t->storedEngineWords[1];
    return 0;
}

void TblSetEngineWords(DocumentRecord* doc, uint16_t tableId, uint32_t a, uint32_t b) {
    TableRecord* t = schema::DocGetTable(doc, tableId);
    if (!t) return;
    t->storedEngineWords[0] = a;
    t->storedEngineWords[1] = b;
}


}  // namespace tables
