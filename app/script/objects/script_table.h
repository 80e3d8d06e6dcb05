// The Table object of scripts (class 29): one per table of an open
// document, the calculated-field and variable tables among them. It reads
// the table's names, counts and field definitions, and changes its fields
// on a working copy of the document's schema that is then applied (the
// program's schema side does the changes, through ScrTableServices).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "class_messages.h"
#include "document_records.h"
#include "script_object.h"

namespace app::script {

constexpr int kClassTable = 29;

// Script errors of tables and their fields.
constexpr int kErrObjectGone = 11008;
constexpr int kErrTableNotFound = 11015;
constexpr int kErrFieldNotFound = 11016;
constexpr int kErrFieldNotCalculated = 11025;
constexpr int kErrInputSetting = 11009;

// A field's input settings: the IME byte holds the state (0 to 2) in bits
// 0-1 and the mode (0 to 5) in bits 2-4; the furigana setting a mode (0 to
// 2) and the field that receives the reading. Scripts see them as
// constants from these bases.
constexpr int32_t kImeStateConstant = 0x3F100200;
constexpr int32_t kImeModeConstant = 0x3F100210;
constexpr int32_t kFuriganaConstant = 0x3F100220;
// The IME byte of a state and a mode constant (anything else counts as 0).
uint8_t ScrImeSettingOf(int32_t state, int32_t mode);

// Field kinds as scripts name them (VlmNumber ... VlmVariable).
constexpr int32_t kFieldConstNumber = 0x3F100160;
constexpr int32_t kFieldConstText = 0x3F100161;
constexpr int32_t kFieldConstPicture = 0x3F100162;
constexpr int32_t kFieldConstDate = 0x3F100163;
constexpr int32_t kFieldConstBoolean = 0x3F100164;
constexpr int32_t kFieldConstMemo = 0x3F100165;
constexpr int32_t kFieldConstTime = 0x3F100166;
constexpr int32_t kFieldConstCalculated = 0x3F100167;
constexpr int32_t kFieldConstVariable = 0x3F100168;

// The kind constant of a document data type (0 number ... 6 picture); 0
// for a type scripts have no constant for.
int32_t ScrFieldTypeConstant(uint32_t dataType);
// The document data type of a kind constant; -1 for the calculated and
// variable kinds and for values that are no kind.
int ScrFieldDataType(int32_t constant);

// The table's id in its document: 1.. for its tables, 0x7FFF and 0x7FFE
// for the calculated and variable tables; 0 when the document no longer
// holds it.
uint16_t ScrTableIdOf(const DocumentRecord* doc, const TableRecord* table);

// What a script asks of a field: CreateField and ModifyField.
struct ScrFieldChange {
    std::string name;
    std::string newName;  // ModifyField; empty keeps the name
    int32_t kind = 0;     // a kind constant; 0: none given (ModifyField keeps the kind)
    bool sizeGiven = false;
    double size = 0;
    bool option1Given = false;
    std::string option1;  // a calculated field's formula, a variable's kind
    bool option2Given = false;
    std::string option2;  // a variable's initial value
    bool forceDestroy = false;
};

// A field's default value (auto-enter setting) as scripts give and read it.
struct ScrDefaultValue {
    int kind = 0;
    std::string text;       // data: the value; formulas: the formula text
    uint32_t first = 0;     // serial number: the next number and the step
    uint32_t increment = 0;
};
// The auto-enter kind of a default-value constant (VlmNothing ...
// VlmSerialNumber); -1 for another value. The name a kind reads as.
int ScrDefaultKindOf(int32_t constant);
const char* ScrDefaultKindName(int kind);

// A validation rule's option: a range's two bounds, a formula's text or a
// "table.field" name.
struct ScrValidationOption {
    int16_t lower = 0, upper = 0;
    std::string text;
    std::vector<std::string> items;  // one of a list: the list's texts
};
// The validation kind of a constant (VlmUnique ... VlmInField); -1 for
// another value.
int ScrValidationKindOf(int32_t constant);

// The program's schema side of the Table's methods; a null entry answers
// failure (field changes) or nothing.
struct ScrTableServices {
    // The field's id in the table (the calculated and variable tables
    // together for either of them); 0 when none.
    uint32_t (*findField)(DocumentRecord* doc, uint16_t tableId, const std::string& name) = nullptr;
    // The formula text of a calculated field (placed instances too).
    std::string (*formulaText)(DocumentRecord* doc, uint32_t fieldId) = nullptr;
    // An ordinary field's default value and validation as the field
    // definitions describe them, joined by the list separator.
    std::string (*optionsText)(DocumentRecord* doc, uint32_t fieldId) = nullptr;
    // The changes, each made on a working copy and applied when it
    // succeeds; false leaves the document as it was.
    bool (*createField)(DocumentRecord* doc, uint16_t tableId, const ScrFieldChange& change) = nullptr;
    bool (*modifyField)(DocumentRecord* doc, uint16_t tableId, const ScrFieldChange& change) = nullptr;
    bool (*deleteField)(DocumentRecord* doc, uint16_t tableId, const std::string& name) = nullptr;
    // SetDefaultValue: the field's auto-enter setting of `kind` (0 none, 1
    // previous record, 2 serial number, 3 creation date, 4 creation time, 5
    // data, 6 creation formula, 7 modification date, 8 modification time, 9
    // modification formula) with its values.
    bool (*setDefault)(DocumentRecord* doc, uint16_t tableId, const std::string& name, const ScrDefaultValue& value) =
        nullptr;
    // The field's setting (kind 0 without one); false for a field not in the
    // table.
    bool (*defaultOf)(DocumentRecord* doc, uint16_t tableId, const std::string& name, ScrDefaultValue* value) = nullptr;
    // AddValidation and DeleteValidation: a rule of `kind` (0 unique, 1
    // range, 2 not empty, 3 one of a list, 4 formula, 5 in a field) added
    // with its option, or taken away.
    bool (*addValidation)(DocumentRecord* doc, uint16_t tableId, const std::string& name, int kind,
                          const ScrValidationOption& option) = nullptr;
    bool (*deleteValidation)(DocumentRecord* doc, uint16_t tableId, const std::string& name, int kind) = nullptr;
    // SetIME and SetFurigana: the field's setting, made when it has none.
    // A furigana mode below 0 takes the field's furigana setting away;
    // readingField is the id of the field that receives the reading (0:
    // none). False when the setting cannot be made.
    bool (*setIme)(DocumentRecord* doc, uint16_t tableId, const std::string& name, uint8_t setting) = nullptr;
    bool (*setFurigana)(DocumentRecord* doc, uint16_t tableId, const std::string& name, int mode,
                        uint32_t readingField) = nullptr;
    // PrintFields: the field definitions of the table, printed.
    void (*printFields)(DocumentRecord* doc, uint16_t tableId) = nullptr;
};
void SetScrTableServices(const ScrTableServices& services);
const ScrTableServices& ScrTableServicesInUse();

class AScriptTable final : public AScriptObject {
public:
    AScriptTable(DocumentRecord* doc, TableRecord* table) : doc_(doc), table_(table) {}
    uint32_t Dispatch(void* context, uint32_t message, void** slot, void* block) override;
    // The display name, at most 25 characters.
    std::string ScriptName() const override;
    // Tables keep no scripts of their own.
    std::string StorageName() const override { return {}; }
    void* OwningDocument() const override { return doc_; }
    void* ProgramObject() const override { return table_; }
    int ClassNumber() const override { return kClassTable; }
    ScrIdentity Identity() override;
    TableRecord* table() const { return table_; }
    // The table went (removed from its document, or the document closed).
    void Forget() {
        doc_ = nullptr;
        table_ = nullptr;
    }
    // The table's id in its document; 0 when either went.
    uint16_t TableId() const { return doc_ && table_ ? ScrTableIdOf(doc_, table_) : 0; }

private:
    uint32_t GetProperty(void* context, scriptengine::ScrPropertyBlock& get);
    uint32_t CallMethod(void* context, uint32_t message, void** slot, scriptengine::ScrMethodBlock& call);
    // The field named by the argument, or error 11016 and 0.
    uint32_t FieldOfArgument(void* context, scriptengine::ScrValueRecord& argument) const;
    uint32_t FieldInformation(void* context, uint32_t method, scriptengine::ScrMethodBlock& call);
    bool ChangeField(uint32_t method, scriptengine::ScrMethodBlock& call);
    bool SetDefaultValue(scriptengine::ScrMethodBlock& call);
    bool GetDefaultValue(void* context, scriptengine::ScrMethodBlock& call);
    bool ChangeValidation(uint32_t method, scriptengine::ScrMethodBlock& call);
    uint32_t InputSetting(void* context, uint32_t method, scriptengine::ScrMethodBlock& call);
    DocumentRecord* doc_;
    TableRecord* table_;
};

// The table's wrapper under its document's, made when it has none (null
// without document or table, or for a table the document does not hold).
AScriptTable* ScrWrapTable(DocumentRecord* doc, TableRecord* table);
// A table that leaves its document takes its wrapper with it.
void ScrReleaseTableWrapper(TableRecord* table);

// The class procedure of class 29 (Table has no constructor).
uint32_t ScrTableClassProc(void* context, uint32_t message, void* slot, void* block);

}  // namespace app::script
