// One layout template a view kind offers on its layout step: its name, the
// rectangle its elements are placed in, its settings and its elements.
#pragma once

#include <array>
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
    // A chart layout's chart types: for the first style, for the others.
    int chartTypes[2] = {0, 0};
};

// The templates the layout list offers, in list order: a position in the
// list is an index here, whatever templates were withheld.
using LayoutTemplateList = std::vector<LayoutTemplate>;

// The named style each part type gets (word k for part type k), -1 none.
struct StyleWords {
    std::array<int, 35> words;
    StyleWords() { words.fill(-1); }
    int At(int k) const { return k >= 0 && k < static_cast<int>(words.size()) ? words[static_cast<size_t>(k)] : -1; }
};

// One style a view kind offers on its layout step: its name and the named
// style of each part type.
struct StyleTemplate {
    std::string name;
    StyleWords words;
};
using StyleTemplateList = std::vector<StyleTemplate>;

// The styles of table `id` (type 861) in table order; none when the
// bundle lacks the table.
StyleTemplateList AsstReadStyleTemplates(int id);

// The templates of a table of the language bundle (resource `id` of
// `type`), in table order; a template without width or height, or with an
// element of a part type outside 1 to 38, is not offered.
LayoutTemplateList AsstReadLayoutTemplates(int id, int type);
// The report layouts, each with its placement option as `columnar`; those
// made for joined tables only when the document has joins.
LayoutTemplateList AsstReadReportTemplates(bool documentHasJoins);
// The chart layouts of table `id` (the assistant's or the chart-data
// dialog's), each fit to the screen with its two chart types.
LayoutTemplateList AsstReadChartTemplates(int id);
// The form-letter layouts: each of layout type 2, never fit to the screen.
LayoutTemplateList AsstReadLetterTemplates();

}  // namespace asst
