// The table list dialog: for data sources whose tables are objects of a
// connection, a dialog in the place of the Explorer-style common dialog
// lists the connection's tables; choosing one fills the record's location.
// The common dialog is shrunk to nothing meanwhile and gets the table
// list's rectangle back when it ends.
#pragma once

#include <string>

#include "file_dialog_record.h"
#include "platform/win_types.h"

namespace files {

inline constexpr int kTemplateTableList = 32465;
inline constexpr int kTableListView = 209;
inline constexpr int kTableListPane = 121;
inline constexpr int kTableListName = 1152;
inline constexpr int kTableListTypes = 1136;
inline constexpr int kTableListLookIn = 1137;
inline constexpr int kTableListReadOnly = 1040;
inline constexpr int kTableListHelp = 223;
// Fills the list; lparam the listing context.
inline constexpr UINT kMsgFillTableList = 1057;
// Commands: up one level, back to the common dialog (name kept), chosen.
inline constexpr int kCmdTableListUp = 201;
inline constexpr int kCmdTableListBack = 218;
inline constexpr int kCmdTableListChosen = 220;
// On the common dialog's child: -1 after the table list returned without
// a table, absent after it returned with one.
inline constexpr int kPropTableListOutcome = 26;
// The engine answer of a type whose tables are chosen in the table list.
inline constexpr int kPkTablesAsObjects = 19;
// The record's nested-dialog state after the table list went back.
inline constexpr uint32_t kTableListWentBack = 1;

// The two pane columns of a driver's table description: the part before
// the first "." and the part between the first and the last "."; both
// empty when the description has no ".".
struct TableDescriptionParts {
    std::string first, middle;
};
TableDescriptionParts FileDlgTableDescriptionParts(const char* description);

// The dialog's procedure; WM_INITDIALOG's lparam is the record, whose
// tableListFolder names the mirror folder whose connection is listed.
INT_PTR CALLBACK FileDlgTableListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Whether names of the type's entry are chosen in the table list.
bool FileDlgUsesTableList(int typeIndex);

// Runs the table list for the mirror folder `folder`, owned by the main
// window: 1 when a table was chosen (the record's location holds it), 0
// otherwise.
INT_PTR FileDlgRunTableList(FileDlgRecord& record, const std::string& folder);

}  // namespace files
