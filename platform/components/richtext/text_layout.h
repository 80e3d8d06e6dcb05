// Lines of a document laid out for one DC: runs cut into words that wrap
// at a width, measured through the platform's fonts. Units are the DC's
// logical units; `pixelsPerInch` and the zoom give the font heights.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/win_gdi.h"
#include "text_document.h"

namespace rtext {

struct Piece {
    size_t paragraph = 0;
    size_t run = 0;
    size_t begin = 0;  // characters of the run's text
    size_t end = 0;
    size_t position = 0;  // document position of `begin`
    int x = 0;
    int width = 0;
    bool tab = false;  // a tab character: room to the next stop, nothing drawn
};

struct Line {
    int top = 0;
    int height = 0;
    int ascent = 0;
    int left = 0;  // where an empty line's caret stands
    int width = 0;
    size_t start = 0;  // document positions
    size_t end = 0;
    std::vector<Piece> pieces;
};

struct LayoutMetrics {
    int pixelsPerInch = 96;
    int zoom = 100;
    int wrapWidth = 0;  // 0 or less: no wrapping; along the lines, down for turned text
    int rotation = 0;   // tenths of a degree
    char decimalPoint = '.';   // what a decimal tab stop lines up
};

// Text turned a quarter: 2700 runs down the page with its lines stacked
// leftwards (vertical text), 900 runs up with its lines stacked
// rightwards. Other angles are laid out level.
enum class Turn { Level, Down, Up };
Turn TurnOf(int rotation);

// Lines are laid out level, x along a line and y across the lines; a
// turned layout maps that plane onto the box it is drawn in.
struct Box {
    int left = 0, top = 0, width = 0, height = 0;
};

// Fonts made for a layout, one per format, deleted with it.
class FontSet {
public:
    FontSet() = default;
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;
    ~FontSet();
    HFONT For(const CharFormat& format, int pixelsPerInch, int zoom, int escapement = 0);

private:
    struct Key {
        std::string face;
        int height;
        uint16_t attributes;
        int escapement;
        bool operator<(const Key& o) const {
            return std::tie(face, height, attributes, escapement) <
                   std::tie(o.face, o.height, o.attributes, o.escapement);
        }
    };
    std::map<Key, HFONT> fonts_;
};

class TextLayout {
public:
    void Build(HDC dc, const TextDocument& document, const LayoutMetrics& metrics);
    const std::vector<Line>& Lines() const { return lines_; }
    int Width() const;
    int Height() const;
    // The narrowest wrapping width that breaks no word (indents included).
    int MinWidth() const { return minWidth_; }
    Turn Turned() const { return TurnOf(metrics_.rotation); }
    // Draws into `box` (level text from its top-left corner; turned text
    // from the edge its lines start at); characters in [selStart, selEnd)
    // are shown inverted.
    void Draw(HDC dc, const TextDocument& document, const Box& box, size_t selStart, size_t selEnd);
    // The document position nearest to a point of the layout's own plane.
    size_t HitTest(HDC dc, const TextDocument& document, int x, int y);
    // Between the layout's plane and the box's: a point, and a rectangle
    // of the plane (right and bottom edges outside it).
    POINT ToBox(const Box& box, int x, int y) const;
    POINT FromBox(const Box& box, int x, int y) const;
    RECT ToBox(const Box& box, const RECT& r) const;
    // The line holding a position (the last one for the end).
    size_t LineOf(size_t position) const;
    int XOf(HDC dc, const TextDocument& document, size_t position);

private:
    int PrefixWidth(HDC dc, const TextDocument& document, const Piece& piece, size_t count);
    void Justify(HDC dc, const TextDocument& document, Line& line, int limit);
    FontSet fonts_;
    LayoutMetrics metrics_;
    std::vector<Line> lines_;
    int minWidth_ = 0;
};

}  // namespace rtext
