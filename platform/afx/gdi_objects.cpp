// Drawing wrappers: handle ownership, the edge helpers and scoped DCs.
#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/afx/afxgdi.h"

// Wraps drawing handles in objects that free them, and device contexts in objects that either own
// a DC or only borrow one. Deleting goes through Detach in both base classes, so the member is
// already null when the system call runs and a second delete returns FALSE. The window and paint
// DCs fill m_hDC themselves and hand it back in their own destructors, before ~CDC runs.
IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)

namespace {
std::unordered_map<HDC, std::unique_ptr<CDC>>& TempDCs() {
    static std::unordered_map<HDC, std::unique_ptr<CDC>> map;
    return map;
}
}  // namespace

// A null handle is refused and leaves the present object in place; any other replaces it, and the
// old one is deleted first.
BOOL CGdiObject::Attach(HGDIOBJ object) {
    if (!object) return FALSE;
    DeleteObject();
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ object = m_hObject;
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    return ::DeleteObject(Detach());
}

BOOL CFont::CreatePointFont(int pointSize, LPCSTR faceName) {
    LOGFONTA font{};
    HDC screen = ::GetDC(nullptr);
    int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ::ReleaseDC(nullptr, screen);
    // pointSize is in tenths of a point, 720 to the inch, and 360 rounds to the nearest pixel: 100
    // at 96 dpi gives 9960 / 720 = 13. The minus sign asks for character height, not cell height.
    font.lfHeight = -((pointSize * dpi + 360) / 720);
    std::strncpy(font.lfFaceName, faceName ? faceName : "", sizeof font.lfFaceName - 1);
    return CreateFontIndirect(&font);
}

CDC::~CDC() {
    if (m_bOwnsDC) DeleteDC();
}

BOOL CDC::Attach(HDC dc) {
    // Unlike CGdiObject::Attach, a DC already held is not replaced: the caller must detach or
    // delete it first.
    if (!dc || m_hDC) return FALSE;
    m_hDC = dc;
    m_bOwnsDC = TRUE;
    return TRUE;
}

HDC CDC::Detach() {
    HDC dc = m_hDC;
    m_hDC = nullptr;
    m_bOwnsDC = FALSE;
    return dc;
}

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    return ::DeleteDC(Detach());
}

void CDC::FillSolidRect(LPCRECT r, COLORREF color) {
    // Text output of no characters with ETO_OPAQUE paints just the background, so the fill needs
    // no brush.
    COLORREF old = ::SetBkColor(m_hDC, color);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    const CRect r(x, y, x + cx, y + cy);
    FillSolidRect(&r, color);
}

void CDC::Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight) {
    Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

CSize CDC::GetTextExtent(const CString& text) const {
    SIZE size{0, 0};
    ::GetTextExtentPoint32A(m_hDC, text, text.GetLength(), &size);
    return CSize(size);
}

CDC* CDC::FromHandle(HDC dc) {
    if (!dc) return nullptr;
    // One wrapper is kept for each handle, so its pointer holds only until DeleteTempMap.
    auto& slot = TempDCs()[dc];
    if (!slot) {
        slot = std::make_unique<CDC>();
        slot->m_hDC = dc;  // not owned
    }
    return slot.get();
}

void CDC::DeleteTempMap() { TempDCs().clear(); }

CClientDC::CClientDC(HWND window) {
    m_hWndOwner = window;
    m_hDC = ::GetDC(window);
}

CClientDC::~CClientDC() {
    // Detach empties m_hDC before ~CDC runs, so a DC from GetDC is released and never deleted.
    if (m_hDC) ::ReleaseDC(m_hWndOwner, Detach());
}

CPaintDC::CPaintDC(HWND window) : m_hWndPaint(window) { m_hDC = ::BeginPaint(window, &m_ps); }

CPaintDC::~CPaintDC() {
    ::EndPaint(m_hWndPaint, &m_ps);
    Detach();
}

AUX_DATA afxData;

void AUX_DATA::UpdateSysColors() {
    clrBtnFace = GetSysColor(COLOR_BTNFACE);
    clrBtnShadow = GetSysColor(COLOR_BTNSHADOW);
    clrBtnHilite = GetSysColor(COLOR_BTNHIGHLIGHT);
    clrBtnText = GetSysColor(COLOR_BTNTEXT);
    clrWindowFrame = GetSysColor(COLOR_WINDOWFRAME);
    // This brush belongs to the system and must not be deleted.
    hbrBtnFace = GetSysColorBrush(COLOR_BTNFACE);
}
