// The merge fields of an imported text in the text objects' stored form:
// each field with its id, an instance and the display format it is shown
// with (the date in the locale's short date, the time in the locale's time,
// a column's value in its edit code's format), so that the view keeps what
// the form said about them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kld_merge_text.h"
#include "text_tokens.h"

namespace kldimport {

struct ImportTextFormats {
    uint16_t date = 0, time = 0;
    std::vector<uint16_t> placeholders;  // one per placeholder of the merge
};

// The stored form of `display` (a text rewritten by FormTextToMergeText):
// a placeholder's field takes the id of its column when it has one, other
// names are looked up in `fields`; a name that names nothing stays as it
// stands. Uses of one field with different formats get instances of their
// own.
std::string KldStoredMergeText(const std::string& display, const MergeTextResult& merge,
                               const ImportTextFormats& formats, objects::TextFieldSource* fields);

}  // namespace kldimport
