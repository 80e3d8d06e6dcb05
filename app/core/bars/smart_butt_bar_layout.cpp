// ASmartButtBar's layouts: the layout resources, the mode's layout and
// strip, and the image well rebuilt with the buttons' labels.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/win_gdi.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "resource_tables.h"
#include "smart_butt_bar.h"

namespace app {

namespace {

constexpr UINT kLayoutDesign = 26977, kLayoutFindRun = 26978, kLayoutFind = 26979, kLayoutBrowse = 26980;
constexpr UINT kBitmapDesign = 27197, kBitmapFindRun = 27198, kBitmapBrowse = 27199, kBitmapFind = 27200;
constexpr UINT kStrComboWidth = 13;
// Stands for no valid layout. Held in m_nCurrentLayout, it makes the next LoadLayout build; given
// to ReloadLayout, it asks for a repaint only.
constexpr int kForceReload = -666;
constexpr int kReloadComboWidth = 250;

}  // namespace

bool ReadToolBarLayout(UINT id, std::vector<ToolBarResourceEntry>& entries) {
    entries.clear();
    try {
        ASmartButtBarRes layout(static_cast<int>(id));
        // The loop below stops only at the end entry, so its presence is checked before stepping.
        if (!layout.HasEndEntry()) return false;
        for (; !layout.IsEnd(); layout.StepForward(1))
            entries.push_back({layout.Command(), layout.Kind(), layout.HasImage(), layout.Label()});
        return true;
    } catch (AException*) {
        return false;  // no such layout in the language bundle
    }
}

// Bit 0x4 is tested first and outweighs 0x8, and 0x10 counts only together with 0x4. So 0x14 gives
// 26978, 0x0C gives 26979, 0x08 gives 26977 and 0x10 alone gives 26980.
UINT ToolBarLayoutForMode(uint32_t viewMode) {
    if (viewMode & 0x4) return (viewMode & 0x10) ? kLayoutFindRun : kLayoutFind;
    return (viewMode & 0x8) ? kLayoutDesign : kLayoutBrowse;
}

// Must branch exactly as ToolBarLayoutForMode does, because BuildLayout cuts the strip by the
// number of buttons in the layout.
UINT ToolBarBitmapForMode(uint32_t viewMode) {
    if (viewMode & 0x4) return (viewMode & 0x10) ? kBitmapFindRun : kBitmapFind;
    return (viewMode & 0x8) ? kBitmapDesign : kBitmapBrowse;
}

void ASmartButtBar::SelectForMode(uint32_t viewMode) {
    // Stored before the early return, since a change of system colours rebuilds from this word
    // even when the layout stayed the same.
    m_viewMode = viewMode;
    const int layout = static_cast<int>(ToolBarLayoutForMode(viewMode));
    if (layout == m_nCurrentLayout) return;
    // The strip has to be loaded first: BuildLayout cuts its pictures from the current image well.
    if (LoadBitmap(ToolBarBitmapForMode(viewMode))) LoadLayout(layout);
}

BOOL ASmartButtBar::LoadLayout(int id) {
    if (id == m_nCurrentLayout) return TRUE;
    return BuildLayout(id, false);
}

BOOL ASmartButtBar::ReloadLayout(int id) {
    // Set before building, so a failed rebuild leaves no layout marked as current and the next
    // request tries again.
    m_nCurrentLayout = kForceReload;
    if (id == kForceReload) {
        if (m_hWnd) Invalidate(TRUE);
        return TRUE;
    }
    return BuildLayout(id, true);
}

// Works in two passes over the entries: the first finds a cell width that fits the widest label,
// the second paints a new well and fills m_elements. The new well then replaces the strip, and the
// combos are placed from the finished elements.
BOOL ASmartButtBar::BuildLayout(int id, bool reload) {
    HINSTANCE bundle = AfxGetResourceHandle();
    std::vector<ToolBarResourceEntry> entries;
    if (!ReadToolBarLayout(static_cast<UINT>(id), entries) || !m_hbmImageWell) return FALSE;
    const int buttons = static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                                       [](const ToolBarResourceEntry& e) { return e.kind == kEntryButton; }));
    int wellWidth = 0, wellHeight = 0, stride = 0;
    if (!platform::BitmapPixels(m_hbmImageWell, &wellWidth, &wellHeight, &stride)) return FALSE;
    const int H = wellHeight;
    // All button entries share the strip's width, those without a picture included: 160 pixels and
    // 10 buttons give 16. Without buttons the present image width stands in and avoids a division
    // by zero.
    const int W = buttons > 0 ? wellWidth / buttons : m_cxImage;
    if (!m_hLabelFont) {
        char face[64] = {};
        ::LoadStringA(bundle, kStrFontFace, face, sizeof face);
        m_hLabelFont = ::CreateFontA(H - 4, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, VARIABLE_PITCH | FF_SWISS, face);
    }

    // The cell: wide enough for each label beside its image.
    HDC screen = ::GetDC(nullptr);
    HDC measure = ::CreateCompatibleDC(screen);
    HDC source = ::CreateCompatibleDC(screen);
    HGDIOBJ oldFont = ::SelectObject(measure, m_hLabelFont);
    auto label = [bundle](const ToolBarResourceEntry& e, char* text, int size) {
        return e.label ? ::LoadStringA(bundle, e.label, text, size) : 0;
    };
    int C = W;
    for (const ToolBarResourceEntry& e : entries) {
        char text[128];
        if (e.kind != kEntryButton || label(e, text, sizeof text) <= 0) continue;
        // DT_CALCRECT draws nothing and only widens this rectangle to the text.
        RECT r{0, 0, 0, H - 2};
        ::DrawTextA(measure, text, -1, &r, DT_SINGLELINE | DT_BOTTOM | DT_CALCRECT);
        // With W 16 and a label 40 wide beside a picture, the cell becomes 40 + 16 + 1 = 57;
        // without a picture 41 is enough. All cells share the largest width.
        C = std::max(C, static_cast<int>(r.right - r.left) + (e.hasImage ? W : 0) + 1);
    }
    // For a cell of 57 by 16 the buttons are 61 by 22. The sizes must be set before GetItemRect is
    // asked for the slots below.
    SetSizes(CSize(C + 4, H + 6), CSize(C, H));

    // The new well: each button's picture and label in a cell of its own.
    HBITMAP well = ::CreateCompatibleBitmap(screen, std::max(1, C * buttons), H);
    ::ReleaseDC(nullptr, screen);
    if (!well) {
        ::SelectObject(measure, oldFont);
        ::DeleteDC(measure);
        ::DeleteDC(source);
        return FALSE;
    }
    // The device context that measured the labels now paints, so the label font is still selected.
    // The former objects are kept to be put back, because a bitmap or font must not be deleted
    // while it is selected.
    HGDIOBJ oldWell = ::SelectObject(measure, well);
    HGDIOBJ oldSource = ::SelectObject(source, m_hbmImageWell);
    const RECT all{0, 0, C * buttons, H};
    HBRUSH face = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
    ::FillRect(measure, &all, face);
    ::DeleteObject(face);
    ::SetBkMode(measure, TRANSPARENT);
    ::SetTextColor(measure, RGB(0, 0, 0));
    // A new layout may lack the old one's controls, so all children are hidden and those with a
    // slot are shown again later. A reload keeps the same controls and leaves them visible.
    if (!reload && m_hWnd)
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            ::ShowWindow(child, SW_HIDE);

    char widthText[16] = {};
    ::LoadStringA(bundle, kStrComboWidth, widthText, sizeof widthText);
    // A width text of "120" gives 120; a missing or negative one gives 0.
    const int slotWidth = reload ? kReloadComboWidth : std::max(0, std::atoi(widthText));
    m_elements.clear();
    m_controlSlots.clear();
    int button = 0, picture = 0;
    for (const ToolBarResourceEntry& e : entries) {
        // Going through 16 unsigned bits stops sign extension: a stored -2 becomes 65534 and not
        // 0xFFFFFFFE.
        const UINT command = static_cast<UINT>(static_cast<uint16_t>(e.command));
        if (e.kind == kEntrySeparator) {
            m_elements.push_back({command, kToolSeparator, m_cxDefaultGap + 2 * m_cxSharedBorder});
        } else if (e.kind == kEntryControl) {
            // The list's size before the push is the index the slot is about to get.
            m_controlSlots.push_back(static_cast<int>(m_elements.size()));
            m_elements.push_back({command, kToolControl, slotWidth});
        } else {
            const int cell = button * C;
            // Pictures are counted apart from cells, since buttons without one use up no picture.
            // If the second of three buttons has none, the third is painted in cell 2 from picture
            // 1.
            if (e.hasImage) ::BitBlt(measure, cell, 0, W, H, source, W * picture++, 0, SRCCOPY);
            char text[128];
            if (label(e, text, sizeof text) > 0) {
                // The label starts right of the picture, or is centred over the whole cell when
                // there is none.
                RECT r{cell + (e.hasImage ? W : 0), 0, cell + C, H - 2};
                ::DrawTextA(measure, text, -1, &r, DT_SINGLELINE | DT_BOTTOM | (e.hasImage ? 0 : DT_CENTER));
            }
            // The image index is the button's cell in the new well, so it advances for buttons
            // alone and not for separators or slots.
            m_elements.push_back({command, 0, button++});
        }
    }
    ::SelectObject(source, oldSource);
    ::SelectObject(measure, oldWell);
    ::SelectObject(measure, oldFont);
    ::DeleteDC(source);
    ::DeleteDC(measure);
    ::DeleteObject(m_hbmImageWell);
    m_hbmImageWell = well;
    for (int index : m_controlSlots) {
        CRect slot;
        GetItemRect(index, slot);
        const Element& e = m_elements[static_cast<size_t>(index)];
        if (!PlaceFindCombo(e.id, slot, e.image, H, reload)) return FALSE;
    }
    // Set only after every slot has its combo. A build that fails earlier never records this id,
    // so asking for it again is not taken as already done.
    m_nCurrentLayout = id;
    PlaceControls();
    // The new cell width and entries change the bar's length, so the frame has to divide its space
    // again.
    if (m_pDockSite && m_hWnd) m_pDockSite->RecalcLayout();
    if (m_hWnd) Invalidate(TRUE);
    return TRUE;
}

}  // namespace app
