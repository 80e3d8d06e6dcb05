// Owner-draw painters of the file dialogs' lists: the folder list with its
// folder pictures and indents, grey text, and plain text with the
// selection colours. Each draws nothing without an item or for an action
// that neither draws the whole item nor changes its selection.
#pragma once

#include "platform/win_controls.h"
#include "platform/win_types.h"

// The folder list (101): item data holds the folder's depth in the high
// word; the list's property entry 0 holds the row of the current folder.
void DlgDrawFolderItem(HWND dialog, const DRAWITEMSTRUCT* item);
// Grey text on the window colour, selected or not (list 103).
void DlgDrawGrayItem(HWND dialog, const DRAWITEMSTRUCT* item);
// Plain text with the selection colours, no focus rectangle (list 103).
void DlgDrawPlainItem(HWND dialog, const DRAWITEMSTRUCT* item);

// A field list item of the import and export dialogs in grey text (in
// italics when asked) on the selection colour or the window colour.
void FldDrawGrayListItem(HWND window, const DRAWITEMSTRUCT* item, bool italic);

// The x of the 16 x 16 cell of the folder strip a row uses: 16 (an open
// folder) for the current folder's row and for a row followed by a deeper
// one, else 32.
int DlgFolderCellX(HWND list, int row);
// The folder picture's indent for a depth: depth x 6 - 6 pixels, 0 below 1.
int DlgFolderIndent(int depth);

inline constexpr int kFolderStripBitmap = 576;
