// Operations on the current view (the ViewInstance and LayoutRecord of the
// current view context): record counts and number, client rectangle and
// scroll bars, the row cache, mode switches, leaving and ending the record
// state, attaching a layout and activating a view window, the view list.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "rec_pos.h"

namespace app {

// The view's geometry (layout sizes, the scroll origin and extent, the
// client rectangle) is in layout units, 1/16 twip as the views keep it.
// Scroll bars step by 320 of them, one point, as the view pane's do.
inline constexpr int32_t kScrollUnit = 320;
inline constexpr int32_t ScrollUnits(int32_t units) { return (units + kScrollUnit / 2) / kScrollUnit; }
// Status-bar panes the helpers refresh.
inline constexpr int kPaneRecord = 3;
inline constexpr int kPaneCounts = 11;
inline constexpr int kPaneTableCount = 21;
inline constexpr int kPaneLayout = 2;
// Progress phases of the counts.
inline constexpr int kPhaseTableCount = 14;
inline constexpr int kPhaseRecount = 17;
// The grid's own redisplay and the main window's command after a summary
// preview.
inline constexpr UINT kCmdGridRedisplay = 799;
inline constexpr UINT kCmdSummaryPreview = 4349;
inline constexpr UINT kCmdPropboxAgain = 1540;

// A device length in logical units (twips) of the current view at its
// scale; rounded, 16 bits.
int16_t ViewDevToLog(int length);
bool ViewHasDropList();
// Record counts of the main table; 1 when a count was obtained (-1 unknown).
int ViewGetFoundCount(int32_t* count, bool ask);
int ViewGetTableCount(int32_t* count, bool ask);
void ViewRefreshRecordCounts(bool ask);
// The current record number from 1; 0 when not kept.
int32_t ViewGetRecordNumber();
// The client rectangle in layout units at the view's scale.
void ViewGetClientRect(RECT* rectangle);
// 1 when a scroll range changed.
int ViewUpdateScrollBars(bool redraw);
// Null point: the origin 0, 0.
void ViewSetScrollPos(const POINT* origin, bool redraw);
// The row-cache entry of a row number (from 1) of a list view, or null.
uint8_t* ViewGetRowCacheEntry(int32_t row);
void ViewFreeRowCache(bool repaint);
// 1 on success.
int ViewEndRecordState();
int ViewLeaveRecord(int mode, int flag, int how);
// 1 when the switch happened or nothing needed to change; 0 refused.
int ViewSwitchMode(uint32_t mode, bool force);
void ViewAttachLayout(HGLOBAL view, HGLOBAL layout, bool setTitle);
void MdiActivateView(HWND window, bool drawMenu, bool force);
// Gives a view of the document a new name: 0 renamed (layout and document
// marked changed), 32795 when another view has the name (shown; the old
// name stays), -1 without a layout or name.
inline constexpr int kMsgViewNameTaken = 32795;
inline constexpr size_t kViewNameMax = 79;
int ViewListRenameTo(DocumentRecord* doc, HGLOBAL layout, const char* newName);
// Moves view `from` (1-based) before view `before` (count + 1 or more: after
// the last) in the document's view list; 1 when moved (document changed).
int ViewListMove(DocumentRecord* doc, uint32_t from, uint32_t before);
// The view-list panel: list box 234 in child 30 of the window the current
// window's "RARERizo" property names.
inline constexpr int kViewListPanelId = 30;
inline constexpr int kViewListBoxId = 234;
HWND ViewListBox();
// Refills the list from the document's views (hidden views left out, and
// outside design the views the user may not see), selecting the current
// one; keeps the top index and horizontal extent.
void ViewRefillViewList();
void ViewListRelay();
// Drops the selected view at a point of the list (client coordinates):
// before the view under it, after the last view below the last item.
// 1 when the order changed.
int ViewListDrop(HWND list, POINT drop);
// Starts the in-place rename of a list item (an edit of at most 79
// characters over it): Enter or leaving the edit renames the view
// (ViewListRenameTo), Escape keeps the name. 1 when the edit began.
int ViewListRename(HWND list, int item);
void ViewListEndRename(bool commit);

}  // namespace app
