/*
 * Shows the tab order as small child windows laid over the objects of the view, each painting its
 * object's number, and lets the user change the order through them. A click on a label opens an
 * edit for a new number, or appends the object if it is out of the chain; a double click empties
 * the chain. Numbers are computed from the chain at each paint, so a change of order is followed
 * by a repaint of the labels. ViewShowTabOrder and ViewHideTabOrder bracket the display, and the
 * second relies on the outside marks and the window property left by the first.
 */
#include "tab_labels.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "document_records.h"
#include "field_edit.h"
#include "field_edit_window.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "platform/win_controls.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "tab_chain.h"
#include "view_context.h"

namespace views {

namespace {

// Byte offsets into the window's extra memory, which RegisterTabLabelClass sizes for exactly these
// two pointer-wide values.
constexpr int kWordObject = 0;
constexpr int kWordNumberEdit = static_cast<int>(sizeof(LONG_PTR));
// Set on the view window when showing the tab order turned the blank layout option on, so that
// hiding it turns the option off again.
constexpr char kOptionWasClearProp[] = "TabOrderBlankWasClear";


HWND ViewWindow() {
    return ViewPaneOf(ObjCurrentView());
}

uint16_t ObjectOf(HWND label) { return static_cast<uint16_t>(GetWindowLongPtrA(label, kWordObject)); }
HWND NumberEditOf(HWND label) { return reinterpret_cast<HWND>(GetWindowLongPtrA(label, kWordNumberEdit)); }
void SetNumberEdit(HWND label, HWND edit) { SetWindowLongPtrA(label, kWordNumberEdit, reinterpret_cast<LONG_PTR>(edit)); }

// Every counted object of the page, groups through their members.
template <typename F>
void ForCounted(F&& f) {
    LayoutRecord* l = ObjCurrentLayout();
    if (!l || !l->current.objects) return;
    LayoutPageEntry& p = l->current;
    uint16_t n = 0;
    // The next index is read after f returns, so f must leave the page's object list in place.
    for (uint16_t i = p.firstObject; i && i < p.capacity && n++ < kMaxPageObjects; i = p.objects[i].next)
        if (!ObjIsGroup(&p.objects[i]) && TabOrderCounts(p.objects[i])) f(i);
}

// The label's place: the object's top-left corner with its frame, in pixels.
POINT LabelCorner(ObjSlot* s) {
    LRect r{};
    ObjSend(s, OM_GETRECT, 0x40 | 0x1, reinterpret_cast<LPARAM>(&r));
    POINT p{r.left, r.top};
    HWND view = ViewWindow();
    if (HDC dc = view ? GetDC(view) : nullptr) {
        // The rectangle is in 1/1440 inch: at 96 dots per inch, 720 becomes 48 pixels.
        p.x = r.left * GetDeviceCaps(dc, LOGPIXELSX) / 1440;
        p.y = r.top * GetDeviceCaps(dc, LOGPIXELSY) / 1440;
        ReleaseDC(view, dc);
    }
    return p;
}

HWND CreateLabel(uint16_t index) {
    HWND view = ViewWindow();
    ObjSlot* s = ObjCurrentSlot(index);
    if (!view || !s || !RegisterTabLabelClass()) return nullptr;
    // Asking twice for the same object gives back the first label instead of stacking a second one
    // on it.
    if (HWND existing = TabLabelWindow(index)) return existing;
    const POINT at = LabelCorner(s);
    // The control id carries the index so that TabLabelWindow can find the label by it; the
    // creation parameter hands the same index to WM_CREATE.
    return CreateWindowExA(WS_EX_TRANSPARENT, kTabLabelClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, at.x, at.y,
                           kTabLabelSize, kTabLabelSize, view,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(kTabLabelFirstId + index)), nullptr,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(index)));
}

void RepaintAll() { TabOrderLabelsRepaint(true); }

void MarkLayoutChanged() {
    LayoutRecord* l = ObjCurrentLayout();
    if (!l) return;
    LayoutMarkChanged(l);
    if (l->document) l->document->changedFlags |= 0x03;
    if (HWND view = ViewWindow()) InvalidateRect(view, nullptr, FALSE);
}

void Paint(HWND label) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(label, &ps);
    RECT r{};
    GetClientRect(label, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    const int number = TabOrderNumber(ObjCurrentLayout(), ObjectOf(label));
    if (number) {
        char text[16];
        const int n = std::snprintf(text, sizeof text, "%d", number);
        SetBkMode(dc, TRANSPARENT);
        TextOutA(dc, 5, 5, text, n);
    }
    FrameRect(dc, &r, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(label, &ps);
    // Painting also brings the edit in line with the chain: it is closed when the object has no
    // number left, and refreshed otherwise, except while it has the focus, since that would
    // overwrite what is being typed.
    if (HWND edit = NumberEditOf(label)) {
        if (!number) {
            SetNumberEdit(label, nullptr);
            DestroyWindow(edit);
        } else if (GetFocus() != edit) {
            SetWindowTextA(edit, std::to_string(number).c_str());
        }
    }
}

void Press(HWND label, UINT message, WPARAM wparam, LPARAM lparam) {
    // A number still open in another label is taken first, because it may change the order this
    // press works on.
    if (!NumberEditOf(label)) TabOrderLabelsCommit();
    LayoutRecord* l = ObjCurrentLayout();
    const uint16_t index = ObjectOf(label);
    // Labels outlive the clearing of the chain, so after a double click the user can click them
    // one after another and build the new order in that sequence.
    if (!ObjIsInTabOrder(l, index)) {
        TabOrderAppend(l, index);
        MarkLayoutChanged();
        InvalidateRect(label, nullptr, TRUE);
        return;
    }
    if (NumberEditOf(label)) return;
    HDC dc = GetDC(label);
    // Used as the size of three digits when no device context is available.
    SIZE three{24, 16};
    if (dc) {
        GetTextExtentPoint32A(dc, "000", 3, &three);
        ReleaseDC(label, dc);
    }
    HWND edit = CreateWindowExA(0, kFieldEditClass, "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 5, 5, three.cx + 2,
                                three.cy + 2, label, reinterpret_cast<HMENU>(static_cast<intptr_t>(kFieldEditControlId)),
                                nullptr, nullptr);
    if (!edit) return;
    SetNumberEdit(label, edit);
    SetWindowTextA(edit, std::to_string(TabOrderNumber(l, index)).c_str());
    SetFocus(edit);
    // With the whole number selected, the first digit typed replaces it.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    // The press that opened the edit is passed on to it, as the label received it in its place.
    SendMessageA(edit, message, wparam, lparam);
}

// Command 3403: the typed number moves the object; lparam 1 while the
// label itself goes.
void Commit(HWND label, bool destroying) {
    HWND edit = NumberEditOf(label);
    // Makes a second commit harmless, such as the one from WM_DESTROY after the command has
    // already closed the edit.
    if (!edit) return;
    char text[16] = {};
    GetWindowTextA(edit, text, sizeof text);
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    // The whole text must be a number: "12" moves the object, while "12a", an empty text, "0" and
    // "-3" leave the order as it was.
    const bool isNumber = end != text && *end == '\0';
    if (isNumber && number > 0) TabOrderMoveTo(ObjCurrentLayout(), ObjectOf(label), static_cast<int>(number));
    // Forgotten before it is destroyed, so that a commit arriving meanwhile stops at the test
    // above.
    SetNumberEdit(label, nullptr);
    // When the label itself is going, Windows destroys its child windows with it.
    if (!destroying) DestroyWindow(edit);
    // One move can shift the numbers of many objects, so the other labels need painting too.
    RepaintAll();
    if (isNumber && number > 0) MarkLayoutChanged();
    if (HWND view = ViewWindow()) SetFocus(view);
}

}  // namespace

bool RegisterTabLabelClass() {
    WNDCLASSA existing{};
    if (GetClassInfoA(nullptr, kTabLabelClass, &existing)) return true;
    WNDCLASSA wc{};
    // Without this style Windows sends no double-click messages, and the chain could not be
    // cleared from a label.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = TabLabelWndProc;
    wc.cbWndExtra = 2 * sizeof(LONG_PTR);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kTabLabelClass;
    return RegisterClassA(&wc) != 0;
}

HWND TabLabelWindow(uint16_t index) {
    HWND view = ViewWindow();
    return view ? GetDlgItem(view, kTabLabelFirstId + index) : nullptr;
}

namespace {

// A label works on its own view: that view is made current around each
// message and the one current before is put back.
class LabelViewScope {
public:
    explicit LabelViewScope(HWND label) : saved_(app::CurrentView().window) {
        HWND view = GetParent(label);
        if (view && view != saved_) app::ViewMakeCurrent(view);
    }
    ~LabelViewScope() {
        // The message may have destroyed the earlier view, hence the IsWindow test before going
        // back to it.
        if (saved_ && saved_ != app::CurrentView().window && IsWindow(saved_)) app::ViewMakeCurrent(saved_);
    }
    LabelViewScope(const LabelViewScope&) = delete;
    LabelViewScope& operator=(const LabelViewScope&) = delete;

private:
    HWND saved_;
};

LRESULT LabelMessage(HWND label, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace

LRESULT CALLBACK TabLabelWndProc(HWND label, UINT message, WPARAM wparam, LPARAM lparam) {
    // These messages are handled without switching views. WM_DESTROY does get the switch, because
    // its commit works on the current layout.
    if (message == WM_CREATE || message == WM_NCCREATE || message == WM_NCDESTROY)
        return LabelMessage(label, message, wparam, lparam);
    LabelViewScope scope(label);
    return LabelMessage(label, message, wparam, lparam);
}

namespace {

LRESULT LabelMessage(HWND label, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE: {
            const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lparam);
            SetWindowLongPtrA(label, kWordObject, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
            SetNumberEdit(label, nullptr);
            return 0;
        }
        case WM_PAINT:
            Paint(label);
            return 0;
        case WM_ERASEBKGND:
            // Reported as erased because Paint fills the whole client area itself.
            return 1;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            Press(label, message, wparam, lparam);
            return 0;
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
            // Empties the order of the whole page, not just this label's object; the labels stay
            // and paint without a number.
            TabOrderClear(ObjCurrentLayout());
            RepaintAll();
            if (HWND view = ViewWindow()) InvalidateRect(view, nullptr, FALSE);
            return 0;
        case WM_CHAR:
            // Escape takes the typed number just as Tab and Return do; it does not discard it.
            if (wparam == '\t' || wparam == '\r' || wparam == VK_ESCAPE) SendMessageA(label, WM_COMMAND, kCmdTabLabelCommit, 0);
            return 0;
        case WM_COMMAND:
            if (LOWORD(wparam) == kCmdTabLabelCommit) {
                Commit(label, lparam == 1);
                return 0;
            }
            break;
        case WM_DESTROY:
            // Windows sends WM_DESTROY to a parent before its children go, so the edit's text can
            // still be read here.
            Commit(label, true);
            return 0;
        default:
            break;
    }
    return DefWindowProcA(label, message, wparam, lparam);
}

}  // namespace

intptr_t TabLabelMessage(ObjSlot* s, WPARAM w, LPARAM l) {
    const auto index = static_cast<uint16_t>(l);
    // A plain question whether the object can have a label; TabOrderNumber and ViewHideTabOrder
    // depend on this answer.
    if (w == 0) return 1;
    // Handled before the lookup, since there is normally no window yet and the lookup would end
    // the call with 0.
    if (w == kLabelCreate) return CreateLabel(index) != nullptr ? 1 : 0;
    HWND label = TabLabelWindow(index);
    if (!label) return 0;
    if (w == kLabelDestroy) {
        DestroyWindow(label);
    } else if (w & kLabelInvalidate) {
        InvalidateRect(label, nullptr, (w & kLabelShow) ? TRUE : FALSE);
    } else if ((w & kLabelShow) && (w & kLabelCommit)) {
        ShowWindow(label, SW_HIDE);
    } else if (w & kLabelShow) {
        const POINT at = LabelCorner(s);
        SetWindowPos(label, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(label, SW_SHOWNA);
    } else if (w & kLabelCommit) {
        SendMessageA(label, WM_COMMAND, kCmdTabLabelCommit, 0);
    }
    return 1;
}

void TabOrderLabelsMessage(int flag) {
    ViewInstance* v = ObjCurrentView();
    if (!v || !(v->mode & kViewModeTabOrder)) return;
    ForCounted([&](uint16_t i) { ObjSend(ObjCurrentSlot(i), OM_TABLABEL, flag ? 0xF000 : 0x3000, i); });
}

void TabOrderLabelsCommit() {
    ForCounted([&](uint16_t i) { ObjSend(ObjCurrentSlot(i), OM_TABLABEL, kLabelCommit, i); });
}

void TabOrderLabelsRepaint(bool erase) {
    ForCounted([&](uint16_t i) { ObjSend(ObjCurrentSlot(i), OM_TABLABEL, kLabelInvalidate | (erase ? kLabelShow : 0), i); });
}

void ViewShowTabOrder() {
    ViewInstance* v = ObjCurrentView();
    LayoutRecord* l = ObjCurrentLayout();
    if (!v || !l) return;
    // Records who is in the chain as the display begins; ViewHideTabOrder reads these marks to
    // find objects dropped since.
    TabOrderSyncMarks(l);
    HWND view = ViewWindow();
    // An option that was already on is left without the property, so hiding the tab order will not
    // turn it off.
    if (!(v->options & kViewOptBlankLayout)) {
        v->options |= kViewOptBlankLayout;
        v->mode &= static_cast<uint16_t>(~kViewModeData);
        if (view) {
            SetPropA(view, kOptionWasClearProp, reinterpret_cast<HANDLE>(1));
            InvalidateRect(view, nullptr, TRUE);
            UpdateWindow(view);
        }
    }
    // Labels are made only on entering the mode, and only for objects in the chain at that time.
    if (!(v->mode & kViewModeTabOrder)) {
        ForCounted([&](uint16_t i) {
            if (!ObjIsInTabOrder(l, i)) return;
            ObjCurrentSlot(i)->selected = 0;
            ObjSend(ObjCurrentSlot(i), OM_TABLABEL, kLabelCreate, i);
        });
    }
    v->mode |= kViewModeTabOrder;
    if (app::Neighbour().views) app::Neighbour().views->IconBarSetContext(v->mode);
}

void ViewHideTabOrder() {
    ViewInstance* v = ObjCurrentView();
    LayoutRecord* l = ObjCurrentLayout();
    if (!v || !l || !(v->mode & kViewModeTabOrder)) return;
    // Labels go first: a number still being typed is taken as they do.
    ForCounted([&](uint16_t i) {
        if (TabLabelWindow(i)) ObjSend(ObjCurrentSlot(i), OM_TABLABEL, kLabelDestroy, i);
    });
    // The chain is completed with the objects that were in it when the
    // display began and were left out since.
    ForCounted([&](uint16_t i) {
        ObjSlot* s = ObjCurrentSlot(i);
        // Reset links together with a clear mark mean the object was in the chain at the start and
        // was not put back after a clearing. If 2, 5, 9 was cleared and only 9 clicked, 2 and 5
        // are appended behind it in the page's object order.
        if (ObjSend(s, OM_TABLABEL, 0, i) == 1 && s->tabNext == 0 && s->tabPrevious == kTabOutside &&
            ObjTabMarkClear(*s))
            TabOrderAppend(l, i);
    });
    HWND view = ViewWindow();
    // RemovePropA returns the value it removes, so this runs only if showing had set the property,
    // and only once.
    if (view && RemovePropA(view, kOptionWasClearProp)) {
        v->options &= static_cast<uint16_t>(~kViewOptBlankLayout);
        v->mode |= kViewModeData;
        InvalidateRect(view, nullptr, TRUE);
    }
    v->mode &= static_cast<uint16_t>(~kViewModeTabOrder);
    if (app::Neighbour().views) app::Neighbour().views->IconBarSetContext(v->mode);
}

}  // namespace views
