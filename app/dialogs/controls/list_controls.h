// The program's list and combo box classes: the combo base with item-data
// operations, the list box whose items the dialogs' painter draws (and
// whose file listing gives long names), and the owner-draw painter.
#pragma once

#include <cstdint>

#include "platform/afx/afxctl.h"
#include "platform/win_controls.h"
#include "string_holder.h"

// Item data of pseudo-table fields shown in italics (the table in the high word).
#define FIELD_TABLE_CALCULATED 0x7FFF
#define FIELD_TABLE_VARIABLE 0x7FFE
#define FIELD_TABLE_PLACED_CALC 0x7FFD
// Text buffer of a list-view item.
#define LISTVIEW_ITEM_TEXT_MAX 518

class AComboBox : public CComboBox {
    DECLARE_DYNAMIC(AComboBox)
public:
    int FindItemData(LPARAM data) const;
    // -1 without `force`: no selection; else the item with the data (the
    // last of several), or the first item when none carries it.
    LRESULT SelectItemData(LPARAM data, BOOL force = FALSE);
    // The selected item's data; -1 with nothing selected.
    LRESULT GetSelItemData() const;
};

class AListBox : public CListBox {
    DECLARE_DYNAMIC(AListBox)
public:
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    virtual void MeasureItem(MEASUREITEMSTRUCT* item);
    // The item under a client point: top index + y / item height; -1
    // when that is not an item.
    int ItemFromPoint(POINT point) const;

    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Free item-data helpers over any list box, combo box or tab strip.
// The index of the first item with the data; -3 when none has it, -1 when
// the last item read answered the error value, -2 for another class.
int ListFindItemData(HWND control, LPARAM data);
// Selects item 0, then every item with the data (the last match stays).
LRESULT ListSelectItemData(HWND control, LPARAM data);
// The same without selecting item 0 first.
void ListSetCurSelByData(HWND control, LPARAM data);
// -1 clears the selection; any other value selects the item carrying it.
void DlgListSelectData(HWND listBox, LPARAM data);

// Dialog data exchange of a list, combo box or tab strip item `id` of the
// dialog: loading selects the item carrying the value (item 0 when none
// does); saving reads the selected item's data into it, and leaves it as
// it was when nothing is selected or the item is not a list-like control.
void DdxSelectedItemData(bool save, HWND dialog, int id, LPARAM* value);
// The same with the value kept in the high 16 bits of the item data.
void DdxSelectedItemDataHigh(bool save, HWND dialog, int id, uint16_t* value);
// Selects the exact match of `text` after `start` (or clears the
// selection); the index found or CB_ERR.
LRESULT ComboSelectExact(HWND combo, int start, const char* text);
// The selected item's text in a new holder the caller deletes.
app::AStringHolder* ComboGetSelText(HWND combo);
// Gives the item carrying `data` the text: a new item when none carries
// it, else the item added again when its text differs (without redrawing
// meanwhile). The selection stays on the item it was on.
void ComboSetItemText(HWND combo, LPARAM data, const char* text);

// The dialog font's height for an owner-drawn item of `dialog`.
void DlgGetItemFontHeight(HWND dialog, MEASUREITEMSTRUCT* item);
// Paints one item of an owner-drawn list box, combo box or list view in
// the font of `window` (the dialog, or the control's parent).
void DlgDrawListItem(HWND window, const DRAWITEMSTRUCT* item);

// The long-name listing of the newer look: empties the list, adds every
// file matching `pattern` that has all of `attributes`; the count added,
// or LB_ERR when the folder cannot be read.
LRESULT ListLongFileNames(HWND list, UINT attributes, const char* pattern);
