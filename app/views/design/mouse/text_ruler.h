// The text ruler: while a text object is edited in place, the horizontal
// ruler shows the edit window's paragraph format as markers (the ends of
// the text area, the first-line, left-indent and right-indent markers, a
// handle that moves the first two together, and up to 14 tab stops) that
// the user drags to change it. Everything here is in horizontal ruler
// pixels; the edit window speaks twips for indents and pixels at 100 % for
// tab stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vlmrchtx.h"
#include "platform/win_types.h"

namespace views {

// Marker pictures of the language library.
inline constexpr int kBitmapRulerLeftEnd = 27779;
inline constexpr int kBitmapRulerRightEnd = 27780;
inline constexpr int kBitmapRulerLeftIndent = 27793;
inline constexpr int kBitmapRulerFirstLine = 27794;
inline constexpr int kBitmapRulerBoth = 27795;
inline constexpr int kBitmapRulerRightIndent = 27796;
inline constexpr int kBitmapRulerTabDecimal = 27797;
inline constexpr int kBitmapRulerTabCentre = 27798;
inline constexpr int kBitmapRulerTabRight = 27799;
inline constexpr int kBitmapRulerTabLeft = 27800;

inline constexpr size_t kTextRulerMaxTabs = kTextTabRecords;
// The least room between the right-indent marker and the left ones.
inline constexpr int32_t kTextRulerMinGap = 30;

struct TextRulerTab {
    uint8_t kind = kTextTabLeft;
    int32_t at = 0;        // the stop
    bool hidden = false;   // outside the indents: not drawn, not sent
    bool operator==(const TextRulerTab&) const = default;
};

struct TextRulerMarkers {
    int32_t leftEnd = 0, rightEnd = 0;   // the text area
    int32_t firstLine = 0, leftIndent = 0, rightIndent = 0;
    std::vector<TextRulerTab> tabs;
    bool operator==(const TextRulerMarkers&) const = default;
};

// What a drag holds.
enum class TextRulerPart { None, FirstLine, LeftIndent, Both, RightIndent, Tab };

// Twips to ruler pixels at the view's scale (16 is 100 %) and back.
int32_t TextRulerPixels(int32_t twips, uint32_t scale, int dpi);
int32_t TextRulerTwips(int32_t pixels, uint32_t scale, int dpi);

// The markers of an edit window's paragraph values and tab records over a
// text area from `left` to `right`. Tabs stop at the first one past the
// right-indent marker; those outside the indents are hidden.
TextRulerMarkers TextRulerPlace(const TextParagraphBlock& values, const uint8_t* tabRecords, int32_t left,
                                int32_t right, uint32_t scale, int dpi);

// Moves a marker (tab `tab` for TextRulerPart::Tab) towards x within its
// limits; a tab's visibility follows the indents.
void TextRulerMove(TextRulerMarkers& m, TextRulerPart part, size_t tab, int32_t x);

// Adds a left tab at x, between the ends, when there are fewer than 14.
// Returns its index, or -1.
int TextRulerAddTab(TextRulerMarkers& m, int32_t x);

// The paragraph values the markers stand for (twips).
TextParagraphBlock TextRulerValues(const TextRulerMarkers& m, uint32_t scale, int dpi);

// The 14 tab records the markers stand for: the shown stops by position
// from the left indent, then left stops every half inch after the last.
void TextRulerTabRecords(const TextRulerMarkers& m, uint32_t scale, int dpi, uint8_t* records);

// A marker picture and where its left edge goes for a marker at x.
struct TextRulerPicture {
    int bitmap = 0;
    int32_t left = 0;
};
TextRulerPicture TextRulerTabPicture(const TextRulerTab& tab);

// The part under a point of the ruler (y from the ruler's top); a tab's
// index into `tab`.
TextRulerPart TextRulerHit(const TextRulerMarkers& m, int32_t x, int32_t y, size_t* tab);

}  // namespace views

namespace views {

// The text ruler on a horizontal ruler window, serving one edit window.

// Loads the edit window's indents (kTextGetParagraph), tabs (kTextGetTabs)
// and rectangle (in the ruler's coordinates); a null edit window takes the
// markers away. True when anything changed (the ruler then wants painting).
bool TextRulerLoad(HWND ruler, HWND edit, uint32_t scale, int dpi);
// The markers shown on `ruler`, null when it serves no edit window.
const TextRulerMarkers* TextRulerShown(HWND ruler);
// The edit window `ruler` serves, or null.
HWND TextRulerEdit(HWND ruler);
// Draws the markers over the scale.
void TextRulerPaint(HWND ruler, HDC dc);
// Mouse messages of the ruler: markers dragged, a tab added on the lower
// half between the indents, a tab dragged off the ruler removed; on release
// the edit window takes the new indents (kTextSetIndents) and tab stops
// (kTextSetTabs for its selected paragraphs). True when taken.
bool TextRulerMouse(HWND ruler, UINT message, LPARAM lParam);

}  // namespace views
