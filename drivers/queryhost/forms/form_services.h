// What the form conversion asks of the document it converts into: field
// names, summaries and calculated fields, the formula language's words and
// the driver's texts. The main program answers with the open document.
#pragma once

#include <cstdint>
#include <string>

namespace kldform {

// The formula language's words in the user's language.
struct FormExpressionWords {
    std::string timeFunction, dateFunction;  // names, without "()"
    std::string andWord, orWord, notWord;
};

// One entry of a field list handed to the report construction: a field id
// and its per-field data (a summary kind or a sort order).
struct FormFieldData {
    uint32_t fieldId = 0;
    int32_t data = 0;
    bool operator==(const FormFieldData& other) const { return fieldId == other.fieldId && data == other.data; }
};

// The id under which a host result's column of that number is known.
inline uint32_t FormColumnFieldId(long number) { return 0x10000u | (static_cast<uint32_t>(number) & 0xFFFFu); }

class FormDocumentServices {
public:
    virtual ~FormDocumentServices() = default;
    virtual FormExpressionWords Words() = 0;
    // The display name of a field, the table name always in front; empty
    // when there is none.
    virtual std::string ColumnFieldName(uint32_t fieldId) = 0;
    // Finds or makes the summary of function `code` over the field; its
    // display name, empty when none could be made.
    virtual std::string SummaryFieldName(int code, uint32_t fieldId) = 0;
    // Finds or makes a calculated field from formula text (reusing an equal
    // one when flag is 0); its id, 0 on failure. `text` then holds the
    // field's name.
    virtual uint32_t CalcFromText(std::string& text, uint32_t baseFieldId, int flag) = 0;
    // The calculated field of the field divided by 100; 0 on failure.
    virtual uint32_t PercentOf(uint32_t fieldId) = 0;
    // The suffix of the time column split off a timestamp column; empty
    // when the driver's strings cannot be had.
    virtual std::string TimeColumnSuffix() = 0;
};

}  // namespace kldform
