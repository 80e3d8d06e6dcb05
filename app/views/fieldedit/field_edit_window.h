// The field edit window class "FSFld", a superclass of the platform's edit
// control, with the bare copy "FSHd": the keys that leave a field go to the
// view (or label, or dialog) around it, typing stops at the field's width,
// the selection survives losing the focus, and pasting refuses text the
// field could not hold whole.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/win_types.h"
#include "prop_atoms.h"

namespace views {

inline constexpr char kFieldEditClass[] = "FSFld";
inline constexpr char kFieldEditBareClass[] = "FSHd";
inline constexpr char kIsFieldObjectProp[] = "IsFSObject";
inline constexpr char kSuperProcProp[] = "SuperProc";
inline constexpr char kFormatOffProp[] = "FormatOff";
inline constexpr char kNumberFieldProp[] = "FSNumber";
inline constexpr char kTabLabelClass[] = "ZEDev";
inline constexpr int kFieldEditControlId = 11111;
inline constexpr int kMsgFieldFull = 32989;
inline constexpr UINT kMsgArrowLeavesField = 0x41E;

// Window property positions (integer atoms) of an edit window.
inline constexpr int kAtomEditHeight = 0;
inline constexpr int kAtomAutoGrow = 1;
inline constexpr int kAtomMaxChars = 6;
inline constexpr int kAtomMaxDecimals = 7;
inline constexpr int kAtomFindMode = app::kAtomEditOneLine;
inline constexpr int kAtomSelStart = 20;
inline constexpr int kAtomSelEnd = 21;
inline constexpr int kAtomArrowsLeave = app::kAtomEditArrowsLeave;

// The nearest enclosing window that takes the keys leaving a field: a view
// pane, a tab-order label or a dialog; null when none.
HWND FieldKeyTarget(HWND window);

// Registers both classes (once); false when the base class is missing.
bool RegisterFieldWindowClasses();
// At exit: the stored base procedure of "FSFld" is forgotten.
void FldEditClearProcPointer();
LRESULT CALLBACK FldEditWndProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam);

// The typing limits: for number fields the width and decimals, for text
// fields the size (decimals 0).
void FldEditSetLimits(HWND edit, uint32_t maxChars, uint32_t decimals);
// A number field's limits: its thousands separators take no place, as the
// conversion skips them (1,234,567.89 fits where 1234567.89 does).
void FldEditSetNumberLimits(HWND edit, uint32_t width, uint32_t decimals);
// Dialog edits of the class: limits that never refuse.
void DlgEditSetLimits(HWND edit);
// The name the "field is full" message gives (kept with the window).
void FldEditSetFieldName(HWND edit, const std::string& name);

// Whether a text put into the window stops at its first line end (a
// one-line window that does not grow).
bool FldEditTakesOneLine(HWND edit);
// The characters the window can take in place of its selection: the
// field's width, the window's own limit and the paste limit.
size_t FldEditRoomLeft(HWND edit);

// An auto-growing window (atom 1) takes the height of its text lines,
// within its parent's client area.
void FldEditAutoGrow(HWND edit);

// Selects the stretch around the selection up to the characters of string
// 8800 (Ctrl+click) or 8801 (Ctrl+double-click), less those of 8802 at
// either end.
void FldEditSelectDelimited(HWND edit, bool phrase);

// The text of an edit window (CR LF kept).
std::string FldEditText(HWND edit);

// Longest text a paste may bring into a field edit window at once.
inline constexpr size_t kPasteLimit = 65000;

}  // namespace views
