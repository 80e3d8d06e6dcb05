// The value-list dialog of field objects: the values a field offers come
// from a custom list the user types or from the stored values of a field
// (optionally with a second field shown beside each value).
#pragma once

#include <cstdint>

#include "document_records.h"
#include "platform/win_types.h"

namespace pbx {

inline constexpr uint32_t kValueListNoField = 0xAAAAAAAAu;
// Kinds of a value list.
inline constexpr int32_t kValueListNone = 0, kValueListCustom = 1, kValueListFromField = 2;

struct FieldValueListRequest {
    HWND dialog = nullptr;
    uint32_t field = kValueListNoField;         // the edited field; 0 or none: the dialog ends at once with 0
    int32_t kind = kValueListNone;
    HGLOBAL custom = nullptr;                   // list string table (lines of kind 1), owned by the caller
    uint32_t valueField = kValueListNoField;    // kind 2: the field whose values are listed
    uint32_t displayField = kValueListNoField;  // shown beside each value
    uint32_t matchField = kValueListNoField;    // the relation, kept as given
    uint32_t compareField = kValueListNoField;
    HWND editor = nullptr;                      // the custom-values grid
    uint16_t rowHeight = 0;
    uint32_t relationAllowed = 0;               // 1: the relation controls are offered
    uint32_t option = 0;                        // check box 106
    uint32_t titleKind = 0;
    int16_t titleVariant = 0;
    uint32_t hideOption = 0;                    // 1 hides check box 106 and its label
    DocumentRecord* document = nullptr;
};

// The relation dialog (template 32599): the match field of the value
// field's table and the field (of any table, variables too) it must equal.
// 1 on OK with both stored in the request, 0 on Cancel.
int FieldValueRelationDialogRun(HWND owner, FieldValueListRequest* request);

// Runs the dialog (template 32765) over the request: 1 on OK with the
// request updated (the custom block replaced when kind 1), 0 on Cancel or
// when the dialog cannot run.
int FieldValueListDialogRun(FieldValueListRequest* request);

}  // namespace pbx
