// The program's side of the bubble help component: one binding per window
// that shows bubbles (each tool bar makes its own), every registered window
// given the same bubble font. A call the component refuses is reported in
// a message box and the program goes on.
#pragma once

#include "platform/qrbubn12.h"

namespace app {

// The preference that shows bubble help over the bars (1, the default).
inline constexpr int kPrefBubbles = 843;

class BubbleHelpBinding {
public:
    BubbleHelpBinding() = default;
    BubbleHelpBinding(const BubbleHelpBinding&) = delete;
    BubbleHelpBinding& operator=(const BubbleHelpBinding&) = delete;

    // Loads the component once, binds its entries, registers `window` and
    // gives it the bubble font (made once for the process).
    void Init(HWND window);
    LONG SetFont(HFONT font);
    // A bubble with `text` at (x, y), the window's client coordinates.
    LONG Call(const char* text, int x, int y);
    // Ends the bubble; the result is not checked.
    LONG End();
    void Unregister();
    HWND Window() const { return window_; }

private:
    BubbleRegisterFn register_ = nullptr;
    BubbleUnregisterFn unregister_ = nullptr;
    BubbleHelpFn help_ = nullptr;
    BubbleEndFn end_ = nullptr;
    BubbleSetFontFn setFont_ = nullptr;
    BubbleGetFontFn getFont_ = nullptr;
    BubbleSetTextColorFn setTextColor_ = nullptr;
    HWND window_ = nullptr;
};

// The process-wide bubble font, null until the first binding made it.
HFONT BubbleHelpFont();
// Lets the component go (it is otherwise kept for the process) and the
// font with it; the next binding loads and makes them again.
void BubbleHelpRelease();

}  // namespace app
