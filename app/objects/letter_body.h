// The letter body (type 21): a form letter's text flowing over up to five
// pages through a chain of six linked text controls. The text is stored once,
// in the object of page 1; everything that does not concern the chain goes
// to the text object's procedure.
#pragma once

#include <cstdint>
#include <vector>

#include "model/view_records.h"
#include "platform/win_types.h"

namespace objects {

intptr_t RichTextObjProc(views::ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);

inline constexpr int kLetterPages = 5;
inline constexpr int kLetterControls = 6;
inline constexpr int kLetterFirstControlId = 11111;   // page 1; page n has 11112 - n
inline constexpr uint32_t kLetterControlOptions = 521;

// Body states.
inline constexpr uint32_t kBodyNothingLoaded = 0;
inline constexpr uint32_t kBodyEditing = 1;
inline constexpr uint32_t kBodyDisplayLoaded = 2;
inline constexpr uint32_t kBodyValuesLoaded = 3;

// Layout kind bits that together make a form letter, whose pages come and
// go with its text.
inline constexpr uint16_t kKindLetterPages = 0x10 | 0x100;

// The body of the page-1 object: the chain and what it holds.
struct LetterBody {
    uint32_t record = 0;   // the record whose values the chain holds (state 3)
    uint32_t state = kBodyValuesLoaded;
    uint16_t flags = 0;
    HWND controls[kLetterControls] = {};
};

// The body of a letter-body object (null for the objects of pages 2 to 5
// and for a slot of another type).
LetterBody* LetterBodyOf(const views::ObjSlot* slot);
// The letter-body object of a page of the current layout (the first in the
// page's object list), or null.
views::ObjSlot* LetterBodyFind(uint16_t page);
// The body of the current layout's page-1 object, or null.
LetterBody* LetterBodyBlock();
// The control of page 1 to 6 of the current layout's body, or null.
HWND LetterBodyControl(int page);
// 1 to 6: that control's text length; 0: the sum over all controls + 1;
// other values 0.
int32_t LetterBodyPageTextLength(int index);

// The whole chain as one current stream: the controls that hold text (the
// first always), each later one after a line feed; empty without a body.
std::vector<uint8_t> LetterBodyChainStream();

// The page of the letter on which the text up to `position` (counted over
// the pages' texts) ends: the first whose text, added to the pages' before
// it, reaches it; the last page when none does.
int LetterBodyLandingPage(int32_t position);
// A notification of a text control on the view (`code`, 1792 to 1827):
// scroll requests, page moves while a letter is edited, paste tracking (a
// paste into a letter's chain takes the edit to the page where it ended),
// the marker that keeps an edit open. False for other windows and codes.
bool RichTextNotify(HWND view, HWND control, UINT code);

// Whether page n of the current form is shown, and how many pages are.
bool FormPageExists(int page);
int FormPageCount();

}  // namespace objects
