/*
 * Runs a form modally in a dialog sized to the largest extent its pages need. FormRunInDialog is
 * the way in, and InstallFormDialog hands it to the core as a hook. OnInitDialog clones the
 * caller's view, measures the layout, adds tabs for several pages, then creates the pane and makes
 * it current. Tab choices come back through WindowProc as page switches. OK and Cancel meet in
 * Close, which undoes the set-up in reverse. While the dialog runs, the shared
 * FormDialogViewWindow names its pane.
 */
#include "form_dialog.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "child_window.h"
#include "design/mouse/form_pages.h"
#include "layout/layouts.h"
#include "layout/units.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "message_box.h"
#include "pane/view_pane.h"
#include "platform/win_dialogs.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "tab_box.h"
#include "view_context.h"
#include "app_state.h"
#include "VLMRES_ids.h"

namespace views {

namespace {

// A form's script event when its dialog closes.
constexpr int kEventDialogClosed = 30001;
constexpr int32_t kPanelMargin = 4480;
// The tab box's height in dialog units.
constexpr int kTabHeightDialogUnits = 14;

// The first rectangle replaces the zeroed start value, so the origin is not counted as part of the
// union.
void Unite(LRect* all, bool* any, const LRect& r) {
    if (!*any) {
        *all = r;
        *any = true;
        return;
    }
    all->left = std::min(all->left, r.left);
    all->top = std::min(all->top, r.top);
    all->right = std::max(all->right, r.right);
    all->bottom = std::max(all->bottom, r.bottom);
}

// Rounds up, so a partly covered pixel is still included; negative lengths count as 0. The product
// is taken in 64 bits because units times dpi can exceed 32. Half an inch at 96 dpi gives 48.
int32_t Pixels(int32_t units, int dpi) {
    return static_cast<int32_t>((int64_t{std::max(0, units)} * dpi + kUnitsPerInch - 1) / kUnitsPerInch);
}

}  // namespace

// Only the union's right and bottom edges set the size, so blank space left of or above the
// objects counts: an object from 1 to 2 inches across needs 192 pixels at 96 dpi without margins.
// A null or empty layout gets the minimum size.
SIZE FormDialogArea(LayoutRecord* l, int dpi) {
    LRect all{};
    bool any = false;
    if (l) {
        const int32_t marginRight = std::max(0, l->page.right - l->content.right);
        const int32_t marginBottom = std::max(0, l->page.bottom - l->content.bottom);
        const uint16_t shown = l->currentPage ? l->currentPage : 1;
        const uint16_t pages = std::max<uint16_t>(1, l->pageCount);
        for (uint16_t p = 1; p <= pages; ++p) {
            // Selecting a page puts its objects in l->current, which the loop below reads; a page
            // that can't be selected adds nothing.
            if (!LayoutSelectPage(l, p)) continue;
            // Objects form a list linked by index: 0 ends it, and the capacity check stops at an
            // index outside the array.
            for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
                LRect r = l->current.objects[i].rect;
                r.right += marginRight;
                r.bottom += marginBottom;
                Unite(&all, &any, r);
            }
            for (uint16_t c = 0; l->root && c < l->root->childCount; ++c) {
                const PartRecord* child = l->root->children[c];
                // A panel with page 0 belongs to every page; others count only on their own.
                if (!child || (child->page && child->page != p)) continue;
                LRect r = child->rect;
                r.right += kPanelMargin;
                r.bottom += kPanelMargin;
                Unite(&all, &any, r);
            }
        }
        LayoutSelectPage(l, shown);
    }
    return SIZE{std::max(kFormDialogMinWidth, Pixels(any ? all.right : 0, dpi)),
                std::max(kFormDialogMinHeight, Pixels(any ? all.bottom : 0, dpi))};
}

std::string FormDialogTabLabel(const LayoutRecord* l, uint16_t page) {
    if (l && page >= 1 && page <= kMaxPages) {
        // The page shown may have its name in l->current; without one there, the entry in pages is
        // used.
        const char* name = page == l->currentPage && l->current.pageName ? l->current.pageName
                                                                         : l->pages[page - 1].pageName;
        if (name && *name) return name;
    }
    // Unnamed pages, a null layout and page numbers out of range all get the numbered text.
    std::string format = app::UtilLoadText(VSTA_STR_PAGE);
    if (format.empty()) format = "Page %d";
    char text[64];
    std::snprintf(text, sizeof text, format.c_str(), static_cast<int>(page));
    return text;
}

AFormDlg::AFormDlg(HGLOBAL callerView, CWnd* parent, HGLOBAL layout)
    : ASuperDialog(IDD_FORM_VIEW, parent), caller_(callerView), layout_(layout) {}

BOOL AFormDlg::OnInitDialog() {
    ASuperDialog::OnInitDialog();
    // The clone needs the dialog's window, so it is made here and not in the constructor.
    view_ = ViewInstanceClone(caller_, m_hWnd);
    auto* v = view_ ? static_cast<ViewInstance*>(GlobalLock(view_)) : nullptr;
    if (v && layout_) v->layout = layout_;
    auto* l = v && v->layout ? static_cast<LayoutRecord*>(GlobalLock(v->layout)) : nullptr;
    // Without a view or layout the dialog ends with -1, which differs from both IDOK and IDCANCEL.
    if (!v || !l) {
        if (l) GlobalUnlock(v->layout);
        if (v) GlobalUnlock(view_);
        EndModal(-1);
        return TRUE;
    }
    v->dialogFlags |= kViewInDialog;
    HDC screen = ::GetDC(m_hWnd);
    const int dpi = screen ? std::max(1, ::GetDeviceCaps(screen, LOGPIXELSX)) : 96;
    if (screen) ::ReleaseDC(m_hWnd, screen);
    const SIZE area = FormDialogArea(l, dpi);
    const uint16_t pages = std::max<uint16_t>(1, l->pageCount);
    RECT tabRect{0, 0, 0, kTabHeightDialogUnits};
    ::MapDialogRect(m_hWnd, &tabRect);
    // With one page the height is 0, so the pane starts at the top edge.
    const int tabHeight = pages > 1 ? tabRect.bottom : 0;

    // The frame around the form's area, centred on the screen.
    RECT frame{0, 0, area.cx, area.cy + tabHeight};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)));
    // The adjusted frame starts at negative coordinates: with a 3 pixel border, left is -3 and
    // right is area.cx + 3, so the width is area.cx + 6.
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    ::MoveWindow(m_hWnd, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2, (::GetSystemMetrics(SM_CYSCREEN) - height) / 2,
                 width, height, FALSE);

    if (pages > 1) {
        tabs_ = ::CreateWindowExA(0, TABBOX_CLASS_NAME, "", kFormDialogTabStyle, 0, 0, area.cx, tabHeight, m_hWnd,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(kFormDialogTabsId)), nullptr, nullptr);
        if (tabs_) {
            ::SendMessageA(tabs_, WM_SETFONT, ::SendMessageA(m_hWnd, WM_GETFONT, 0, 0), FALSE);
            // Labels go in page order, so entry n stands for page n + 1; WindowProc and the first
            // selection below rely on that.
            for (uint16_t p = 1; p <= pages; ++p)
                ::SendMessageA(tabs_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FormDialogTabLabel(l, p).c_str()));
        }
    }
    // A remembered page of 0 or past the last page falls back to page 1. It is read here because
    // the layout is unlocked next.
    const uint16_t remembered = l->rememberedPage >= 1 && l->rememberedPage <= pages ? l->rememberedPage : 1;
    GlobalUnlock(v->layout);
    GlobalUnlock(view_);

    pane_ = ::CreateWindowExA(0, kViewPaneClassName, "", WS_CHILD | WS_VISIBLE, 0, tabHeight, area.cx, area.cy,
                              m_hWnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(app::kViewPaneId)), nullptr,
                              nullptr);
    // Names the dialog's window, for which the view was cloned, as the pane's owner. This comes
    // before the pane is made current.
    if (pane_) ::SetPropA(pane_, kPaneOwnerProp, m_hWnd);
    // View commands go to the dialog's view while it runs.
    app::FormDialogViewWindow() = pane_;
    app::ViewMakeCurrent(pane_);
    if (pane_) FormGotoPage(pane_, remembered);
    if (tabs_) ::SendMessageA(tabs_, LB_SETCURSEL, remembered - 1, 0);
    return TRUE;
}

LRESULT AFormDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETDLGCODE) return DLGC_WANTTAB;
    // Choosing a tab shows its page.
    if (message == WM_COMMAND && tabs_ && LOWORD(wParam) == kFormDialogTabsId && HIWORD(wParam) == TBXN_SELCHANGE) {
        // Without a selection the answer is negative and the page stays.
        const auto chosen = static_cast<int>(::SendMessageA(tabs_, LB_GETCURSEL, 0, 0));
        if (chosen >= 0 && pane_) {
            // The page switch works on the dialog's view, so its pane is made current first.
            app::ViewMakeCurrent(pane_);
            FormGotoPage(pane_, static_cast<uint16_t>(chosen + 1));
        }
        return 0;
    }
    return ASuperDialog::WindowProc(message, wParam, lParam);
}

// The order matters: the pane must be current when the event is raised, and its window goes before
// the view it shows is freed. Cleared handles make each part run once.
void AFormDlg::Close(int result) {
    if (pane_) {
        // Cleared only while it still names this pane, so a pane set by someone else keeps its
        // place.
        if (app::FormDialogViewWindow() == pane_) app::FormDialogViewWindow() = nullptr;
        app::ViewMakeCurrent(pane_);
        if (const auto raise = InstalledPaneServices().raiseLayoutEvent) raise(kEventDialogClosed, 0, 0);
        app::ViewReleaseCurrent();
        ::DestroyWindow(pane_);
        pane_ = nullptr;
    }
    if (view_) {
        ViewInstanceFree(view_);
        view_ = nullptr;
    }
    EndModal(result);
}

// Both ways out go through Close, so the form gets its closing event either way and only the end
// code differs.
void AFormDlg::OnOK() { Close(IDOK); }
void AFormDlg::OnCancel() { Close(IDCANCEL); }

INT_PTR FormRunInDialog(HGLOBAL callerView, CWnd* parent, HGLOBAL layout) {
    // The view current before the dialog is current again after it.
    HWND before = app::CurrentView().window;
    AFormDlg dialog(callerView, parent, layout);
    // Returns after Close has released the current view, so the earlier window has to be made
    // current again.
    const INT_PTR result = dialog.DoModal();
    app::ViewMakeCurrent(before);
    return result;
}

void InstallFormDialog() {
    FormDialogHooks hooks;
    hooks.run = [](HWND window, HGLOBAL layout) { return FormRunInDialog(ViewGetWindowState(window), nullptr, layout); };
    // The dialog's window holds the view; closing it ends the dialog.
    hooks.close = [](void* view) {
        // Posted, not sent, so the caller finishes with the view before OnCancel runs Close and
        // frees it. The run then returns IDCANCEL.
        if (HWND dialog = static_cast<ViewInstance*>(view)->pane) ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    InstallFormDialogHooks(hooks);
}

}  // namespace views
