// A one-line edit placed over another control to edit a short text in
// place. Run keeps the program alive with its own message loop until the
// user accepts (Enter, or the focus goes elsewhere) or abandons the edit
// (Escape, a click outside, a menu, a close, a frame accelerator).
#pragma once

#include <cstdint>

#include "platform/afx/afxctl.h"
#include "platform/win_gdi.h"
#include "string_holder.h"

class AInPlaceEdit : public CEdit {
public:
    AInPlaceEdit() = default;
    ~AInPlaceEdit() override;

    // 1 when the edit was accepted; the holder gets the edit's final text
    // whatever the outcome. With allowed characters, the only letters,
    // digits and punctuation that may be typed.
    int Run(const RECT& rect, CWnd* parent, app::AStringHolder& text, const app::AStringHolder* allowed, const LOGFONTA* font,
            UINT id);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    int32_t m_nEndState = 0;  // 0 editing, 1 accepted, 2 abandoned
    HFONT m_hFont = nullptr;
    app::AStringHolder m_allowedChars;

private:
    bool Refused(char c) const;
    bool running_ = false;
};
