/*
 * Finds or builds the cairo font that stands for a DC's logical font at its device scale. The face
 * name is mapped to a Liberation family, the requested height becomes device pixels, and family,
 * size and style form the key of a process-wide cache. On a miss the font is created and its
 * metrics, glyph numbers and advances for all 256 character codes are measured once. Entries are
 * not evicted, but the fields outside the key are rewritten at each lookup.
 */
#include "font_cache.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <strings.h>
#include <tuple>

#include "platform/text_edge.h"

namespace platform::gdi {

namespace {
struct FaceRule {
    const char* windowsFace;
    const char* family;
};

// Compared without regard to case. The Liberation names map to themselves, so an already mapped
// name passes through unchanged.
const FaceRule kFaces[] = {
    {"Arial", "Liberation Sans"},          {"Helvetica", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},  {"System", "Liberation Sans"},
    {"Microsoft Sans Serif", "Liberation Sans"}, {"Tahoma", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"}, {"Times", "Liberation Serif"},
    {"MS Serif", "Liberation Serif"},      {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},        {"Fixedsys", "Liberation Mono"},
    {"Terminal", "Liberation Mono"},       {"Liberation Sans", "Liberation Sans"},
    {"Liberation Serif", "Liberation Serif"}, {"Liberation Mono", "Liberation Mono"},
};

using Key = std::tuple<std::string, int, int, bool, bool, bool>;

// Entries are held by pointer, so a DeviceFont keeps its address while the map grows.
std::map<Key, std::unique_ptr<DeviceFont>>& Cache() {
    static std::map<Key, std::unique_ptr<DeviceFont>> cache;
    return cache;
}

// The caller owns the result. The face and options can be released here because the scaled font
// keeps what it needs of them. The identity matrix means emPixels is already in device pixels.
cairo_scaled_font_t* MakeScaled(const char* family, bool bold, bool italic, double emPixels) {
    cairo_font_face_t* face = cairo_toy_font_face_create(family, italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_matrix_t size, identity;
    cairo_matrix_init_scale(&size, emPixels, emPixels);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    // Grey edges with slight hinting keep small text legible: fully hinted
    // one-bit glyphs run letters together at 8 points ("Field" reads as
    // "Fiekd"). Only text is smoothed; lines and shapes stay crisp.
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &size, &identity, options);
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(face);
    return scaled;
}
}  // namespace

// A listed name decides first; otherwise the family bits and then the pitch do. An unlisted name
// with FF_ROMAN gets the serif family, and one with no hints gets the sans.
const char* MappedFace(const LOGFONTA& lf) {
    for (const FaceRule& rule : kFaces)
        if (strcasecmp(lf.lfFaceName, rule.windowsFace) == 0) return rule.family;
    int family = lf.lfPitchAndFamily & 0xf0;
    if (family == FF_ROMAN) return "Liberation Serif";
    if (family == FF_MODERN || (lf.lfPitchAndFamily & 3) == FIXED_PITCH) return "Liberation Mono";
    return "Liberation Sans";
}

const DeviceFont& DcFont(const Dc& dc) {
    static std::recursive_mutex lock;
    std::lock_guard guard(lock);
    // Stays zeroed when the DC's font is not found, which leads to the regular sans face at the
    // default height.
    LOGFONTA lf{};
    if (auto font = FindFont(reinterpret_cast<HGDIOBJ>(dc.state.font))) lf = font->logfont;
    const char* family = MappedFace(lf);
    bool bold = lf.lfWeight >= FW_SEMIBOLD, italic = lf.lfItalic != 0;
    // Height in device pixels: negative asks for the em size, positive for
    // the cell (ascent + descent); zero takes a default.
    double scale = std::fabs(dc.ScaleY());
    // cairo leaks the scaled font it cannot make for a size past any
    // screen or page: heights stop at the largest 16-bit coordinate.
    constexpr double kLargestPixels = 32767;
    // A height of -12 at scale 2 asks for 24 pixels. The default of 16 is not scaled.
    double height = lf.lfHeight == 0 ? 16 : std::min(std::fabs(lf.lfHeight * scale), kLargestPixels);
    bool cellHeight = lf.lfHeight >= 0;
    // Sizes are told apart to 1/64 pixel, so 13.5 becomes 864. An integer key spares the map from
    // comparing rounding noise.
    int key = static_cast<int>(std::lround(height * 64));
    Key k{family, key, cellHeight, bold, italic, false};
    auto& slot = Cache()[k];
    if (!slot) {
        auto f = std::make_unique<DeviceFont>();
        double em = height;
        // cairo takes an em size, so a cell height is converted by measuring the face at 100
        // pixels. If ascent and descent add up to 115 there, a 16 pixel cell needs an em of about
        // 13.9.
        if (cellHeight) {
            cairo_scaled_font_t* unit = MakeScaled(family, bold, italic, 100);
            cairo_font_extents_t e;
            cairo_scaled_font_extents(unit, &e);
            em = height * 100 / (e.ascent + e.descent);
            cairo_scaled_font_destroy(unit);
        }
        f->scaled = MakeScaled(family, bold, italic, em);
        cairo_font_extents_t e;
        cairo_scaled_font_extents(f->scaled, &e);
        f->ascent = static_cast<int>(std::lround(e.ascent));
        f->descent = static_cast<int>(std::lround(e.descent));
        // The part of the cell beyond the em size; rounding may push it below zero, hence the
        // clamp.
        f->internalLeading = std::max(0, f->ascent + f->descent - static_cast<int>(std::lround(em)));
        f->externalLeading = std::max(0, static_cast<int>(std::lround(e.height - e.ascent - e.descent)));
        for (int c = 0; c < 256; ++c) {
            // Code 0 would make an empty string with no glyph, so it borrows the space.
            const char ansi[2] = {static_cast<char>(c ? c : ' '), 0};
            std::string utf8 = AnsiToUtf8(ansi);
            cairo_glyph_t* glyphs = nullptr;
            int count = 0;
            cairo_scaled_font_text_to_glyphs(f->scaled, 0, 0, utf8.c_str(), static_cast<int>(utf8.size()), &glyphs,
                                             &count, nullptr, nullptr, nullptr);
            // A code that yields no glyph keeps index 0 and advance 0. Advances are rounded
            // singly, so a string's width is a sum of whole pixels.
            if (count > 0) {
                f->glyph[c] = glyphs[0].index;
                cairo_text_extents_t te;
                cairo_scaled_font_glyph_extents(f->scaled, glyphs, 1, &te);
                f->advance[c] = static_cast<int>(std::lround(te.x_advance));
            }
            cairo_glyph_free(glyphs);
            f->maxWidth = std::max(f->maxWidth, f->advance[c]);
        }
        // Average width: the weighted lower-case alphabet and space, as the
        // font tables define it.
        int sum = 0;
        for (int c = 'a'; c <= 'z'; ++c) sum += f->advance[c];
        // Divided by 27 for the 26 letters and the space.
        f->averageWidth = (sum + f->advance[' ']) / 27;
        // The narrowest and widest letters share an advance only in a fixed-pitch face.
        f->fixedPitch = f->advance['i'] == f->advance['W'];
        f->bold = bold;
        f->italic = italic;
        slot = std::move(f);
    }
    // These do not affect the glyphs and are not in the key, so an underlined font shares its
    // entry with the plain one. Read them before another DcFont call picks the same entry.
    slot->underline = lf.lfUnderline != 0;
    slot->strikeOut = lf.lfStrikeOut != 0;
    slot->logfont = lf;
    return *slot;
}

}  // namespace platform::gdi

namespace platform {
PLATFORM_API const char* MappedFontFace(const char* face) {
    LOGFONTA lf{};
    // The zeroed structure and the copy limit keep the name terminated. A null face leaves it
    // empty and yields the sans family.
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return gdi::MappedFace(lf);
}
}  // namespace platform
