// One layout template a view kind offers on its layout step: its name, the
// rectangle its elements are placed in, its settings and its elements.
#pragma once

#include <string>
#include <vector>

#include "assistant_steps.h"
#include "platform/win_types.h"

namespace asst {

// Bits of a template's flags word.
inline constexpr int kTemplateArrangementMask = 0x3;
inline constexpr int kTemplateScreenFit = 0x4;

struct LayoutTemplate {
    std::string name;
    RECT rect{};
    int flags = 0;
    int columnar = 0;
    // In placing order; a type of 0 (or the end of the list) ends them.
    std::vector<TemplateEntry> entries;
};

// The templates the layout list offers, in list order: a position in the
// list is an index here, whatever templates were withheld.
using LayoutTemplateList = std::vector<LayoutTemplate>;

// The templates of a table of the language bundle (resource `id` of
// `type`), in table order; a template without width or height, or with an
// element of a part type outside 1 to 38, is not offered.
LayoutTemplateList AsstReadLayoutTemplates(int id, int type);
// The report layouts, each with its placement option as `columnar`; those
// made for joined tables only when the document has joins.
LayoutTemplateList AsstReadReportTemplates(bool documentHasJoins);
// The form-letter layouts: each of layout type 2, never fit to the screen.
LayoutTemplateList AsstReadLetterTemplates();

}  // namespace asst
