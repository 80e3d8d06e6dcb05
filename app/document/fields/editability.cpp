// The editability decisions, first match wins: find mode looks only at the
// kind of field; browse mode at the document, the table, the field's entry
// options for the record's state and the join that would create a record.
#include "editability.h"

#include "calc_order.h"
#include "field_values.h"
#include "joins.h"
#include "measurements.h"
#include "message_box.h"
#include "rec_pos.h"
#include "schema.h"
#include "view_context.h"

namespace fields {
namespace {

// Decides whether typing into a field is allowed, as 0 or the id of the message that says why not.
// FldCheckEditable gathers the mode, main table and record state of the current view into an
// EditQuestion, passes it to FldEditRefusal and shows the result if asked. FldEditRefusal takes
// all view state from that question and looks up only the document. The order of its tests settles
// which message appears when several reasons hold at once.
constexpr uint16_t kAccessReadOnly = 0x8000;
constexpr uint16_t kAccessBlobsLocked = 0x4000;
constexpr uint32_t kVariableComputed = 0x20;
constexpr uint16_t kSideCreates = joins::kSideAllowsCreate;
constexpr uint16_t kEntryOld = 0x02;
constexpr uint16_t kEntryNew = 0x04;

bool IsCalculatedId(uint32_t id) {
    const uint16_t table = FieldIdTable(id);
    return table == kTableCalculated || table == kTablePlacedCalc;
}

// The caller has already ruled out a null field. A calculated field is judged by its formula
// alone, so the variable and picture tests are reached only by other fields.
int FindModeRefusal(const FieldRecord* field, uint32_t fieldId) {
    if (IsCalculatedId(fieldId)) {
        if (!field->formula) return kEditNoField;
        const uint16_t flags = FormulaDependencyFlags(field->formula);
        // The cycle test comes first: a formula with both flags set is reported as a cycle.
        if (flags & kDependsVisiting) return kFindCycle;
        if (flags & kDependsExtra) return kFindComputedDependency;
        return 0;
    }
    if (FieldIdTable(fieldId) == kTableVariable) return field->flags & kVariableComputed ? kFindComputedVariable : kFindVariable;
    if ((field->dataType & 0xFFFF) == kTypePicture) return kFindPicture;
    return 0;
}

// States 2 to 4 count as new for the entry options, while the join test in FldEditRefusal looks at
// state 2 alone.
bool IsNewState(uint8_t state) { return state == 2 || state == 3 || state == 4; }

// Entry options: bit 1 existing records, bit 2 new ones; none allows both.
int EntryRefusal(const FieldRecord* field, uint8_t state) {
    // Other option bits are masked off, so they cannot make the field look restricted. With 0x02
    // alone, state 1 passes and state 2 gives kEditExistingOnly; with 0x06 both pass.
    const uint16_t options = field->entryOptions & (kEntryOld | kEntryNew);
    if (options == 0) return 0;
    if (IsNewState(state)) return options & kEntryNew ? 0 : kEditExistingOnly;
    return options & kEntryOld ? 0 : kEditNewOnly;
}

}  // namespace

int FldEditRefusal(DocumentRecord* doc, uint32_t fieldId, const EditQuestion& question, uint16_t* table) {
    *table = 0;
    FieldRecord* field = fieldId == kNoFieldId ? nullptr : schema::FldGetById(doc, fieldId);
    if (!field) return kEditNoField;
    if (question.findMode) return FindModeRefusal(field, fieldId);
    if ((doc->optionBits & kDocTemporaryTables) && !(doc->optionBits & schema::kDocOptionEditTemporary))
        return kEditTemporaryTables;
    // This returns before *table is set, so a message about a calculated field carries no table
    // name.
    if (IsCalculatedId(fieldId)) return kEditCalculated;
    const uint16_t tableId = FieldIdTable(fieldId);
    const TableRecord* t = schema::DocGetTable(doc, tableId);
    // From here on a refusal names the field's table. For a variable *table stays 0.
    if (tableId != kTableVariable) *table = tableId;
    if (t && ((t->accessMarks & kAccessReadOnly) || (t->tableFlags & schema::kTableReadOnly))) return kEditReadOnlyTable;
    if (question.refuse) return kEditRefused;
    const uint32_t type = field->dataType & 0xFFFF;
    if (t && (t->accessMarks & kAccessBlobsLocked)) {
        if (type == schema::kTypeMemo) return kEditMemoLocked;
        if (type == kTypePicture) return kEditPictureLocked;
    }
    // The tests below depend on recordState, which has no meaning without a row; those above hold
    // for whatever record is shown.
    if (!question.hasRow) return 0;
    if (int refusal = EntryRefusal(field, question.recordState)) return refusal;
    // Fields of the main table need no join, and variables belong to no joined table, so both skip
    // this test.
    if (question.recordState == 2 && tableId != question.mainTable && tableId != kTableVariable) {
        const uint16_t parent = joins::DocGetJoinEntry(doc, question.mainTable, tableId);
        // A parent of 0, or the table itself, leaves no join to examine, and the field stays
        // editable.
        if (parent != 0 && parent != tableId) {
            if (joins::JoinHasCalculatedKey(doc, tableId, parent)) return kEditCalculatedJoinKey;
            if (!(joins::JoinSideOption(doc, tableId, parent) & kSideCreates)) return kEditNoCreateThroughJoin;
        }
    }
    return 0;
}

bool FldCheckEditable(uint32_t fieldId, app::RecPosBufferData* row, bool report, bool refuse) {
    DocumentRecord* doc = app::CurrentView().document;
    if (!doc) return false;
    EditQuestion question;
    question.findMode = app::CurrentInFindMode();
    question.mainTable = app::CurrentMainTable();
    question.refuse = refuse;
    question.hasRow = row != nullptr;
    if (row) {
        uint16_t table = FieldIdTable(fieldId);
        // A variable is judged by the state of the main table's record.
        if (table == kTableVariable) table = question.mainTable;
        const uint8_t state = app::RecPosStatus(doc, row, table);
        // An image still to be read holds an existing record.
        question.recordState = state == app::kRowUnknown ? app::kRowLoaded : state;
    }
    uint16_t table = 0;
    const int refusal = FldEditRefusal(doc, fieldId, question, &table);
    // The table number is 0 for several refusals, and the message then gets an empty name.
    if (refusal && report) {
        const TableRecord* t = table ? schema::DocGetTable(doc, table) : nullptr;
        const char* name = t ? t->displayName : "";
        // The read-only refusal is also the protected-table message, which
        // names its status (-9904) after the table.
        if (refusal == kEditReadOnlyTable) app::ShowMessageId(refusal, MB_ICONEXCLAMATION, {name, refusal - 0x10000});
        else app::ShowMessageId(refusal, MB_ICONEXCLAMATION, {name});
    }
    return refusal == 0;
}

}  // namespace fields
