// A square button split along its diagonal into two halves with a glyph
// each; pressing a half repeats the button's command, faster and faster,
// until it is released. The tab box's scroll arrows and number spinners.
#pragma once

#include "platform/afx/afxctl.h"
#include "platform/afx/afxgdi.h"

// The timer calls the button and the tab box's drag scrolling make; tests
// replace them with a fake clock.
struct RepeatTimerCalls {
    UINT_PTR (*set)(HWND window, UINT_PTR id, UINT elapse) = nullptr;
    BOOL (*kill)(HWND window, UINT_PTR id) = nullptr;
};
RepeatTimerCalls& AutoRepeatTimerCalls();

class AAutoRepeatButton : public CButton {
public:
    AAutoRepeatButton() = default;
    ~AAutoRepeatButton() override;

    // Stores the glyph ids and loads them from the resource module; FALSE
    // when the idle glyph or a nonzero other one cannot be loaded.
    BOOL SetBitmaps(UINT idle, UINT first, UINT second);

    UINT m_nIdleBitmap = 0;
    UINT m_nFirstBitmap = 0;
    UINT m_nSecondBitmap = 0;
    UINT m_nPressedBitmap = 0;  // the half pressed last; kept after release
    UINT m_nShownBitmap = 0;    // the half shown sunken, or the idle glyph
    CBitmap m_bmIdle, m_bmFirst, m_bmSecond;
    UINT_PTR m_nTimer = 0;
    UINT m_nInterval = 0;

protected:
    LRESULT OnPress(WPARAM, LPARAM);
    LRESULT OnRelease(WPARAM, LPARAM);
    LRESULT OnTick(WPARAM, LPARAM);
    LRESULT OnPaintButton(WPARAM, LPARAM);
    void PostNcDestroy() override {}
    DECLARE_MESSAGE_MAP()

private:
    void RepaintNow();
};

// A new visible owner-drawn child button; null when the window or a glyph
// cannot be made.
AAutoRepeatButton* AutoRepeatButtonCreate(const RECT& rect, HWND parent, UINT id, UINT idle, UINT first, UINT second);
// Takes over the dialog control `id`; null when it or a glyph is missing.
AAutoRepeatButton* AutoRepeatButtonSubclass(UINT id, HWND parent, UINT idle, UINT first, UINT second);
// The half pressed last (its glyph id), 0 for none.
UINT SpinButtonGetState(const AAutoRepeatButton* button);
