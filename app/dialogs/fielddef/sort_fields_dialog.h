// The sort dialog: the user picks a table, moves its fields into an ordered
// sort order and gives each field its direction. OK hands back the order
// as an expression list with one key per chosen field.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

struct ExpressionList;

// Runs the dialog (template `templateId`) on the current document with
// `table` shown first and the keys of `start` already chosen. IDOK with
// the new sort in *chosen (the caller frees it; null when nothing was
// chosen or no chosen field can be a key), IDCANCEL, or -1 when the
// dialog cannot be shown. Only the sort dialog's mode (1) is known.
INT_PTR SortFieldsDialogRun(int templateId, int mode, uint16_t table, const ExpressionList* start,
                            ExpressionList** chosen);
