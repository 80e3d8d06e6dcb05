// The rules the style dialogs share: the style a new named style starts
// from, the name and description check, the values of the editor pages'
// lists, and the walk that shows changed styles on every object, part and
// band of a document's views.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "style_classes.h"

struct DocumentRecord;

namespace styles {

// Messages of the dialogs (the negative ones are shown through their
// string numbers modulo 0x10000).
inline constexpr int kMsgBothEmpty = -9827;
inline constexpr int kMsgDescriptionEmpty = -9828;
inline constexpr int kMsgNameEmpty = -9829;
// A style of that name exists (with the name) and a parent that would make
// a style its own ancestor (with the parent's name). The array's own code
// for the first (kMsgNameExists) names a printer message in the language
// library, so the dialogs show their own texts.
inline constexpr int kMsgStyleNameTaken = 33391;
inline constexpr int kMsgParentLoop = 33392;
inline constexpr int kMsgParentReplaces = 33398;
inline constexpr int kMsgConfirmDelete = 33399;
inline constexpr int kStrCopyOf = 308;

// Shows a message of the dialogs; the button pressed.
int StyleMessage(int id, unsigned style, const std::string& argument = {});
// The id the dialogs show for a code of AStyleArray::CheckNewName.
int StyleNameMessage(int checkCode);

// The style a new named style starts from: nothing of the object style
// defined, the part style, fonts, label and picture from the preferences.
AStyleSheet StyleNewDefault(const std::string& name);

// 0 when both texts (trimmed) hold something, else the message id.
int StyleCheckNameAndDescription(const std::string& name, const std::string& description);
std::string StyleTrim(const std::string& text);

// The lines pages: the width list (layout units, 320 = one point) and the
// line style list.
inline constexpr uint16_t kLineWidths[] = {76, 160, 320, 640, 960, 1920, 3840};
inline constexpr int kLineWidthCount = 7;
inline constexpr int kLineStyleCount = 8;
inline constexpr uint16_t kDefaultLineWidth = 320;
// Index of a width in the width list, -1 when it is not there.
int LineWidthIndex(uint16_t width);
int LineStyleIndex(uint32_t code);
uint32_t LineStyleCode(int index);
// The line a page stores for its two lists (width index -1: none chosen,
// the style's own width kept).
ABorderWidth LineFromLists(int styleIndex, int widthIndex, const ABorderWidth& kept);

// The font style list: strings 10500 regular, 10501 italic, 10502 bold,
// 10503 bold italic.
inline constexpr int kStrRegular = 10500, kStrItalic = 10501, kStrBold = 10502, kStrBoldItalic = 10503;
// The entry shown for a font style, starting from the one shown (0: none):
// 0 when the style is undefined.
int FontStyleEntry(const AFontStyle& style, int shown);
// The font style an entry stands for (0: none chosen, not defined).
AFontStyle FontStyleFromEntry(int entry);

// The effect list: 0 none, 1 effect 2, 2 effect 1, 3 not defined.
int EffectIndex(const AFlagged& effect);
AFlagged EffectFromIndex(int index);

// The label list's items 9198 to 9203.
inline constexpr int kLabelUndetermined = 9198, kLabelOff = 9199, kLabelAbove = 9200, kLabelLeft = 9201,
                     kLabelRight = 9202, kLabelBelow = 9203;
int LabelItem(const ALabelPos& label);
// Writes the label an item stands for over `label` (hidden keeps the position).
void LabelFromItem(int item, ALabelPos* label);

// A size text: its leading digits, -1 when there are none or they make 0.
int32_t SizeFromText(const std::string& text);

// The objects of every layout of a document, with each layout current in
// turn; `visit` gets the object's slot. Afterwards the view's layout is the
// one it was.
struct StyleWalk {
    // Called for each object; the layout is current.
    virtual void Object(void* slot) = 0;
    // Called for each part record (with its bands) of each layout.
    virtual void Part(void* part) = 0;
    virtual ~StyleWalk() = default;
};
void StyleWalkDocument(DocumentRecord* doc, StyleWalk* walk);

// Every object of the document whose style is `ref` or derived from it is
// brought to `now` (the document's array after the change, the document
// still holding the one before): what still shows the old values follows.
// Then the document's array of kind 1 becomes `now`. The objects changed.
int StyleReapplyDerived(DocumentRecord* doc, StyleRef ref, const AStyleArray& now);

// The editor's OK: the document's styles become `working`; objects, parts
// and bands of a changed style follow it, and when the first style changed
// the standard styles based on it follow the change as well. Marks the
// document changed when anything changed. The objects that got the style.
int StyleCommitEdits(DocumentRecord* doc, const AStyleArray& working);

}  // namespace styles
