/*
 * Supplies a document's two built-in style arrays, turns style references into text names and
 * back, and copies a set of arrays. StyleGetArray builds an array on first request and stores it
 * with the document: the document's own from preferences, the standard one from a table resource.
 * Both builders gather raw values in a StyleValues and pass them through StyleFromValues, which
 * replaces missing faces and bad sizes. Building the standard array can in turn request the
 * document's array, whose first style the table's Default record copies. StyleSaveDefaultsToPrefs
 * writes that first style back under the ids the builder reads.
 */
#include "style_defaults.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "own_classes.h"
#include "pane/fonts.h"
#include "platform/win_resources.h"
#include "preferences.h"
#include "style_stream.h"

namespace styles {
namespace {

// Fallback for the shadow colours. Its top byte is set, so no 24-bit colour such as 0xC0C0C0 can
// equal it.
constexpr uint32_t kNoColour = 0xFF000000u;

// Gives an empty string when the resource is missing; a text longer than 255 characters is cut to
// fit the buffer.
std::string LoadText(int id) {
    char text[256] = {};
    const int n = LoadStringA(app::App().resources, static_cast<UINT>(id), text, sizeof text);
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

std::string PrefText(int id) {
    char text[261] = {};
    app::PrefGetString(id, "", text, sizeof text);
    return text;
}

// An empty or unknown name ends at the default face, so callers need not handle a failed lookup.
int32_t FaceByName(const std::string& name) {
    const int i = name.empty() ? -1 : views::FontFindFace(name.c_str());
    return i >= 0 ? i : views::FontDefaultFace();
}

uint32_t Colour(int id, uint32_t fallback) { return app::PrefGetIntApp(id, fallback); }
uint32_t Number(int id, uint32_t fallback) { return app::GetPreference(id, fallback); }

// Inverse of PrefState: 2 stands for undetermined, 1 for on, 0 for off. The two must change
// together or saved states read back wrongly.
uint32_t StateValue(ThreeState s) { return s.Undetermined() ? 2 : s.On() ? 1 : 0; }

// Packs the bits that StyleFromValues takes apart again. An undetermined option sets no bit, so it
// reads back as off.
uint32_t PictureBits(const AStyleSheet& s) {
    return (s.pictureOption.On() ? 0x01u : 0u) | (s.shrinkPicture.On() ? 0x04u : 0u) |
           (s.enlargePicture.On() ? 0x08u : 0u) | s.picturePos.Bits();
}

}  // namespace

// Packs a font's attributes, without face and size, into the word kept in preferences. The weight
// keeps only its hundreds, in bits 7 to 10: 700 gives 7 << 7 = 0x380, and 650 packs the same as
// 600.
uint32_t FontCompactBits(const AFont& font) {
    uint32_t bits = 0;
    if (font.style.Italic()) bits |= 0x02;
    if (font.underline.On()) bits |= 0x04;
    if (font.strike.On()) bits |= 0x08;
    bits |= ((font.style.weight / 100u) & 0x0F) << 7;
    if (font.align.Defined()) {
        // Indexed by the alignment code: left, centre, right, justified. A code past 3 is written
        // as left instead of reading beyond the table.
        static constexpr uint32_t kAlign[4] = {0x10, 0x20, 0x40, 0x2000};
        bits |= font.align.value < 4 ? kAlign[font.align.value] : 0x10;
    }
    // An effect of 0 sets no bit, so in this word it looks the same as an undefined one.
    if (font.effect.Defined()) bits |= font.effect.value == 1 ? 0x4000 : font.effect.value == 2 ? 0x8000 : 0;
    return bits;
}

AObjectStyle ObjectStyleFromValues(uint32_t fill, uint32_t lineColour, uint32_t shadow, uint16_t lineWidth,
                                   uint16_t borders, uint32_t lineStyle, uint32_t text, uint32_t labelText,
                                   ThreeState option96, ThreeState textOption) {
    AObjectStyle s;
    // All seven ObjectStyleFlag bits: every colour, the line and the borders count as defined,
    // whatever values were passed in. The two options carry their own undetermined state instead.
    s.flags = 0x7F;
    s.fill = fill;
    s.lineColour = lineColour;
    s.shadow = shadow;
    s.line = ABorderWidth{lineStyle, lineWidth};
    s.borders.bits = static_cast<uint16_t>(borders & 0x1F);
    s.text = text;
    s.labelText = labelText;
    s.option96 = option96;
    s.textOption = textOption;
    return s;
}

// Common last step of both builders. It makes a style with usable faces and sizes from raw numbers
// that may come from preferences or the table, so neither builder checks them itself.
AStyleSheet StyleFromValues(const StyleValues& v) {
    AStyleSheet s;
    s.parent = v.parent;
    s.name = v.name;
    s.description = v.description;
    s.fieldOption = v.fieldOption;
    // A single bit cannot say undetermined, so these three come out as on or off. Picture bits of
    // 4, for example, turn on shrinking alone.
    s.shrinkPicture = (v.pictureBits & 0x04) ? 1 : 0;
    s.enlargePicture = (v.pictureBits & 0x08) ? 1 : 0;
    s.pictureOption = (v.pictureBits & 0x01) ? 1 : 0;
    s.picturePos = APicturePos::FromBits(v.pictureBits & 0xF0);
    s.label = ALabelPos::FromBits(v.labelBits & 0xE0);
    s.font = AFont(v.face, v.size, v.bits);
    s.labelFont = AFont(v.labelFace, v.labelSize, v.labelFontBits);
    s.objectStyle = v.objectStyle;
    s.partStyle = v.partStyle;
    s.flags |= kDefPicturePos | kDefLabel;
    // The face name counts only when no face index was given; an empty name then yields the
    // default face.
    if (s.font.face == -1) s.font.face = FaceByName(v.faceName);
    if (s.labelFont.face == -1) s.labelFont.face = FaceByName(v.labelFaceName);
    // The range test also catches -1, the mark of an undefined size. A text size of 0, -1 or 401
    // becomes 12, and a label size becomes 10.
    if (s.font.size < 1 || s.font.size > 400) s.font.size = 12;
    if (s.labelFont.size < 1 || s.labelFont.size > 400) s.labelFont.size = 10;
    return s;
}

// The test for 2 must come first, because ThreeState takes any integer other than 0 and -1 as on
// and would turn a stored 2 into on.
ThreeState PrefState(uint32_t stored) {
    // What StyleSaveDefaultsToPrefs writes for an undetermined state.
    return stored == 2 ? ThreeState(-1) : ThreeState(static_cast<int32_t>(stored));
}

namespace {

// The preference values both the standard styles and the document's
// default style take: line and text colours and the two option states.
struct PreferredLook {
    // Must stay declared before text and labelText: members are initialised in order of
    // declaration, and both fall back to this colour.
    uint32_t line = Colour(VFLD_PREF_LINE_COLOUR, 0);
    uint32_t text = Colour(VFLD_PREF_TEXT_COLOUR, line);
    uint32_t labelText = Colour(STYLE_PREF_LABEL_TEXT_COLOUR, line);
    ThreeState option96 = PrefState(Number(STYLE_PREF_OPTION_96, 1));
    ThreeState textOption = PrefState(Number(STYLE_PREF_TEXT_OPTION, 2));
};

// One record of the standard-style table, read in place.
struct StandardRecord {
    // Points into the table without owning it, so the table data must outlive the record. Values
    // are put together byte by byte, low byte first, and need no alignment: bytes 0x90 0x01 read
    // as 0x0190, or 400.
    const uint8_t* p;
    uint16_t Word(size_t at) const { return static_cast<uint16_t>(p[at] | (p[at + 1] << 8)); }
    int16_t Short(size_t at) const { return static_cast<int16_t>(Word(at)); }
    uint32_t Long(size_t at) const { return Word(at) | (uint32_t{Word(at + 2)} << 16); }
    // Reads at most 30 bytes, so a text that fills its whole field needs no terminator.
    std::string Text(size_t at) const {
        const char* t = reinterpret_cast<const char*>(p + at);
        return std::string(t, strnlen(t, 30));
    }
    // The face index of the face at `at` (pitch-and-family at +30,
    // character set at +32); -1 for no face.
    int32_t Face(size_t at) const {
        char face[32] = {};
        // With at most 29 characters copied, the zeroed 32-byte buffer keeps at least three zero
        // bytes, so the name goes on terminated.
        const std::string name = Text(at).substr(0, 29);
        if (name.empty()) return -1;
        std::memcpy(face, name.data(), name.size());
        const int charset = views::FontAddCharsetSuffix(face, p[at + 32], views::FontSystemCodePage());
        return views::FontMatchFace(face, charset, p[at + 30]);
    }
};

// Reads fixed offsets up to byte 185, the end of the parent number, so the caller must supply a
// whole record.
AStyleSheet StandardStyle(const StandardRecord& r) {
    const PreferredLook look;
    StyleValues v;
    v.name = r.Text(0);
    // 0 makes the style a child of the document's first style (index 0, kind 1); a positive number
    // is an index among the standard styles. A negative one leaves the parent in v untouched.
    const int16_t parent = r.Short(184);
    if (parent == 0) v.parent = StyleRef{0, 1};
    else if (parent > 0) v.parent = StyleRef{static_cast<uint16_t>(parent), 0};
    v.objectStyle = ObjectStyleFromValues(r.Long(170), r.Long(166), r.Long(162), r.Word(160), r.Word(156), r.Word(158),
                                          r.Long(76), r.Long(126), ThreeState(r.Short(174)), look.textOption);
    v.partStyle = ObjectStyleFromValues(r.Long(152), r.Long(148), r.Long(144), r.Word(142), r.Word(138), r.Word(140), look.text,
                                        look.labelText, look.option96, look.textOption);
    v.fieldOption = ThreeState(r.Short(176));
    v.face = r.Face(30);
    v.size = r.Short(64);
    v.bits = uint32_t{r.Word(66)} | r.Word(72);
    v.labelBits = r.Word(132);
    v.labelFace = r.Face(80);
    v.labelSize = r.Short(114);
    v.labelFontBits = uint32_t{r.Word(116)} | r.Word(122);
    // Only the position bits (0xF0) of this preference survive; the shrink, enlarge and picture
    // options are replaced from the record below.
    v.pictureBits = Number(VFLD_PREF_OBJECT_WORD_4, 4);
    AStyleSheet s = StyleFromValues(v);
    // A record without a face leaves the face to the object.
    s.font.face = v.face;
    s.labelFont.face = v.labelFace;
    // Alignment and weight have words of their own in the record, which override what the compact
    // bits gave. They must be set after StyleFromValues, which builds the fonts anew.
    s.font.align = AFlagged::AlignFromBits(r.Word(70));
    s.font.style.SetWeight(r.Word(68));
    s.labelFont.align = AFlagged::AlignFromBits(r.Word(120));
    s.labelFont.style.SetWeight(r.Word(118));
    s.shrinkPicture = ThreeState(r.Short(178));
    s.enlargePicture = ThreeState(r.Short(180));
    s.pictureOption = ThreeState(r.Short(182));
    return s;
}

// Returns an array even when the table cannot be loaded. StyleGetArray then stores the empty array
// and does not look for the table on each call.
std::unique_ptr<AStyleArray> StyleBuildStandardStyles(DocumentRecord* doc) {
    auto array = std::make_unique<AStyleArray>();
    array->kind = 0;
    try {
        app::ARCData table(MAKEINTRESOURCE(kStandardStylesId), MAKEINTRESOURCE(kStandardStylesType));
        StyleAddStandardStyles(static_cast<const uint8_t*>(table.GetData()), table.Size(), doc, array.get());
    } catch (app::AException*) {
        // No table in the bundle: no standard styles.
    }
    return array;
}

}  // namespace

void StyleAddStandardStyles(const uint8_t* table, size_t size, DocumentRecord* doc, AStyleArray* array) {
    if (!table || !array) return;
    // Steps by whole records, so a partial one at the end is ignored; an empty name ends the table
    // early.
    for (size_t at = 0; at + kStandardStyleRecord <= size; at += kStandardStyleRecord) {
        const StandardRecord r{table + at};
        if (r.p[0] == 0) break;
        // The Default record serves only as a marker: its other fields are not read. The entry is
        // a copy of the document's first style, made a child of that same style. This request may
        // build the document's array while the standard one is still under construction.
        if (r.Text(0) == "Default") {
            const AStyleArray* own = StyleGetArray(1, doc, true);
            const AStyleSheet* base = own ? own->StyleAt(0) : nullptr;
            if (!base) continue;
            AStyleSheet copy = *base;
            copy.parent = StyleRef{0, 1};
            array->AddStyle(copy);
            continue;
        }
        array->AddStyle(StandardStyle(r));
    }
    // Parents past the table's styles, or closing a loop, name nothing.
    array->CutBadParents();
}

// Makes exactly one style. It has to sit at index 0, where StyleSaveDefaultsToPrefs, the Default
// record and the parent reference {0, 1} look for it.
std::unique_ptr<AStyleArray> StyleBuildDocumentDefaults() {
    const PreferredLook look;
    StyleValues v;
    v.name = LoadText(STYLE_STR_DEFAULT_NAME);
    v.description = LoadText(STYLE_STR_DEFAULT_DESCRIPTION);
    // The fallbacks give a white fill, all four sides (15 = 0x0F) and line style 2. The width of
    // 320, one point, matters only if the style is changed to 0.
    v.objectStyle = ObjectStyleFromValues(
        Colour(VFLD_PREF_FILL_COLOUR, 0xFFFFFF), look.line, Colour(VFLD_PREF_SHADOW_COLOUR, kNoColour),
        static_cast<uint16_t>(Number(IDS_PREF_OBJECT_DEFAULT, 320)), static_cast<uint16_t>(Number(VFLD_PREF_OBJECT_WORD_1, 15)),
        Number(STYLE_PREF_LINE_STYLE, 2), look.text, look.labelText, look.option96, look.textOption);
    v.partStyle = ObjectStyleFromValues(
        Colour(STYLE_PREF_PART_FILL_COLOUR, 0xC0C0C0), Colour(STYLE_PREF_PART_LINE_COLOUR, 0),
        Colour(STYLE_PREF_PART_SHADOW_COLOUR, kNoColour), static_cast<uint16_t>(Number(STYLE_PREF_PART_LINE_WIDTH, 320)),
        static_cast<uint16_t>(Number(STYLE_PREF_PART_BORDERS, 0)), Number(STYLE_PREF_PART_LINE_STYLE, 0), look.text,
        look.labelText, look.option96, look.textOption);
    v.fieldOption = ThreeState(static_cast<int32_t>(Number(VFLD_PREF_OBJECT_WORD_6, 0)));
    v.size = static_cast<int32_t>(Number(VFLD_PREF_FONT_SIZE, 10));
    v.bits = Number(VFLD_PREF_FONT_STYLE, 16);
    v.labelBits = Number(VFLD_PREF_OBJECT_WORD_2, 32);
    v.labelSize = static_cast<int32_t>(Number(VFLD_PREF_SECOND_FONT_SIZE, 8));
    v.labelFontBits = Number(VFLD_PREF_SECOND_FONT_STYLE, 16);
    v.pictureBits = Number(VFLD_PREF_OBJECT_WORD_4, 4);
    v.faceName = PrefText(VFLD_PREF_FONT_FACE);
    v.labelFaceName = PrefText(VFLD_PREF_SECOND_FONT_FACE);
    auto array = std::make_unique<AStyleArray>();
    array->kind = 1;
    array->entries.push_back(std::make_unique<AStyleSheet>(StyleFromValues(v)));
    return array;
}

// Builds the document's array first if there is none. Returns false, with no preference written,
// when there is no document or its first style is empty.
bool StyleSaveDefaultsToPrefs(DocumentRecord* doc) {
    const AStyleArray* own = StyleGetArray(1, doc, true);
    const AStyleSheet* s = own ? own->StyleAt(0) : nullptr;
    if (!s) return false;
    const AObjectStyle& o = s->objectStyle;
    const AObjectStyle& p = s->partStyle;
    app::PrefSetIntApp(VFLD_PREF_FILL_COLOUR, o.fill);
    app::PrefSetIntApp(VFLD_PREF_LINE_COLOUR, o.lineColour);
    app::PrefSetIntApp(VFLD_PREF_SHADOW_COLOUR, o.shadow);
    app::PrefSetInt(IDS_PREF_OBJECT_DEFAULT, o.line.width);
    app::PrefSetInt(STYLE_PREF_LINE_STYLE, o.line.style);
    // Faces are saved by name, which the next build looks up again. A face without a name is saved
    // as an empty text and comes back as the default face.
    const char* face = views::FontFaceName(s->font.face);
    app::PrefSetString(VFLD_PREF_FONT_FACE, face ? face : "");
    app::PrefSetInt(VFLD_PREF_FONT_STYLE, FontCompactBits(s->font));
    app::PrefSetInt(VFLD_PREF_FONT_SIZE, static_cast<uint32_t>(s->font.size));
    app::PrefSetIntApp(VFLD_PREF_TEXT_COLOUR, o.text);
    const char* labelFace = views::FontFaceName(s->labelFont.face);
    app::PrefSetString(VFLD_PREF_SECOND_FONT_FACE, labelFace ? labelFace : "");
    app::PrefSetInt(VFLD_PREF_SECOND_FONT_STYLE, FontCompactBits(s->labelFont));
    app::PrefSetInt(VFLD_PREF_SECOND_FONT_SIZE, static_cast<uint32_t>(s->labelFont.size));
    app::PrefSetIntApp(STYLE_PREF_LABEL_TEXT_COLOUR, o.labelText);
    app::PrefSetIntApp(VFLD_PREF_OBJECT_WORD_1, o.borders.bits & 0x1Fu);
    app::PrefSetIntApp(VFLD_PREF_OBJECT_WORD_2, s->label.Bits());
    app::PrefSetIntApp(VFLD_PREF_OBJECT_WORD_4, PictureBits(*s));
    app::PrefSetIntApp(VFLD_PREF_OBJECT_WORD_6, s->fieldOption.On() ? 1 : 0);
    app::PrefSetInt(STYLE_PREF_OPTION_96, StateValue(o.option96));
    app::PrefSetInt(STYLE_PREF_TEXT_OPTION, StateValue(o.textOption));
    app::PrefSetInt(STYLE_PREF_PART_LINE_WIDTH, p.line.width);
    app::PrefSetInt(STYLE_PREF_PART_LINE_STYLE, p.line.style);
    app::PrefSetIntApp(STYLE_PREF_PART_FILL_COLOUR, p.fill);
    app::PrefSetIntApp(STYLE_PREF_PART_LINE_COLOUR, p.lineColour);
    app::PrefSetIntApp(STYLE_PREF_PART_SHADOW_COLOUR, p.shadow);
    app::PrefSetInt(STYLE_PREF_PART_BORDERS, p.borders.bits & 0x1Fu);
    return true;
}

// Kind 0 means the standard styles, and any other kind the document's array. The document's
// container keeps ownership, so callers must not delete the result. Null means no document, or an
// array not yet built when create is false.
AStyleArray* StyleGetArray(int kind, DocumentRecord* doc, bool create) {
    if (!doc) return nullptr;
    AStyleArrayArray* arrays = StyleArraysOf(doc);
    if (!arrays) {
        auto made = std::make_unique<AStyleArrayArray>();
        made->arrays.resize(2);
        arrays = made.get();
        // The container must be attached before anything is built: building the standard styles
        // calls this function again for kind 1, and that call has to find the same container.
        StyleArraysSet(doc, std::move(made));
    }
    const int wanted = kind == 0 ? 0 : 1;
    if (AStyleArray* a = arrays->At(wanted)) return a;
    if (!create) return nullptr;
    std::unique_ptr<AStyleArray> built;
    if (wanted == 1) {
        built = StyleBuildDocumentDefaults();
    } else {
        built = StyleBuildStandardStyles(doc);
    }
    // Taken before the move, which leaves built empty.
    AStyleArray* result = built.get();
    arrays->SetAt(wanted, std::move(built));
    return result;
}

}  // namespace styles

namespace styles {

// A standard style is written with a leading colon, as in ":Title", and a document style as plain
// "Title". If the style is not found, only the prefix remains.
std::string StyleFormatName(DocumentRecord* doc, StyleRef ref) {
    if (ref.kind == 0xFFFF) return {};
    const AStyleArray* array = StyleGetArray(ref.kind, doc, true);
    std::string prefix;
    if (ref.kind == 0) prefix = ":";
    else if (ref.kind != 1) prefix = (array ? array->name : std::string()) + ":";
    const AStyleSheet* style = array ? array->StyleAt(ref.index) : nullptr;
    return style ? prefix + style->name : prefix;
}

// Reverses StyleFormatName. The first colon decides: none means the document's styles, a leading
// one the standard styles, and otherwise the text before it names an array. An unknown array or
// style gives the none reference.
StyleRef StyleResolveName(DocumentRecord* doc, const std::string& name) {
    const StyleRef none{0xFFFF, 0xFFFF};
    const size_t colon = name.find(':');
    const AStyleArray* array = nullptr;
    std::string wanted = name;
    if (colon == std::string::npos) {
        array = StyleGetArray(1, doc, true);
    } else {
        wanted = name.substr(colon + 1);
        if (colon == 0) {
            array = StyleGetArray(0, doc, true);
        } else if (const AStyleArrayArray* arrays = StyleArraysOf(doc)) {
            array = arrays->FindArrayByName(name.substr(0, colon));
        }
    }
    if (!array) return none;
    const int i = array->FindByName(wanted);
    // The kind comes from the array itself, so it must match the array's slot for the reference to
    // lead back to this style.
    return i < 0 ? none : StyleRef{static_cast<uint16_t>(i), array->kind};
}

std::unique_ptr<AStyleArrayArray> StyleArraysCopy(const AStyleArrayArray* arrays) {
    if (!arrays) return nullptr;
    auto copy = std::make_unique<AStyleArrayArray>();
    copy->arrays.resize(arrays->arrays.size());
    for (size_t kind = 0; kind < arrays->arrays.size(); ++kind) {
        // Empty slots stay empty at their place, because the position in the vector is the kind.
        // StyleGetArray can still build a missing array in the copy later.
        if (!arrays->arrays[kind]) continue;
        copy->arrays[kind] = std::make_unique<AStyleArray>(*arrays->arrays[kind]);
        // Sets the kind from the slot, whatever the source array held, so that references made
        // from the copy point to the right array.
        copy->arrays[kind]->kind = static_cast<uint16_t>(kind);
    }
    return copy;
}

}  // namespace styles
