// The visual attributes of grid cells: colours, lines, font, alignment, the
// four borders and the display format, with the change mask the format
// commands apply, the gathering of common values over a selection, the
// stamp merge and the renumbering of the ids a format holds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "grid_part_base.h"

namespace grid {

inline constexpr uint32_t kNoColour = 0xFF000000u;
inline constexpr uint32_t kButtonFace = 0x02C0C0C0u;
inline constexpr uint32_t kPaletteGrey = 0x02808080u;
inline constexpr uint16_t kCodeCellFormat = 278;
inline constexpr uint16_t kCodeStampedCellFormat = 280;
// Bytes of a stored format after its code.
inline constexpr uint32_t kCellFormatBytes = 56;
// Flags bit: the alignment was set explicitly (it overrides a column's
// default alignment).
inline constexpr uint16_t kFormatAlignmentSet = 0x0010;

// A colour value is a colour when none of its top six bits is set.
inline bool IsColour(uint32_t c) { return c <= 0x3FFFFFFu; }

// Change mask bits.
enum : uint16_t {
    kChangeFirst = 0x0001,
    kChangeHeading = 0x0002,
    kChangeBody = 0x0004,
    kChangeFont = 0x0008,
    kChangeFill = 0x0010,
    kChangeLine = 0x0020,
    kChangeText = 0x0040,
    kChangeBorders = 0x0080,
    kChangeDisplayFormat = 0x1000,
};

struct CellBorder {
    uint16_t width = 0;
    uint32_t colour = kPaletteGrey;
    bool operator==(const CellBorder&) const = default;
};

// Values and "is common" marks of a font change or gather.
struct FontMask {
    int32_t height = 0;
    uint16_t fontId = 0;
    uint16_t style = 0;
    bool heightCommon = false;
    bool fontIdCommon = false;
    uint16_t styleCommon = 0;  // 0x70 together stand for the alignment
};

// What a gather found common; a mixed colour is kNoColour with its flag clear.
struct CommonFormat;

// What new formats start from: whether a layout is current (10 point text)
// and, when there is one, the style sheet's default font.
struct CellFormatDefaults {
    bool layoutCurrent = false;
    int32_t sheetFontHeight = 200;
    uint16_t fontId = 0xFFFF;
    uint16_t sheetFontStyle = 0;
};
CellFormatDefaults& CurrentCellFormatDefaults();

class CellFormat : public GridPartBase {
public:
    explicit CellFormat(bool heading = false);
    CellFormat(const CellFormat& other) : GridPartBase(other) { Assign(other); }
    CellFormat& operator=(const CellFormat&) = delete;

    virtual std::unique_ptr<CellFormat> Clone() const { return std::make_unique<CellFormat>(*this); }
    virtual void Assign(const CellFormat& other);
    virtual int Write(AArchive& a) const { return WriteBody(a); }
    virtual void FontIdChanged(uint16_t) {}
    virtual void FontHeightChanged(uint16_t) {}
    virtual void FontStyleChanged(uint16_t) {}
    virtual void AlignmentChanged(uint16_t) {}
    virtual void TextColourChanged(uint16_t) {}
    virtual void FillColourChanged(uint16_t) {}
    virtual void LineColourChanged(uint16_t) {}
    virtual void DisplayFormatChanged(uint16_t) {}
    virtual bool IsStamped() const { return false; }
    virtual uint16_t TypeCode() const { return kCodeCellFormat; }

    uint16_t ArchiveCode() const override { return TypeCode(); }
    int SerializeTableView(AArchive& a) const override { return Write(a); }

    void ApplyChange(const CellFormat& source, const FontMask& font, uint16_t mask, uint16_t stamp);
    // Called once per selected cell or item; clears kChangeFirst in *mask
    // after the first call. `columnField`/`rowField` are the field ids of the
    // cell's items (0 for none), their value types through `fieldType`.
    void GatherCommon(CellFormat& common, FontMask& fontCommon, uint16_t& displayTypes, uint16_t* mask,
                      int columnFieldType, int rowFieldType) const;
    // kind 2: display format through `mapFormat`; 3: font use count into
    // `fontCounts`; 4: font id through {count, old ids, new ids}.
    void RemapIds(int kind, uint16_t (*mapFormat)(uint16_t), uint16_t* fontCounts, const uint16_t* idTable);

    // The 56 stored bytes (without the code); Read fills this format.
    int WriteBody(AArchive& a) const;
    int ReadBody(AArchive& a);

    uint16_t flags = 0;
    uint32_t lineColour = kNoColour;
    uint32_t fillColour = 0xFFFFFF;
    uint32_t textColour = 0;
    uint32_t shadowColour = kNoColour;
    uint16_t lineWidth = 76;
    uint32_t lineStyle = 0;
    int32_t fontHeight = 160;
    uint16_t fontId = 0xFFFF;
    uint16_t fontStyle = 0x10;
    std::array<CellBorder, 4> borders{};  // left, top, right, bottom
    uint16_t displayFormat = 0;
};

// Stamps in stored order.
enum StampIndex { kStampFontId, kStampFontHeight, kStampFontStyle, kStampAlignment, kStampText, kStampFill,
                  kStampLine, kStampDisplayFormat, kStampCount };

class StampedCellFormat : public CellFormat {
public:
    StampedCellFormat() = default;
    explicit StampedCellFormat(const CellFormat& body) : CellFormat(body) { stamps.fill(0); }
    StampedCellFormat(const StampedCellFormat& other) : CellFormat(other) { stamps = other.stamps; }

    std::unique_ptr<CellFormat> Clone() const override { return std::make_unique<StampedCellFormat>(*this); }
    void Assign(const CellFormat& other) override;
    int Write(AArchive& a) const override;
    void FontIdChanged(uint16_t s) override { stamps[kStampFontId] = s; }
    void FontHeightChanged(uint16_t s) override { stamps[kStampFontHeight] = s; }
    void FontStyleChanged(uint16_t s) override { stamps[kStampFontStyle] = s; }
    void AlignmentChanged(uint16_t s) override { stamps[kStampAlignment] = s; }
    void TextColourChanged(uint16_t s) override { stamps[kStampText] = s; }
    void FillColourChanged(uint16_t s) override { stamps[kStampFill] = s; }
    void LineColourChanged(uint16_t s) override { stamps[kStampLine] = s; }
    void DisplayFormatChanged(uint16_t s) override { stamps[kStampDisplayFormat] = s; }
    bool IsStamped() const override { return true; }
    uint16_t TypeCode() const override { return kCodeStampedCellFormat; }

    // Takes every attribute group the other changed more recently.
    void MergeNewer(const StampedCellFormat& other);
    int ReadStamps(AArchive& a);

    std::array<uint16_t, kStampCount> stamps{};
};

// Reads a tagged format (278, 280 or the null word). 0 with *out null for
// the null word; a failure status for any other code or a cut stream.
int ReadTaggedFormat(AArchive& a, std::unique_ptr<CellFormat>* out);
int WriteTaggedFormat(AArchive& a, const CellFormat* format);

}  // namespace grid
