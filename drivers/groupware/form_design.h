// A form's design body ("$Body"): written for a new table's form, and read
// for the engine's GetFormInfo as paragraph, field and text-run records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver_interface.h"
#include "form_info.h"
#include "design_list.h"
#include "vorlo_records.h"

namespace lqvorlo {

// The body bytes may not pass this size; a field that would is refused.
inline constexpr size_t kFormBodyLimit = 64000;

// One labelled field of a new form as its body shows it (texts already in
// the client's character set).
struct FormBodyField {
    uint16_t position = 0;  // the paragraph definitions' id
    uint16_t itemType = 0;
    uint8_t timeSelector = 0;  // 0 a date, 1 a time (date-time items only)
    std::string label;         // without the ": " that follows it
    std::string name;
    std::string defaultFormula;
    std::string translationFormula;
    std::string validationFormula;
};

// Appends the field's paragraphs, its label and its field record to the body;
// false (the body unchanged) when the body would pass `limit` bytes.
bool AppendFormBodyField(std::vector<uint8_t>& body, const FormBodyField& field, size_t limit = kFormBodyLimit);

// The body fields of a new form for the engine's field descriptors (pictures
// and hidden fields have none); `definitions`, when given, run parallel to
// the descriptors and override the item type, the label and the formulas.
// False when a name has no form in the client's character set.
bool FormBodyFields(uint32_t count, const FieldDescriptor* fields, const std::vector<VorloFieldDefinition>* definitions,
                    std::vector<FormBodyField>& out);

// Writes a new form design document named `name` in the connection's
// database. With `document` the new document is handed back open and
// unsaved; without, it is saved and closed. A client status, or 0xFFFF when
// the body does not fit (the document is then neither saved nor kept).
inline constexpr uint16_t kStatusBodyFull = 0xFFFF;
uint16_t CreateFormDesign(VorloConnection& c, const char* name, uint32_t count, const FieldDescriptor* fields,
                          const std::vector<VorloFieldDefinition>* definitions, uint32_t* document);

}  // namespace lqvorlo

namespace lqvorlo {

// The caller's block of GetFormInfo and its output records (shared with
// the program that reads them); the block's state is the driver's
// FormReadState.
struct FormReadState;
using ::FormInfoBlock;

}  // namespace lqvorlo

