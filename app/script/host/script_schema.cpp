/*
 * Carries out what scripts ask of a document's structure: its fields, defaults, validation rules,
 * joins, tables and views. Most field changes are made on a working copy of the schema, applied in
 * one step and then looked up again in the document, because applying returns no status. Joins,
 * tables and new calculated fields are changed in the document directly, and join and table
 * changes end in RebuildJoins. Layouts are global memory handles, and their records are reached
 * through WithLayout, which locks them for the length of one callback. ScrInstallSchemaServices
 * hands these functions to the table, document and view objects as tables of function pointers.
 */
#include "script_schema.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "apply_definitions.h"
#include "auto_enter.h"
#include "validation.h"
#include "calc_fields.h"
#include "calc_order.h"
#include "byte_order.h"
#include "define_fields.h"
#include "definition_rules.h"
#include "field_def_dialog.h"
#include "field_info.h"
#include "doc_info.h"
#include "field_definition.h"
#include "formula_block.h"
#include "find_record.h"
#include "formulas.h"
#include "joins.h"
#include "design/parts.h"
#include "layout/layouts.h"
#include "macro_model.h"
#include "menu_maps.h"
#include "open_document.h"
#include "platform/win_user.h"
#include "message_box.h"
#include "join_lookup.h"
#include "names.h"
#include "page_text.h"
#include "privileges.h"
#include "neighbour_records.h"
#include "neighbours.h"
#include "qengine.h"
#include "rec_pos.h"
#include "view_activate.h"
#include "view_helpers.h"
#include "pane/view_pane.h"
#include "model/view_records.h"
#include "view_context.h"
#include "schema.h"
#include "schema_fields.h"
#include "script_document.h"
#include "script_tables.h"
#include "script_view.h"
#include "style_classes.h"
#include "style_stream.h"
#include "table_compaction.h"
#include "table_create.h"
#include "table_helpers.h"
#include "table_open.h"

namespace app::script {

namespace {

constexpr uint32_t kDataNumber = 0, kDataText = 1;
constexpr size_t kFieldNameMax = 32;
constexpr uint32_t kDocChanged = 0x02;
// The low bit of the document's modified flags, set with kDocChanged when a
// script changes its calculated fields.
constexpr uint32_t kDocFirstChangeBit = 0x01;
// Widths of a number field: at most 20 digits; a number without a size
// gets 10.
constexpr uint32_t kNumberWidthMax = 20, kNumberWidthDefault = 10;

// A working copy of the document's schema: destroyed unless applied.
class WorkingCopy {
public:
    // The copy can be null, so callers test get() before they use it.
    explicit WorkingCopy(DocumentRecord* doc) : doc_(doc), copy_(schema::DocCopySchema(doc, 1, 0)) {}
    // This is what makes an early return harmless to the document: whatever was edited so far goes
    // with the copy.
    ~WorkingCopy() {
        if (copy_) schema::DocDestroy(copy_, 0);
    }
    WorkingCopy(const WorkingCopy&) = delete;
    WorkingCopy& operator=(const WorkingCopy&) = delete;
    DocumentRecord* get() const { return copy_; }
    // The copy's definitions become the document's (the tables' files
    // restructured); the copy is gone after.
    void Apply() {
        // Pointers taken from the copy, such as the field and table records, must not be used
        // after this call. Callers therefore search the document again by name. Clearing copy_
        // keeps the destructor from destroying it a second time.
        schemaops::DocApplyFieldDefinitions(doc_, copy_);
        copy_ = nullptr;
    }

private:
    DocumentRecord* doc_;
    DocumentRecord* copy_;
};

// Answers the field's id, or 0 for a null document, an empty or overlong name, or a name that is
// not found. Callers treat 0 as no field throughout.
uint32_t FieldNamedIn(DocumentRecord* doc, uint16_t tableId, const std::string& name) {
    if (!doc || name.empty() || name.size() > schema::kLookupNameMax) return 0;
    return schema::FldFindByName(doc, name.c_str(), tableId);
}

// The field's definition as the table holds it, with its own copies of
// the sub-records (to be edited and handed to the schema).
bool CopyDefinition(const FieldRecord& from, FieldRecord* to, uint16_t segment) {
    *to = from;
    // The key data belongs to the field as it stands, so the edited record starts without it and
    // does not share the pointer. FldCopyBlocks then gives the record its own copies of the other
    // blocks, which the caller frees with FldFreeContents if the edit is not taken over.
    to->keyList = nullptr;
    to->keySize = 0;
    to->keyIndex = 0;
    to->indexHandle = 0;
    return schema::FldCopyBlocks(*to, segment);
}

// The size the kind keeps when none is given: the field rules' limits.
uint32_t DefaultWidth(int dataType) {
    // The kind indexes the limits directly, so a negative kind must be refused before this is
    // called. A number gets 10 and not its limit; a kind marked as having no limit gets width 0.
    const fields::TypeLimits limits;
    if (dataType == static_cast<int>(kDataNumber)) return kNumberWidthDefault;
    const uint16_t width = limits.maxSize[dataType];
    return width == fields::kNoLimit ? 0 : width;
}

bool SetSize(FieldRecord* field, int dataType, bool sizeGiven, double size) {
    uint32_t width = 0;
    int32_t decimals = -1;
    if (!ScrFieldSizeOf(dataType, sizeGiven, size, &width, &decimals)) return false;
    field->width = width;
    field->decimals = decimals;
    // Storage is one more than the width: a field of width 20 is stored with size 21.
    field->storageSize = static_cast<uint16_t>(width + 1);
    return true;
}

bool TableHoldsField(DocumentRecord* doc, uint16_t tableId, const std::string& name) {
    return FieldNamedIn(doc, tableId, name) != 0;
}

}  // namespace

// Checks a name and hands back the form to store. Up to 34 raw characters are let in, but what
// NameValidate leaves in the buffer must fit in 32. Callers must go on with `checked` and not with
// the name they passed, because validation works on the buffer itself. On false, `checked` is left
// as it was.
bool ScrFieldNameAcceptable(const std::string& name, std::string* checked) {
    if (name.empty() || name.size() > kFieldNameMax + 2) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return false;
    char buffer[kFieldNameMax + 3] = {};
    std::memcpy(buffer, name.data(), name.size());
    if (schema::NameValidate(buffer, 0) != 0 || std::strlen(buffer) > kFieldNameMax) return false;
    *checked = buffer;
    return true;
}

// Splits a script's single size number into width and decimals. For a number field the whole part
// is the width and the fraction gives the decimals; for a text the fraction is dropped and
// decimals stay -1. Both outputs may already be written when the answer is false, so a caller must
// not use them then.
bool ScrFieldSizeOf(int dataType, bool sizeGiven, double size, uint32_t* width, int32_t* decimals) {
    const fields::TypeLimits limits;
    *decimals = dataType == static_cast<int>(kDataNumber) ? 0 : -1;
    if (dataType != static_cast<int>(kDataNumber) && dataType != static_cast<int>(kDataText)) {
        // The other kinds have a size of their own.
        *width = DefaultWidth(dataType);
        return true;
    }
    if (!sizeGiven) {
        *width = DefaultWidth(dataType);
        return true;
    }
    const double most = dataType == static_cast<int>(kDataText) ? limits.maxSize[kDataText] : kNumberWidthMax;
    // The upper test is against most + 1 because the fraction does not count towards the width:
    // 20.5 is a valid number size with width 20, while 21 is refused. Infinity and NaN are stopped
    // here, before the conversion to an integer.
    if (!std::isfinite(size) || size < 1 || size >= most + 1) return false;
    const double whole = std::floor(size);
    *width = static_cast<uint32_t>(whole);
    if (dataType == static_cast<int>(kDataText)) return true;
    // The fraction's first digit, or its first two when the second is not 0.
    const auto hundredths = static_cast<int32_t>(std::round((size - whole) * 100));
    *decimals = hundredths % 10 ? hundredths : hundredths / 10;
    // Size 12.5 arrives here with 50 hundredths and so 5 decimals, size 12.15 with 15. Rounding
    // the hundredths first keeps a fraction such as .3, which binary cannot hold exactly, from
    // being read as 29.
    return *decimals <= limits.maxDecimals[kDataNumber];
}

// Adds a field to a table, or a calculated field when the kind says so. The formula or the size is
// settled first, then the record is added to the working copy and the copy is applied. A name
// already present in the table is refused before anything is built.
bool ScrCreateField(DocumentRecord* doc, uint16_t tableId, const ScrFieldChange& change) {
    std::string name;
    if (!doc || !tableId || !ScrFieldNameAcceptable(change.name, &name)) return false;
    WorkingCopy copy(doc);
    DocumentRecord* work = copy.get();
    if (!work || TableHoldsField(work, tableId, name)) return false;
    FieldRecord field{};
    std::snprintf(field.name, sizeof field.name, "%s", name.c_str());
    const int dataType = ScrFieldDataType(change.kind);
    if (change.kind == kFieldConstCalculated) {
        // The formula is compiled against the copy, in the table's context.
        uint8_t* formula = nullptr;
        // Fields of the calculated table have no table of their own to be compiled in, so table 1
        // serves as the context, as it does in ScrCreateCalcField.
        const uint16_t context = tableId == kTableCalculated ? 1 : tableId;
        if (!change.option1Given || change.option1.empty() ||
            schema::FormulaCompile(change.option1.c_str(), work, context, 0, &formula) != 0 || !formula)
            return false;
        // From here the formula belongs to the record, so FldFreeContents releases it if the field
        // cannot be added.
        field.formula = formula;
        // A calculated field takes its data type from the compiled formula, and a size given by
        // the script plays no part.
        field.dataType = schema::FormulaResultType(formula) & 0xFFFF;
        field.decimals = -1;
        field.optionFlags |= schema::kFieldHasFormula;
    } else if (dataType < 0 || tableId == kTableCalculated || tableId == kTableVariable) {
        // Variables are made by the field definitions, not here.
        return false;
    } else {
        field.dataType = static_cast<uint32_t>(dataType);
        if (!SetSize(&field, dataType, change.sizeGiven, change.size)) return false;
    }
    // Once this succeeds, the record's contents belong to the copy and must not be freed here.
    if (!schemaops::FldAddToDoc(&field, work, tableId)) {
        schema::FldFreeContents(&field);
        return false;
    }
    // A calculated field is afterwards looked for in the calculated table, whichever table the
    // script named.
    copy.Apply();
    // The engine may have refused the new structure: the field is there or not.
    return TableHoldsField(doc, change.kind == kFieldConstCalculated ? kTableCalculated : tableId, name);
}

// Changes the name, kind or size of a field. What the script leaves out is taken from the present
// definition: an empty new name, a kind of 0 and a size of 0 each mean unchanged. All the checks
// are made before the edited record is built, so a refusal costs nothing but the copy.
bool ScrModifyField(DocumentRecord* doc, uint16_t tableId, const ScrFieldChange& change) {
    if (!doc || !tableId) return false;
    WorkingCopy copy(doc);
    DocumentRecord* work = copy.get();
    const uint32_t id = work ? FieldNamedIn(work, tableId, change.name) : 0;
    const FieldRecord* old = id ? schema::FldGetById(work, id) : nullptr;
    if (!old) return false;
    std::string newName = old->name;
    if (!change.newName.empty()) {
        if (!ScrFieldNameAcceptable(change.newName, &newName)) return false;
        // A name that resolves to the field itself is no clash, so giving a field its own name
        // again is accepted.
        const uint32_t named = FieldNamedIn(work, tableId, newName);
        if (named && named != id) return false;
    }
    // Only the data kinds are changed here.
    const int oldType = static_cast<int>(old->dataType & 0xFFFF);
    const int newType = change.kind ? ScrFieldDataType(change.kind) : oldType;
    // Refused are kinds that are not data kinds, fields with a formula and fields of the variable
    // table.
    if (newType < 0 || old->formula || FieldIdTable(id) == kTableVariable) return false;
    uint32_t width = old->width;
    int32_t decimals = old->decimals;
    const bool sized = change.sizeGiven && change.size != 0;
    // When neither size nor kind changes, this is skipped and the old width and decimals stand. A
    // new kind without a size gets that kind's default width.
    if (sized || newType != oldType) {
        if (!ScrFieldSizeOf(newType, sized, change.size, &width, &decimals)) return false;
        if (!sized && newType == oldType) width = old->width, decimals = old->decimals;
    }
    // Without ForceDestroy no data may be lost: the kind stays, texts and
    // numbers do not shrink.
    if (!change.forceDestroy && !old->autoEnter && !old->validation) {
        if (newType != oldType) return false;
        if (newType == static_cast<int>(kDataText) && width < old->width) return false;
        // A number can lose digits on either side of the point. From width 10 with 2 decimals,
        // size 12.1 is wider but leaves 1 decimal, and is refused here. A stored value of -1 means
        // no decimals were set, so there are none to lose.
        if (newType == static_cast<int>(kDataNumber) &&
            (width < old->width || (old->decimals >= 0 && decimals < old->decimals)))
            return false;
    }
    // `old` points into the working copy that is about to be changed, so the new definition is put
    // together in a separate record with blocks of its own. If FldChangeKind refuses it, those
    // blocks are still owned here and are freed.
    FieldRecord edited{};
    if (!CopyDefinition(*old, &edited, work->segment)) {
        schema::FldFreeContents(&edited);
        return false;
    }
    std::snprintf(edited.name, sizeof edited.name, "%s", newName.c_str());
    edited.dataType = static_cast<uint32_t>(newType);
    edited.width = width;
    edited.decimals = decimals;
    edited.storageSize = static_cast<uint16_t>(width + 1);
    if (!schemaops::FldChangeKind(&edited, work, tableId, id, 0)) {
        schema::FldFreeContents(&edited);
        return false;
    }
    copy.Apply();
    // The field is looked up under its new name, and the change counts as made when the document
    // shows the wanted kind and width.
    const uint32_t now = FieldNamedIn(doc, tableId, newName);
    const FieldRecord* applied = now ? schema::FldGetById(doc, now) : nullptr;
    return applied && static_cast<int>(applied->dataType & 0xFFFF) == newType && applied->width == width;
}

// Removes a field from a table, or from the calculated table when ScrDeleteCalcField calls it. The
// answer is true when the name no longer resolves in the document after the copy was applied.
bool ScrDeleteField(DocumentRecord* doc, uint16_t tableId, const std::string& name) {
    if (!doc || !tableId) return false;
    WorkingCopy copy(doc);
    DocumentRecord* work = copy.get();
    const uint32_t id = work ? FieldNamedIn(work, tableId, name) : 0;
    if (!id) return false;
    // A table keeps at least one field.
    const TableRecord* table = schema::DocGetTable(work, FieldIdTable(id));
    // Slots without a name are not counted, so fieldCount alone would give too many. With slots
    // "A", "" and "B" the count is 2 and one field may go; after that the last one is kept. Fields
    // outside the ordinary tables are not held to this.
    uint16_t named = 0;
    for (uint16_t i = 0; table && table->fields && i < table->fieldCount; ++i)
        if (table->fields[i].name[0]) ++named;
    if (schema::FieldIdIsOrdinary(id) && named < 2) return false;
    schemaops::FldDeleteFromDoc(work, id);
    copy.Apply();
    return !TableHoldsField(doc, tableId, name);
}

// Creates a calculated field in the document itself, without a working copy. The name must be new
// in the calculated table, and the formula is compiled with table 1 as its context before anything
// is changed.
bool ScrCreateCalcField(DocumentRecord* doc, const std::string& name, const std::string& formula) {
    std::string checked;
    if (!doc || !ScrFieldNameAcceptable(name, &checked) || FieldNamedIn(doc, kTableCalculated, checked) ||
        formula.empty())
        return false;
    uint8_t* block = nullptr;
    if (schema::FormulaCompile(formula.c_str(), doc, 1, 0, &block) != 0 || !block) return false;
    // The compiled block passes to the new field on success. On failure it is still owned here, so
    // it is freed before the message is shown.
    if (!schemaops::CalcFieldCreate(doc, checked.c_str(), block, 0)) {
        schema::FormulaFree(block);
        app::FatalMessageBox(3);
        return false;
    }
    // This path does not go through DocApplyFieldDefinitions, so the document is marked as
    // modified by hand.
    doc->flags |= kDocChanged | kDocFirstChangeBit;
    return true;
}

bool ScrDeleteCalcField(DocumentRecord* doc, const std::string& name) {
    const uint32_t id = doc ? FieldNamedIn(doc, kTableCalculated, name) : 0;
    // The lookup takes a table id but answers a field id, so the id's own table is checked before
    // anything is deleted. ScrDeleteField then does the work on a copy, and the document is marked
    // as changed only when the field has really gone.
    if (!id || FieldIdTable(id) != kTableCalculated) return false;
    if (!ScrDeleteField(doc, kTableCalculated, name)) return false;
    doc->flags |= kDocChanged | kDocFirstChangeBit;
    return true;
}

// Sets or removes what a field is filled with automatically. The kind decides what is passed to
// AutoEnterNew: a compiled formula, a first value with its increment, a text, or nothing. A kind
// of 0 or less builds no record, and that is the request to remove the setting.
bool ScrSetDefaultValue(DocumentRecord* doc, uint16_t tableId, const std::string& name, const ScrDefaultValue& value) {
    if (!doc || !tableId || tableId == kTableCalculated || tableId == kTableVariable) return false;
    WorkingCopy copy(doc);
    DocumentRecord* work = copy.get();
    const uint32_t id = work ? FieldNamedIn(work, tableId, name) : 0;
    FieldRecord* field = id && schema::FieldIdIsOrdinary(id) ? schema::FldGetById(work, id) : nullptr;
    TableRecord* table = field ? schema::DocGetTable(work, FieldIdTable(id)) : nullptr;
    if (!field || !table) return false;
    schema::AutoEnterRecord* record = nullptr;
    if (value.kind == schema::kAutoCreationFormula || value.kind == schema::kAutoModificationFormula) {
        uint8_t* formula = nullptr;
        if (schema::FormulaCompile(value.text.c_str(), work, tableId, 0, &formula) != 0 || !formula) return false;
        record = schema::AutoEnterNew(static_cast<uint8_t>(value.kind), formula, work->segment);
        // The compiled formula is released here whether or not a record was made from it.
        schema::FormulaFree(formula);
    } else if (value.kind == schema::kAutoSerial) {
        // The order matters: the starting value comes first, then the increment.
        const uint32_t words[2] = {value.first, value.increment};
        record = schema::AutoEnterNew(schema::kAutoSerial, words, work->segment);
    } else if (value.kind == schema::kAutoData) {
        record = schema::AutoEnterNew(schema::kAutoData, value.text.c_str(), work->segment);
    } else if (value.kind > 0) {
        record = schema::AutoEnterNew(static_cast<uint8_t>(value.kind), nullptr, work->segment);
    }
    // This test must come before the next one. There a null record means that the setting is to be
    // removed, so a failed allocation would otherwise erase the field's present default.
    if (value.kind > 0 && !record) return false;
    if (!record) {
        // None: the field's setting goes.
        schema::AutoEnterFree(static_cast<schema::AutoEnterRecord*>(field->autoEnter));
        // The pointer and the option flag are cleared together, so the flag never announces a
        // record that is gone.
        field->autoEnter = nullptr;
        field->optionFlags &= static_cast<uint16_t>(~schema::kFieldHasAutoEnter);
    } else if (schema::AutoEnterBuild(table, record, field) != 0) {
        // A record that could not be built into the table is still owned here.
        schema::AutoEnterFree(record);
        return false;
    }
    field->changedFlags |= schemaops::kFieldChanged;
    copy.Apply();
    ScrDefaultValue now;
    // The setting is read back from the document, and the change counts as made when the kind
    // found there is the one asked for.
    return ScrDefaultValueOf(doc, tableId, name, &now) && now.kind == value.kind;
}

namespace {

// Scripts pass the kind as a plain number that is matched against these values, so their order is
// fixed: 0 is unique, 1 range, 2 not empty, 3 list, 4 formula and 5 a value found in another
// field.
enum ValidationKind { kValidUnique, kValidRange, kValidNotEmpty, kValidList, kValidFormula, kValidInField };

// The field (of the five kinds that take rules) on the working copy.
FieldRecord* RuledField(DocumentRecord* work, uint16_t tableId, const std::string& name, TableRecord** table) {
    const uint32_t id = work ? FieldNamedIn(work, tableId, name) : 0;
    FieldRecord* field = id && schema::FieldIdIsOrdinary(id) ? schema::FldGetById(work, id) : nullptr;
    // 0xFFFF matches none of the five kinds, so a missing field falls out in the same test as an
    // unsuitable one. `table` is written only when a suitable field was found.
    const uint32_t type = field ? field->dataType & 0xFFFF : 0xFFFF;
    constexpr uint32_t kNumber = 0, kText = 1, kDate = 2, kTime = 3, kBoolean = 5;
    if (!field || (type != kNumber && type != kText && type != kDate && type != kTime && type != kBoolean)) return nullptr;
    *table = schema::DocGetTable(work, FieldIdTable(id));
    return *table ? field : nullptr;
}

// Tells whether a validation record still holds a rule. A new sort of rule has to be added here as
// well, or ScrDeleteValidation would drop a record in which it is the last one left.
bool RulesLeft(const schema::ValidationRecord& r) {
    return r.notEmpty || r.unique || r.range || r.members || r.lookupField || r.formula;
}

}  // namespace

// Adds one rule to a field and keeps those it already has. The rule is set on a copy of the
// field's validation record, or on a new one, so the present record is untouched until
// ValidationCheckBounds has accepted the result. A rule of the same kind is set anew.
bool ScrAddValidation(DocumentRecord* doc, uint16_t tableId, const std::string& name, int kind,
                      const ScrValidationOption& option) {
    if (!doc || !tableId) return false;
    WorkingCopy copy(doc);
    DocumentRecord* work = copy.get();
    TableRecord* table = nullptr;
    FieldRecord* field = RuledField(work, tableId, name, &table);
    if (!field) return false;
    const auto* old = static_cast<const schema::ValidationRecord*>(field->validation);
    schema::ValidationRecord* record = old ? schema::ValidationCopyTo(old, work->segment) : schema::ValidationNew(work->segment);
    if (!record) return false;
    bool made = true;
    switch (kind) {
    case kValidUnique: record->unique = 1; break;
    case kValidNotEmpty: record->notEmpty = 1; break;
    case kValidRange: {
        // Both bounds are turned into text because the value list is built from texts, the lower
        // one first.
        const std::string lower = std::to_string(option.lower), upper = std::to_string(option.upper);
        const char* texts[] = {lower.c_str(), upper.c_str()};
        schema::ValueList* range = schema::ValueListFromTexts(schema::kListRange, texts, 2, work->segment);
        made = range != nullptr;
        if (made) schema::ValidationSetRange(record, range);
        break;
    }
    case kValidFormula: {
        uint8_t* formula = nullptr;
        // An empty formula is refused without being compiled. The context is the field's own
        // table, unlike calculated fields, which use table 1.
        made = !option.text.empty() && schema::FormulaCompile(option.text.c_str(), work, tableId, 0, &formula) == 0 &&
               formula;
        if (made) schema::FormulaSet(record, formula);
        break;
    }
    case kValidInField: {
        // The text is "table.field", split at the last full stop so that a table name may contain
        // one itself: "A.B.C" means field C of table A.B. Without a full stop, or when either part
        // is not found, lookupField stays 0 and the rule is refused.
        const size_t dot = option.text.rfind('.');
        const uint16_t other = dot == std::string::npos ? 0 : schema::DocFindTableByName(work, option.text.substr(0, dot).c_str());
        record->lookupField = other ? FieldNamedIn(work, other, option.text.substr(dot + 1)) : 0;
        made = record->lookupField != 0;
        break;
    }
    case kValidList: {
        // The pointers lead into option.items, which outlives the call. The count is passed on in
        // 16 bits, so a longer list is refused; 65,536 items would otherwise turn into 0.
        std::vector<const char*> texts;
        for (const std::string& item : option.items) texts.push_back(item.c_str());
        schema::ValueList* members =
            texts.empty() || texts.size() > 0xFFFF
                ? nullptr
                : schema::ValueListFromTexts(schema::kListMembers, texts.data(), static_cast<uint16_t>(texts.size()),
                                             work->segment);
        made = members != nullptr;
        if (made) schema::ValidationSetList(record, members);
        break;
    }
    default: made = false; break;
    }
    // The bounds are checked only when the rule itself could be made.
    if (!made || schema::ValidationCheckBounds(table, record, field) != 0) {
        // When the field already holds this record, it goes with the working copy, and freeing it
        // here as well would free it twice.
        if (field->validation != record) schema::ValidationFree(record);
        return false;
    }
    field->changedFlags |= schemaops::kFieldChanged;
    copy.Apply();
    const uint32_t id = FieldNamedIn(doc, tableId, name);
    const FieldRecord* applied = id ? schema::FldGetById(doc, id) : nullptr;
    return applied && applied->validation;
}

// Takes one rule off a field and leaves the others. It edits the record on the working copy in
// place, which is enough because the copy is discarded on each refusal.
bool ScrDeleteValidation(DocumentRecord* doc, uint16_t tableId, const std::string& name, int kind) {
    if (!doc || !tableId) return false;
    WorkingCopy copy(doc);
    DocumentRecord* work = copy.get();
    TableRecord* table = nullptr;
    FieldRecord* field = RuledField(work, tableId, name, &table);
    auto* record = field ? static_cast<schema::ValidationRecord*>(field->validation) : nullptr;
    if (!record) return false;
    // `had` is read before the rule is cleared, since the two assignments in each case run from
    // left to right. Removing a rule the field does not have answers false and applies nothing.
    bool had = true;
    switch (kind) {
    case kValidUnique: had = record->unique, record->unique = 0; break;
    case kValidNotEmpty: had = record->notEmpty, record->notEmpty = 0; break;
    case kValidRange: had = record->range, schema::ValidationSetRange(record, nullptr); break;
    case kValidList: had = record->members, schema::ValidationSetList(record, nullptr); break;
    case kValidFormula: had = record->formula, schema::FormulaSet(record, nullptr); break;
    case kValidInField: had = record->lookupField, record->lookupField = 0; break;
    default: had = false; break;
    }
    if (!had) return false;
    // Once the last rule has gone, the record goes too, together with its flag, so the field reads
    // as one without validation.
    if (!RulesLeft(*record)) {
        schema::ValidationFree(record);
        field->validation = nullptr;
        field->optionFlags &= static_cast<uint16_t>(~schema::kFieldHasValidation);
    }
    field->changedFlags |= schemaops::kFieldChanged;
    copy.Apply();
    return true;
}

namespace {

// The field of a table (not of the calculated or variable table) on the
// working copy.
FieldRecord* TableFieldOn(DocumentRecord* work, uint16_t tableId, const std::string& name) {
    // Only ordinary fields of real tables carry the settings below, so the calculated and variable
    // tables are turned away before the lookup. A null copy is handled here too, which is why the
    // callers do not test it.
    if (!work || !tableId || tableId == kTableCalculated || tableId == kTableVariable) return nullptr;
    const uint32_t id = FieldNamedIn(work, tableId, name);
    return id && schema::FieldIdIsOrdinary(id) ? schema::FldGetById(work, id) : nullptr;
}

// Bits of the IME word the field's record keeps (the file stores these).
constexpr uint16_t kImeBits = 0x1F;
constexpr uint16_t kFuriganaModeBits = 0x3;

}  // namespace

// Stores the input method setting in the field's first option record, which is made with zeros
// when the field has none yet.
bool ScrSetImeSetting(DocumentRecord* doc, uint16_t tableId, const std::string& name, uint8_t setting) {
    if (!doc) return false;
    WorkingCopy copy(doc);
    FieldRecord* field = TableFieldOn(copy.get(), tableId, name);
    if (!field) return false;
    void* record = field->optionRecordA ? field->optionRecordA : schema::OptionRecordANew(0, 0, copy.get()->segment);
    if (!record) return false;
    auto* word = static_cast<uint8_t*>(record);
    // Only the low five bits are replaced and the rest of the word is kept: 0x0123 with setting 5
    // becomes 0x0125.
    bytes::Put16(word, static_cast<uint16_t>((bytes::Get16(word) & ~kImeBits) | (setting & kImeBits)));
    schema::FldSetOptionRecordA(field, record);
    field->changedFlags |= schemaops::kFieldChanged;
    copy.Apply();
    const uint32_t id = FieldNamedIn(doc, tableId, name);
    const FieldRecord* applied = id ? schema::FldGetById(doc, id) : nullptr;
    // The comparison is masked on both sides, so a setting above 31 is judged by the five bits
    // that were stored.
    return applied && applied->optionRecordA &&
           (bytes::Get16(static_cast<const uint8_t*>(applied->optionRecordA)) & kImeBits) == (setting & kImeBits);
}

// Stores the furigana mode and the field that takes the reading, or removes both when the mode is
// negative. Unlike the IME word, the mode word is written whole, so no earlier bits survive.
bool ScrSetFuriganaSetting(DocumentRecord* doc, uint16_t tableId, const std::string& name, int mode,
                           uint32_t readingField) {
    if (!doc) return false;
    WorkingCopy copy(doc);
    FieldRecord* field = TableFieldOn(copy.get(), tableId, name);
    if (!field) return false;
    if (mode < 0) {
        schema::FldSetOptionRecordB(field, nullptr);
    } else {
        void* record = field->optionRecordB ? field->optionRecordB : schema::OptionRecordBNew(0, 0, copy.get()->segment);
        if (!record) return false;
        auto* words = static_cast<uint8_t*>(record);
        // The record holds the mode in its first two bytes and the reading field's id in the four
        // bytes after them. Only two bits of the mode are kept: 5 would be stored as 1.
        bytes::Put16(words, static_cast<uint16_t>(mode & kFuriganaModeBits));
        bytes::Put32(words + 2, readingField);
        schema::FldSetOptionRecordB(field, record);
    }
    field->changedFlags |= schemaops::kFieldChanged;
    copy.Apply();
    const uint32_t id = FieldNamedIn(doc, tableId, name);
    const FieldRecord* applied = id ? schema::FldGetById(doc, id) : nullptr;
    // What counts as success depends on the request: after a removal the record must be absent,
    // otherwise it must be there.
    return applied && (mode < 0 ? applied->optionRecordB == nullptr : applied->optionRecordB != nullptr);
}

// Reads a field's automatic value back in the form ScrSetDefaultValue takes. False means that
// there is no such field, and `value` is then untouched. A field without a setting answers true
// with a default-constructed value.
bool ScrDefaultValueOf(DocumentRecord* doc, uint16_t tableId, const std::string& name, ScrDefaultValue* value) {
    const uint32_t id = doc && tableId ? FieldNamedIn(doc, tableId, name) : 0;
    const FieldRecord* field = id ? schema::FldGetById(doc, id) : nullptr;
    if (!field) return false;
    *value = ScrDefaultValue{};
    const auto* record = static_cast<const schema::AutoEnterRecord*>(field->autoEnter);
    if (!record) return true;
    value->kind = record->kind;
    if (record->kind == schema::kAutoSerial) {
        value->first = record->nextValue;
        value->increment = record->increment;
    } else if (record->kind == schema::kAutoData) {
        value->text = record->text;
    } else if ((record->kind == schema::kAutoCreationFormula || record->kind == schema::kAutoModificationFormula) &&
               record->formula) {
        std::string text(4096, '\0');
        // One byte is held back for the terminator. If the formula cannot be turned into text, the
        // kind is still reported and the text stays empty.
        uint32_t room = static_cast<uint32_t>(text.size() - 1);
        if (schema::FldFormulaText(FormulaCode(record->formula), doc, tableId, 0, &room, text.data()) == 0)
            value->text = text.c_str();
    }
    return true;
}

namespace {

struct JoinEnd {
    uint16_t table = 0;
    uint32_t field = 0;
};

// "table.field", split at the last full stop and resolved in the document.
bool ResolveJoinEnd(DocumentRecord* doc, const std::string& text, JoinEnd* end) {
    const size_t dot = text.rfind('.');
    // Both sides of the full stop must have text, so ".Name" and "Name." are refused.
    if (dot == std::string::npos || dot == 0 || dot + 1 >= text.size()) return false;
    end->table = schema::DocFindTableByName(doc, text.substr(0, dot).c_str());
    if (!end->table) return false;
    end->field = FieldNamedIn(doc, end->table, text.substr(dot + 1));
    // The id must also belong to the table that was named, because the callers rely on the field
    // and the table of an end matching.
    return end->field != 0 && FieldIdTable(end->field) == end->table;
}

// After joins or tables changed: empty pairs and joins go, the matrix and
// the calculated fields' information follow, rows make room, the document
// is marked changed.
void RebuildJoins(DocumentRecord* doc) {
    // Compacting comes first, so the loop over the joins and the matrix built after it see only
    // those that remain. joinCount is read after it for the same reason. Join numbers taken before
    // this call should not be used afterwards.
    joins::JoinCompact(doc);
    for (uint16_t j = 1; j <= doc->joinCount; ++j) joins::JoinSetOption(doc, j, 0);
    Neighbour().records->DocCheckTablesAndJoins(doc);
    joins::JoinBuildMatrix(doc);
    if (doc->calcTable) fields::TblRebuildFieldInfo(doc, kTableCalculated);
    DocLayoutRecPosFor(doc);
    doc->flags |= kDocChanged;
}

// Compares two pairs without regard to order, since a script may name the ends either way round: 3
// and 7 match 7 and 3.
bool SamePair(uint32_t a1, uint32_t b1, uint32_t a2, uint32_t b2) {
    return (a1 == a2 && b1 == b2) || (a1 == b2 && b1 == a2);
}

}  // namespace

// Joins two tables through a pair of fields. If the tables are already joined, the pair is added
// to that join and `options` is not used; otherwise a new join is made. Two fields of one table
// cannot be joined. Everything happens in the document itself, so a failure halfway through a new
// join has to be tidied up here.
bool ScrAddJoin(DocumentRecord* doc, const std::string& first, const std::string& second, int options) {
    JoinEnd a, b;
    if (!doc || !ResolveJoinEnd(doc, first, &a) || !ResolveJoinEnd(doc, second, &b) || a.table == b.table) return false;
    uint16_t n = docopen::TblFindLinkIndex(doc, a.table, b.table);
    if (n) {
        // A pair may not repeat, nor share a field with another pair
        // (pairs count from 1).
        for (uint16_t i = 1; i <= joins::JoinFieldCount(doc, n); ++i) {
            uint32_t x = 0, y = 0;
            // A pair that cannot be read is passed over and does not block the new one.
            if (joins::JoinGetFieldPair(doc, n, i, &x, &y) != 0) continue;
            if (SamePair(x, y, a.field, b.field) || x == a.field || y == a.field || x == b.field || y == b.field)
                return false;
        }
        const JoinRecord* join = joins::JoinGet(doc, n);
        // The fields must be given in the join's own order, side A first. If side A is table 2 and
        // the script names the field of table 5 first, the two are swapped.
        const bool aFirst = join && join->sideA.tableId == a.table;
        if (joins::JoinAddFieldPair(doc, n, aFirst ? a.field : b.field, aFirst ? b.field : a.field) != 0) return false;
    } else {
        const uint32_t made = joins::JoinNew(doc);
        if (made == joins::kNoJoin || made == 0) return false;
        n = static_cast<uint16_t>(made);
        // Bits 0 and 1 of the options go to the first table, bits 2 and 3 to the second: 6 gives 2
        // for the first and 1 for the second.
        if (joins::JoinSetTables(doc, n, a.table, static_cast<uint16_t>(options & 3), b.table,
                                 static_cast<uint16_t>((options >> 2) & 3)) != 0 ||
            joins::JoinAddFieldPair(doc, n, a.field, b.field) != 0) {
            RebuildJoins(doc);  // the empty join goes again
            return false;
        }
    }
    RebuildJoins(doc);
    return true;
}

bool ScrRemoveJoin(DocumentRecord* doc, const std::string& first, const std::string& second) {
    JoinEnd a, b;
    if (!doc || !ResolveJoinEnd(doc, first, &a) || !ResolveJoinEnd(doc, second, &b)) return false;
    const uint16_t n = docopen::TblFindLinkIndex(doc, a.table, b.table);
    if (!n) return false;
    bool found = false;
    for (uint16_t i = 1; i <= joins::JoinFieldCount(doc, n); ++i) {
        uint32_t x = 0, y = 0;
        if (joins::JoinGetFieldPair(doc, n, i, &x, &y) == 0 && SamePair(x, y, a.field, b.field)) {
            // The pair is emptied in its place, so the numbering holds while the loop runs on.
            // RebuildJoins then removes the empty pair, and the join too if nothing is left in it.
            joins::JoinClearFieldPair(doc, n, i);
            found = true;
        }
    }
    if (!found) return false;
    RebuildJoins(doc);
    return true;
}

// Removes a table from the document. The last table stays, and so does one that still takes part
// in a join; a script has to remove those joins first.
bool ScrRemoveTable(DocumentRecord* doc, const std::string& name) {
    if (!doc || doc->tableCount < 2) return false;
    const uint16_t id = schema::DocFindTableByName(doc, name.c_str());
    if (!id) return false;
    for (const JoinRecord* join = doc->joins; join; join = join->next)
        if (join->sideA.tableId == id || join->sideB.tableId == id) return false;
    schema::TblFreeRecord(doc, schema::DocGetTable(doc, id));
    // The records that depend on the table list are rebuilt before RebuildJoins works on them.
    Neighbour().records->DocRebuildAfterSchemaChange(doc);
    RebuildJoins(doc);
    return true;
}

namespace {

// Null until ScrInstallSchemaServices has run; until then there is no current document.
DocumentRecord* (*g_currentDocument)() = nullptr;
DocumentRecord* SchemaCurrentDocument() { return g_currentDocument ? g_currentDocument() : nullptr; }

std::string CalcFormulaText(DocumentRecord* doc, uint32_t fieldId) {
    // A field without a formula, or one whose formula cannot be written out, gives an empty
    // string. The buffer takes at most 4095 characters and is cut to the real length afterwards.
    const uint8_t* block = schema::FldGetFormula(doc, fieldId);
    if (!block) return {};
    std::string text(4096, '\0');
    uint32_t room = static_cast<uint32_t>(text.size() - 1);
    if (schema::FldFormulaText(FormulaCode(block), doc, 1, 0, &room, text.data()) != 0) return {};
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::string FieldOptionsText(DocumentRecord* doc, uint32_t fieldId) {
    const FieldRecord* field = schema::FldGetById(doc, fieldId);
    return field ? JoinOptionParts(AutoEnterOptionsText(field->autoEnter), ValidationOptionsText(doc, field->validation))
                 : std::string();
}

uint16_t FindTableNamed(DocumentRecord* doc, const std::string& name) {
    return name.size() > schema::kTableNameMax ? 0 : schema::DocFindTableByName(doc, name.c_str());
}

// Picks the document information text behind each summary property. The names differ: the title is
// kept as subject and the description as secondText, and whatever is not listed reads and writes
// the categories.
app::AStringHolder* SummaryHolder(files::DocInfoRecord* info, ScrSummaryText which) {
    switch (which) {
    case ScrSummaryText::Author: return &info->author;
    case ScrSummaryText::Title: return &info->subject;
    case ScrSummaryText::Description: return &info->secondText;
    default: return &info->categories;
    }
}

std::string SummaryText(DocumentRecord* doc, ScrSummaryText which) {
    // Reading never creates the information record, so looking at a summary leaves the document as
    // it is. The setters use DocInfoEnsure instead.
    files::DocInfoRecord* info = files::DocInfoOf(doc);
    return info ? SummaryHolder(info, which)->Text() : std::string();
}

void SetSummaryText(DocumentRecord* doc, ScrSummaryText which, const std::string& text) {
    if (files::DocInfoRecord* info = files::DocInfoEnsure(doc)) SummaryHolder(info, which)->Assign(text.c_str());
}

ScrSummaryStamps SummaryStamps(DocumentRecord* doc) {
    const files::DocInfoRecord* info = files::DocInfoOf(doc);
    return info ? ScrSummaryStamps{info->created, info->modified, info->saves} : ScrSummaryStamps{};
}

void SetSummaryStamps(DocumentRecord* doc, const ScrSummaryStamps& stamps) {
    files::DocInfoRecord* info = files::DocInfoEnsure(doc);
    if (!info) return;
    info->created = stamps.created;
    info->modified = stamps.modified;
    info->saves = stamps.revisions;
}

std::vector<std::string> NamedFinds(DocumentRecord* doc) {
    std::vector<std::string> names;
    for (uint16_t i = 1; i <= doc->findCount; ++i) {
        // Finds count from 1. Entries with no references or without a name are left out, so a
        // position in the result is not the find's number. strnlen copes with a name that fills
        // its array without a terminator.
        const finds::FindRecord* find = finds::FindAt(doc, i);
        if (find && find->refCount && find->name[0]) names.emplace_back(find->name, strnlen(find->name, sizeof find->name));
    }
    return names;
}

std::vector<std::string> LayoutNames(DocumentRecord* doc) {
    std::vector<std::string> names;
    for (uint32_t n = 0; n < views::DocLayoutCount(doc); ++n) {
        char name[256] = {};
        views::DocGetLayoutName(doc, n, name, sizeof name);
        names.emplace_back(name);
    }
    return names;
}

// The handles come in the same order as LayoutNames gives the names, so one position means the
// same layout in both lists.
std::vector<const void*> Layouts(DocumentRecord* doc) {
    std::vector<const void*> layouts;
    for (uint32_t n = 0; n < views::DocLayoutCount(doc); ++n) layouts.push_back(views::DocLayoutAt(doc, n));
    return layouts;
}

std::vector<std::string> NamedStyles(DocumentRecord* doc) {
    std::vector<std::string> names;
    const styles::AStyleArrayArray* arrays = styles::StyleArraysOf(doc);
    // An empty slot gives an empty name and is not skipped, which keeps each style at its own
    // position.
    if (const styles::AStyleArray* own = arrays ? arrays->At(1) : nullptr)
        for (const auto& style : own->entries) names.push_back(style ? style->name : std::string());
    return names;
}

// The two built-in menus are the program's, never the document's own.
std::vector<std::string> MenuNames(DocumentRecord* doc) {
    std::vector<std::string> names;
    const MenuMap* map = DocMenuMap(doc);
    if (!map) return names;
    // The built-in menus are recognised by their names in the program's string resources, so the
    // comparison follows the texts loaded there.
    const std::string standard = UtilLoadText(kStringStandardMenuName);
    const std::string reduced = UtilLoadText(kStringReducedMenuName);
    for (const auto& entry : *map)
        if (entry.second && entry.first != standard && entry.first != reduced) names.push_back(entry.first);
    return names;
}

std::string LoggedInUser(DocumentRecord* doc) {
    const APrivileges* privileges = DocPrivileges(doc);
    return privileges && privileges->currentUser ? privileges->currentUser->GetName() : std::string();
}

HWND FirstWindow(DocumentRecord* doc) {
    // Entries whose window no longer exists are passed over, so a document can be open and still
    // have no window here.
    for (const docopen::OpenDocument& open : docopen::OpenDocuments())
        if (open.document == doc && IsWindow(open.window)) return open.window;
    return nullptr;
}

// Shown (a hidden one too) and brought to the top.
void ActivateDocument(DocumentRecord* doc) {
    HWND window = FirstWindow(doc);
    if (!window) return;
    // The parent of a document window is the MDI client, which is what takes the restore and
    // activate messages. The window is shown first and restored if it is minimised, and activation
    // comes last.
    HWND client = GetParent(window);
    ShowWindow(window, SW_SHOW);
    if (IsIconic(window)) SendMessageA(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(window), 0);
    SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(window), 0);
}

// The document's window is brought to the top and shows the layout of that
// name (by its 1-based place in the layout list).
bool SwitchView(DocumentRecord* doc, const std::string& name) {
    // Layout and window are both found before anything moves, so an unknown view name does not
    // bring the document to the front.
    HGLOBAL layout = views::DocFindLayoutByName(name.c_str(), doc);
    HWND window = FirstWindow(doc);
    if (!layout || !window) return false;
    if (window != CurrentView().window) ActivateDocument(doc);
    // This is read after the activation, which can change the current view. The document may
    // already show the wanted layout, and then no switch is needed.
    if (CurrentView().layoutHandle != layout) {
        int number = 0;
        // The loop stops at the first match, and 0 is left to mean not found because places count
        // from 1.
        for (uint32_t n = 0; n < views::DocLayoutCount(doc) && !number; ++n)
            if (views::DocLayoutAt(doc, n) == layout) number = static_cast<int>(n + 1);
        if (!number || !ViewActivate(number, nullptr, true)) return false;
    }
    // A window that is not visible gets no paint message from the system, so one is sent directly.
    if (CurrentView().window && !IsWindowVisible(CurrentView().window)) SendMessageA(CurrentView().window, WM_PAINT, 0, 0);
    return true;
}

// AddTable without a connection: the table opened by its path (a bare
// name in the document's folder) and attached as the document's last.
bool AddTableToDocument(DocumentRecord* doc, const std::vector<std::string>& arguments) {
    // The user id, password and server are only looked at, never copied.
    static const std::string kNone;
    // Arguments that were left out read as empty. The lambda returns a reference, so the empty
    // string has to be static.
    const auto at = [&arguments](size_t i) -> const std::string& { return i < arguments.size() ? arguments[i] : kNone; };
    std::string path = at(0);
    const int code = ScrDataSourceTypeByName(at(1));
    uint32_t typeIndex = 0;
    if (path.empty() || path.size() >= sizeof(TableRecord{}.fileName) || code < 0 ||
        !schema::DsTypeFindIndex(&typeIndex, static_cast<uint32_t>(code)))
        return false;
    // Connections are made by the program's connection dialogs only.
    if (!at(2).empty() || !at(3).empty() || !at(4).empty()) return false;
    // With a document at "C:\Work\Main", the name "Orders.dbf" becomes "C:\Work\Orders.dbf". A
    // path that contains a separator is taken as it is, and so is a bare name when the document's
    // own name has no folder.
    if (path.find_first_of("\\/") == std::string::npos) {
        const std::string folder(doc->name, strnlen(doc->name, sizeof doc->name));
        const size_t slash = folder.find_last_of("\\/");
        if (slash != std::string::npos) path = folder.substr(0, slash + 1) + path;
    }
    OpenParameterBlock block{};
    block.words[0] = docopen::kAccessNormal;
    TableHandle* handle = nullptr;
    // The table is opened before a record is appended, so a file that cannot be opened leaves the
    // document unchanged.
    if (XOpenTable(static_cast<int>(typeIndex), 0, path.c_str(), &handle, &block) != 0 || !handle) return false;
    const uint16_t id = tables::TblAppendNew(doc);
    if (!id) {
        XCloseTable(handle);
        return false;
    }
    // TblAttach closes the handle itself when it fails.
    if (!docopen::TblAttach(doc, id, path.c_str(), handle, typeIndex, nullptr, nullptr, nullptr, docopen::AttachOptions{},
                            0)) {
        // The record appended above is taken out again and what depends on the table list is
        // rebuilt.
        schema::TblFreeRecord(doc, schema::DocGetTable(doc, id));
        Neighbour().records->DocRebuildAfterSchemaChange(doc);
        return false;
    }
    RebuildJoins(doc);
    return true;
}

// ---- views

// The layout, locked while `read` looks at it.
template <typename Read>
auto WithLayout(void* layout, Read read) {
    // The callback gets null when there is no handle or the lock fails, so each one has to test
    // for it. The result is returned after the unlock and must not point into the record; names
    // are therefore copied into strings. It also cannot be void, which is why the callbacks that
    // only write return 0.
    auto* handle = static_cast<HGLOBAL>(layout);
    auto* record = handle ? static_cast<views::LayoutRecord*>(GlobalLock(handle)) : nullptr;
    const auto result = read(record);
    if (record) GlobalUnlock(handle);
    return result;
}

// Compares handles without opening them, so it can also be asked about a layout that has been
// deleted in the meantime.
bool DocHoldsLayout(DocumentRecord* doc, void* layout) {
    for (uint32_t n = 0; doc && n < views::DocLayoutCount(doc); ++n)
        if (views::DocLayoutAt(doc, n) == layout) return true;
    return false;
}

uint16_t LayoutKindOf(void* layout) {
    return WithLayout(layout, [](const views::LayoutRecord* l) { return l ? l->kind : uint16_t{0}; });
}

std::string LayoutNameOf(void* layout) {
    return WithLayout(layout, [](const views::LayoutRecord* l) {
        // The name is copied while the layout is locked, and the copy stops at the end of the
        // array if there is no terminator.
        return l ? std::string(l->name, strnlen(l->name, sizeof l->name)) : std::string();
    });
}

// The view lists show the new name or the changed visibility.
void RefreshViewLists() {
    if (CurrentView().document) ViewRefillViewList();
}

void SetLayoutName(DocumentRecord*, void* layout, const std::string& name) {
    views::LayoutSetName(static_cast<HGLOBAL>(layout), name.c_str());
    RefreshViewLists();
}

bool LayoutNameTaken(DocumentRecord* doc, void* layout, const std::string& name) {
    for (uint32_t n = 0; n < views::DocLayoutCount(doc); ++n) {
        HGLOBAL other = views::DocLayoutAt(doc, n);
        // The layout itself is left out, so it can be renamed to its own name with different
        // capitals. Other layouts clash regardless of case.
        if (other != layout && strcasecmp(LayoutNameOf(other).c_str(), name.c_str()) == 0) return true;
    }
    return false;
}

void SetLayoutHidden(void* layout, bool hidden) {
    // The hidden state is one bit of the kind word, and the other bits are kept: 0x0003 becomes
    // 0x2003 and back. LayoutKindOf returns the word with this bit in it.
    constexpr uint16_t kHidden = 0x2000;
    WithLayout(layout, [&](views::LayoutRecord* l) {
        if (l) l->kind = static_cast<uint16_t>(hidden ? l->kind | kHidden : l->kind & ~kHidden);
        return 0;
    });
    RefreshViewLists();
}

// The table the layout's body shows.
std::string LayoutMainTableName(DocumentRecord* doc, void* layout) {
    // The root part's code is used as a table number, so it is checked against the table count
    // before the lookup; 0 or a number past the end gives an empty name.
    const uint16_t id = WithLayout(layout, [](const views::LayoutRecord* l) { return l && l->root ? l->root->code : uint16_t{0}; });
    const TableRecord* table = id && id <= doc->tableCount ? schema::DocGetTable(doc, id) : nullptr;
    return table ? std::string(table->displayName, strnlen(table->displayName, sizeof table->displayName)) : std::string();
}

uint16_t LayoutPageCount(void* layout) {
    return WithLayout(layout, [](const views::LayoutRecord* l) { return l ? l->pageCount : uint16_t{0}; });
}

uint16_t LayoutCurrentPage(void* layout) {
    // A stored page of 0 is reported as page 1, so 0 is left to mean that there is no layout.
    return WithLayout(layout, [](const views::LayoutRecord* l) { return l ? std::max<uint16_t>(l->currentPage, 1) : uint16_t{0}; });
}

// The shown view goes to the page in its window; another view's layout
// only changes its current page.
void SelectLayoutPage(DocumentRecord*, void* layout, uint16_t page) {
    if (CurrentView().layoutHandle == layout && CurrentView().window) {
        // When the view is shown but its pane is not found, the page is set in the layout record
        // as for a view that is not shown.
        if (HWND pane = WndFindViewPane(CurrentView().window)) {
            views::FormGotoPage(pane, page);
            return;
        }
    }
    WithLayout(layout, [&](views::LayoutRecord* l) { return l && views::LayoutSelectPage(l, page); });
}

// The shown view's pane paints again.
void RepaintIfShown(void* layout) {
    if (CurrentView().layoutHandle == layout && CurrentView().window)
        if (HWND pane = WndFindViewPane(CurrentView().window)) InvalidateRect(pane, nullptr, TRUE);
}

uint16_t LayoutColumnCount(void* layout) {
    // The record counts the additional columns, so a stored 0 is one column and a stored 2 is
    // three.
    return WithLayout(layout, [](const views::LayoutRecord* l) { return l ? uint16_t(l->repeatColumns + 1) : uint16_t{1}; });
}

void SetLayoutColumnCount(DocumentRecord*, void* layout, uint16_t count) {
    WithLayout(layout, [&](views::LayoutRecord* l) {
        // `count` must be at least 1: the value stored is one less in 16 bits, and 0 would turn
        // into 65,535.
        if (l) views::LayoutSetColumns(l, static_cast<uint16_t>(count - 1));
        return 0;
    });
    RepaintIfShown(layout);
}

// The program's two built-in bars are no custom menu: they read as none.
std::string LayoutMenuBar(void* layout) {
    const std::string name = WithLayout(layout, [](const views::LayoutRecord* l) {
        return l && l->menuName ? std::string(l->menuName) : std::string();
    });
    const bool builtIn = name == UtilLoadText(kStringStandardMenuName) || name == UtilLoadText(kStringReducedMenuName);
    return builtIn ? std::string() : name;
}

// A menu of the document's own or of the program's map.
bool SetLayoutMenuBar(DocumentRecord* doc, void* layout, const std::string& name) {
    const MenuMap* own = DocMenuMap(doc);
    const MenuMap* standard = MenuEnsureStandardMap();
    // A name listed without a menu behind it does not count. The presence test comes before at(),
    // which throws for a missing key.
    const bool known = !name.empty() && ((own && own->count(name) && own->at(name)) ||
                                         (standard && standard->count(name) && standard->at(name)));
    if (!known) return false;
    const bool stored = WithLayout(layout, [&](views::LayoutRecord* l) {
        // The new copy is allocated before the old name is freed, so a lack of memory leaves the
        // layout with its old menu. It has to come from malloc because the old name is released
        // with free.
        char* copy = l ? static_cast<char*>(std::malloc(name.size() + 1)) : nullptr;
        if (!copy) return false;
        std::memcpy(copy, name.c_str(), name.size() + 1);
        std::free(l->menuName);
        l->menuName = copy;
        return true;
    });
    // If the layout is the one on screen, the frame's menu is renewed to match.
    if (stored && CurrentView().layoutHandle == layout && CurrentView().layout) FrameRestoreLayoutMenu(CurrentView().layout);
    return stored;
}

// A form shown without its margins fills the window with its data.
constexpr uint32_t kOptionHideMargins = views::kLayoutOptNewForm;

bool LayoutHidesMargins(void* layout) {
    return WithLayout(layout, [](const views::LayoutRecord* l) { return l && (l->options & kOptionHideMargins) != 0; });
}

void SetLayoutHidesMargins(DocumentRecord*, void* layout, bool hide) {
    WithLayout(layout, [&](views::LayoutRecord* l) {
        // Only this one option bit is set or cleared; the layout's other options stay.
        if (l) l->options = hide ? l->options | kOptionHideMargins : l->options & ~kOptionHideMargins;
        return 0;
    });
    RepaintIfShown(layout);
}

// A layout's two macro words: the macro run as the view is left, then the
// one run as it is entered; each the macro's position + 1, 0 for none.
uint16_t& SwitchMacroWord(views::LayoutRecord& l, bool entering) { return l.properties[entering ? 1 : 0]; }

std::string LayoutSwitchMacro(DocumentRecord* doc, void* layout, bool entering) {
    const uint16_t stored =
        WithLayout(layout, [&](views::LayoutRecord* l) { return l ? SwitchMacroWord(*l, entering) : uint16_t{0}; });
    const macros::AMacroArray* list = macros::MacArray(doc);
    // The stored word is one more than the position: 3 means the macro at position 2. With 0, or
    // when no macro is found there, the name is empty.
    const macros::Macro30* macro = list && stored ? list->At(stored - 1) : nullptr;
    return macro ? macro->name : std::string();
}

void SetLayoutSwitchMacro(DocumentRecord* doc, void* layout, bool entering, const std::string& name) {
    const int found = name.empty() ? -1 : macros::MacFindByName(doc, name);
    // An empty or unknown name stores 0 and so takes the macro off. Positions stop below 0xFFFF so
    // that the value plus 1 still fits in 16 bits.
    const auto stored = static_cast<uint16_t>(found >= 0 && found < 0xFFFF ? found + 1 : 0);
    WithLayout(layout, [&](views::LayoutRecord* l) {
        if (l) SwitchMacroWord(*l, entering) = stored;
        return 0;
    });
}

// The field-definition dialog run for the table in its printing mode (it
// prints and closes by itself, applying nothing). The table is found again
// by its name, as the dialog's table list shows it.
void PrintFieldDefinitions(DocumentRecord* doc, uint16_t tableId) {
    // If the table's display name does not lead back to a table, nothing is printed.
    const TableRecord* table = schema::DocGetTable(doc, tableId);
    const uint16_t found = table ? schema::DocFindTableByName(doc, table->displayName) : 0;
    if (found) DefineFieldsFor(doc, 0, found, kFieldDefPrint);
}

}  // namespace

// Must run before script objects use these services. The function for the current document is kept
// here and called through SchemaCurrentDocument, which also copes with a null one. Each of the
// three service tables is filled completely before it is handed over.
void ScrInstallSchemaServices(DocumentRecord* (*currentDocument)()) {
    g_currentDocument = currentDocument;
    ScrTableServices tables;
    tables.findField = &FieldNamedIn;
    tables.formulaText = &CalcFormulaText;
    tables.optionsText = &FieldOptionsText;
    tables.createField = &ScrCreateField;
    tables.modifyField = &ScrModifyField;
    tables.deleteField = &ScrDeleteField;
    tables.setDefault = &ScrSetDefaultValue;
    tables.defaultOf = &ScrDefaultValueOf;
    tables.addValidation = &ScrAddValidation;
    tables.deleteValidation = &ScrDeleteValidation;
    tables.setIme = &ScrSetImeSetting;
    tables.setFurigana = &ScrSetFuriganaSetting;
    tables.printFields = &PrintFieldDefinitions;
    SetScrTableServices(tables);
    ScrDocumentServices documents;
    documents.currentDocument = &SchemaCurrentDocument;
    documents.summaryText = &SummaryText;
    documents.setSummaryText = &SetSummaryText;
    documents.summaryStamps = &SummaryStamps;
    documents.setSummaryStamps = &SetSummaryStamps;
    documents.findTable = &FindTableNamed;
    documents.addTable = &AddTableToDocument;
    documents.removeTable = &ScrRemoveTable;
    documents.addJoin = &ScrAddJoin;
    documents.removeJoin = &ScrRemoveJoin;
    documents.switchView = &SwitchView;
    documents.namedFinds = &NamedFinds;
    documents.layoutNames = &LayoutNames;
    documents.layouts = &Layouts;
    documents.namedStyles = &NamedStyles;
    documents.menuNames = &MenuNames;
    documents.userName = &LoggedInUser;
    documents.firstWindow = &FirstWindow;
    documents.activate = &ActivateDocument;
    documents.createCalcField = &ScrCreateCalcField;
    documents.deleteCalcField = &ScrDeleteCalcField;
    SetScrDocumentServices(documents);
    ScrViewServices views;
    views.holds = &DocHoldsLayout;
    views.kind = &LayoutKindOf;
    views.name = &LayoutNameOf;
    views.setName = &SetLayoutName;
    views.nameTaken = &LayoutNameTaken;
    views.setHidden = &SetLayoutHidden;
    views.mainTable = &LayoutMainTableName;
    views.pageCount = &LayoutPageCount;
    views.currentPage = &LayoutCurrentPage;
    views.selectPage = &SelectLayoutPage;
    views.columnCount = &LayoutColumnCount;
    views.setColumnCount = &SetLayoutColumnCount;
    views.menuBar = &LayoutMenuBar;
    views.setMenuBar = &SetLayoutMenuBar;
    views.hidesMargins = &LayoutHidesMargins;
    views.setHidesMargins = &SetLayoutHidesMargins;
    views.switchMacro = &LayoutSwitchMacro;
    views.setSwitchMacro = &SetLayoutSwitchMacro;
    SetScrViewServices(views);
}

}  // namespace app::script
