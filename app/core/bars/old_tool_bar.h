// A dockable bar of push buttons drawn by the program from one strip of
// button images (the image well), with its own click handling: a pressed
// button follows the mouse while it is held, and the command goes to the
// owner only when the button is released over itself.
#pragma once

#include "platform/afx/afxext.h"

namespace app {

// The style word of a button: the kind in the low word, the state above.
inline constexpr UINT kToolSeparator = 0x00000001;
inline constexpr UINT kToolCheckBox = 0x00000002;
inline constexpr UINT kToolControl = 0x00000004;
inline constexpr UINT kToolChecked = 0x00010000;
inline constexpr UINT kToolPressed = 0x00020000;
inline constexpr UINT kToolDisabled = 0x00040000;
inline constexpr UINT kToolIndeterminate = 0x00100000;

// The class library's set-message-string message and its idle prompt.
inline constexpr UINT kMsgSetMessageString = 0x0362;
inline constexpr UINT kIdlePromptString = 57345;

// One button: its command, style word and image index (for a separator:
// its width in pixels).
struct ToolButtonEntry {
    UINT id;
    UINT style;
    int image;
};

class COldToolBar : public CControlBar {
    DECLARE_DYNAMIC(COldToolBar)
public:
    COldToolBar();
    ~COldToolBar() override;

    // Id 0xE800 (the standard tool bar) also hides the bar while an OLE
    // object is active in place (bar style 0x0008).
    BOOL Create(CWnd* parent, DWORD style, UINT id);
    void SetSizes(SIZE button, SIZE image);
    // The image well from a 16-colour bitmap of the resource bundle, its
    // greys, black and white following the system colours. 0 when the
    // bundle has no such bitmap (the bar then paints only its borders).
    BOOL LoadBitmap(UINT id);
    BOOL LoadBitmap(LPCSTR name);
    void SetButtons(const ToolButtonEntry* entries, int count);

    UINT GetButtonStyle(int index) const;
    // Stores the style and invalidates the button, unless nothing changed
    // or the button stays pressed.
    void SetButtonStyle(int index, UINT style);
    void GetButtonInfo(int index, UINT& id, UINT& style, int& image) const;
    void InvalidateButton(int index);
    // Asks the owning frame for the button's enabled and checked state.
    void UpdateButton(int index);

    virtual void GetItemRect(int index, LPRECT rect) const;
    // The button under `point` (client coordinates), -1 for none.
    virtual int HitTest(CPoint point) const;

    INT_PTR OnToolHitTest(CPoint point, TOOLINFOA* info) const override;
    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    void DoPaint(CDC* dc) override;

    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    LRESULT OnCancelModeMessage(WPARAM, LPARAM);
    LRESULT OnSysColorChangeMessage(WPARAM, LPARAM);

    CSize ButtonSize() const { return CSize(m_cxButton, m_cyButton); }
    CSize SharedBorder() const { return CSize(m_cxSharedBorder, m_cySharedBorder); }
    int CapturedButton() const { return m_iButtonCapture; }
    HBITMAP ImageWell() const { return m_hbmImageWell; }
    // Draws one button with its top-left at (x, y).
    void DrawButton(HDC dc, int x, int y, int image, UINT style);

protected:
    CRect InsideRect() const;
    bool Horizontal() const { return (m_dwStyle & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) != 0; }
    // An entry's length along the bar (separator width or button size).
    virtual int EntryLength(int index, bool horz) const;
    // The prompt shown while a button is held, and how its command goes
    // to the owner (sent).
    virtual UINT PromptFor(UINT id) const { return id; }
    virtual void SendButtonCommand(CWnd* owner, UINT id);
    // Where commands, prompts and update requests go: the frame that owns
    // the bar, else the parent frame.
    CWnd* Owner() const;
    bool PrepareDrawButton();
    void EndDrawButton();
    void CreateMask(int image, int x, int y, bool highlight, bool highlightShadow);

    int m_cxButton, m_cyButton;
    int m_cxImage = 16, m_cyImage = 15;
    int m_cxSharedBorder, m_cySharedBorder;
    int m_cxDefaultGap;
    HBITMAP m_hbmImageWell = nullptr;
    int m_iButtonCapture = -1;
    HRSRC m_hRsrcImageWell = nullptr;
    HINSTANCE m_hInstImageWell = nullptr;
    HBITMAP m_hbmMono = nullptr;
    HGDIOBJ m_oldGlyph = nullptr, m_oldMono = nullptr;
    DECLARE_MESSAGE_MAP()
};

// The 16-colour bitmap resource `resource` of `module` as a screen bitmap
// with black, dark grey, light grey and white replaced by the button text,
// shadow, face and highlight colours; null when any step fails.
HBITMAP LoadSysColorBitmap(HINSTANCE module, HRSRC resource);

}  // namespace app
