// The messages and statuses of copies, imports and exports.
#pragma once

#include "VLMRES_ids.h"

namespace transfer {

inline constexpr int kMsgKeyTaken = IDS_MSG_COPY_KEY_TAKEN;
inline constexpr int kMsgKeysTakenGoOn = IDS_MSG_COPY_KEYS_TAKEN_GO_ON;
inline constexpr int kMsgEmptyRecord = IDS_MSG_COPY_EMPTY_RECORD;
inline constexpr int kButtonStop = IDS_BUTTON_COPY_STOP;
inline constexpr int kButtonGoOn = IDS_BUTTON_COPY_GO_ON;
inline constexpr int kButtonGoOnAll = IDS_BUTTON_COPY_GO_ON_ALL;
inline constexpr int kMsgImportIntoItself = IDS_MSG_IMPORT_INTO_ITSELF;
inline constexpr int kMsgImportFieldsLost = IDS_MSG_IMPORT_FIELDS_LOST;
inline constexpr int kMsgTableReadOnly = 55632;  // table name, status
// Recorder kinds of exports and imports.
inline constexpr int kStepKindExport = 8;
inline constexpr int kStepKindImport = 10;
// An export's old target that cannot be removed (file name, status).
inline constexpr int kMsgCannotReplace = -9975;
// Reported through ReportError: a record that could not be written by a
// copy (-9979) or by a matching update (-9978).
inline constexpr int kMsgCopyFailed = -9979;
inline constexpr int kMsgUpdateFailed = -9978;

// The engine's answer when a record's key is already in the table.
inline constexpr int kEngineDuplicateKey = -3004;

}  // namespace transfer
