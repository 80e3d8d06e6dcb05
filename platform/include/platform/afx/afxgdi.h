// Drawing wrappers of the class library: device contexts and drawing objects
// owning their handles (objects delete theirs when destroyed unless detached).
#pragma once

#include "platform/afx/afxobject.h"
#include "platform/afx/afxstr.h"
#include "platform/afx/afxtypes.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"

// Wraps drawing handles and device contexts in C++ objects so that their lifetime follows scope.
// The pen, brush, font and bitmap classes add no data of their own: each creator makes a handle
// and passes it to Attach, and the base destructor deletes it. A device context borrows those
// objects through SelectObject, so an object has to outlive its selection: select the previous
// handle back before the object is destroyed. Two scoped context classes tie a context to a
// window, and a global record caches system colours for drawing code.
class PLATFORM_API CGdiObject : public CObject {
    DECLARE_DYNAMIC(CGdiObject)
public:
    CGdiObject() = default;
    ~CGdiObject() override { DeleteObject(); }
    // Copying is barred because two objects holding one handle would both delete it.
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    HGDIOBJ m_hObject = nullptr;
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL Attach(HGDIOBJ object);
    // Typed handles such as HPEN are cast to HGDIOBJ, so the inner call matches the non-template
    // overload exactly and does not recurse.
    template <GdiObjectHandle H>
    BOOL Attach(H object) { return Attach(reinterpret_cast<HGDIOBJ>(object)); }
    HGDIOBJ Detach();
    BOOL DeleteObject();
    int GetObject(int size, LPVOID out) const { return ::GetObjectA(m_hObject, size, out); }
};

class PLATFORM_API CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    // The result of CreatePen is dropped here; code that must react to failure can
    // default-construct the pen and call CreatePen itself.
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
    // Lends the handle without giving up ownership, so the result must not be deleted or kept
    // beyond this object's life.
    operator HPEN() const { return reinterpret_cast<HPEN>(m_hObject); }
};

class PLATFORM_API CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
    operator HBRUSH() const { return reinterpret_cast<HBRUSH>(m_hObject); }
};

class PLATFORM_API CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    BOOL CreateFontIndirect(const LOGFONTA* font) { return Attach(::CreateFontIndirectA(font)); }
    // A font of `pointSize` tenths of a point on the screen.
    BOOL CreatePointFont(int pointSize, LPCSTR faceName);
    // Answers the number of bytes stored, so zero means failure and `font` should not be read.
    int GetLogFont(LOGFONTA* font) const { return GetObject(sizeof(LOGFONTA), font); }
    operator HFONT() const { return reinterpret_cast<HFONT>(m_hObject); }
};

class PLATFORM_API CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    BOOL CreateBitmap(int w, int h, UINT planes, UINT bits, const void* data) {
        return Attach(::CreateBitmap(w, h, planes, bits, data));
    }
    BOOL CreateCompatibleBitmap(HDC dc, int w, int h) { return Attach(::CreateCompatibleBitmap(dc, w, h)); }
    // Bitmap resource `id` (or `name`) of the resource bundle.
    BOOL LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCE(id)); }
    // Numeric ids arrive here too, packed into the pointer by MAKEINTRESOURCE, so `name` is not
    // necessarily a readable string.
    BOOL LoadBitmap(LPCSTR name) { return Attach(::LoadBitmapA(AfxGetResourceHandle(), name)); }
    int GetBitmap(BITMAP* out) const { return GetObject(sizeof(BITMAP), out); }
    operator HBITMAP() const { return reinterpret_cast<HBITMAP>(m_hObject); }
};

class PLATFORM_API CDC : public CObject {
    DECLARE_DYNAMIC(CDC)
public:
    CDC() = default;
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    HDC m_hDC = nullptr;
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    BOOL Attach(HDC dc);
    HDC Detach();
    // With a null `dc` the new memory context is compatible with the screen. It starts with a
    // one-by-one monochrome bitmap, so select a real bitmap before drawing into it.
    BOOL CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }
    BOOL DeleteDC();

    // `object` must not be null. The answer is the raw handle previously selected; keep it to
    // restore the context later.
    HGDIOBJ SelectObject(CGdiObject* object) { return ::SelectObject(m_hDC, object->m_hObject); }
    // Takes a raw handle, which is the form the other overload answers, so this is the one to use
    // when restoring.
    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
    // Stock objects belong to the system and need no deletion, but the replaced object is still
    // the caller's to restore.
    HGDIOBJ SelectStockObject(int index) { return ::SelectObject(m_hDC, ::GetStockObject(index)); }
    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

    BOOL MoveTo(int x, int y) { return ::MoveToEx(m_hDC, x, y, nullptr); }
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    // Outlines with the current pen and fills with the current brush. The right and bottom edges
    // are excluded: 0, 0, 10, 10 covers pixels 0 to 9 each way.
    BOOL Rectangle(LPCRECT r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
    // The brush is dereferenced to reach its HBRUSH conversion, so it must not be null; the
    // context's selected brush is not involved.
    void FillRect(LPCRECT r, CBrush* brush) { ::FillRect(m_hDC, r, *brush); }
    void FillSolidRect(LPCRECT r, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    // A raised or sunken edge: top and left in one colour, bottom and right in the other.
    void Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    BOOL TextOut(int x, int y, const CString& text) { return ::TextOutA(m_hDC, x, y, text, text.GetLength()); }
    int DrawText(const CString& text, LPRECT r, UINT format) {
        return ::DrawTextA(m_hDC, text, text.GetLength(), r, format);
    }
    CSize GetTextExtent(const CString& text) const;
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
        // A null `src` suits raster operations that read no source, such as PATBLT.
        return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
    }

    // A temporary wrapper for a foreign handle, freed at idle.
    static CDC* FromHandle(HDC dc);
    // Pointers obtained from FromHandle must not be used after this call.
    static void DeleteTempMap();

protected:
    HWND m_hWndOwner = nullptr;  // window whose DC this is (released, not deleted)
    BOOL m_bOwnsDC = FALSE;
};

// GetDC/ReleaseDC and BeginPaint/EndPaint in a scope.
class PLATFORM_API CClientDC : public CDC {
public:
    explicit CClientDC(HWND window);
    ~CClientDC() override;
};

class PLATFORM_API CPaintDC : public CDC {
public:
    explicit CPaintDC(HWND window);
    ~CPaintDC() override;
    // EndPaint needs the structure BeginPaint filled, so it lives as long as the object.
    PAINTSTRUCT m_ps{};

private:
    HWND m_hWndPaint;
};

// System colours and metrics cached for drawing bars and frames; refreshed
// by UpdateSysColors (the frame calls it on WM_SYSCOLORCHANGE).
struct PLATFORM_API AUX_DATA {
    AUX_DATA() { UpdateSysColors(); }
    void UpdateSysColors();
    BOOL bWin4 = TRUE;  // the flat, 3-D look of version-4 windows
    COLORREF clrBtnFace = 0, clrBtnShadow = 0, clrBtnHilite = 0, clrBtnText = 0, clrWindowFrame = 0;
    HBRUSH hbrBtnFace = nullptr;
    int cxBorder2 = 2, cyBorder2 = 2;
};
// Constructed during static initialization, whose order across translation units is not fixed, so
// constructors of other globals should not rely on its values.
PLATFORM_API extern AUX_DATA afxData;
