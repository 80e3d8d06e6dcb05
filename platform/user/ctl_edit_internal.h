// The edit control's state and the multi-line view that the editing code
// and the view code share.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "control_state.h"
#include "text_layout.h"

namespace platform::user::edit {

constexpr size_t kDefaultLimit = 0x7FFFFFFE;
constexpr int kMarginX = 2, kMarginY = 1;
constexpr int kWheelLines = 3;

struct Snapshot {
    std::string text;
    size_t anchor = 0, caret = 0;
};

using Line = TextLine;

struct Edit {
    std::string text;
    size_t anchor = 0, caret = 0;  // the selection runs between them
    size_t limit = kDefaultLimit;
    bool modified = false;
    bool canUndo = false;
    Snapshot undo;
    char passwordChar = 0;
    bool focused = false;
    size_t firstVisible = 0;  // single-line horizontal scroll, in characters
    HFONT font = nullptr;
    // Multi-line view.
    std::vector<Line> lines;
    bool linesValid = false;
    int widest = 0;        // pixels of the widest line
    int firstLine = 0;     // display line at the top
    int xOffset = 0;       // pixels scrolled to the left
    int goalX = -1;        // pixel column Up and Down keep, -1 when none
    bool vscroll = false, hscroll = false;  // created with scroll bars
    bool customRect = false;  // EM_SETRECT set the formatting rectangle
    RECT formatRect{};        // client coordinates, while customRect
    bool updatingBars = false;
    bool selecting = false;  // the mouse is extending the selection
    std::vector<int> tabStops;  // dialog units; empty: the default stops
    bool softBreaks = false;    // EM_FMTLINES: wrapped line ends read as CR CR LF
};

inline bool Multiline(HWND w) { return StyleOf(w) & ES_MULTILINE; }
inline size_t SelStart(const Edit& e) { return std::min(e.anchor, e.caret); }
inline size_t SelEnd(const Edit& e) { return std::max(e.anchor, e.caret); }
inline void Redraw(HWND w) { InvalidateRect(w, nullptr, TRUE); }
inline bool ScrollsSideways(HWND w, const Edit& e) { return (StyleOf(w) & ES_AUTOHSCROLL) || e.hscroll; }
inline bool Wraps(HWND w, const Edit& e) { return Multiline(w) && !ScrollsSideways(w, e); }
inline bool GrowsDown(HWND w, const Edit& e) { return (StyleOf(w) & ES_AUTOVSCROLL) || e.vscroll; }

inline void Changed(HWND w) {
    NotifyParent(w, EN_UPDATE);
    NotifyParent(w, EN_CHANGE);
}

// A client DC with the control's font selected, for measuring.
class FontDc {
public:
    FontDc(HWND w, HFONT font) : window_(w), dc_(GetDC(w)), old_(font ? SelectObject(dc_, font) : nullptr) {}
    ~FontDc() {
        if (old_) SelectObject(dc_, old_);
        ReleaseDC(window_, dc_);
    }
    FontDc(const FontDc&) = delete;
    FontDc& operator=(const FontDc&) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
    HGDIOBJ old_;
};

inline std::string Shown(HWND w, const Edit& e) {
    if (e.passwordChar && !Multiline(w)) return std::string(e.text.size(), e.passwordChar);
    return e.text;
}

// The view (ctl_edit_view.cpp): display lines, scrolling, the scroll bars.
int LineHeight(HDC dc);
RECT FormatRect(HWND w, const Edit& e);
void SetFormatRect(HWND w, Edit& e, const RECT* r, bool relative, bool redraw);
LRESULT PosFromChar(HWND w, Edit& e, size_t index);
LRESULT CharFromPos(HWND w, Edit& e, int x, int y);
const std::vector<Line>& Lines(HWND w, Edit& e);
int LineCount(HWND w, Edit& e);
int LineOf(HWND w, Edit& e, size_t index);  // the display line holding a character
int VisibleLines(HWND w, Edit& e);
int ColumnX(HWND w, Edit& e, size_t index);         // pixel x within its line
size_t CharAtX(HWND w, Edit& e, int line, int x);   // nearest character position
size_t CharFromPoint(HWND w, Edit& e, int x, int y);  // client point
void LayoutChanged(HWND w, Edit& e);
bool ScrollTo(HWND w, Edit& e, int firstLine, int xOffset);
void ScrollCaretIntoView(HWND w, Edit& e);
// Line messages.
size_t LineStartOf(HWND w, Edit& e, long line);
LRESULT LineLength(HWND w, Edit& e, int index);
LRESULT GetLine(HWND w, Edit& e, long line, char* buffer);
// Scroll messages.
void VScroll(HWND w, Edit& e, int code, int thumb, bool notify);
void HScroll(HWND w, Edit& e, int code, int thumb);
LRESULT ScrollMessage(HWND w, Edit& e, WPARAM code);
LRESULT LineScroll(HWND w, Edit& e, int chars, int lines);
void Wheel(HWND w, Edit& e, WPARAM wParam);

}  // namespace platform::user::edit
