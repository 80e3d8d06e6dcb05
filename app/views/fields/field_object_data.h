// The data block of a field object (type 13): the bound field, its display
// format, the label's own style and font, the label and line metrics, the
// lookup definition and the label text; its stored form (87 bytes + the
// label's length, little-endian) and the upgrades of older documents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document_records.h"
#include "model/view_records.h"

namespace views {

// Bytes of the stored block besides the label text.
inline constexpr size_t kFldObjDataFixedSize = 87;
inline constexpr size_t kFldObjLabelAt = 85;
inline constexpr size_t kFldObjLabelStyleAt = 22;
inline constexpr size_t kFldObjLabelStyleSize = 30;
inline constexpr size_t kFldObjLookupWords = 4;

// Flags-word bits of a field object.
inline constexpr uint16_t kFldBorderSides = 0x000F;
inline constexpr uint16_t kFldRuledLines = 0x0010;
inline constexpr uint16_t kFldLabelShown = 0x0020;
inline constexpr uint16_t kFldLabelSideMask = 0x00C0;
inline constexpr uint16_t kFldLabelAbove = 0x0000;
inline constexpr uint16_t kFldLabelBelow = 0x0040;
inline constexpr uint16_t kFldLabelLeft = 0x0080;
inline constexpr uint16_t kFldLabelRight = 0x00C0;
inline constexpr uint16_t kFldLabelBits = 0x00E0;
inline constexpr uint16_t kFldListMask = 0x0300;
inline constexpr uint16_t kFldListDropDown = 0x0100;
inline constexpr uint16_t kFldListInPlace = 0x0200;
inline constexpr uint16_t kFldListCombo = 0x0300;
inline constexpr uint16_t kFldMemo = 0x0400;
inline constexpr uint16_t kFldNoEntry = 0x0800;
inline constexpr uint16_t kFldSizing = 0x1000;
inline constexpr uint16_t kFldSizingMask = 0x7000;

// Flags-dword bits a field object reads.
inline constexpr uint32_t kFld32LabelOffFrame = 0x2;
inline constexpr uint32_t kFld32DropButton = 0x4;
inline constexpr uint32_t kFld32New = 0x8;
inline constexpr uint32_t kFld32OutsideTabOrder = 0x08000000;
inline constexpr uint32_t kFld32HiddenWithData = 0x10000000;
inline constexpr uint32_t kFld32PrintContinues = 0x40000000;

// Format word: the display-format number and the mark bit.
inline constexpr uint16_t kFmtNumberMask = 0x1FFF;
inline constexpr uint16_t kFmtMarkBit = 0x8000;

// Font style bits of the value and label fonts besides those of the slot.
inline constexpr uint16_t kFontAlignMask = 0x70;
inline constexpr uint16_t kFontCentred = 0x20;
inline constexpr uint16_t kFontRightAligned = 0x40;
inline constexpr uint16_t kFontRaised = 0x4000;
inline constexpr uint16_t kFontSunken = 0x8000;

// Document versions where the stored block changed.
inline constexpr uint32_t kFldFmtLabelFontHalved = 0x8000000A;  // below: label font height stored doubled
inline constexpr uint32_t kFldFmtLookupFirstPair = 0x8000000E;  // from: first two lookup words stored
inline constexpr uint32_t kFldFmtFormatMark = 0x8000001A;       // below: format mark bit not stored
inline constexpr uint32_t kFldFmtLabelLineKind = 0x8000001C;    // at: label line kind as colour markers
inline constexpr uint32_t kFldFmtLookupSecondPair = 0x80000026;  // from: all four lookup words stored
inline constexpr uint32_t kFldFmtLabelAsName = 0x80000101;      // below: the label becomes the object name

struct FldObjData {
    HWND scrollBar = nullptr;           // vertical scroll bar of a multi-line field
    uint32_t spare[2] = {};             // carried along, never interpreted
    HWND listWindow = nullptr;          // list window of the in-place list presentation
    bool listRelated = false;           // its items are those related to...
    std::string listCompare;            // ...this compare text
    uint32_t field = kNoFieldId;        // bound FieldId
    uint16_t format = 0;                // FieldFormatWord
    ObjStyleBlock labelStyle;           // label line, fill, text, shadow, line width and kind
    ObjFontPart labelFont;              // label font height, face index and style bits
    HGLOBAL valueList = nullptr;        // the object's own value-list block
    int32_t labelWidth = 0;             // layout units
    int32_t labelHeight = 0;            // layout units
    int32_t lineHeight = 0;             // view units (font height x view scale)
    uint8_t lineCount = 1;              // whole text lines that fit in the value box
    uint32_t lookup[kFldObjLookupWords] = {kNoFieldId, kNoFieldId, kNoFieldId, kNoFieldId};
    std::string label;                  // label text (NUL-free)
};

// The field object's data of a slot, or null.
inline FldObjData* FldData(const ObjSlot* slot) {
    return slot ? static_cast<FldObjData*>(slot->typeData) : nullptr;
}

// Bytes of the stored block.
inline size_t FldObjDataSize(const FldObjData& d) { return kFldObjDataFixedSize + d.label.size(); }

// The stored block in the current layout. Window handles and the value-list
// handle are written as 0; with `valueListMark` the value-list word is 1 when
// the object has its own value list (so that a reader knows one follows).
void FldObjDataEncode(const FldObjData& d, std::vector<uint8_t>* out, bool valueListMark = true);

// Reads a block stored by a document of `version` (0x80000000 + n) into `d`,
// upgrading older layouts. Handles come back as 0; `hadValueList` tells
// whether the stored value-list word was not 0. Bounded: false when the
// fixed part does not fit into `size`; a label without its NUL ends at the
// block's end.
bool FldObjDataDecode(const uint8_t* data, size_t size, uint32_t version, FldObjData* d,
                      bool* hadValueList = nullptr);

// The fixed part of the block as a document of `version` stores it.
size_t FldObjDataStoredFixedSize(uint32_t version);

}  // namespace views
