// Field references inside step texts: a field id written in hexadecimal
// between "<<" and ">>", replaced by the field's display name or by its
// value in a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document_records.h"
#include "rec_pos.h"

namespace macros {

inline constexpr int kRefsRemapped = 1;
inline constexpr int kRefsToNames = 2;
inline constexpr int kRefsToValues = 3;

// Rewrites the references of `text` in place (mode 1 through the remap
// links of `doc`, a schema change: references stay references; mode 2
// display names, mode 3 the values of the record `key`; without a key only
// the new-record id 32766 is given a value, of the first record). Returns
// the number of references converted, or -1 when one could not be
// converted (in mode 3 the references after it are written as display
// names).
int MacConvertFieldRefs(DocumentRecord* doc, std::string* text, const app::RecPosBuffer* key, int mode);

// The references of a text: each with its place and the id it names (0
// when the text between the marks is not a field id).
struct FieldRef {
    size_t start = 0;  // at "<<"
    size_t end = 0;    // after ">>"
    uint32_t fieldId = 0;
};
std::vector<FieldRef> MacFindFieldRefs(const std::string& text);
// Whether every reference of a text names a field of the document.
bool MacFieldRefsResolve(const DocumentRecord* doc, const std::string& text);

}  // namespace macros
