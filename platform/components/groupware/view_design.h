// The items of a view design note as the stand-in reads them: the columns
// of "$ViewFormat", the sort columns of "$Collation" and the selection of
// "$Formula". Every reader checks each count and length against the item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vorlo_client.h"

namespace vorlo {

struct ViewColumn {
    std::string item;
    uint16_t dataType = 2;  // 0 number, 1 time, 2 other
    std::string formula;    // shown when the document has no such item
};

struct SortColumn {
    std::string item;
    bool descending = false;
    bool category = false;
};

// One `Item = "text"` comparison of a selection; an empty item selects all.
struct SelectTerm {
    std::string item;
    std::string text;
};

struct ViewDesign {
    std::vector<ViewColumn> columns;
    std::vector<SortColumn> sorts;
    std::vector<SelectTerm> select;  // any term that holds selects the document
};

// Readers of the view design items; kStatusBadDesign when a count or a
// length runs past the item.
Status ReadViewFormat(const uint8_t* value, size_t length, std::vector<ViewColumn>& columns);
Status ReadCollation(const uint8_t* value, size_t length, std::vector<SortColumn>& sorts);
// "SELECT @All" or "SELECT Item = \"text\" | ..." (a backslash escapes the
// next character inside quotes); kStatusBadFormula for anything else.
Status ReadSelection(std::string_view formula, std::vector<SelectTerm>& terms);

}  // namespace vorlo
