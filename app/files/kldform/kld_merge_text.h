// Host text with "&" variables rewritten into the merge syntax of text
// objects ("<<" name ">>"): the date, time and page symbols, columns by
// number, summaries such as "&SUM3" or "&COUNT2" and calculations
// ("&CALC" + id). Each merge field that shows a column's value is noted
// with its place so that it can be given the column's display format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "form_model.h"
#include "form_services.h"

namespace kldimport {

// The words of the date, time and page-number merge fields (without the
// brackets), as the language bundle gives them.
struct MergeKeywords {
    std::string date, time, page;
};

// A merge field of a rewritten text that needs a display format: its place
// (1-based character position and length of the merge text) and what
// formats it (a column, or a calculation; neither for none).
struct MergePlaceholder {
    size_t position = 0;
    size_t length = 0;
    const kldform::FormColumn* column = nullptr;
    const kldform::FormCalcField* calc = nullptr;
    // The merge field's id when it shows the column's own value; 0 when the
    // field (a summary, a calculation) is known by its name only.
    uint32_t fieldId = 0;
};

struct MergeTextResult {
    bool hasDate = false, hasTime = false, hasPageNumber = false;
    std::vector<MergePlaceholder> placeholders;
};

// Rewrites `text` in place. Tokens run from "&" to the first delimiter
// (& * ( ) _ - + = : ; " ' / , . blank) or the end; a token that names
// nothing known (a column the form lacks, a missing calculation, a summary
// that cannot be made) stays as it is.
MergeTextResult FormTextToMergeText(kldform::FormString& text, const MergeKeywords& keywords,
                                    const kldform::AKcfForm& form, kldform::FormDocumentServices& services);

}  // namespace kldimport
