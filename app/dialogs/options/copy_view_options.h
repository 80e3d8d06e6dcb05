// The copy-view options dialog (template 32419 or the caller's): what a
// view copied to the clipboard takes with it.
#pragma once

#include "platform/win_types.h"

// What the dialog asks the views about the current view and layout.
struct CopyViewFacts {
    bool (*hasRecordState)() = nullptr;    // the current view shows records
    bool (*hasOffPathFields)() = nullptr;  // a field of the layout lies off the view table's join path
};
// The views install their answers; without them the view has a record
// state when there is a current view, and no field lies off the path.
void DlgInstallCopyViewFacts(const CopyViewFacts& facts);

// Option bits of the result's high word.
inline constexpr unsigned kCopyViewWithChoice = 0x4000;  // check 420, with the chosen kind in the low bits
inline constexpr unsigned kCopyViewWhole = 0x8000;       // radio 450 (else 451)

// 0 without a current layout and document, or after Cancel; after OK,
// (option bits << 16) | 1.
int DlgCopyViewOptions(int templateId, HWND owner);
