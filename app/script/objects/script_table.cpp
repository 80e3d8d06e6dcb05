/*
 * Answers a script's property reads and method calls on one table of a document. Dispatch passes
 * each message through the class gate, then sends property reads to GetProperty and method calls
 * to CallMethod, which sorts them by id into field information, input settings, field changes,
 * default values and validations. Reads come mostly from the table and field records, while
 * changes are packed into a small structure and handed to the shared set of service functions,
 * each tested for null before it is called. Wrappers are found by the table's address, so one must
 * be released through ScrReleaseTableWrapper when its table goes.
 */
#include "script_table.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "class_protocol.h"
#include "message_box.h"
#include "script_document.h"
#include "script_members.h"
#include "script_registry.h"

namespace app::script {

using namespace scriptengine;

namespace {

enum TableProperty : uint32_t {
    kTblFileName = 45000,
    kTblTableName = 45001,
    kTblNumFields = 45002,
    kTblNumRecords = 45003,
    kTblFieldNames = 45004,
    kTblParent = 45005,
    kTblPath = 45006,
    kTblFullName = 45007,
};
// These ids overlap the property ids: 45002 is NumFields as a property and GetFieldType as a
// method. Only the message tells them apart, so an id must not be looked up without it. CallMethod
// also tests the IME and furigana ids as one range, which therefore has to stay unbroken.
enum TableMethod : uint32_t {
    kTblGetFieldType = 45002,
    kTblGetFieldSize = 45003,
    kTblGetFieldOptions = 45004,
    kTblGetFieldFormula = 45005,
    kTblGetIMEState = 45006,
    kTblGetIMEMode = 45007,
    kTblGetFuriganaMode = 45008,
    kTblGetFuriganaField = 45009,
    kTblSetIME = 45010,
    kTblSetFurigana = 45011,
    kTblCreateField = 45012,
    kTblModifyField = 45013,
    kTblDeleteField = 45014,
    kTblGetDefaultValue = 45015,
    kTblSetDefaultValue = 45016,
    kTblAddValidation = 45017,
    kTblDeleteValidation = 45018,
    kTblPrintFields = 45019,
};
constexpr int kImeStates = 3, kImeModes = 6, kFuriganaModes = 3;
constexpr int32_t kFirstValidationConstant = 0x3F100260;
constexpr int kValidationKinds = 6;
constexpr int kValidRangeKind = 1, kValidListKind = 3;
constexpr size_t kListItemMax = 254;

// Default-value constants: 0x3F100250 plus the auto-enter kind, as the
// constants' names (VlmNothing, VlmPreviousRecord, VlmSerialNumber ...) say.
constexpr int32_t kFirstDefaultConstant = 0x3F100250;
// The position in this array is the kind itself, so the order must not change. The kKind numbers
// below index the same list: kKindData, 5, is VlmData.
constexpr const char* kDefaultKindNames[] = {"VlmNothing",         "VlmPreviousRecord",   "VlmSerialNumber",
                                             "VlmCreationDate",    "VlmCreationTime",     "VlmData",
                                             "VlmCreationFormula", "VlmModificationDate", "VlmModificationTime",
                                             "VlmModificationFormula"};
constexpr int kKindSerial = 2, kKindData = 5, kKindCreationFormula = 6, kKindModificationFormula = 9;

// Document data types 0 to 6 and their kind constants.
constexpr int32_t kTypeConstants[] = {kFieldConstNumber, kFieldConstText,    kFieldConstDate,   kFieldConstTime,
                                      kFieldConstMemo,   kFieldConstBoolean, kFieldConstPicture};
constexpr uint32_t kDataTypeText = 1;

// One set of services shared by all table wrappers, built on first use so that it does not depend
// on the start-up order of other globals. Members may be empty until SetScrTableServices fills
// them.
ScrTableServices& TableServices() {
    static ScrTableServices services;
    return services;
}

// The whole payload is cleared first, because the 16-bit case writes only part of it and would
// otherwise leave old bits beside the value. A null record is ignored. Callers pass -1 for true
// and 0 for false.
void SetTableResult(ScrValueRecord* record, uint16_t tag, int32_t value) {
    if (!record) return;
    record->payload.bits = 0;
    if (tag == kRecInteger || tag == kRecBoolean) record->payload.i16 = static_cast<int16_t>(value);
    else record->payload.i32 = value;
    record->tag = tag;
}

// An argument passed by reference holds a variable, and the value to test is then the variable's.
// Code that looks at a tag must go through here, or it would see the reference instead of the
// value's type.
const ScrValueRecord& TableArgument(ScrValueRecord& record) {
    const ScrValueRecord* variable = ScrArgumentVariable(record);
    return variable ? *variable : record;
}

// An argument may be counted and still not be given: an empty value has tag 0, and a skipped one
// carries the kRecOmitted bit. Callers test the argument count first, since this reads the record.
bool TableArgumentGiven(ScrValueRecord& record) {
    const ScrValueRecord& r = TableArgument(record);
    return r.tag != 0 && !(r.tag & kRecOmitted);
}

// A number argument as a real (Size keeps its fraction).
double TableRealArgument(ScrValueRecord& record) {
    const ScrValueRecord& r = TableArgument(record);
    if (r.tag == kRecDouble) return r.payload.number;
    if (r.tag == kRecSingle) return r.payload.single;
    // Text must be a number up to its last character: "2.5" gives 2.5, while "2.5x" stops at the x
    // and gives -1.
    if (r.tag == kRecString && r.payload.string) {
        char* end = nullptr;
        const double value = std::strtod(r.payload.string, &end);
        return end && *end == '\0' ? value : -1;
    }
    return static_cast<double>(ScrArgumentNumber(record));
}

// A double is compared as it stands, so 0.25 counts as true without first being made a whole
// number.
bool TableTruthArgument(ScrValueRecord& record) {
    const ScrValueRecord& r = TableArgument(record);
    if (r.tag == kRecDouble) return r.payload.number != 0;
    return ScrArgumentNumber(record) != 0;
}

// The name sits in a fixed array, and the bounded length keeps the read inside it even when the
// name fills it with no closing zero.
std::string TablePathOf(const TableRecord* table) {
    return std::string(table->fileName, strnlen(table->fileName, sizeof table->fileName));
}

// Gives the offset just past the last separator, so one number splits a path in two. For
// C:\Data\Orders.tbl it is 8: the first 8 characters are the folder with its separator, the rest
// the file name. Without a separator it is 0, which makes the folder empty and the whole text the
// name.
size_t TableFolderEnd(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? 0 : slash + 1;
}

// A field id joins a table id and a field's place, both counted from 1, hence the - 1 on each
// array access. The calculated and variable tables have ids of their own and are tried before the
// numbered ones. An unknown table, a table without fields or a place past fieldCount gives null.
// The result points into the table's own array, so it must not be kept across a change of fields.
const FieldRecord* TableFieldOf(DocumentRecord* doc, uint32_t id) {
    const uint16_t tableId = FieldIdTable(id), index = FieldIdIndex(id);
    const TableRecord* table = nullptr;
    if (tableId == kTableCalculated) table = doc->calcTable;
    else if (tableId == kTableVariable) table = doc->variableTable;
    else if (tableId >= 1 && tableId <= doc->tableCount) table = doc->tables[tableId - 1];
    if (!table || !table->fields || index < 1 || index > table->fieldCount) return nullptr;
    return &table->fields[index - 1];
}

}  // namespace

// The subtraction is done in 64 bits because a script may pass any 32-bit number, and a large
// negative one would overflow. 0x3F100263 gives 3, the list kind; anything outside the six kinds
// gives -1.
int ScrValidationKindOf(int32_t constant) {
    const int64_t at = static_cast<int64_t>(constant) - kFirstValidationConstant;
    return at >= 0 && at < kValidationKinds ? static_cast<int>(at) : -1;
}

// 0x3F100255 gives 5 and 0x3F100259 gives 9, the last kind; 0x3F10025A is already outside and
// gives -1.
int ScrDefaultKindOf(int32_t constant) {
    const int64_t at = static_cast<int64_t>(constant) - kFirstDefaultConstant;
    return at >= 0 && at < static_cast<int64_t>(std::size(kDefaultKindNames)) ? static_cast<int>(at) : -1;
}

// A kind outside the list reads as the first name, so callers never get null.
const char* ScrDefaultKindName(int kind) {
    return kind >= 0 && kind < static_cast<int>(std::size(kDefaultKindNames)) ? kDefaultKindNames[kind] : kDefaultKindNames[0];
}

// Only the low 16 bits of the stored type name the kind, so the high ones are dropped before the
// lookup. A type past the list gives 0.
int32_t ScrFieldTypeConstant(uint32_t dataType) {
    const uint32_t type = dataType & 0xFFFF;
    return type < std::size(kTypeConstants) ? kTypeConstants[type] : 0;
}

// The reverse of ScrFieldTypeConstant. It returns -1 for an unknown constant, because 0 is a real
// data type here.
int ScrFieldDataType(int32_t constant) {
    for (size_t type = 0; type < std::size(kTypeConstants); ++type)
        if (kTypeConstants[type] == constant) return static_cast<int>(type);
    return -1;
}

// Only addresses are compared and the table itself is never read, so a pointer the document no
// longer lists simply gives 0. Numbered tables are counted from 1, which leaves 0 free to mean
// that the table is not in the document.
uint16_t ScrTableIdOf(const DocumentRecord* doc, const TableRecord* table) {
    if (!doc || !table) return 0;
    if (table == doc->calcTable) return kTableCalculated;
    if (table == doc->variableTable) return kTableVariable;
    for (uint16_t t = 0; doc->tables && t < doc->tableCount; ++t)
        if (doc->tables[t] == table) return static_cast<uint16_t>(t + 1);
    return 0;
}

void SetScrTableServices(const ScrTableServices& services) { TableServices() = services; }
const ScrTableServices& ScrTableServicesInUse() { return TableServices(); }

// Cut to kScriptNameMax characters, unlike the TableName property, which returns the stored name
// whole.
std::string AScriptTable::ScriptName() const {
    if (!table_) return {};
    return std::string(table_->displayName, strnlen(table_->displayName, sizeof table_->displayName))
        .substr(0, kScriptNameMax);
}

ScrIdentity AScriptTable::Identity() {
    ScrIdentity identity = AScriptObject::Identity();
    identity.classNumber = kClassTable;
    return identity;
}

// A message the gate refuses ends here with 0. Property reads and method calls need a block, since
// it is cast and used at once; without one they go to the general dispatch like the other
// messages.
uint32_t AScriptTable::Dispatch(void* context, uint32_t message, void** slot, void* block) {
    if (!ScrClassGate(context, message, slot, block, kClassTable)) return 0;
    if (block && message == kMsgGetProperty) return GetProperty(context, *static_cast<ScrPropertyBlock*>(block));
    if (block && message == kMsgCallMethod) return CallMethod(context, message, slot, *static_cast<ScrMethodBlock*>(block));
    return ScrDispatchMessage(this, context, message, slot, block);
}

// When the table has left its document TableId() is 0, and the record is left as it came in. That
// test has to come before the path is read, because everything after it uses table_.
uint32_t AScriptTable::GetProperty(void* context, ScrPropertyBlock& get) {
    ScrValueRecord* record = get.record;
    if (!record || !TableId()) return 0;
    const std::string path = TablePathOf(table_);
    switch (get.id) {
    case kTblFileName: ScrMakeStringValue(context, path.substr(TableFolderEnd(path)), record, true); return 0;
    case kTblTableName:
        ScrMakeStringValue(context, std::string(table_->displayName, strnlen(table_->displayName, sizeof table_->displayName)),
                           record, true);
        return 0;
    case kTblNumFields: SetTableResult(record, kRecInteger, table_->fieldCount); return 0;
    case kTblNumRecords: SetTableResult(record, kRecLong, table_->recordCount); return 0;
    case kTblFieldNames: {
        std::vector<std::string> names;
        for (uint16_t i = 0; table_->fields && i < table_->fieldCount; ++i)
            names.emplace_back(table_->fields[i].name, strnlen(table_->fields[i].name, sizeof table_->fields[i].name));
        ScrMakeStringArrayValue(context, names, record);
        return 0;
    }
    case kTblParent: ScrMakeObjectValue(ScrDocumentWrapper(doc_, true), record); return 0;
    case kTblPath: ScrMakeStringValue(context, path.substr(0, TableFolderEnd(path)), record, true); return 0;
    case kTblFullName: ScrMakeStringValue(context, path, record, true); return 0;
    // Ids that are not the table's own go to the general dispatch, with the message number put
    // back because this method is not given it.
    default: return ScrDispatchMessage(this, context, kMsgGetProperty, nullptr, &get);
    }
}

uint32_t AScriptTable::CallMethod(void* context, uint32_t message, void** slot, ScrMethodBlock& call) {
    // The mark bit is removed only for the comparisons here; the call block keeps its id unchanged
    // for the general dispatch.
    const uint32_t method = call.id & ~kMethodMark;
    switch (method) {
    // This list decides which ids are the table's own, before anything is checked or reported. A
    // new method has to be added here as well as to its handler, or it goes to the general
    // dispatch. The handler tests below then have to claim it, because whatever they leave reaches
    // FieldInformation.
    case kTblGetFieldType:
    case kTblGetFieldSize:
    case kTblGetFieldOptions:
    case kTblGetFieldFormula:
    case kTblCreateField:
    case kTblModifyField:
    case kTblDeleteField:
    case kTblGetDefaultValue:
    case kTblSetDefaultValue:
    case kTblAddValidation:
    case kTblDeleteValidation:
    case kTblGetIMEState:
    case kTblGetIMEMode:
    case kTblGetFuriganaMode:
    case kTblGetFuriganaField:
    case kTblSetIME:
    case kTblSetFurigana:
    case kTblPrintFields: break;
    default: return ScrDispatchMessage(this, context, message, slot, &call);
    }
    // Only the table's own methods report a missing table, as the others have already left. The
    // handlers below rely on this test and use table_ and doc_ without repeating it.
    if (!TableId()) {
        ShowMessageId(kErrObjectGone, MB_OK | MB_ICONSTOP, {});
        return 0;
    }
    // Record 0 receives the result and the arguments start at record 1, so nothing can be done or
    // answered without the array.
    if (!call.records) return 0;
    if (method == kTblPrintFields) {
        // The table is found again by its name; gone, nothing is printed.
        if (TableServices().printFields) TableServices().printFields(doc_, TableId());
        SetTableResult(call.records, kRecInteger, -1);
        return 0;
    }
    // A range test that covers the ids from 45006 to 45011, the four reads and the two setters.
    if (method >= kTblGetIMEState && method <= kTblSetFurigana) return InputSetting(context, method, call);
    if (method == kTblAddValidation || method == kTblDeleteValidation) {
        SetTableResult(call.records, kRecInteger, ChangeValidation(method, call) ? -1 : 0);
        return 0;
    }
    if (method == kTblGetDefaultValue || method == kTblSetDefaultValue) {
        const bool done = method == kTblSetDefaultValue ? SetDefaultValue(call) : GetDefaultValue(context, call);
        SetTableResult(call.records, kRecInteger, done ? -1 : 0);
        return 0;
    }
    if (method == kTblCreateField || method == kTblModifyField || method == kTblDeleteField) {
        // False until the change is applied.
        const bool done = ChangeField(method, call);
        SetTableResult(call.records, kRecInteger, done ? -1 : 0);
        return 0;
    }
    return FieldInformation(context, method, call);
}

// Turns a name argument into a field id. An empty or unknown name, or an absent lookup service,
// raises the error here and gives 0, so callers only have to stop and must not raise it again.
uint32_t AScriptTable::FieldOfArgument(void* context, ScrValueRecord& argument) const {
    const std::string name = ScrArgumentText(argument);
    const uint32_t id = TableServices().findField && !name.empty() ? TableServices().findField(doc_, TableId(), name) : 0;
    if (!id) ScrRaiseError(context, kErrFieldNotFound);
    return id;
}

// GetFieldType, GetFieldSize, GetFieldOptions and GetFieldFormula: the
// fields of the calculated table (and its placed instances) answer with
// their formula, variables with their kind, the others with their type.
uint32_t AScriptTable::FieldInformation(void* context, uint32_t method, ScrMethodBlock& call) {
    ScrValueRecord* result = call.records;
    // The count covers the arguments alone, without the result record, so 1 is enough for
    // records[1] to exist.
    if (call.count < 1) {
        ScrRaiseError(context, kErrFieldNotFound);
        return 0;
    }
    const uint32_t id = FieldOfArgument(context, call.records[1]);
    const FieldRecord* field = id ? TableFieldOf(doc_, id) : nullptr;
    if (!field) {
        SetTableResult(result, kRecInteger, 0);
        return 0;
    }
    const uint16_t home = FieldIdTable(id);
    // A field counts as calculated by its own id or because this wrapper is the calculated table.
    // This is settled before the variable test below, so calculated wins if both hold.
    const bool calculated = home == kTableCalculated || home == kTablePlacedCalc || TableId() == kTableCalculated;
    const bool variable = home == kTableVariable;
    // Kept as a function so that the formula text is asked for only by the two methods that return
    // it.
    const auto formula = [&] {
        return TableServices().formulaText ? TableServices().formulaText(doc_, id) : std::string();
    };
    switch (method) {
    case kTblGetFieldType:
        SetTableResult(result, kRecConstant,
                  calculated ? kFieldConstCalculated
                             : variable ? kFieldConstVariable : ScrFieldTypeConstant(field->dataType));
        return 0;
    case kTblGetFieldSize:
        // Only text fields have a size to report; the others answer -1, which cannot be mistaken
        // for a width.
        SetTableResult(result, kRecInteger,
                  !calculated && !variable && (field->dataType & 0xFFFF) == kDataTypeText
                      ? static_cast<int32_t>(field->width)
                      : -1);
        return 0;
    case kTblGetFieldOptions: {
        // A calculated field's options are its formula; number, text, date,
        // time and boolean fields describe their default value and
        // validation; the others have none.
        const uint32_t type = field->dataType & 0xFFFF;
        constexpr uint32_t kMemo = 4, kPicture = 6;
        std::string text;
        if (calculated) text = formula();
        else if (!variable && type != kMemo && type != kPicture && TableServices().optionsText)
            text = TableServices().optionsText(doc_, id);
        ScrMakeStringValue(context, text, result, true);
        return 0;
    }
    // GetFieldFormula is the one method left at this point. A field that is not calculated raises
    // an error instead of returning an empty text.
    default:
        if (!calculated) {
            ScrRaiseError(context, kErrFieldNotCalculated);
            return 0;
        }
        ScrMakeStringValue(context, formula(), result, true);
        return 0;
    }
}

namespace {

// The little-endian words of a field's option records: the IME byte in
// the first record's first word, the furigana mode and the receiving
// field's id in the second record.
uint32_t OptionWord(const void* record, size_t at, size_t size) {
    // The bytes are copied because a record need not be aligned for a 32-bit read. Starting from 0
    // leaves the upper bytes clear when only 2 are copied; size must not exceed 4.
    uint32_t value = 0;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + at, size);
    return value;
}

// The constant `base` + value when the value is below `count`, else 0.
int32_t InputConstant(int32_t base, uint32_t value, int count) {
    return value < static_cast<uint32_t>(count) ? base + static_cast<int32_t>(value) : 0;
}

}  // namespace

// Packs the state into bits 0 and 1 and the mode into the bits above them, the layout the two IME
// reads take apart. State 2 with mode 3 gives 2 | 3 << 2 = 14, and reading 14 returns 14 & 3 = 2
// and 14 >> 2 = 3. A constant out of range becomes 0 for its own part and leaves the other alone.
uint8_t ScrImeSettingOf(int32_t state, int32_t mode) {
    const int64_t s = static_cast<int64_t>(state) - kImeStateConstant;
    const int64_t m = static_cast<int64_t>(mode) - kImeModeConstant;
    const uint8_t stateBits = s >= 1 && s < kImeStates ? static_cast<uint8_t>(s) : 0;
    const uint8_t modeBits = m >= 1 && m < kImeModes ? static_cast<uint8_t>(m) : 0;
    return static_cast<uint8_t>(stateBits | modeBits << 2);
}

// GetIMEState, GetIMEMode, GetFuriganaMode, GetFuriganaField (FieldName),
// SetIME (FieldName, IMEState, IMEMode) and SetFurigana (FieldName,
// FuriganaMode, FuriganaField).
uint32_t AScriptTable::InputSetting(void* context, uint32_t method, ScrMethodBlock& call) {
    ScrValueRecord* result = call.records;
    ScrValueRecord* args = call.records + 1;
    const uint32_t id = call.count >= 1 ? FieldOfArgument(context, args[0]) : 0;
    if (call.count < 1) ScrRaiseError(context, kErrFieldNotFound);
    const FieldRecord* field = id ? TableFieldOf(doc_, id) : nullptr;
    // The error for a missing or unknown name has been raised by now, and the result record stays
    // untouched.
    if (!field) return 0;
    // Five bits are kept, two for the state and three for the mode. A field without the record
    // reads as 0 for both.
    const uint32_t ime = field->optionRecordA ? OptionWord(field->optionRecordA, 0, 2) & 0x1F : 0;
    const void* furigana = field->optionRecordB;
    const std::string name = ScrArgumentText(args[0]);
    switch (method) {
    case kTblGetIMEState: SetTableResult(result, kRecConstant, InputConstant(kImeStateConstant, ime & 0x3, kImeStates)); return 0;
    case kTblGetIMEMode: SetTableResult(result, kRecConstant, InputConstant(kImeModeConstant, ime >> 2, kImeModes)); return 0;
    case kTblGetFuriganaMode:
        SetTableResult(result, kRecConstant,
                       furigana ? InputConstant(kFuriganaConstant, OptionWord(furigana, 0, 2) & 0x3, kFuriganaModes) : 0);
        return 0;
    case kTblGetFuriganaField: {
        // The receiving field is one of this table's: its place in it.
        const uint32_t index = furigana ? OptionWord(furigana, 2, 4) & 0xFFFF : 0;
        if (index >= 1 && table_->fields && index <= table_->fieldCount) {
            const FieldRecord& reading = table_->fields[index - 1];
            ScrMakeStringValue(context, std::string(reading.name, strnlen(reading.name, sizeof reading.name)), result, true);
        }
        return 0;
    }
    case kTblSetIME: {
        const int32_t state = call.count > 1 ? static_cast<int32_t>(ScrArgumentNumber(args[1])) : 0;
        const int32_t mode = call.count > 2 ? static_cast<int32_t>(ScrArgumentNumber(args[2])) : 0;
        if (!TableServices().setIme || !TableServices().setIme(doc_, TableId(), name, ScrImeSettingOf(state, mode)))
            ScrRaiseError(context, kErrInputSetting);
        return 0;
    }
    default: {
        // A missing mode becomes -1. That and any mode outside the range both mean that the
        // setting is removed, passed to the service as -1.
        const int64_t mode = call.count > 1 ? ScrArgumentNumber(args[1]) - kFuriganaConstant : -1;
        const bool removes = mode < 0 || mode >= kFuriganaModes;
        uint32_t reading = 0;
        // The receiving field is looked up only when a mode is being set. A name that cannot be
        // found stops the call before the service is reached, so the old setting stays; an empty
        // one passes 0.
        if (!removes && call.count > 2 && !ScrArgumentText(args[2]).empty()) {
            reading = FieldOfArgument(context, args[2]);
            if (!reading) return 0;
        }
        if (!TableServices().setFurigana ||
            !TableServices().setFurigana(doc_, TableId(), name, removes ? -1 : static_cast<int>(mode), reading))
            ScrRaiseError(context, kErrInputSetting);
        return 0;
    }
    }
}

// CreateField (FieldName, DataType, Size, Option1, Option2), ModifyField
// (FieldName, NewFieldName, DataType, Size, Option1, Option2,
// ForceDestroy) and DeleteField (FieldName).
bool AScriptTable::ChangeField(uint32_t method, ScrMethodBlock& call) {
    ScrValueRecord* args = call.records + 1;
    const uint16_t count = call.count;
    if (count < 1) return false;
    ScrFieldChange change;
    change.name = ScrArgumentText(args[0]);
    // Deleting needs only the name, so it leaves before the other arguments are read.
    if (method == kTblDeleteField) return TableServices().deleteField && TableServices().deleteField(doc_, TableId(), change.name);
    // The arguments after the name, as CreateField numbers them.
    uint16_t at = 1;
    // ModifyField has the new name as an extra second argument. Stepping over it lets both methods
    // share the code below: the data type is args[1] for CreateField and args[2] for ModifyField.
    // The position moves on even when an argument is missing, so a skipped one does not shift
    // those after it.
    if (method == kTblModifyField) {
        if (count > at && TableArgumentGiven(args[at])) change.newName = ScrArgumentText(args[at]);
        ++at;
    }
    if (count > at && TableArgumentGiven(args[at])) change.kind = static_cast<int32_t>(ScrArgumentNumber(args[at]));
    ++at;
    if (count > at && TableArgumentGiven(args[at])) {
        // The flag keeps a missing size apart from a size of 0, and the options below do the same
        // for an empty text.
        change.sizeGiven = true;
        change.size = TableRealArgument(args[at]);
    }
    ++at;
    if (count > at && TableArgumentGiven(args[at])) {
        change.option1Given = true;
        const ScrValueRecord& v = TableArgument(args[at]);
        // A number is accepted and turned into text, so 25 arrives as "25".
        change.option1 = v.tag == kRecString ? ScrArgumentText(args[at])
                                             : std::to_string(ScrArgumentNumber(args[at]));
    }
    ++at;
    if (count > at && TableArgumentGiven(args[at])) {
        change.option2Given = true;
        change.option2 = ScrArgumentText(args[at]);
    }
    ++at;
    if (method == kTblModifyField && count > at && TableArgumentGiven(args[at])) change.forceDestroy = TableTruthArgument(args[at]);
    // Picked only after all arguments are read; both services take the same change structure, and
    // an empty one makes the method answer false.
    const auto run = method == kTblCreateField ? TableServices().createField : TableServices().modifyField;
    return run && run(doc_, TableId(), change);
}

// SetDefaultValue (FieldName, DefaultType, Option1, Option2): data needs
// Option1, the formulas Option1, the serial number Option1 and Option2.
bool AScriptTable::SetDefaultValue(ScrMethodBlock& call) {
    ScrValueRecord* args = call.records + 1;
    if (call.count < 2 || !TableServices().setDefault) return false;
    ScrDefaultValue value;
    value.kind = ScrDefaultKindOf(static_cast<int32_t>(ScrArgumentNumber(args[1])));
    const bool first = call.count > 2 && TableArgumentGiven(args[2]);
    const bool second = call.count > 3 && TableArgumentGiven(args[3]);
    // A constant that is no default kind is refused before the options are used. Kinds that need
    // no option, such as the creation date, pass straight to the service and any options given are
    // ignored.
    if (value.kind < 0) return false;
    if (value.kind == kKindData || value.kind == kKindCreationFormula || value.kind == kKindModificationFormula) {
        if (!first) return false;
        value.text = TableArgument(args[2]).tag == kRecString ? ScrArgumentText(args[2])
                                                                : std::to_string(ScrArgumentNumber(args[2]));
    } else if (value.kind == kKindSerial) {
        if (!first || !second) return false;
        value.first = static_cast<uint32_t>(ScrArgumentNumber(args[2]));
        value.increment = static_cast<uint32_t>(ScrArgumentNumber(args[3]));
    }
    return TableServices().setDefault(doc_, TableId(), ScrArgumentText(args[0]), value);
}

// GetDefaultValue (FieldName, DefaultValueType, Option1, Option2): the
// kind's name, the serial number's two numbers (both asked for) or the
// data or formula text (Option1 asked for), into the arguments passed by
// reference.
bool AScriptTable::GetDefaultValue(void* context, ScrMethodBlock& call) {
    // The stored default is fetched first, because its kind decides which arguments are required.
    // All refusals come before the first write, so a call that returns false has changed none of
    // the script's variables.
    ScrValueRecord* args = call.records + 1;
    ScrDefaultValue value;
    if (call.count < 2 || !TableServices().defaultOf ||
        !TableServices().defaultOf(doc_, TableId(), ScrArgumentText(args[0]), &value))
        return false;
    const bool first = call.count > 2 && TableArgumentGiven(args[2]);
    const bool second = call.count > 3 && TableArgumentGiven(args[3]);
    if (value.kind == kKindSerial && (!first || !second)) return false;
    const bool texts = value.kind == kKindData || value.kind == kKindCreationFormula || value.kind == kKindModificationFormula;
    if (texts && !first) return false;
    ScrWriteTextArgument(context, args[1], ScrDefaultKindName(value.kind));
    if (value.kind == kKindSerial) {
        ScrWriteTextArgument(context, args[2], std::to_string(value.first));
        ScrWriteTextArgument(context, args[3], std::to_string(value.increment));
    } else if (texts) {
        ScrWriteTextArgument(context, args[2], value.text);
    }
    return true;
}

// AddValidation (FieldName, ValidationType, OptionValue, ArrayLength) and
// DeleteValidation (FieldName, ValidationType). A range's OptionValue holds
// the lower bound in its low 16 bits, the upper in its high ones.
bool AScriptTable::ChangeValidation(uint32_t method, ScrMethodBlock& call) {
    ScrValueRecord* args = call.records + 1;
    if (call.count < 2) return false;
    const std::string name = ScrArgumentText(args[0]);
    const int kind = ScrValidationKindOf(static_cast<int32_t>(ScrArgumentNumber(args[1])));
    if (kind < 0) return false;
    // Deleting takes just the field and the kind, so the option value is never looked at.
    if (method == kTblDeleteValidation)
        return TableServices().deleteValidation && TableServices().deleteValidation(doc_, TableId(), name, kind);
    ScrValidationOption option;
    if (kind == kValidListKind) {
        // OptionValue is the script's array; ArrayLength, when given, how
        // many of its first elements make the list. A text the list cannot
        // hold whole refuses the rule (a cut one would refuse good values).
        if (call.count < 3 || !ScrArgumentTexts(args[2], &option.items)) return false;
        if (call.count > 3 && TableArgumentGiven(args[3])) {
            const int64_t length = ScrArgumentNumber(args[3]);
            // A length of 3 for five elements keeps the first three. Zero, a negative number or
            // more than the array holds is refused, so the resize can only shorten the list.
            if (length < 1 || length > static_cast<int64_t>(option.items.size())) return false;
            option.items.resize(static_cast<size_t>(length));
        }
        if (option.items.empty()) return false;
        for (const std::string& item : option.items)
            if (item.size() > kListItemMax) return false;
    } else if (call.count > 2 && TableArgumentGiven(args[2])) {
        const auto bounds = static_cast<uint32_t>(ScrArgumentNumber(args[2]));
        // Each half is read as a signed 16-bit number, so bounds may be negative. 0x000AFFFB gives
        // a lower bound of -5 from FFFB and an upper bound of 10 from 000A.
        option.lower = static_cast<int16_t>(bounds & 0xFFFF);
        option.upper = static_cast<int16_t>(bounds >> 16);
        if (TableArgument(args[2]).tag == kRecString) option.text = ScrArgumentText(args[2]);
    } else if (kind == kValidRangeKind) {
        // A range means nothing without its bounds. The other kinds may come without an option and
        // are passed on with the defaults.
        return false;
    }
    return TableServices().addValidation && TableServices().addValidation(doc_, TableId(), name, kind, option);
}

// Gives null for a table the document does not list. A known wrapper is reused, so a script meets
// the same object each time, but only if it belongs to this document; one registered for the same
// address under another document is released and replaced. A new wrapper gets its parent before it
// is registered.
AScriptTable* ScrWrapTable(DocumentRecord* doc, TableRecord* table) {
    if (!ScrTableIdOf(doc, table)) return nullptr;
    if (auto* known = dynamic_cast<AScriptTable*>(ScrWrapperOfObject(table))) {
        if (known->OwningDocument() == doc) return known;
        ScrReleaseWrapper(known);
    }
    auto* wrapper = new AScriptTable(doc, table);
    wrapper->SetParent(ScrDocumentWrapper(doc, true));
    ScrRegisterWrapper(wrapper, false);
    return wrapper;
}

// The wrapper is told to forget its table before it is released, so the order of the two calls
// matters. Null and a table that was never wrapped are accepted and do nothing.
void ScrReleaseTableWrapper(TableRecord* table) {
    auto* wrapper = table ? dynamic_cast<AScriptTable*>(ScrWrapperOfObject(table)) : nullptr;
    if (!wrapper) return;
    wrapper->Forget();
    ScrReleaseWrapper(wrapper);
}

// Handles messages sent to the class itself, not to one table. Past the gate nothing is special to
// tables, so the default procedure does the rest.
uint32_t ScrTableClassProc(void* context, uint32_t message, void* slot, void* block) {
    if (!ScrClassGate(context, message, static_cast<void**>(slot), block, kClassTable)) return 0;
    return ScrDefaultClassProc(context, message, slot, block);
}

}  // namespace app::script
