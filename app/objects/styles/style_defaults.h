// The styles a document starts with: the document default style built from
// the user's preferences (and stored back into them), and the document's
// style arrays made on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "style_classes.h"

struct DocumentRecord;

namespace styles {

// The compact font bits of a font: 0x02 italic, 0x04 underline, 0x08
// strike-out, bits 7-10 weight / 100, alignment and effect bits.
uint32_t FontCompactBits(const AFont& font);

// An object style with every attribute defined.
AObjectStyle ObjectStyleFromValues(uint32_t fill, uint32_t lineColour, uint32_t shadow, uint16_t lineWidth,
                                   uint16_t borders, uint32_t lineStyle, uint32_t text, uint32_t labelText,
                                   ThreeState option96, ThreeState textOption);

// The values a default style is built from.
struct StyleValues {
    std::string name, description;
    StyleRef parent;
    AObjectStyle objectStyle, partStyle;
    ThreeState fieldOption{0};
    int32_t face = -1, size = 12;
    uint32_t bits = 0, labelBits = 0;
    int32_t labelFace = -1, labelSize = 10;
    uint32_t labelFontBits = 0, pictureBits = 0;
    // Face names looked up when a face is -1 (empty: the default face).
    std::string faceName, labelFaceName;
};
AStyleSheet StyleFromValues(const StyleValues& v);

// A state kept in the preferences: 0 off, 1 on, 2 or -1 undetermined.
ThreeState PrefState(uint32_t stored);

// A new kind-1 array holding the document default style from the preferences.
std::unique_ptr<AStyleArray> StyleBuildDocumentDefaults();
// Stores the document default style (index 0 of kind 1) into the
// preferences; false when the document has none.
bool StyleSaveDefaultsToPrefs(DocumentRecord* doc);

// The standard styles from a table of 186-byte records (the language
// bundle's resource 26300 of type 858), added to `array`: reading stops at
// a record with an empty name or one the table cannot hold whole. The
// record named "Default" adds a copy of the document's default style based
// on it; parents that lie outside the array are dropped.
void StyleAddStandardStyles(const uint8_t* table, size_t size, DocumentRecord* doc, AStyleArray* array);
inline constexpr int kStandardStylesId = 26300, kStandardStylesType = 858;
inline constexpr size_t kStandardStyleRecord = 186;

// The array of a kind (0 standard, any other the document's own); with
// create a missing one is built (kind 0 from the bundle's table).
AStyleArray* StyleGetArray(int kind, DocumentRecord* doc, bool create);

}  // namespace styles

namespace styles {

// A style's name as scripts write it: ":" + name for the standard styles,
// the name alone for the document's, array name + ":" + name otherwise;
// empty for no style.
std::string StyleFormatName(DocumentRecord* doc, StyleRef ref);
// The reverse; (-1, -1) when there is no such style.
StyleRef StyleResolveName(DocumentRecord* doc, const std::string& name);
// A deep copy of a document's arrays (none for none).
std::unique_ptr<AStyleArrayArray> StyleArraysCopy(const AStyleArrayArray* arrays);

}  // namespace styles
