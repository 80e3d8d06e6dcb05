// The pages of a multi-page form: up to five pages of objects over one part
// tree whose child panels each live on a page; pages inserted after the
// current one, the current page deleted, the next and previous page, and
// the page button that moves between them in browse.
#pragma once

#include <cstdint>

#include "model/view_records.h"
#include "platform/win_types.h"
#include "VLMRES_ids.h"

namespace views {

// Form > Add Page and Insert Page (a new page after the current one) and
// Delete Page (the current one, after the question).
inline constexpr UINT kCmdAddPage = 4622, kCmdInsertPage = 4627, kCmdDeletePage = 4628;
// The question before a page and its objects go.
inline constexpr int kMsgDeletePage = IDS_MSG_DELETE_PAGE;
// The body holds too many panels for a page's panels to be copied (the
// most it holds is the argument).
inline constexpr int kMsgPagePanelsFull = IDS_MSG_PAGE_PANELS_FULL;
inline constexpr int kMaxPanelsBeforeCopy = 9;
// Object message 112: the object now lives on page lparam (wparam 8192).
inline constexpr UINT kObjMsgPageNumber = 112;
inline constexpr WPARAM kPageNumberSet = 8192;
// The page button's rectangle on a new page, layout units (1/16 twip): at
// the top, 7.4 inches from the left, 40 by 33 pixels at 100 %.
inline constexpr LRect kPageButtonRect{10680 * 16, 120 * 16, 11280 * 16, 615 * 16};

// An empty page after the current page of the current view's form, which
// then shows it. Each page of a form of several pages carries a page button
// (the first page gets one when the second is made). The new page's
// number; 0 when the form has five pages already or memory is short.
int FormInsertPage(HWND pane);
// Deletes the current page with its objects and its child panels; later
// pages and panels move down one number. A form left with one page loses
// its page button; one left without pages gets an empty page. The page
// shown afterwards; 0 without a form.
int FormDeletePage(HWND pane);
// Copies the child panels of page `from` (with their own children) onto
// page `to` and the objects of page `from` onto page `to`, each object in
// the copy of its panel; page `to` is shown. The number of panels copied;
// -1 when the body already holds more than nine panels (the message says
// so and nothing is copied); 0 for pages outside the form.
int FormCopyPageParts(HWND pane, uint16_t from, uint16_t to);
// The next page, unless the current page is the last (or the next one of a
// form letter is not allowed), and the previous page unless on page 1. 1
// when the page changed.
int FormNextPage(HWND pane);
int FormPrevPage(HWND pane);

// The page button (type 20): its left half goes back a page, its right
// half forward; a move that cannot be made beeps.
intptr_t PageButtonObjProc(ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);
// A page button object on the current page at kPageButtonRect; its index,
// 0 when the page is full.
uint16_t FormAddPageButton(LayoutRecord* layout);

// The design commands of the pages (Add, Insert and Delete Page); false for
// other commands.
bool FormPageCommand(HWND pane, UINT command);

// Registers the page button's procedure.
void InstallFormPages();

}  // namespace views
