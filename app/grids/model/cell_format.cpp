/*
 * Holds the attributes of a grid cell and changes, compares, merges and stores them. A change goes
 * through ApplyChange, which writes each attribute group named in the mask and then calls that
 * group's hook; the plain format ignores the hook, while the stamped one records the stamp.
 * MergeNewer later compares those stamps group by group to decide whose value stays. Storage is a
 * fixed field sequence that WriteBody and ReadBody must keep in the same order, with the stamps
 * following it in a stamped format.
 */
#include "cell_format.h"

#include <cstdint>
#include <memory>

#include "archive.h"
#include "doc_file.h"

namespace grid {

namespace {

constexpr uint32_t kColourBits = 0x3FFFFFFu;
// These bits change and compare as one unit. Together with 0x2, 0x4, 0x8 and the alignment bits
// they make up 0x7FF, the full set GatherCommon starts from.
constexpr uint16_t kStyleGroup = 0x781;
constexpr uint16_t kAlignBits = 0x70;

}  // namespace

// One shared, changeable object: setting it affects formats constructed afterwards, not existing
// ones.
CellFormatDefaults& CurrentCellFormatDefaults() {
    static CellFormatDefaults defaults;
    return defaults;
}

CellFormat::CellFormat(bool heading) {
    const CellFormatDefaults& d = CurrentCellFormatDefaults();
    fontId = d.fontId;
    fontHeight = d.layoutCurrent ? 200 : 160;
    fontStyle = 0x10;
    // The heading bit lies outside 0x7FF, so neither ApplyChange nor MergeNewer alters it.
    if (heading) fontStyle |= 0x1000;
}

void CellFormat::Assign(const CellFormat& o) {
    flags = o.flags;
    lineColour = o.lineColour;
    fillColour = o.fillColour;
    textColour = o.textColour;
    shadowColour = o.shadowColour;
    lineWidth = o.lineWidth;
    lineStyle = o.lineStyle;
    fontHeight = o.fontHeight;
    fontId = o.fontId;
    fontStyle = o.fontStyle;
    borders = o.borders;
    displayFormat = o.displayFormat;
}

// Font values come from the font mask and not from src, and only where they are marked common, so
// attributes that were mixed over a selection stay as each cell has them. For example, style
// 0x1010 with styleCommon 0x2 and style 0x2 becomes 0x1012.
void CellFormat::ApplyChange(const CellFormat& src, const FontMask& font, uint16_t mask, uint16_t stamp) {
    if (mask & kChangeFont) {
        if (font.fontIdCommon) {
            fontId = font.fontId;
            FontIdChanged(stamp);
        }
        if (font.heightCommon) {
            fontHeight = font.height;
            FontHeightChanged(stamp);
        }
        bool styled = false;
        // Bit 0 alone decides for the whole 0x781 group; the bits 0x2, 0x4 and 0x8 are each
        // decided separately below.
        if (font.styleCommon & 0x1) {
            fontStyle = static_cast<uint16_t>((fontStyle & ~kStyleGroup) | (font.style & kStyleGroup));
            styled = true;
        }
        for (uint16_t bit : {uint16_t{0x2}, uint16_t{0x4}, uint16_t{0x8}}) {
            if (font.styleCommon & bit) {
                fontStyle = static_cast<uint16_t>((fontStyle & ~bit) | (font.style & bit));
                styled = true;
            }
        }
        if (styled) FontStyleChanged(stamp);
        if (font.styleCommon & kAlignBits) {
            // Marks the alignment as explicitly set, so that it overrides the column's default.
            flags |= 0x10;
            fontStyle = static_cast<uint16_t>((fontStyle & ~kAlignBits) | (font.style & kAlignBits));
            AlignmentChanged(stamp);
        }
    }
    // kNoColour is above this limit and leaves the fill as it is. The text colour skips it too,
    // but the line colour below accepts it as a value.
    if ((mask & kChangeFill) && src.fillColour < 0x4000000u) {
        fillColour = src.fillColour & kColourBits;
        FillColourChanged(stamp);
    }
    if (mask & kChangeLine) {
        const uint32_t c = src.lineColour == kNoColour ? kNoColour : src.lineColour & kColourBits;
        lineColour = c;
        for (CellBorder& b : borders) b.colour = c;
        LineColourChanged(stamp);
    }
    if ((mask & kChangeText) && src.textColour != kNoColour) {
        textColour = src.textColour & kColourBits;
        TextColourChanged(stamp);
    }
    if (mask & kChangeDisplayFormat) {
        displayFormat = src.displayFormat & 0x7FFF;
        DisplayFormatChanged(stamp);
    }
}

// The first call copies this format as the starting point and later calls only take marks away, so
// the caller must pass the same common, m and mask objects for the whole selection.
// common.fontStyle keeps the first cell's bits, and styleCommon tells which of them still hold.
void CellFormat::GatherCommon(CellFormat& common, FontMask& m, uint16_t& displayTypes, uint16_t* mask,
                              int columnFieldType, int rowFieldType) const {
    const bool first = (*mask & kChangeFirst) != 0;
    if (*mask & kChangeFont) {
        if (first) {
            common.fontHeight = fontHeight;
            common.fontId = fontId;
            common.fontStyle = fontStyle;
            m.heightCommon = m.fontIdCommon = true;
            m.styleCommon = 0x7FF;
        } else {
            if (common.fontHeight != fontHeight) {
                common.fontHeight = -1;
                m.heightCommon = false;
            }
            if (common.fontId != fontId) {
                common.fontId = 0xFFFF;
                m.fontIdCommon = false;
            }
            // Alignment stays common while the two styles share an alignment bit; the other style
            // bits must be equal.
            if (!(common.fontStyle & fontStyle & kAlignBits)) m.styleCommon &= static_cast<uint16_t>(~kAlignBits);
            for (uint16_t bit : {uint16_t{0x2}, uint16_t{0x4}, uint16_t{0x8}})
                if ((common.fontStyle ^ fontStyle) & bit) m.styleCommon &= static_cast<uint16_t>(~bit);
            if ((common.fontStyle ^ fontStyle) & kStyleGroup) m.styleCommon &= static_cast<uint16_t>(~kStyleGroup);
        }
    }
    if (*mask & kChangeDisplayFormat) {
        const int type = columnFieldType >= 0 ? columnFieldType : rowFieldType;
        // The value types met are collected as bits, the column's type going before the row's:
        // types 3 and 5 give 0x8 | 0x20 = 0x28. A type above 6 adds no bit.
        const uint16_t typeBit = type < 0 ? 1 : type > 6 ? 0 : static_cast<uint16_t>(1u << type);
        if (first) {
            common.displayFormat = displayFormat;
            displayTypes = typeBit;
        } else {
            if (common.displayFormat != displayFormat) common.displayFormat = 0;
            displayTypes = type < 0 ? 0 : static_cast<uint16_t>(displayTypes | typeBit);
        }
    }
    if (*mask & (kChangeFill | kChangeLine | kChangeText | kChangeBorders)) {
        if (first) {
            common.Assign(*this);
            // Assign has just copied this cell's own flags, which mean something else, so they are
            // replaced by the marks for common colours.
            common.flags = 0x7;  // fill, line and text colours common
        } else {
            // The cleared bit is what tells a mixed colour from kNoColour shared by the cells,
            // since both read as kNoColour in common.
            auto mixColour = [&](uint32_t mine, uint32_t& theirs, uint16_t bit) {
                if (mine != theirs) {
                    theirs = kNoColour;
                    common.flags &= static_cast<uint16_t>(~bit);
                }
            };
            mixColour(fillColour, common.fillColour, 0x1);
            mixColour(lineColour, common.lineColour, 0x2);
            mixColour(textColour, common.textColour, 0x4);
            for (size_t i = 0; i < borders.size(); ++i) {
                if (borders[i].colour != common.borders[i].colour) common.borders[i].colour = kNoColour;
                if (borders[i].width != common.borders[i].width) common.borders[i].width = 0;
            }
        }
    }
    *mask &= static_cast<uint16_t>(~kChangeFirst);
}

void CellFormat::RemapIds(int kind, uint16_t (*mapFormat)(uint16_t), uint16_t* fontCounts,
                          const uint16_t* idTable) {
    if (kind == 2 && mapFormat) displayFormat = mapFormat(displayFormat);
    // 0xFFFF stands for no font and is not counted. The caller's array must reach up to the
    // highest font id in use.
    if (kind == 3 && fontCounts && fontId != 0xFFFF) ++fontCounts[fontId];
    if (kind == 4 && idTable) {
        // With {2, 10, 40, 40, 70} font 10 becomes 40. The break keeps it there; going on, the
        // second entry would turn 40 into 70.
        const uint16_t n = idTable[0];
        for (uint16_t i = 0; i < n; ++i) {
            if (idTable[1 + i] == fontId) {
                fontId = idTable[1 + n + i];
                break;
            }
        }
    }
}

// The first failing status stops the writes after it and is returned. The sizes add up to 56
// bytes: 30 up to the font style, 24 for four borders and 2 for the display format. The line style
// is cut to 16 bits.
int CellFormat::WriteBody(AArchive& a) const {
    int s = a.WriteU16(flags);
    for (uint32_t c : {lineColour, fillColour, textColour, shadowColour})
        if (s == 0) s = a.WriteU32(c);
    if (s == 0) s = a.WriteU16(lineWidth);
    if (s == 0) s = a.WriteU16(static_cast<uint16_t>(lineStyle));
    if (s == 0) s = a.WriteU32(static_cast<uint32_t>(fontHeight));
    if (s == 0) s = a.WriteU16(fontId);
    if (s == 0) s = a.WriteU16(fontStyle);
    for (const CellBorder& b : borders) {
        if (s == 0) s = a.WriteU16(b.width);
        if (s == 0) s = a.WriteU32(b.colour);
    }
    if (s == 0) s = a.WriteU16(displayFormat);
    return s;
}

// On failure the fields already read keep their new values, so a half-filled format must be
// dropped, as ReadTaggedFormat does.
int CellFormat::ReadBody(AArchive& a) {
    uint16_t style16 = 0;
    uint32_t height = 0;
    int s = a.ReadU16(&flags);
    for (uint32_t* c : {&lineColour, &fillColour, &textColour, &shadowColour})
        if (s == 0) s = a.ReadU32(c);
    if (s == 0) s = a.ReadU16(&lineWidth);
    if (s == 0) s = a.ReadU16(&style16);
    if (s == 0) s = a.ReadU32(&height);
    if (s == 0) s = a.ReadU16(&fontId);
    if (s == 0) s = a.ReadU16(&fontStyle);
    for (CellBorder& b : borders) {
        if (s == 0) s = a.ReadU16(&b.width);
        if (s == 0) s = a.ReadU32(&b.colour);
    }
    if (s == 0) s = a.ReadU16(&displayFormat);
    lineStyle = style16;
    fontHeight = static_cast<int32_t>(height);
    return s;
}

// The cast relies on IsStamped being true just for StampedCellFormat and classes derived from it.
// A plain source has no stamps, so all become 0 and a later merge can replace every group.
void StampedCellFormat::Assign(const CellFormat& other) {
    CellFormat::Assign(other);
    if (other.IsStamped()) stamps = static_cast<const StampedCellFormat&>(other).stamps;
    else stamps.fill(0);
}

int StampedCellFormat::Write(AArchive& a) const {
    int s = WriteBody(a);
    for (uint16_t v : stamps)
        if (s == 0) s = a.WriteU16(v);
    return s;
}

int StampedCellFormat::ReadStamps(AArchive& a) {
    for (uint16_t& v : stamps)
        if (int s = a.ReadU16(&v)) return s;
    return 0;
}

// A group is taken along with its stamp when the other's stamp is higher; on equal stamps this
// format keeps its own value.
void StampedCellFormat::MergeNewer(const StampedCellFormat& o) {
    auto newer = [&](int i) {
        if (o.stamps[i] <= stamps[i]) return false;
        stamps[i] = o.stamps[i];
        return true;
    };
    if (newer(kStampFontId)) fontId = o.fontId;
    if (newer(kStampFontHeight)) fontHeight = o.fontHeight;
    if (newer(kStampFontStyle)) fontStyle = static_cast<uint16_t>((fontStyle & ~0x78F) | (o.fontStyle & 0x78F));
    if (newer(kStampAlignment)) {
        fontStyle = static_cast<uint16_t>((fontStyle & ~kAlignBits) | (o.fontStyle & kAlignBits));
        // The explicit-alignment flag travels with the alignment, whether set or clear.
        flags = static_cast<uint16_t>((flags & ~0x10) | (o.flags & 0x10));
    }
    if (newer(kStampText)) textColour = o.textColour;
    if (newer(kStampFill)) fillColour = o.fillColour;
    if (newer(kStampLine)) {
        lineColour = o.lineColour;
        // The low flag bits choose which borders follow the new line colour: 0x3 top and bottom,
        // 0xC left and right, otherwise all four.
        if ((o.flags & 0x3) == 0x3) {
            flags |= 0x3;
            borders[1].colour = borders[3].colour = o.lineColour;
        } else if ((o.flags & 0xC) == 0xC) {
            flags |= 0xC;
            borders[0].colour = borders[2].colour = o.lineColour;
        } else {
            flags |= static_cast<uint16_t>(o.flags & 0xF);
            for (CellBorder& b : borders) b.colour = o.lineColour;
        }
    }
    if (newer(kStampDisplayFormat)) displayFormat = o.displayFormat;
}

// out is filled only after the whole format has been read, so it is null on every failure. Callers
// need the status to tell that from a stored null format.
int ReadTaggedFormat(AArchive& a, std::unique_ptr<CellFormat>* out) {
    out->reset();
    uint16_t code = 0;
    if (int s = a.ReadU16(&code)) return s;
    if (code == 0) return 0;
    if (code != kCodeCellFormat && code != kCodeStampedCellFormat) return kDocReadError;
    if (code == kCodeCellFormat) {
        auto f = std::make_unique<CellFormat>();
        if (int s = f->ReadBody(a)) return s;
        *out = std::move(f);
    } else {
        auto f = std::make_unique<StampedCellFormat>();
        int s = f->ReadBody(a);
        if (s == 0) s = f->ReadStamps(a);
        if (s) return s;
        *out = std::move(f);
    }
    return 0;
}

int WriteTaggedFormat(AArchive& a, const CellFormat* format) {
    return a.WriteTagged(format, format ? format->TypeCode() : 0);
}

}  // namespace grid
