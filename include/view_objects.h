// The records the program's views share with the libraries that draw into
// them (the rich-text renderer): the object slot of a drawn object with its
// style, font and part references, and the view instance of a view window.
// Pointers are native; stored forms are written field by field elsewhere.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

struct DocumentRecord;

namespace app {
struct ObjSlotData;
}

namespace views {

using ObjSlot = app::ObjSlotData;
// An object procedure: (slot, message, wparam, lparam); only the low 16 bits
// of the message count.
using ObjProc = intptr_t (*)(ObjSlot*, UINT, WPARAM, LPARAM);

// A rectangle of 32-bit coordinates.
struct LRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Colours with any bit above this mask are "none".
inline constexpr uint32_t kColourMask = 0x03FFFFFF;
inline constexpr uint32_t kColourNone = 0xFF000000;
inline bool ColourIsNone(uint32_t c) { return (c & ~kColourMask) != 0; }

// Line and fill of an object, a part or a band (22 bytes stored).
struct ObjStyleBlock {
    uint32_t lineColour = 0;
    uint32_t fillColour = 0;
    uint32_t textColour = 0;
    uint32_t shadowColour = 0;
    uint16_t lineWidth = 0;
    uint32_t lineKind = 0;
};
inline constexpr uint32_t kStyleBlockStoredSize = 22;

// The font part of an object slot (8 bytes).
struct ObjFontPart {
    int32_t height = 0;      // twips; -1 none
    uint16_t face = 0;       // index in the document's font table; 0xFFFF default
    uint16_t style = 0;      // bit 1 italic, 2 underline, 3 strike-out, 7-10 weight / 100
};

// The style and font part object message 7 (and 95) exchanges.
struct ObjStyleAndFont {
    ObjStyleBlock style;
    ObjFontPart font;
};

// The font record that objects and the style classes exchange through
// message 48 (query and set): the font part first, then which of its parts
// a set gives. Objects that keep only the font part read the first eight
// bytes, text objects the whole record, so senders always pass it whole.
struct ObjFontRecord {
    ObjFontPart font;
    uint32_t sizeGiven = 0;
    uint16_t faceGiven = 0;
    uint16_t styleMask = 0;      // which style bits are given
    uint32_t lineSpacing = 0;
    uint16_t rotation = 0;
};

// A named style reference (-1/-1 none; kind bit 0x4000: follows its part).
struct StyleRef {
    int16_t index = -1;
    int16_t kind = -1;
};
inline uint32_t StyleRefWord(StyleRef r) {
    return static_cast<uint16_t>(r.index) | (static_cast<uint32_t>(static_cast<uint16_t>(r.kind)) << 16);
}
inline StyleRef StyleRefFromWord(uint32_t w) {
    return StyleRef{static_cast<int16_t>(w & 0xFFFF), static_cast<int16_t>(w >> 16)};
}

struct PartRecord;

// A part of a layout: code and the panel it concerns.
struct PartRef {
    uint16_t code = 0;
    PartRecord* part = nullptr;
};
inline bool operator==(const PartRef& a, const PartRef& b) { return a.code == b.code && a.part == b.part; }

// Mode word of a view instance.
inline constexpr uint16_t kViewModeDesign = 0x1;
inline constexpr uint16_t kViewModeData = 0x2;
inline constexpr uint16_t kViewModeFind = 0x4;
inline constexpr uint16_t kViewModeTabOrder = 0x8;
inline constexpr uint16_t kViewModeScriptDriven = 0x10;
inline constexpr uint16_t kViewModeGrid = 0x20;
inline constexpr uint16_t kViewModePreview = 0x40;

// Option word of a view instance.
inline constexpr uint16_t kViewOptRulers = 0x1;
inline constexpr uint16_t kViewOptHideFrames = 0x2;
inline constexpr uint16_t kViewOptPageView = 0x8;
inline constexpr uint16_t kViewOptBlankLayout = 0x40;
inline constexpr uint16_t kViewOptPlacementList = 0x80;
inline constexpr uint16_t kViewOptSnapToGrid = 0x100;  // objects snap to the grid step
inline constexpr uint16_t kViewOptPartLabels = 0x200;
inline constexpr uint16_t kViewOptToolBar = 0x400;
inline constexpr uint16_t kViewOptDesignGrid = 0x800;

// Bits of a view instance's dialog flags: the view is shown in a dialog.
inline constexpr uint8_t kViewInDialog = 0x1;

// A ruler mark not drawn.
inline constexpr int32_t kRulerNoMark = INT32_MIN;

// The state of one view window.
struct ViewInstance {
    DocumentRecord* document = nullptr;
    HWND pane = nullptr;
    HGLOBAL layout = nullptr;
    uint32_t scale = 16;
    int32_t origin[2] = {};
    int32_t shift[2] = {};
    uint16_t firstRow = 1;
    uint16_t pageAcross = 0;
    int32_t scrollOffsets[2] = {};
    void* recordState = nullptr;
    int32_t rowPosition[2] = {};
    uint16_t fieldInEdit = 0;
    HWND editWindow = nullptr;
    int32_t scrollLimits[4] = {};
    uint16_t mode = kViewModeData;
    uint16_t currentPage = 1;
    void* dataState = nullptr;
    uint16_t options = 0;
    uint32_t gridStep[2] = {1920, 1920};
    // The marks drawn across the rulers (x, y, x2, y2), none while kRulerNoMark.
    int32_t rulerMarks[4] = {kRulerNoMark, kRulerNoMark, kRulerNoMark, kRulerNoMark};
    uint16_t rowEstimate = 5;
    uint16_t furtherWords[2] = {};
    uint16_t undoKind = 0;
    HGLOBAL undo = nullptr;
    void* previewPages = nullptr;
    void* updateRegion = nullptr;
    uint8_t dialogFlags = 0;
    uint16_t closing1 = 1;
    uint32_t closing2 = 0;
    uint32_t closing3 = 0;
    uint16_t closing4 = 0;
    uint32_t closing5 = 0;
};

}  // namespace views

namespace app {

// A drawn object: one slot of its page's object array.
struct ObjSlotData {
    views::ObjProc proc = nullptr;
    void* typeData = nullptr;
    views::LRect rect;
    views::ObjStyleBlock style;
    views::ObjFontPart font;
    uint16_t flags = 0;
    uint32_t flags32 = 0;
    uint16_t macros[3] = {};
    char* name = nullptr;       // 257-byte heap block or null
    views::StyleRef styleRef;
    uint32_t typeWords[2] = {};
    // Page fields.
    uint16_t next = 0;
    uint16_t previous = 0;
    uint16_t tabNext = 0;
    uint16_t tabPrevious = 0;
    uint32_t selected = 0;
    views::PartRef part;
    uint16_t partFlags = 0;
};

}  // namespace app
