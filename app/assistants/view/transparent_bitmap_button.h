// An owner-drawn button that shows a bitmap with one key colour left out,
// so that what lies behind shows through (the arrow pointing at the
// selected address slot).
#pragma once

#include "platform/afx/afxwin.h"
#include "platform/win_types.h"

namespace asst {

class ATransparentBitmapButton : public CWnd {
public:
    explicit ATransparentBitmapButton(COLORREF key) : m_key(key) {}
    ~ATransparentBitmapButton() override;
    ATransparentBitmapButton(const ATransparentBitmapButton&) = delete;
    ATransparentBitmapButton& operator=(const ATransparentBitmapButton&) = delete;

    // A "BUTTON" window with the extended style WS_EX_TRANSPARENT.
    BOOL Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // The bitmap resource of the language library the button shows; false
    // when it cannot be loaded.
    bool LoadBitmaps(UINT bitmapId);
    // The button takes the size of its bitmap.
    void SizeToContent();
    SIZE BitmapSize() const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    COLORREF m_key;
    HBITMAP m_bitmap = nullptr;
};

}  // namespace asst
