// The browse command switch's commands beyond records and finds: spelling
// and find-and-replace, field definition, the OLE commands, the part-label
// option, the view's macro commands (the macro menu, macros by number and
// the macros bound to F1 to F12) and inserting a file; and the
// availability test the switch makes first.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace browse {

inline constexpr UINT kCmdSpelling = 4018;
inline constexpr UINT kCmdDefineFields = 4038;
inline constexpr UINT kCmdMoveFields = 4008;
inline constexpr UINT kCmdInsertObject = 4212;
inline constexpr UINT kCmdOleItem = 4214;
inline constexpr UINT kCmdFindReplace = 4216;
inline constexpr UINT kCmdTogglePartLabels = 4343, kCmdHidePartLabels = 4345;
inline constexpr UINT kCmdViewMacro = 5956;
inline constexpr UINT kCmdOleVerbFirst = 7000, kCmdOleVerbLast = 7099;
inline constexpr UINT kCmdMacroFirst = 5700, kCmdMacroLast = 13956;
inline constexpr UINT kCmdFunctionKeyFirst = 5958, kCmdFunctionKeyLast = 5969;
inline constexpr int kMsgDesignLocked = 55599;
// Document flags of a document shared read-only: no field definition.
inline constexpr uint32_t kDocShared = 0x2, kDocReadOnly = 0x10;

// A command that availability does not enable now, sent to the pane of
// the active document window, is an inconsistency: reported through the
// support library and not run. True when refused.
bool BrowseCommandRefused(HWND pane, UINT id);

// The commands of this file; false when the id is none of them (the
// switch carries on). A menu command has no control window: commands from
// a control are its notifications, never macro or verb commands.
bool ViewMoreBrowseCommand(HWND pane, UINT id, HWND control, LRESULT* result);

// Field definition from a view (4038): the record state is ended first and
// browsing starts again afterwards; 0 when refused (message 55599 for a
// shared read-only document or without design access).
int DesignDefineFields(HWND pane);
// Fields of the view's table moved into a new table joined to it (4008):
// the record state is ended while the document gains the table and
// browsing starts again on the record shown before. 0 when refused (as
// field definition is) or when the dialog made nothing.
int ViewMoveFieldsCommand(HWND pane);
// Field definition from the frame's command (1009) while the current view
// browses: answered by the services behind these, after which the view
// shows the record it showed before, with its number (see
// ShowRecordAgain). Installed in front of the command services.
void InstallDefineFieldsKeepsRecord();
// The record the current row shows (its main table's record id, empty
// without one) and, after the fields changed and browsing started again,
// that record made current again: found among the view's records by its
// id, its number set; the view stays where it is when it is gone.
std::string CurrentRecordKey();
void ShowRecordAgain(const std::string& key);
// The view copied to the clipboard (4203 without a field in edit).
int ViewCopyToClipboard();
// Part labels on or off (4343) or off (4345); the view's options after.
uint16_t ViewTogglePartLabels(UINT id);

}  // namespace browse
