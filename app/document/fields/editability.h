// Whether a field of a view may be edited in the current mode and record
// state, and the message that says why not.
#pragma once

#include <cstdint>

#include "document_records.h"

namespace app {
struct RecPosBufferData;
}

namespace fields {

// Refusals (message ids of the language library).
inline constexpr int kEditCalculated = 55584;
inline constexpr int kFindComputedDependency = 55585;
inline constexpr int kFindPicture = 55587;
inline constexpr int kEditNoCreateThroughJoin = 55588;
inline constexpr int kEditNoField = 55589;
inline constexpr int kFindCycle = 55590;
inline constexpr int kEditMemoLocked = 55594;
inline constexpr int kEditPictureLocked = 55595;
inline constexpr int kFindVariable = 55596;
inline constexpr int kEditRefused = 55597;
inline constexpr int kEditTemporaryTables = 55599;
inline constexpr int kEditCalculatedJoinKey = 55606;
inline constexpr int kEditExistingOnly = 55608;
inline constexpr int kEditNewOnly = 55609;
inline constexpr int kFindComputedVariable = 55610;
inline constexpr int kEditReadOnlyTable = 55632;

// What the decision looks at besides the document.
struct EditQuestion {
    bool findMode = false;
    bool hasRow = false;
    uint8_t recordState = 1;  // the state of the field's table in the row
    bool refuse = false;
    uint16_t mainTable = 0;   // the view's main table (its join tree's root)
};

// 0 when the field may be edited, else the refusal's message id; *table
// gets the table a message names (0 when none).
int FldEditRefusal(DocumentRecord* doc, uint32_t fieldId, const EditQuestion& question, uint16_t* table);

// For the current view: true when the field may be edited in the row (may
// be null). With report, a refusal is shown with the table's name.
bool FldCheckEditable(uint32_t fieldId, app::RecPosBufferData* row, bool report, bool refuse);

}  // namespace fields
