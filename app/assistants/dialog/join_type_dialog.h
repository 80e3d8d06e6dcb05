// The join type dialog: how one join links its two tables (inner, or outer
// keeping the first or the second table's records), each choice shown
// beside the two tables' fields with lines between the joined fields.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

struct DocumentRecord;

inline constexpr int kAsstTemplateJoinType = 31021;
// The kind buttons and, beside each, the first and the second table's fields.
inline constexpr int kAsstJoinInnerButton = 566;
inline constexpr int kAsstJoinOuterFirstButton = 567;
inline constexpr int kAsstJoinOuterSecondButton = 568;
inline constexpr int kAsstJoinTypeLists[3][2] = {{569, 570}, {571, 572}, {573, 574}};

// Runs the dialog on join `join` of the document, the lists centred on the
// two given fields; the join's kind becomes the dialog's answer (Cancel
// keeps it). 0.
int AsstRunJoinTypeDialog(HWND owner, DocumentRecord* doc, uint16_t join, uint32_t firstField, uint32_t secondField);

// The first row shown so that `index` stands in the middle of `visibleRows`.
int AsstJoinTypeTopIndex(int index, int visibleRows);
// Whether a line may be drawn to row `index` of a list showing
// `visibleRows` rows from `top`.
bool AsstJoinTypeRowShown(int index, int top, int visibleRows);
