// CToolBar: buttons by command id, their layout in rows or a column, the
// image well, clicks, tips and update states.
#include <algorithm>

#include "platform/afx/afxext.h"
#include "platform/afx/afxres.h"
#include "platform/win_commctrl.h"
#include "platform/win_gdi.h"
#include "platform/win_resources.h"

// Keeps a tool bar as a flat list of elements, each with an id, style bits and a picture number,
// and derives layout, painting, hit tests and tips from it. Place turns the list into rectangles
// in the same order, so one index serves the element and its rectangle. They are worked out afresh
// on each request, so there is no stored layout to keep in step. A press marks a button and
// captures the mouse, and the release sends its id to the frame as a command. Update handlers
// write their answers back into the style bits.
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

BEGIN_MESSAGE_MAP(CToolBar, CControlBar)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

namespace {
// Applies an update handler's answer to one button's style bits.
class ToolCmdUI : public CCmdUI {
public:
    explicit ToolCmdUI(CToolBar* bar) : m_bar(bar) {}
    void Enable(BOOL on) override {
        // Tells DoUpdate that a handler has decided the state, so it does not go on to decide by
        // whether the command has a handler.
        m_bEnableChanged = TRUE;
        Apply(on ? 0 : TBBS_DISABLED, TBBS_DISABLED);
    }
    void SetCheck(int check) override {
        // Both bits are in the mask, so a button cannot stay checked and indeterminate at once.
        Apply(check == 1 ? TBBS_CHECKED : check == 2 ? TBBS_INDETERMINATE : 0, TBBS_CHECKED | TBBS_INDETERMINATE);
    }
    void SetText(LPCSTR) override {}

private:
    // Replaces the bits in the mask and keeps the others, such as the pressed bit. Writing only on
    // a change matters, since SetButtonStyle repaints and updates run again and again.
    void Apply(UINT bits, UINT mask) {
        UINT style = m_bar->GetButtonStyle(static_cast<int>(m_nIndex));
        UINT changed = (style & ~mask) | bits;
        if (changed != style) m_bar->SetButtonStyle(static_cast<int>(m_nIndex), changed);
    }
    CToolBar* m_bar;
};

constexpr WORD kToolBarVersion = 1;
const LPCSTR kRtToolBar = RT_TOOLBAR;

// Reads a little-endian 16-bit word by its word index: index 3 takes bytes 6 and 7. Going byte by
// byte needs no alignment.
WORD WordAt(const BYTE* data, size_t index) {
    return static_cast<WORD>(data[2 * index] | (data[2 * index + 1] << 8));
}
}  // namespace

// The bar owns its image well, including one handed over through SetBitmap.
CToolBar::~CToolBar() {
    if (m_hbmImageWell) ::DeleteObject(m_hbmImageWell);
}

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) { return CreateBar(parent, style, id); }

// Separators use up no picture: a button, a separator and a button get pictures 0 and 1, while the
// separator's image field holds its width in pixels.
BOOL CToolBar::SetButtons(const UINT* ids, int count) {
    m_elements.clear();
    int image = 0;
    for (int i = 0; i < count; ++i) {
        const UINT id = ids ? ids[i] : 0;
        if (id == ID_SEPARATOR) m_elements.push_back({id, TBBS_SEPARATOR, kSeparatorWidth});
        else m_elements.push_back({id, TBBS_BUTTON, image++});
    }
    if (m_pDockSite) m_pDockSite->RecalcLayout();
    return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT id) { return LoadToolBar(MAKEINTRESOURCE(id)); }

// The resource is a run of words: version, picture width, picture height, count, then the ids. The
// eight-byte minimum is checked before the count is read. On failure the present buttons stay as
// they were.
BOOL CToolBar::LoadToolBar(LPCSTR name) {
    HINSTANCE resources = AfxGetResourceHandle();
    HRSRC found = ::FindResourceA(resources, name, kRtToolBar);
    HGLOBAL loaded = found ? ::LoadResource(resources, found) : nullptr;
    const auto* data = static_cast<const BYTE*>(loaded ? ::LockResource(loaded) : nullptr);
    const DWORD size = found ? ::SizeofResource(resources, found) : 0;
    if (!data || size < 8 || WordAt(data, 0) != kToolBarVersion) return FALSE;
    const WORD count = WordAt(data, 3);
    // Five ids, for instance, need 8 + 10 = 18 bytes.
    if (size < 8u + 2u * count) return FALSE;  // a truncated list is refused, not read past
    std::vector<UINT> ids(count);
    for (WORD i = 0; i < count; ++i) ids[i] = WordAt(data, 4 + i);
    const CSize image(WordAt(data, 1), WordAt(data, 2));
    // The extra 7 pixels leave room for the edge and the pressed shift: a 16 by 15 picture gives a
    // 23 by 22 button.
    SetSizes(CSize(image.cx + 7, image.cy + 7), image);
    SetButtons(ids.data(), count);
    LoadBitmap(name);  // a bar without pictures is still a bar
    return TRUE;
}

BOOL CToolBar::SetBitmap(HBITMAP bitmap) {
    if (!bitmap) return FALSE;
    // Setting the same bitmap again must not delete it.
    if (m_hbmImageWell && m_hbmImageWell != bitmap) ::DeleteObject(m_hbmImageWell);
    m_hbmImageWell = bitmap;
    if (m_hWnd) Invalidate();
    return TRUE;
}

void CToolBar::SetSizes(SIZE button, SIZE image) {
    m_sizeButton = button;
    m_sizeImage = image;
    if (m_pDockSite && m_hWnd) m_pDockSite->RecalcLayout();
}

// An index out of range throws; a negative one becomes a huge unsigned value and throws too.
UINT CToolBar::GetItemID(int index) const { return m_elements.at(static_cast<size_t>(index)).id; }

int CToolBar::CommandToIndex(UINT id) const {
    for (size_t i = 0; i < m_elements.size(); ++i)
        if (m_elements[i].id == id && !(m_elements[i].style & TBBS_SEPARATOR)) return static_cast<int>(i);
    return -1;
}

UINT CToolBar::GetButtonStyle(int index) const { return m_elements.at(static_cast<size_t>(index)).style; }

// Repaints just this button and does not lay the bar out again. Turning a button into a separator
// or back belongs in SetButtonInfo, which does.
void CToolBar::SetButtonStyle(int index, UINT style) {
    m_elements.at(static_cast<size_t>(index)).style = style;
    if (m_hWnd) {
        CRect r;
        GetItemRect(index, r);
        ::InvalidateRect(m_hWnd, r, TRUE);
    }
}

void CToolBar::GetButtonInfo(int index, UINT& id, UINT& style, int& image) const {
    const Element& e = m_elements.at(static_cast<size_t>(index));
    id = e.id;
    style = e.style;
    image = e.image;
}

void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int image) {
    Element& e = m_elements.at(static_cast<size_t>(index));
    // The layout changes when an element becomes or stops being a separator, or when a separator
    // gets a new width. A button's new picture needs only a repaint.
    const bool resized = ((e.style ^ style) & TBBS_SEPARATOR) || ((style & TBBS_SEPARATOR) && e.image != image);
    e = Element{id, style, image};
    if (!m_hWnd) return;
    if (resized && m_pDockSite) m_pDockSite->RecalcLayout();
    Invalidate();
}

// --- layout -----------------------------------------------------------------

int CToolBar::ElementLength(const Element& e, bool horz) const {
    if (e.style & TBBS_SEPARATOR) return e.image > 0 ? e.image : kSeparatorWidth;
    return horz ? m_sizeButton.cx : m_sizeButton.cy;
}

// Lays the elements out in rows when horz is set, otherwise in a single column. A wrapWidth of 0
// means one unbroken row; otherwise it is the whole width, borders included.
CToolBar::Placement CToolBar::Place(bool horz, int wrapWidth) const {
    Placement p;
    int x = m_cxLeftBorder, y = m_cyTopBorder, right = x, bottom = y;
    const int rowLimit = wrapWidth > 0 ? wrapWidth - m_cxRightBorder : 0;
    for (const Element& e : m_elements) {
        const int length = ElementLength(e, horz);
        const bool separator = e.style & TBBS_SEPARATOR;
        if (!horz) {
            p.items.emplace_back(m_cxLeftBorder, y, m_cxLeftBorder + m_sizeButton.cx, y + length);
            y += length;
            right = m_cxLeftBorder + m_sizeButton.cx;
            bottom = y;
            continue;
        }
        // The test against the left border keeps an element wider than the limit in its row
        // instead of leaving an empty row before it. With no borders, 23-pixel buttons and a width
        // of 50, the third would end at 69 and starts a new row.
        if (rowLimit > 0 && x > m_cxLeftBorder && x + length > rowLimit) {
            // A new row; a separator at the break is the break itself.
            x = m_cxLeftBorder;
            y += m_sizeButton.cy;
            if (separator) {
                // The empty rectangle keeps the items in step with the elements; without it every
                // later index would be off by one.
                p.items.emplace_back(x, y, x, y);
                continue;
            }
        }
        p.items.emplace_back(x, y, x + length, y + m_sizeButton.cy);
        x += length;
        right = std::max(right, x);
        bottom = std::max(bottom, y + m_sizeButton.cy);
    }
    // An empty horizontal bar still takes the height of one button.
    if (m_elements.empty()) bottom = horz ? y + m_sizeButton.cy : y;
    p.size = CSize(right + m_cxRightBorder, bottom + m_cyBottomBorder);
    return p;
}

// A floating bar wraps at its last committed width; a docked one is a single row or column.
CToolBar::Placement CToolBar::CurrentPlacement() const {
    if (IsFloating()) return Place(true, m_nMRUWidth);
    return Place(IsHorizontal() || !(m_dwStyle & CBRS_ORIENT_VERT), 0);
}

void CToolBar::GetItemRect(int index, LPRECT rect) const {
    *rect = CurrentPlacement().items.at(static_cast<size_t>(index));
}

CSize CToolBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    CSize size = Place(horz != FALSE, 0).size;
    // Stretching replaces the long side alone: the width of a row, the height of a column.
    if (stretch) (horz ? size.cx : size.cy) = 32767;
    return size;
}

// Docked modes take the fixed layout. For a floating bar, length is a height with LM_LENGTHY, is
// ignored with LM_MRUWIDTH, and is otherwise the width to wrap at.
CSize CToolBar::CalcDynamicLayout(int length, DWORD mode) {
    if (mode & (LM_HORZDOCK | LM_VERTDOCK))
        return CalcFixedLayout((mode & LM_STRETCH) != 0, (mode & LM_HORZDOCK) != 0);
    int width;
    if (mode & LM_MRUWIDTH) {
        width = m_nMRUWidth;
    } else if (mode & LM_LENGTHY) {
        // The narrowest rows whose height fits `length`.
        const int widest = Place(true, 0).size.cx;
        width = widest;
        // Tries widths from one button upwards in steps of half a button plus one, 12 pixels for a
        // 23-pixel button. If no width fits the height, the single row stays.
        for (int w = m_cxLeftBorder + m_sizeButton.cx + m_cxRightBorder; w < widest; w += m_sizeButton.cx / 2 + 1)
            if (Place(true, w).size.cy <= length) {
                width = w;
                break;
            }
    } else {
        width = length;
    }
    Placement p = Place(true, width);
    // Stores the width the rows really took, not the one asked for.
    if (mode & LM_COMMIT) m_nMRUWidth = p.size.cx;
    return p.size;
}

// --- painting ---------------------------------------------------------------

void CToolBar::DrawButton(CDC* dc, int index, const CRect& r) const {
    const Element& e = m_elements[static_cast<size_t>(index)];
    const COLORREF light = afxData.clrBtnHilite, dark = afxData.clrBtnShadow;
    const bool down = e.style & (TBBS_CHECKED | TBBS_PRESSED);
    CRect face = r;
    // Swapping the light and dark edges makes the button look sunken; the picture moves one pixel
    // with it.
    dc->Draw3dRect(&face, down ? dark : light, down ? light : dark);
    if (!m_hbmImageWell || e.image < 0) return;
    const int shift = down ? 1 : 0;
    const CPoint at(r.left + (r.Width() - m_sizeImage.cx) / 2 + shift, r.top + (r.Height() - m_sizeImage.cy) / 2 + shift);
    if (e.style & TBBS_DISABLED) {
        DrawEmbossedImage(dc, e.image, at);
        return;
    }
    CDC images;
    images.CreateCompatibleDC(dc);
    HGDIOBJ old = images.SelectObject(reinterpret_cast<HGDIOBJ>(m_hbmImageWell));
    // Pictures stand side by side in the well: number 2 at 16 pixels wide starts at x = 32.
    dc->BitBlt(at.x, at.y, m_sizeImage.cx, m_sizeImage.cy, &images, e.image * m_sizeImage.cx, 0, SRCCOPY);
    // The well must be deselected before the memory DC goes, because the bar keeps using it and
    // deletes it later.
    images.SelectObject(old);
}

// A disabled button's picture: its dark half (the outline and the ink, not
// the face-coloured background or light fills) in the highlight colour one
// pixel down and right, then in the shadow colour on top, so the picture
// looks pressed into the face.
void CToolBar::DrawEmbossedImage(CDC* dc, int image, CPoint at) const {
    int width = 0, height = 0, stride = 0;
    const uint32_t* pixels = platform::BitmapPixels(m_hbmImageWell, &width, &height, &stride);
    if (!pixels) return;
    const COLORREF face = afxData.clrBtnFace;
    std::vector<CPoint> ink;
    for (int row = 0; row < std::min<int>(m_sizeImage.cy, height); ++row)
        for (int col = 0; col < m_sizeImage.cx; ++col) {
            const int x = image * m_sizeImage.cx + col;
            // The well may hold fewer pictures than the bar has buttons, so reading stops at its
            // right edge.
            if (x >= width) break;
            // The stride is in bytes and a pixel takes four, hence the division.
            const uint32_t p = pixels[static_cast<size_t>(row) * static_cast<size_t>(stride / 4) + static_cast<size_t>(x)];
            // COLORREF keeps red in its low byte while the pixel has it at bit 16, so the value is
            // rebuilt before it is compared with the face colour.
            const COLORREF colour = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            // The sum runs from 0 to 765, so 384 is about half way: black counts as ink, and a
            // grey of 128 in all three channels just does not.
            const int lightness = GetRValue(colour) + GetGValue(colour) + GetBValue(colour);
            if (colour != face && lightness < 384) ink.emplace_back(col, row);
        }
    // Two full passes are needed: in a single one, the highlight of a later point could cover the
    // shadow of an earlier one.
    for (const CPoint& p : ink) ::SetPixel(dc->m_hDC, at.x + p.x + 1, at.y + p.y + 1, afxData.clrBtnHilite);
    for (const CPoint& p : ink) ::SetPixel(dc->m_hDC, at.x + p.x, at.y + p.y, afxData.clrBtnShadow);
}

void CToolBar::DoPaint(CDC* dc) {
    CControlBar::DoPaint(dc);
    // Taken once for the whole paint, since GetItemRect would lay out the entire bar again for
    // every button.
    const Placement p = CurrentPlacement();
    for (int i = 0; i < GetCount(); ++i) {
        const CRect& r = p.items[static_cast<size_t>(i)];
        if (!(GetButtonStyle(i) & TBBS_SEPARATOR) && !r.IsRectEmpty()) DrawButton(dc, i, r);
    }
}

// --- input ------------------------------------------------------------------

int CToolBar::HitTestElement(CPoint point) const {
    // Finds disabled buttons too, but gives -1 for separators and the border.
    const Placement p = CurrentPlacement();
    for (size_t i = 0; i < p.items.size(); ++i)
        if (p.items[i].PtInRect(point)) return (m_elements[i].style & TBBS_SEPARATOR) ? -1 : static_cast<int>(i);
    return -1;
}

int CToolBar::HitTest(CPoint point) const {
    const int i = HitTestElement(point);
    return i >= 0 && !(GetButtonStyle(i) & TBBS_DISABLED) ? i : -1;
}

// Uses the test that includes disabled buttons, so they have tips as well. The text is not given
// here: the callback value makes the tip ask for it when it is shown.
INT_PTR CToolBar::OnToolHitTest(CPoint point, TOOLINFOA* info) const {
    const int i = HitTestElement(point);
    if (i < 0) return -1;
    if (info) {
        info->hwnd = m_hWnd;
        info->uId = GetItemID(i);
        info->rect = CurrentPlacement().items[static_cast<size_t>(i)];
        info->lpszText = LPSTR_TEXTCALLBACKA;
    }
    return GetItemID(i);
}

void CToolBar::OnLButtonDown(UINT flags, CPoint point) {
    m_iButtonCapture = HitTest(point);
    if (m_iButtonCapture < 0) {
        // A disabled button is an element but not a hit, so a press on it does nothing and starts
        // no drag.
        if (HitTestElement(point) < 0) CControlBar::OnLButtonDown(flags, point);  // the border: a drag
        return;
    }
    SetButtonStyle(m_iButtonCapture, GetButtonStyle(m_iButtonCapture) | TBBS_PRESSED);
    ::SetCapture(m_hWnd);
}

void CToolBar::OnLButtonUp(UINT flags, CPoint point) {
    // A drag belongs to the base class, which has to see the release to finish it.
    if (IsDragging()) {
        CControlBar::OnLButtonUp(flags, point);
        return;
    }
    const int pressed = m_iButtonCapture;
    // Cleared before the command is sent, because its handler runs inside SendMessage and may take
    // further mouse input.
    m_iButtonCapture = -1;
    if (pressed < 0) return;
    ::ReleaseCapture();
    SetButtonStyle(pressed, GetButtonStyle(pressed) & ~TBBS_PRESSED);
    // A button that was disabled while held down no longer counts as a hit, so it sends nothing
    // either.
    if (HitTest(point) != pressed) return;  // released elsewhere: no command
    // The dock site comes first, because the parent frame of a floating bar may be the small frame
    // that holds it.
    CFrameWnd* target = m_pDockSite ? m_pDockSite : GetParentFrame();
    if (target) target->SendMessage(WM_COMMAND, GetItemID(pressed), 0);
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
    ToolCmdUI ui(this);
    ui.m_nIndexMax = static_cast<UINT>(GetCount());
    for (int i = 0; i < GetCount(); ++i) {
        if (GetButtonStyle(i) & TBBS_SEPARATOR) continue;
        // ToolCmdUI finds its button through this index, so it must be set before DoUpdate calls
        // the handlers.
        ui.m_nIndex = static_cast<UINT>(i);
        ui.m_nID = GetItemID(i);
        ui.DoUpdate(target, disableIfNoHandler);
    }
}
