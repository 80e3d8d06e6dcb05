// The list window of a value-list field: a list box, or a combo box whose
// drop-down list is a top-level "ComboLBox", made over the field's value
// box while the field is edited. The list never holds the whole value list,
// only about a screenful of items (`ListPager`), loaded as the user scrolls,
// types or jumps; its scroll bar follows an estimate of the whole length.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"
#include "platform/win_user.h"

struct DocumentRecord;
namespace app {
struct ObjSlotData;
}

namespace views {

// Private messages of the list window (FldListProc).
inline constexpr UINT FLM_ATTACH = 1152;         // lparam: the list's own procedure
inline constexpr UINT FLM_INIT = 1153;           // lparam: FldListDescriptor*
inline constexpr UINT FLM_SETVALUE = 1154;       // lparam: text to select
inline constexpr UINT FLM_GETVALUE = 1155;       // lparam: buffer of FLM_GETVALUELEN + 1 bytes
inline constexpr UINT FLM_GETVALUELEN = 1156;
inline constexpr UINT FLM_SYNCSCROLLBAR = 1157;
inline constexpr UINT FLM_TRANSLATE = 1158;      // lparam: text buffer (256 bytes), translated in place

// FLM_GETVALUE's wparam: report a non-empty value rather than a changed one.
inline constexpr WPARAM kFldGetValueNonEmpty = 0x200;
// Room of the buffers FLM_GETVALUE and FLM_TRANSLATE fill.
inline constexpr size_t kFldListTextRoom = 256;

// The first lookup word of a field without a lookup definition.
inline constexpr uint32_t kFldListNoLookup = 0xAAAAAAAA;

// Flags of a list window besides the pager's (0x1, 0x2, 0x4, 0x40).
inline constexpr uint16_t kFldListTracking = 0x10;
inline constexpr uint16_t kFldListMouseChanged = 0x20;
inline constexpr uint16_t kFldListNoEdit = 0x80;
inline constexpr uint16_t kFldListIsListBox = 0x100;
inline constexpr uint16_t kFldListMultiple = 0x200;

// Control ids: the field's list box and combo box, a grid cell's list.
inline constexpr int kFldListBoxId = 11114;
inline constexpr int kFldComboBoxId = 11113;
inline constexpr int kFldGridListId = 291;
// The notification posted to the owner's parent when the user picks an
// item with the mouse.
inline constexpr WORD kFldListPicked = 2;

// Style selector of FldCreateListWindow: low two bits 0 list box, else the
// combo style; bits 16 and up are list-box style bits.
inline constexpr uint32_t kFldSelectListBox = 0;
inline constexpr uint32_t kFldSelectComboEdit = 2;
inline constexpr uint32_t kFldSelectComboList = 3;
inline constexpr uint32_t kFldSelectMultiple = uint32_t{0x0008} << 16;   // LBS_MULTIPLESEL

// What the creator of a list window fills in.
struct FldListDescriptor {
    uint32_t field = 0;
    // Value field, shown field, match field, compare field; the first
    // kFldListNoLookup when the field has no lookup definition.
    uint32_t lookup[4] = {kFldListNoLookup, kFldListNoLookup, kFldListNoLookup, kFldListNoLookup};
    DocumentRecord* document = nullptr;
    void* record = nullptr;          // the current row, passed to the value list
    HGLOBAL custom = nullptr;        // a fixed list block (count, stride, items); the creator keeps it
    uint16_t visibleRows = 0;        // measured by the list itself
    std::string valueText;           // the field's current text
    // A relation (match and compare fields in lookup[2] and lookup[3]):
    // the compare field's text in the current record; only the values of
    // records whose match field holds it are listed.
    bool related = false;
    std::string compareText;
    app::ObjSlotData* object = nullptr;
    // Set by FldCreateListWindow.
    uint16_t flags = 0;
    HWND edit = nullptr;
    HWND owner = nullptr;
    WNDPROC listProc = nullptr;
};

// Makes the owner window (hidden) with its list window filled and the
// value text chosen; null when a window could not be made.
HWND FldCreateListWindow(uint32_t selector, const RECT& box, HWND parent, int id, HINSTANCE instance,
                         FldListDescriptor* descriptor, HFONT font);
// The list window of an owner (the list box itself, or the combo's
// drop-down), null for any other window.
HWND FldGetListData(HWND owner);
void FldDestroyListWindow(HWND owner);

LRESULT CALLBACK FldListProc(HWND list, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK FldComboProc(HWND combo, UINT message, WPARAM wparam, LPARAM lparam);

// The owner's chosen value (FLM_GETVALUE), translated to the stored value
// when the list shows a lookup's display field; `changed` (may be null):
// whether it differs from the text the list was made with.
std::string FldListValue(HWND owner, bool* changed);
// What a list window holds: the whole-list index of its first item, the
// estimated length and the flags (the pager's and the window's).
uint32_t FldListFirstIndex(HWND list);
uint32_t FldListEstimate(HWND list);
uint16_t FldListFlags(HWND list);

}  // namespace views
