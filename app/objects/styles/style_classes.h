// Named styles: the small attribute values a style is made of, the object
// style (colours, line, borders), the named style itself and the style
// arrays a document keeps. Every attribute may be left undefined, so that a
// style only changes what it says.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace styles {

// Off, on or undetermined (-1: the style leaves the attribute alone).
// Any integer other than 0 and -1 is on.
struct ThreeState {
    int8_t v = -1;
    ThreeState() = default;
    ThreeState(int value) : v(value == 0 ? 0 : value == -1 ? -1 : 1) {}  // NOLINT: integers convert freely
    bool On() const { return v == 1; }
    bool Undetermined() const { return v == -1; }
    bool operator==(const ThreeState&) const = default;
    // The value of a derived attribute when its parent changes from old to new.
    static ThreeState Merge3(ThreeState old, ThreeState now, ThreeState current) {
        return current == old ? now : current;
    }
};

// Horizontal and vertical codes: 0 left/top, 1 centre/middle, 2 right/bottom.
struct APos {
    int32_t h = 0, v = 0;
    bool operator==(const APos&) const = default;
};

// Where a picture sits in its frame; picture bits 0xF0 of message 80.
struct APicturePos : APos {
    static APicturePos FromBits(uint32_t bits);
    uint32_t Bits() const;
};

// A field's label: position and whether it shows; label bits 0xE0.
struct ALabelPos : APos {
    ThreeState shown{1};
    static ALabelPos FromBits(uint32_t bits);
    uint32_t Bits() const;
    bool Equals(const ALabelPos& o) const;
};

// Five border bits (bits 0 to 3 the sides).
struct ABorder {
    uint16_t bits = 0;
    bool operator==(const ABorder& o) const { return (bits & 0x1F) == (o.bits & 0x1F); }
};

// Line style code and width (320 = one point). Widths matter only for the
// solid style 0.
struct ABorderWidth {
    uint32_t style = 0;
    uint16_t width = 320;
    bool Equals(const ABorderWidth& o) const { return style == o.style && (style != 0 || width == o.width); }
    uint32_t Checksum() const { return style != 0 ? style : width; }
};

struct AFontStyle {
    uint16_t flags = 0;  // bit 0 defined, bit 1 italic
    uint16_t weight = 400;
    AFontStyle() = default;
    AFontStyle(ThreeState italic, uint16_t w);
    bool Defined() const { return flags & 1; }
    bool Italic() const { return flags & 2; }
    void SetWeight(int v);
    bool Equals(const AFontStyle& o) const;
    uint32_t Checksum() const { return Defined() ? weight + (Italic() ? 1u : 0u) + 3u : 0u; }
    void Merge3(const AFontStyle& old, const AFontStyle& now, const AFontStyle& current);
};

// A defined-or-not value: text alignment (0 left, 1 centre, 2 right,
// 3 justified) or three-dimensional effect (0 none, 1, 2).
struct AFlagged {
    uint16_t flags = 0;  // bit 0 defined
    uint32_t value = 0;
    bool Defined() const { return flags & 1; }
    bool Equals(const AFlagged& o) const { return Defined() == o.Defined() && (!Defined() || value == o.value); }
    uint32_t Checksum() const { return Defined() ? value + 1 : 0; }
    void Merge3(const AFlagged& old, const AFlagged& now, const AFlagged& current);
    static AFlagged AlignFromBits(uint32_t bits);
    static AFlagged EffectFromBits(uint32_t bits);
};

struct AFont {
    int32_t size = -1;  // points; -1 not defined
    ThreeState strike{0};
    ThreeState underline{0};
    AFontStyle style{0, 400};
    AFlagged align;
    AFlagged effect;
    int32_t face = -1;  // index into the font-face table; -1 not defined

    AFont() = default;
    // The compact form of default styles and preferences.
    AFont(int32_t faceIndex, int32_t points, uint32_t bits);
    uint32_t Checksum() const;
    bool Equals(const AFont& o) const;
    void Merge3(const AFont& old, const AFont& now, const AFont& current);
};

// Flags of an object style: which attributes it defines.
enum ObjectStyleFlag : uint16_t {
    kDefFill = 0x01, kDefLineColour = 0x02, kDefShadow = 0x04, kDefLine = 0x08,
    kDefBorders = 0x10, kDefText = 0x20, kDefLabelText = 0x40,
};

// Colours, line and borders of objects (or of parts and bands).
struct AObjectStyle {
    uint16_t flags = 0;
    ThreeState option96;
    ThreeState textOption;
    uint32_t fill = 0, lineColour = 0, shadow = 0, text = 0, labelText = 0;
    ABorderWidth line;
    ABorder borders;

    uint32_t Checksum() const;
    bool Equals(const AObjectStyle& o) const;
    void Merge3(const AObjectStyle& old, const AObjectStyle& now, const AObjectStyle& current);
};

// A style reference: index and kind; 0xFFFF/0xFFFF is none.
struct StyleRef {
    uint16_t index = 0xFFFF;
    uint16_t kind = 0xFFFF;
    bool None() const { return index == 0xFFFF || kind == 0xFFFF; }
    uint32_t Word() const { return uint32_t{kind} << 16 | index; }
    bool operator==(const StyleRef&) const = default;
};

enum StyleSheetFlag : uint16_t { kDefPicturePos = 0x01, kDefLabel = 0x02 };

struct AStyleSheet {
    StyleRef parent;
    uint16_t flags = 0;
    ThreeState fieldOption, shrinkPicture, enlargePicture, pictureOption;
    APicturePos picturePos;
    ALabelPos label;
    AFont font;
    AFont labelFont;
    AObjectStyle objectStyle;
    AObjectStyle partStyle;
    std::string name;
    std::string description;

    uint32_t Checksum() const;
    // Name, description and parent do not count.
    bool Equals(const AStyleSheet& o) const;
    // Follows new wherever current still shows old's values.
    void Merge3(const AStyleSheet& old, const AStyleSheet& now, const AStyleSheet& current);
};

// Message ids of name errors.
inline constexpr int kMsgNameHasColon = 33395;
inline constexpr int kMsgNameExists = 33397;

class AStyleArray {
public:
    uint16_t kind = 1;
    std::string name;
    // An entry may hold no style (an empty entry read from a file).
    std::vector<std::unique_ptr<AStyleSheet>> entries;

    AStyleArray() = default;
    AStyleArray(const AStyleArray& o);
    AStyleArray& operator=(const AStyleArray& o);

    AStyleSheet* StyleAt(int index) const;
    int AddStyle(const AStyleSheet& style);
    void ReplaceStyle(int index, const AStyleSheet& style);
    void PropagateChange(int index, const AStyleSheet& now);
    void DeleteStyle(int index);
    int FindByName(const std::string& wanted) const;
    int CheckNewName(const std::string& wanted) const;
    // `emptyName` is the name to start from when wanted is empty.
    std::string MakeUniqueName(const std::string& wanted, const std::string& emptyName) const;
    // Cuts parent chains inside this array where they close on themselves
    // and drops parents outside the arrays; the number of parents cut.
    int CutBadParents();

private:
    void PropagateChange(int index, const AStyleSheet& now, int depth);
};

// The arrays of a document indexed by kind (0 standard, 1 document).
class AStyleArrayArray {
public:
    std::vector<std::unique_ptr<AStyleArray>> arrays;
    AStyleArray* At(int kind) const;
    void SetAt(int kind, std::unique_ptr<AStyleArray> array);
    AStyleArray* FindArrayByName(const std::string& name) const;
    AStyleSheet* StyleAt(StyleRef ref) const;
};

// 1 when style is derived (through its parents) from ancestor.
int StyleIsDerivedFrom(StyleRef ancestor, StyleRef style, const AStyleArrayArray* arrays);

}  // namespace styles
