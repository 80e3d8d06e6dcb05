// The text operations a text object hands its formatting, editing and field
// merging to. The design objects' text code installs its own; until then the
// least forms here keep a plain text block: a 16-byte head and a
// NUL-terminated body.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "model/view_records.h"
#include "platform/win_types.h"
#include "objects/obj_default.h"

namespace views {

// The block head of a text block.
inline constexpr size_t kTextBlockHead = 16;
inline constexpr uint16_t kTextBlockFlagsAt = 2;
inline constexpr uint8_t kTextVerticalFlag = 0x40;   // third byte of the block

// The upgrade steps of a text block read from an older document, by the
// document format they apply below.
inline constexpr uint32_t kTextUpgradeFormats[] = {0x80000014, 0x80000017, 0x8000001A,
                                                   0x8000001C, 0x8000004F, 0x80000103};
inline constexpr uint32_t kTextShadowNoneBelow = 0x8000001C;

// Messages 87 and 88: the spell checker, searching and the script object
// model read an object's text and replace a range of it.
struct TextRequest {
    // The view whose object in edit may be this one (its editor is then
    // read and changed in place of the stored text); may be null.
    const ViewInstance* edit = nullptr;
    HGLOBAL text = nullptr;                       // 87: the text, NUL-ended; the caller frees it
    uint16_t selStart = 0, selEnd = 0, selLength = 0;   // 87: the editor's selection
    const char* replacement = nullptr;            // 88: the new text of the range
    uint16_t newLength = 0, rangeStart = 0, rangeEnd = 0, oldLength = 0;   // 88
    uint16_t objectIndex = 0;                     // the object's index in its layout
};
// Message 87: the stored references shown by the fields' names.
inline constexpr WPARAM kTextRequestDisplayTokens = 0x40000;
// Message 88: the editor's selection is not set again after the change.
inline constexpr WPARAM kTextReplaceKeepSelection = 5120;
// A range end that stands for the end of the text.
inline constexpr uint16_t kTextRangeEnd = 0xFFFF;

// The selection [s0, s1) (s0 <= s1) after the range [start, end) of
// `oldLength` characters became `newLength` characters.
std::pair<uint32_t, uint32_t> TextSelectionAfterReplace(uint32_t s0, uint32_t s1, uint32_t start, uint32_t end,
                                                         uint32_t newLength, uint32_t oldLength);
// A new moveable block holding `text` and its terminator (null when memory
// is short): the answer of message 87.
HGLOBAL TextRequestHandle(const std::string& text);
// The text `range` of `text` replaced by `by` (the range clamped to the text).
std::string TextReplaceRange(const std::string& text, uint32_t start, uint32_t end, const char* by);

// Each operation takes the slot and the message's wparam and lparam and
// returns the message's result.
class TextObjectOps {
public:
    virtual ~TextObjectOps() = default;
    virtual intptr_t TextObjCreate(ObjSlot* slot, WPARAM w, LPARAM l);
    virtual intptr_t TextObjDragCreate(ObjSlot*, WPARAM, LPARAM) { return 0; }
    virtual intptr_t TextObjPaint(ObjSlot* slot, WPARAM w, LPARAM l);
    virtual intptr_t TextObjEdit(ObjSlot*, WPARAM, LPARAM) { return 0; }
    virtual intptr_t TextObjFieldRef(ObjSlot*, WPARAM, LPARAM) { return 0; }
    virtual intptr_t TextObjFocus(ObjSlot*, WPARAM, LPARAM) { return 0; }
    virtual intptr_t TextObjInsertField(ObjSlot*, WPARAM, LPARAM) { return 0; }
    virtual intptr_t TextObjCmdEnabled(ObjSlot*, WPARAM, LPARAM) { return 0; }
    virtual intptr_t TextObjTabs(ObjSlot*, WPARAM, LPARAM) { return 0; }
    virtual intptr_t TextObjFont(ObjSlot* slot, WPARAM w, LPARAM l);
    virtual intptr_t TextObjGetStyle(ObjSlot*, WPARAM, LPARAM) { return 1; }
    virtual intptr_t TextObjApplyStyle(ObjSlot*, WPARAM, LPARAM) { return 0; }
    virtual intptr_t TextObjMinSize(ObjSlot* slot, WPARAM w, LPARAM l);
    virtual intptr_t TextObjFieldIds(ObjSlot*, WPARAM, LPARAM) { return 1; }
    // Message 87 (lparam a TextRequest): the text into a new block.
    virtual intptr_t TextObjGetText(ObjSlot* slot, WPARAM w, LPARAM l);
    // Message 88 (lparam a TextRequest): a range of the text replaced.
    virtual intptr_t TextObjPutText(ObjSlot* slot, WPARAM w, LPARAM l);
    virtual intptr_t TextObjSetText(ObjSlot* slot, WPARAM w, LPARAM l);
    // Publishing: the plain text as the page's item (wparam 0x10000 HTML).
    virtual intptr_t TextObjHtml(ObjSlot* slot, WPARAM w, LPARAM l);
    virtual intptr_t TextParaFromStyle(ObjSlot*, WPARAM, LPARAM) { return 0; }
    virtual intptr_t TextObjAlign(ObjSlot* slot, WPARAM w, LPARAM l);
    // The block just read from a document of format `version`, before the
    // upgrade steps: a formatted text's stream made current.
    virtual void TextStreamRead(ObjSlot*, uint32_t /*version*/) {}
    // The upgrade step of a block read from a document older than `format`
    // (one of kTextUpgradeFormats).
    virtual void TextUpgradeStep(ObjSlot*, uint32_t /*format*/) {}
    // The text ruler of an edit window.
    virtual void RulerRefresh(HWND) {}
    // Display-format change of the merged fields selected in the editor.
    virtual intptr_t FmtEditFieldFormat(ObjSlot*, HWND) { return 0; }
};

// The installed operations (the least forms when none were installed).
TextObjectOps& TextOps();
// Installs (null: the least forms again); the caller keeps ownership.
void InstallTextObjectOps(TextObjectOps* ops);

// Message 20 of text objects: a mouse message for the edit window with
// its point in layout units.
struct TextMouseForward {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wparam = 0;
    POINT point{0, 0};
};

// Message 53: the device to paint into, and where the object was placed
// (window coordinates).
struct TextMeasureRecord {
    HDC dc = nullptr;
    LRect placed;
};

// A plain text block of `text` (16-byte head, body, NUL) from the type-data
// allocator; the body of a block, empty for a stream or a damaged one.
void* TextBlockMake(const char* text);
const char* TextBlockBody(const void* block);

// An object's stored text through message 87 ("" when it gives none), and
// its whole text replaced through message 88.
std::string TextObjText(ObjSlot* slot);
bool TextObjReplaceText(ObjSlot* slot, const char* text);

}  // namespace views
