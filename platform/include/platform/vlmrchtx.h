// The program's text control (vlmrchtx.so): a child window that shows
// formatted text (paragraphs of runs, each run with its face, size,
// attributes and colour), lets the user select with the mouse and the keys
// and copy to the clipboard, and draws its content into any DC. The
// converter library vlmtxvrs.so turns stored rich-text values into documents
// the control loads (message kTextLoadDocument).
//
// Entries are bound by name: CreateTextControlIndirect, GetErrorCode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_gdi.h"
#include "platform/win_user.h"

// Creation block. The control is made hidden, as a child of `parent`.
struct TextControlCreateBlock {
    HWND parent = nullptr;
    uint16_t id = 0;
    const RECT* rect = nullptr;  // client coordinates of the parent
    uint16_t style = 0;          // 1: plain child control (the only kind)
};

// The print block of kTextPrint: content and page rectangles in millimetres.
struct TextControlPrintBlock {
    RECT rect{};
    RECT page{};
    uint16_t kind = 0;  // 2: the rectangles are millimetres
};

// The metafile block of kTextRenderMetafile: the picture's extent and the
// object's rectangle in logical units of the metafile DC.
struct TextControlMetafileBlock {
    int32_t width = 0;
    int32_t height = 0;
    RECT rect{};
};

using CreateTextControlIndirectFn = HWND (*)(const TextControlCreateBlock* block);
// (parent, id, rectangle in the parent's client coordinates, style, 0).
using CreateTextControlFn = HWND (*)(HWND parent, int id, const RECT* rect, DWORD style, LPARAM reserved);
using GetErrorCodeFn = LONG (*)();

inline constexpr const char kCreateTextControlIndirect[] = "CreateTextControlIndirect";
inline constexpr const char kGetErrorCode[] = "GetErrorCode";
inline constexpr const char kCreateTextControl[] = "CreateTextControl";
inline constexpr const char kTextControlClass[] = "VlmrTextControl";

// Error codes of GetErrorCode (the last failure: of CreateTextControlIndirect,
// or of a control, which then sends kTextNotifyError); asking clears it.
inline constexpr LONG kTextErrorNone = 0;
inline constexpr LONG kTextErrorBadBlock = 1;
inline constexpr LONG kTextErrorClass = 2;
inline constexpr LONG kTextErrorWindow = 3;
inline constexpr LONG kTextErrorStream = 4;   // a stream given to kTextSetStream was refused

// Messages.
inline constexpr UINT kTextGetOptions = 1130;       // returns the option bits
// Along the lines | across them << 16, pixels at the current zoom (turned
// text: the height is the width it takes on the screen).
inline constexpr UINT kTextGetExtent = 1134;
inline constexpr UINT kTextSetOptions = 1157;       // wParam: option bits
inline constexpr UINT kTextSetSelection = 1158;     // lParam: int32_t[2] start, end (-1: the end)
inline constexpr UINT kTextSetShowState = 1169;     // wParam: kTextShowing or kTextHidden
inline constexpr UINT kTextLoadDocument = 1185;     // wParam: document handle; returns 1 when loaded
inline constexpr UINT kTextPrint = 2028;            // wParam: DC, lParam: TextControlPrintBlock*
inline constexpr UINT kTextSetZoom = 2030;          // wParam: percent
inline constexpr UINT kTextRenderMetafile = 2034;   // wParam: DC, lParam: TextControlMetafileBlock*
inline constexpr UINT kTextGetAttributes = 1126;    // the selection's attribute bits (kTextAttr...), 1 mixed
inline constexpr UINT kTextGetAlignment = 1127;     // 1 left, 2 right, 3 centre, 4 justified, 5 mixed
inline constexpr UINT kTextSetAttributes = 1154;    // wParam: bits to switch on (with 0x200: off; 2: all off)
inline constexpr UINT kTextSetAlignment = 1155;     // wParam: 1 to 4 for the selection's paragraphs
inline constexpr UINT kTextGetSel = 1132;
inline constexpr UINT kTextLink = 1166;             // wParam: the control text that does not fit moves to           // one end | other end << 16
inline constexpr UINT kTextReplaceSelection = 1193; // lParam: text ('\n' breaks); the selection's format
inline constexpr UINT kTextGetStream = 2024;        // lParam: buffer of kTextGetStreamSize bytes
inline constexpr UINT kTextGetStreamSize = 2025;
inline constexpr UINT kTextSetStream = 2027;        // wParam: the stream's byte size, lParam: the stream;
                                                    // inserted in place of the selection; 0 when refused
inline constexpr UINT kTextGetContent = 1136;      // 1 when the control holds text, else 0
// The selection's face into lParam (LF_FACESIZE bytes; empty when the faces
// differ); the size in points, 0 when the sizes differ. With nothing
// selected: the format typed text takes at the caret.
inline constexpr UINT kTextGetFont = 1145;
inline constexpr UINT kTextGetRotation = 1146;     // tenths of a degree
inline constexpr UINT kTextGetColour = 1150;       // lParam: COLORREF* out; 0 when the colours differ
inline constexpr UINT kTextSetFont = 1164;         // wParam: points (0 keeps), lParam: face (null or "" keeps)
// wParam: 0 to 3599 tenths of a degree; 2700 vertical text (running down,
// its lines stacked leftwards), 900 running up; other angles stay level.
inline constexpr UINT kTextSetRotation = 1165;
inline constexpr UINT kTextSetColour = 1168;       // lParam: COLORREF
inline constexpr UINT kTextGetPasted = 2039;       // characters the last paste put in
inline constexpr UINT kTextGetSpacing = 1138;      // the selection's line spacing, 100 single
inline constexpr UINT kTextSetSpacing = 1161;      // wParam: line spacing, 100 single (1 to 1000)
// lParam: 14 records of 3 bytes {kind (kTextTab..., 0 none), 16-bit
// position in pixels at 100 % from the paragraph's left indent}: the tab
// stops of the whole text, or with wParam kTextTabsOfSelection those of the
// selected paragraphs only.
inline constexpr UINT kTextSetTabs = 1159;
inline constexpr WPARAM kTextTabsOfSelection = 1;
// lParam: 14 records as kTextSetTabs takes them, out: the stops of the first
// selected paragraph (the caret's).
inline constexpr UINT kTextGetTabs = 1133;
// The kinds as the stored text stream numbers them.
inline constexpr uint8_t kTextTabLeft = 1;
inline constexpr uint8_t kTextTabRight = 2;
inline constexpr uint8_t kTextTabCentre = 3;
inline constexpr uint8_t kTextTabDecimal = 4;
inline constexpr size_t kTextTabRecords = 14;

// A paragraph's indents in twips: the left and right indents, and the first
// line's offset from the left indent. Given to kTextSetIndents, a value of
// kTextKeepIndent leaves that indent as it is; the spare words are not used.
struct TextParagraphBlock {
    int32_t left = 0;
    int32_t right = 0;
    int32_t first = 0;
    int32_t spare[2] = {0, 0};
};
static_assert(sizeof(TextParagraphBlock) == 20);
inline constexpr int32_t kTextKeepIndent = 0x8000;
// lParam: TextParagraphBlock*, out: the first selected paragraph's indents.
inline constexpr UINT kTextGetParagraph = 1144;
// lParam: const TextParagraphBlock*: the indents of the selected paragraphs.
// Refused (0, nothing changed) when an indent would be negative or the first
// line would start left of the text.
inline constexpr UINT kTextSetIndents = 1163;

// Notifications (WM_COMMAND to the parent, the code in the high word, the
// control in lParam): after a paste, its length is known (kTextGetPasted),
// then the paste is complete and the text has flowed on.
inline constexpr UINT kTextNotifyPastedLength = 1825;
inline constexpr UINT kTextNotifyPasteDone = 1824;
// An editor (kTextOptionEditor) that is shown and continues into no other
// control grows down with its text; it then tells its parent.
inline constexpr UINT kTextNotifyContentSize = 1801;
// The same for an editor of turned text, which grows across its lines:
// vertical text (2700) to the left, text turned up (900) to the right.
inline constexpr UINT kTextNotifyContentWidth = 1808;
// A control failed (GetErrorCode tells how).
inline constexpr UINT kTextNotifyError = 1798;
// Text flows between linked controls (kTextLink): begins, ends. The focus
// may move from one control to the other in between.
inline constexpr UINT kTextNotifyFlowBegins = 1826;
inline constexpr UINT kTextNotifyFlowEnds = 1827;
// An editor whose caret moved: the caret left the parent's client area
// (scroll the parent: left 1792, up 1793, right 1794, down 1795), the
// paragraph formats shown by a ruler may differ (1800), the caret went on
// past the end into the linked control (1816) or back before the start
// of the control linked to this one (1817).
inline constexpr UINT kTextNotifyScrollLeft = 1792;
inline constexpr UINT kTextNotifyScrollUp = 1793;
inline constexpr UINT kTextNotifyScrollRight = 1794;
inline constexpr UINT kTextNotifyScrollDown = 1795;
inline constexpr UINT kTextNotifyRuler = 1800;
inline constexpr UINT kTextNotifyPageForward = 1816;
inline constexpr UINT kTextNotifyPageBack = 1817;
// wParam: a value of the caller's, kept and answered by kTextGetOwnerData.
inline constexpr UINT kTextSetOwnerData = 2033;
inline constexpr UINT kTextGetOwnerData = 2041;   // ours

// Ours, for tests and the program: the current selection into int32_t[2].
inline constexpr UINT kTextGetSelection = 2040;

// Attribute bits of kTextGetAttributes and kTextSetAttributes.
inline constexpr WPARAM kTextAttrBold = 0x4;
inline constexpr WPARAM kTextAttrItalic = 0x8;
inline constexpr WPARAM kTextAttrUnderline = 0x10;
inline constexpr WPARAM kTextAttrStrikeOut = 0x20;
inline constexpr WPARAM kTextAttrSwitchOff = 0x200;
inline constexpr WPARAM kTextAttrAllOff = 0x2;

// Option bits.
inline constexpr uint32_t kTextOptionReadOnly = 0x1;
// An editor: the keyboard types into it; lParam of kTextSetOptions gives
// the room from its corner to the page's (width low, height high 16 bits,
// pixels; 0 none): growing with its text it stops there.
inline constexpr uint32_t kTextOptionEditor = 0x8;
inline constexpr uint32_t kTextOptionNoBorder = 0x40;
// While set the control paints only its text: no background, no selection.
inline constexpr uint32_t kTextOptionDrawOnly = 0x8000;

inline constexpr WPARAM kTextShowing = 1;
inline constexpr WPARAM kTextHidden = 0x8000;
