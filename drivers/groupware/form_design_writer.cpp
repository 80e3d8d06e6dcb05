// The design document of a new form: a title, an "$Info" record and a
// "$Body" with a label and a field record for each field of the table.
#include <cstring>

#include "byte_order.h"
#include "form_design.h"
#include "item_values.h"
#include "vorlo_driver.h"
#include "vorlo_utilities.h"
#include "LQVR_ids.h"

namespace lqvorlo {
namespace {

using namespace vorlo;

// Whole length of the record, its four header bytes included. It is even, so AppendDefinition
// needs no padding after it.
constexpr uint16_t kDefinitionLength = 70;
constexpr uint16_t kFieldEditable = 2;
constexpr uint16_t kFieldRecordFlags = 0x3000;
constexpr size_t kFieldHeader = 36;
// Room given to ToClientText for the title and for each name and label.
constexpr size_t kLabelRoom = 256;
constexpr size_t kInfoLength = 30;
constexpr uint8_t kInfoSignature = 134;

// Writes through the raw pointer and does not grow the vector, so the caller must have resized it
// past the two bytes at `at` first.
void Put16At(std::vector<uint8_t>& out, size_t at, uint32_t value) { bytes::Put16(out.data() + at, value); }

// Records start at even offsets. The padding byte is not counted in a record's length word: a run
// of three characters says 11 and takes 12 bytes.
void PadToEven(std::vector<uint8_t>& out) {
    if (out.size() & 1) out.push_back(0);
}

// The resize fills the record with zeros, so just the values that differ from zero are written.
// `id` is what AppendParagraph later names.
void AppendDefinition(std::vector<uint8_t>& out, uint16_t id) {
    const size_t at = out.size();
    out.resize(at + kDefinitionLength, 0);
    Put16At(out, at, kParagraphDefinition);
    Put16At(out, at + 2, kDefinitionLength);
    Put16At(out, at + 4, id);
    // Alignment 0 at 6, a zero word at 8, then the five paragraph values.
    Put16At(out, at + 14, 1440);
    Put16At(out, at + 18, 1440);
    // No tabs counted at 20; the first tab position 720 at 22.
    Put16At(out, at + 22, 720);
}

// Two short records of 2 and 4 bytes, each with one byte for its kind and one for its length. The
// definition named here must already stand in the body.
void AppendParagraph(std::vector<uint8_t>& out, uint16_t definition) {
    out.push_back(kParagraph);
    out.push_back(2);
    out.push_back(kParagraphReference);
    out.push_back(4);
    const size_t at = out.size();
    out.resize(at + 2);
    Put16At(out, at, definition);
}

// An empty text is allowed and gives the bare 8-byte header. `at` is an index and not a pointer,
// so it stays good when the vector moves its storage.
void AppendTextRun(std::vector<uint8_t>& out, const std::string& text) {
    const size_t at = out.size();
    out.resize(at + 8, 0);
    Put16At(out, at, kTextRun);
    Put16At(out, at + 2, static_cast<uint32_t>(8 + text.size()));
    out.insert(out.end(), text.begin(), text.end());
    PadToEven(out);
}

// A fixed header followed by five texts without terminators, which a reader can part only by the
// lengths in the header. With the name "City" and no formulas the length is 36 + 2 * 4 = 44.
void AppendFieldRecord(std::vector<uint8_t>& out, const FormBodyField& f) {
    const size_t at = out.size();
    const size_t length = kFieldHeader + f.defaultFormula.size() + f.translationFormula.size() +
                          f.validationFormula.size() + 2 * f.name.size();
    out.resize(at + kFieldHeader, 0);
    Put16At(out, at, kFieldRecordNew);
    Put16At(out, at + 2, static_cast<uint32_t>(length));
    Put16At(out, at + 4, kFieldEditable);
    Put16At(out, at + 6, f.itemType);
    Put16At(out, at + 8, kFieldRecordFlags);
    // Number format at 10 (a number shows with the format 0, 1, 0, 0), the
    // time format at 14 (its last byte: 0 a date, 1 a time).
    if (f.itemType == kTypeNumber) out[at + 11] = 1;
    // Decided by the item type and not by the engine's type, because a definition may have
    // replaced it. A number field redefined as a time item has selector 0 and so shows as a date.
    if (f.itemType == kTypeTime) out[at + 17] = f.timeSelector;
    Put16At(out, at + 22, static_cast<uint32_t>(f.defaultFormula.size()));
    Put16At(out, at + 24, static_cast<uint32_t>(f.translationFormula.size()));
    Put16At(out, at + 28, static_cast<uint32_t>(f.validationFormula.size()));
    Put16At(out, at + 30, static_cast<uint32_t>(f.name.size()));
    Put16At(out, at + 32, static_cast<uint32_t>(f.name.size()));
    // The description is the name again.
    for (const std::string* text :
         {&f.defaultFormula, &f.translationFormula, &f.validationFormula, &f.name, &f.name})
        out.insert(out.end(), text->begin(), text->end());
    PadToEven(out);
}

// The item type and time selector of an engine field; false for a field the
// form does not show.
bool ItemTypeOfField(uint32_t valueType, uint16_t& itemType, uint8_t& selector) {
    // Set before the switch, so the selector is defined on each path. `itemType` is left alone
    // when the result is false.
    selector = 0;
    switch (valueType) {
    case kFieldNumber:
    case kFieldBoolean:
        itemType = kTypeNumber;
        return true;
    case kFieldText:
        itemType = kTypeText;
        return true;
    case kFieldMemo:
        itemType = kTypeComposite;
        return true;
    case kFieldDate:
    case kFieldTime:
        itemType = kTypeTime;
        selector = valueType == kFieldTime ? 1 : 0;
        return true;
    default:
        return false;
    }
}

void CloseAndDrop(Handle document) { ClientEntry<DocCloseFn>(kSlotDocClose)(document); }

}  // namespace

// Writes the field first and measures afterwards. When the limit is passed the body is cut back to
// its old size, so a false result leaves it ending with the last whole field.
bool AppendFormBodyField(std::vector<uint8_t>& body, const FormBodyField& field, size_t limit) {
    const size_t before = body.size();
    AppendDefinition(body, field.position);
    AppendParagraph(body, field.position);
    // An empty paragraph comes first and sets the field apart from the one above it.
    AppendTextRun(body, std::string());
    AppendParagraph(body, field.position);
    AppendTextRun(body, field.label + ": ");
    AppendFieldRecord(body, field);
    if (body.size() <= limit) return true;
    body.resize(before);
    return false;
}

// Appends to `out`, which may already hold some fields when the result is false.
bool FormBodyFields(uint32_t count, const FieldDescriptor* fields, const std::vector<VorloFieldDefinition>* definitions,
                    std::vector<FormBodyField>& out) {
    const std::string yesNo = OwnString(IDS_VR_YESNO_SUFFIX, 32);
    for (uint32_t i = 0; i < count; ++i) {
        const FieldDescriptor& d = fields[i];
        FormBodyField f;
        if (!ItemTypeOfField(d.valueType, f.itemType, f.timeSelector)) continue;
        // The position is the index in the engine's table, so skipped fields leave gaps but the
        // paragraph ids made from it stay distinct.
        f.position = static_cast<uint16_t>(i);
        // The name may fill its array without a terminator, hence the bounded length.
        std::string name(d.name, strnlen(d.name, sizeof d.name));
        std::string label = name;
        // Definitions are matched by index. Fields past the end of a shorter list keep the
        // engine's type and name and get no formulas.
        if (definitions && i < definitions->size()) {
            const VorloFieldDefinition& def = (*definitions)[i];
            if (def.itemType) f.itemType = def.itemType;
            if (!def.name.empty()) label = def.name;
            f.defaultFormula = def.defaultFormula;
            f.translationFormula = def.translationFormula;
            f.validationFormula = def.validationFormula;
        }
        // A yes/no field is a number item whose name carries the suffix by
        // which the table's reader knows it again.
        if (d.valueType == kFieldBoolean) name += yesNo;
        // Converted after the suffix is added, so the limit covers the suffix too. The formulas
        // are taken over unconverted.
        if (!ToClientText(name, f.name, kLabelRoom) || !ToClientText(label, f.label, kLabelRoom)) return false;
        out.push_back(std::move(f));
    }
    return true;
}

// Without `document` the form is saved and closed here. With it the open, unsaved form is handed
// over, and the caller has to save and close it.
uint16_t CreateFormDesign(VorloConnection& c, const char* name, uint32_t count, const FieldDescriptor* fields,
                          const std::vector<VorloFieldDefinition>* definitions, uint32_t* document) {
    std::vector<FormBodyField> bodyFields;
    std::string title;
    if (!ToClientText(name, title, kLabelRoom) || !FormBodyFields(count, fields, definitions, bodyFields))
        return kStatusBadText;
    // The whole body is built before the document is created, so a text that fails or a full body
    // returns with nothing to close.
    std::vector<uint8_t> body;
    for (const FormBodyField& f : bodyFields)
        if (!AppendFormBodyField(body, f)) return kStatusBodyFull;
    Handle form = 0;
    if (Status s = ClientEntry<DocCreateFn>(kSlotDocCreate)(c.database, &form)) return s;
    // The bytes not named here are zero.
    uint8_t info[kInfoLength] = {kInfoSignature, kInfoLength, 1};
    const uint16_t formClass = kClassForm;
    auto append = ClientEntry<ItemAppendFn>(kSlotItemAppend);
    Status s = ClientEntry<ItemSetTextFn>(kSlotItemSetText)(form, "$TITLE", 6, title.data(),
                                                            static_cast<uint16_t>(title.size()));
    // Each step runs only while the status is still 0, so the first failure is the one returned.
    if (!s) s = append(form, 0, "$Info", 5, kTypeComposite, info, sizeof info);
    if (!s) s = append(form, 0, "$Body", 5, kTypeComposite, body.data(), static_cast<uint32_t>(body.size()));
    if (!s) s = ClientEntry<DocSetHeaderFn>(kSlotDocSetHeader)(form, kHeaderClass, &formClass);
    if (!s && !document) s = ClientEntry<DocSaveFn>(kSlotDocSave)(form, 0);
    // Closes the form after any failure as well as after a save; `*document` is written only on
    // success.
    if (s || !document) {
        CloseAndDrop(form);
        return s;
    }
    *document = form;
    return 0;
}

}  // namespace lqvorlo
