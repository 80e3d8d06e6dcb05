// Measuring, drawing and wrapping lines of text with tab stops, for the
// edit and list box controls.
#pragma once

#include <string>
#include <vector>

#include "platform/win_gdi.h"

namespace platform::user {

// Tab stops in pixels: the listed ones, then one every `every` pixels.
struct TabStops {
    std::vector<int> stops;
    int every = 1;
    int Next(int x) const;
};

// Tab stops given in dialog units (quarters of the average character of the
// font in `dc`): none means every 32 units, one means every that many.
TabStops TabStopsFor(HDC dc, const std::vector<int>& units);

// Width of s[from, to) as one run of the font in `dc` (tabs not expanded).
int TextWidth(HDC dc, const std::string& s, size_t from, size_t to);
// Width of s[from, to) drawn from the start of a line, tabs expanded.
int RunWidth(HDC dc, const std::string& s, size_t from, size_t to, const TabStops& tabs);
// Draws s[from, to), which begins `lead` pixels into a line starting at x0.
void DrawRun(HDC dc, int x0, int y, const std::string& s, size_t from, size_t to, int lead, const TabStops& tabs);

// A display line: the characters [start, end) are shown; a soft line was
// broken by wrapping and the next line starts at its end.
struct TextLine {
    size_t start = 0, end = 0;
    bool soft = false;
};

// Splits text at CR LF and, with a wrap width above 0, wraps each line after
// spaces (inside a word that alone is too wide). Never empty.
std::vector<TextLine> LayOutLines(HDC dc, const std::string& text, int wrapWidth, const TabStops& tabs);

}  // namespace platform::user
