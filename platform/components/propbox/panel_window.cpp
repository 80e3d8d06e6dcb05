// The Propbox window: a floating tool window owned by the client's frame,
// a tab strip of panels, one panel shown. The client names the panel set
// (an RCDATA of its resource module) and which of its entries to show; a
// panel is a dialog template whose control ids are property ids. Each
// control shows the client's value and sends what the user edits: an edit
// on Enter or when it loses the focus with a change, check boxes, radio
// buttons and push buttons on click, a drop-down list on a new choice.
// A group box with an id is a choice property: the radio buttons that follow
// it each stand for one value of it (see RadioValue) and a click sends that
// value under the group's id.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win_commctrl.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_resources.h"
#include "platform/win_text.h"
#include "propbox_internal.h"

namespace qrui {

namespace {

constexpr int kTabsId = 100;
constexpr int kMaxPanels = 32;

// A container is a static with an id of its own: an area the client fills
// with windows of its own.
enum class Kind { Unknown, Edit, Check, Radio, Push, Combo, Colour, Container, Group };

constexpr int kNoControlId = 0xFFFF;
// A radio button of a choice group stands for its own id as the value;
// ids from here on stand for small values (kSmallValueIds + n for n), since
// ids 0, 1 and 2 cannot be a control's.
constexpr int kSmallValueIds = 0xF000;

struct Panel {
    HWND tabs = nullptr;
    std::vector<int> templates;  // in tab order
    std::vector<HWND> pages;     // created on first show
    int current = -1;
    int code = -1;
    HMODULE resources = nullptr;
    int panelSet = 0;
};

Panel& State() {
    static Panel panel;
    return panel;
}

HINSTANCE& PanelInstance() {
    static HINSTANCE instance = nullptr;
    return instance;
}

bool ClassIs(HWND w, const char* name) {
    char cls[40] = {};
    GetClassNameA(w, cls, sizeof cls);
    return lstrcmpiA(cls, name) == 0;
}

Kind KindOf(HWND control) {
    if (ClassIs(control, "Edit")) return Kind::Edit;
    if (ClassIs(control, "ComboBox")) return Kind::Combo;
    if (ClassIs(control, kQruiPickerClass) || ClassIs(control, kQruiSelectorClass)) return Kind::Colour;
    if (ClassIs(control, "Static")) {
        const int id = GetDlgCtrlID(control) & 0xFFFF;
        return id && id != kNoControlId ? Kind::Container : Kind::Unknown;
    }
    if (!ClassIs(control, "Button")) return Kind::Unknown;
    switch (GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
        return Kind::Check;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return Kind::Radio;
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
        return Kind::Push;
    case BS_GROUPBOX: {
        const int id = GetDlgCtrlID(control) & 0xFFFF;
        return id && id != kNoControlId ? Kind::Group : Kind::Unknown;
    }
    default:
        return Kind::Unknown;
    }
}

uint16_t PropertyOf(HWND control) { return static_cast<uint16_t>(GetDlgCtrlID(control)); }

// The choice group a radio button belongs to: the group box with an id just
// before the first radio button of its run (a radio button with WS_GROUP
// starts a run); null for a run that no such group box heads.
HWND GroupOf(HWND radio) {
    HWND first = radio;
    while (!(GetWindowLongA(first, GWL_STYLE) & WS_GROUP)) {
        HWND before = GetWindow(first, GW_HWNDPREV);
        if (!before || KindOf(before) != Kind::Radio) break;
        first = before;
    }
    HWND before = GetWindow(first, GW_HWNDPREV);
    return before && KindOf(before) == Kind::Group ? before : nullptr;
}

intptr_t RadioValue(HWND radio) {
    const int id = GetDlgCtrlID(radio) & 0xFFFF;
    return id >= kSmallValueIds ? id - kSmallValueIds : id;
}

// Reads the panel set: for `code`, its panel templates; bounded by the
// resource's size, at most kMaxPanels.
std::vector<int> PanelsFor(HMODULE resources, int panelSet, int code) {
    std::vector<int> panels;
    HRSRC found = FindResourceA(resources, MAKEINTRESOURCE(panelSet), MAKEINTRESOURCE(10));  // RT_RCDATA
    if (!found) return panels;
    const DWORD size = SizeofResource(resources, found);
    const auto* words = static_cast<const int16_t*>(LockResource(LoadResource(resources, found)));
    if (!words) return panels;
    const size_t count = size / 2;
    size_t at = 0;
    while (at + 1 < count && words[at] != -1) {
        const int entryCode = static_cast<uint16_t>(words[at]);
        const size_t n = static_cast<uint16_t>(words[at + 1]);
        at += 2;
        if (entryCode == code) {
            for (size_t i = 0; i < n && at + i < count && panels.size() < kMaxPanels; ++i)
                panels.push_back(static_cast<uint16_t>(words[at + i]));
            return panels;
        }
        at += n;
    }
    return panels;
}

void ShowState(HWND control, uint16_t state) {
    EnableWindow(control, state != kQruiNoValue);
}

// An edit for digits only (ES_NUMBER) stands for a number property: its
// value is shown in decimal and sent back as a number.
bool IsNumberEdit(HWND edit) { return (GetWindowLongA(edit, GWL_STYLE) & ES_NUMBER) != 0; }

uint16_t GetNumberText(uint16_t id, std::string& text) {
    intptr_t value = 0;
    const uint16_t state = GetNumber(id, value);
    text = state == kQruiValue ? std::to_string(value) : std::string();
    return state;
}

void FetchControl(HWND control) {
    const uint16_t id = PropertyOf(control);
    switch (KindOf(control)) {
    case Kind::Edit: {
        std::string text;
        const uint16_t state = IsNumberEdit(control) ? GetNumberText(id, text) : GetText(id, text);
        SetWindowTextA(control, state == kQruiValue ? text.c_str() : "");
        SendMessageA(control, EM_SETMODIFY, FALSE, 0);
        ShowState(control, state);
        break;
    }
    case Kind::Radio:
        if (HWND group = GroupOf(control)) {
            intptr_t value = 0;
            const uint16_t state = GetNumber(PropertyOf(group), value);
            const bool chosen = state == kQruiValue && value == RadioValue(control);
            SendMessageA(control, BM_SETCHECK, chosen ? BST_CHECKED : BST_UNCHECKED, 0);
            ShowState(control, state);
            break;
        }
        [[fallthrough]];
    case Kind::Check: {
        intptr_t value = 0;
        const uint16_t state = GetNumber(id, value);
        if (KindOf(control) == Kind::Check) {
            // Only a three-state box can show that the objects disagree.
            const LONG style = GetWindowLongA(control, GWL_STYLE) & ~BS_TYPEMASK;
            SetWindowLongA(control, GWL_STYLE, style | (state == kQruiMixed ? BS_AUTO3STATE : BS_AUTOCHECKBOX));
        }
        const WPARAM check = state == kQruiMixed ? BST_INDETERMINATE
                             : state == kQruiValue && value ? BST_CHECKED
                                                            : BST_UNCHECKED;
        SendMessageA(control, BM_SETCHECK, check, 0);
        ShowState(control, state);
        break;
    }
    case Kind::Combo: {
        std::vector<Choice> items;
        GetChoices(id, items);
        SendMessageA(control, CB_RESETCONTENT, 0, 0);
        for (const Choice& c : items) {
            const LRESULT at = SendMessageA(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.text.c_str()));
            if (at >= 0) SendMessageA(control, CB_SETITEMDATA, static_cast<WPARAM>(at), c.value);
        }
        intptr_t value = 0;
        const uint16_t state = GetNumber(id, value);
        WPARAM selected = static_cast<WPARAM>(-1);
        if (state == kQruiValue) {
            const LRESULT n = SendMessageA(control, CB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < n; ++i)
                if (SendMessageA(control, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == value) {
                    selected = static_cast<WPARAM>(i);
                    break;
                }
        }
        SendMessageA(control, CB_SETCURSEL, selected, 0);
        ShowState(control, state);
        break;
    }
    case Kind::Colour:
        RefreshColourControl(control);
        ShowState(control, static_cast<uint16_t>(GetWindowLongPtrA(control, kCtlState * sizeof(LONG_PTR))));
        break;
    case Kind::Push: {
        intptr_t value = 0;
        ShowState(control, GetNumber(id, value));
        break;
    }
    case Kind::Container: {
        // The client brings what it placed in the area up to date; the
        // area itself shows no state.
        intptr_t value = 0;
        GetNumber(id, value);
        break;
    }
    case Kind::Group:  // its radio buttons ask for it
    case Kind::Unknown:
        break;
    }
}

// A new page hands each container to the client (request 6, the value the
// container's window) before its controls are first asked.
void HandContainers(HWND page) {
    for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (KindOf(c) == Kind::Container) SetNumber(PropertyOf(c), reinterpret_cast<intptr_t>(c));
}

void FetchPage(HWND page) {
    for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetDlgCtrlID(c) > 0) FetchControl(c);
}

// The focus moved by Tab: an edit's whole text is selected, as in dialogs.
void FocusByTab(HWND control) {
    SetFocus(control);
    if (KindOf(control) == Kind::Edit) SendMessageA(control, EM_SETSEL, 0, -1);
}

void SendEdit(HWND edit) {
    const int length = GetWindowTextLengthA(edit);
    std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    GetWindowTextA(edit, text.data(), static_cast<int>(text.size()));
    text.resize(std::strlen(text.c_str()));
    SendMessageA(edit, EM_SETMODIFY, FALSE, 0);
    if (IsNumberEdit(edit)) {
        // An empty or overlong count goes back as 0, for the client to refuse.
        const unsigned long value = text.size() > 9 ? 0 : std::strtoul(text.c_str(), nullptr, 10);
        SetNumber(PropertyOf(edit), static_cast<intptr_t>(value));
    } else {
        SetText(PropertyOf(edit), text);
    }
    FetchControl(edit);
}

WNDPROC& EditBase() {
    static WNDPROC base = nullptr;
    return base;
}

// Panel edits send on Enter and move within their panel on Tab.
LRESULT CALLBACK EditProc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_KEYDOWN && wp == VK_RETURN) {
        SendEdit(w);
        SendMessageA(w, EM_SETSEL, 0, -1);
        return 0;
    }
    if (message == WM_KEYDOWN && wp == VK_TAB && GetKeyState(VK_CONTROL) < 0) {
        // Ctrl+Tab belongs to the panel window: the next panel.
        if (HWND panel = Lib().panel) return SendMessageA(panel, message, wp, lp);
        return 0;
    }
    if (message == WM_KEYDOWN && wp == VK_TAB) {
        if (HWND next = GetNextDlgTabItem(GetParent(w), w, GetKeyState(VK_SHIFT) < 0)) FocusByTab(next);
        return 0;
    }
    if (message == WM_CHAR && (wp == '\r' || wp == '\t')) return 0;
    if (message == WM_GETDLGCODE) return CallWindowProcA(EditBase(), w, message, wp, lp) | DLGC_WANTALLKEYS;
    return CallWindowProcA(EditBase(), w, message, wp, lp);
}

WNDPROC& ComboBase() {
    static WNDPROC base = nullptr;
    return base;
}

// Panel lists move within their panel on Tab as the edits do (the panel is
// no dialog: nothing else moves the focus on).
LRESULT CALLBACK ComboProc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_KEYDOWN && wp == VK_TAB) {
        if (GetKeyState(VK_CONTROL) < 0) {
            if (HWND panel = Lib().panel) return SendMessageA(panel, message, wp, lp);
            return 0;
        }
        if (HWND next = GetNextDlgTabItem(GetParent(w), w, GetKeyState(VK_SHIFT) < 0)) FocusByTab(next);
        return 0;
    }
    if (message == WM_CHAR && wp == '\t') return 0;
    return CallWindowProcA(ComboBase(), w, message, wp, lp);
}

INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (KindOf(c) == Kind::Edit) {
                WNDPROC old = reinterpret_cast<WNDPROC>(
                    SetWindowLongPtrA(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditProc)));
                if (!EditBase()) EditBase() = old;
            } else if (KindOf(c) == Kind::Combo) {
                WNDPROC old = reinterpret_cast<WNDPROC>(
                    SetWindowLongPtrA(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ComboProc)));
                if (!ComboBase()) ComboBase() = old;
            }
        return FALSE;
    }
    if (message != WM_COMMAND || !lp) return FALSE;
    HWND control = reinterpret_cast<HWND>(lp);
    const int code = HIWORD(wp);
    switch (KindOf(control)) {
    case Kind::Edit:
        if (code == EN_KILLFOCUS && SendMessageA(control, EM_GETMODIFY, 0, 0)) SendEdit(control);
        return TRUE;
    case Kind::Check:
        if (code == BN_CLICKED) {
            const LRESULT check = SendMessageA(control, BM_GETCHECK, 0, 0);
            SetNumber(PropertyOf(control), check == BST_CHECKED ? 1 : 0);
            FetchControl(control);
        }
        return TRUE;
    case Kind::Radio:
    case Kind::Push:
        if (code == BN_CLICKED) {
            HWND group = KindOf(control) == Kind::Radio ? GroupOf(control) : nullptr;
            if (group)
                SetNumber(PropertyOf(group), RadioValue(control));
            else
                SetNumber(PropertyOf(control), 1);
            FetchPage(page);
        }
        return TRUE;
    case Kind::Combo:
        if (code == CBN_SELCHANGE) {
            const LRESULT at = SendMessageA(control, CB_GETCURSEL, 0, 0);
            if (at >= 0) SetNumber(PropertyOf(control), SendMessageA(control, CB_GETITEMDATA, at, 0));
            FetchControl(control);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

RECT PageArea(HWND window) {
    RECT area{};
    GetClientRect(window, &area);
    if (State().tabs) {
        MoveWindow(State().tabs, 0, 0, area.right, area.bottom, TRUE);
        SendMessageA(State().tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    }
    return area;
}

void ShowPanel(HWND window, int index) {
    Panel& p = State();
    if (index < 0 || index >= static_cast<int>(p.templates.size())) return;
    if (!p.pages[index]) {
        p.pages[index] = CreateDialogParamA(p.resources, MAKEINTRESOURCE(p.templates[index]), window, PageProc, 0);
        if (!p.pages[index]) return;
        HandContainers(p.pages[index]);
    }
    if (p.current >= 0 && p.current != index && p.pages[p.current]) ShowWindow(p.pages[p.current], SW_HIDE);
    p.current = index;
    SendMessageA(p.tabs, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    const RECT area = PageArea(window);
    HWND page = p.pages[index];
    SetWindowPos(page, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top, SWP_SHOWWINDOW);
    FetchPage(page);
}

void DestroyPages() {
    Panel& p = State();
    for (HWND page : p.pages)
        if (page) DestroyWindow(page);
    p.pages.clear();
    p.templates.clear();
    p.current = -1;
    if (p.tabs) SendMessageA(p.tabs, TCM_DELETEALLITEMS, 0, 0);
}

// Asks the client for its panel information and builds the tabs when the
// panel code changed; the panel shown is the one asked for first, else the
// one shown before when the new set has it, else the first.
void Build(HWND window) {
    Panel& p = State();
    QruiPanelInfo info;
    AskPlain(kQruiReqPanelInfo, &info);
    const int previous = p.current >= 0 && p.current < static_cast<int>(p.templates.size()) ? p.templates[p.current] : 0;
    if (info.panelCode != p.code || info.resources != p.resources || info.panelSet != p.panelSet) {
        DestroyPages();
        p.code = info.panelCode;
        p.resources = info.resources;
        p.panelSet = info.panelSet;
        p.templates = PanelsFor(info.resources, info.panelSet, info.panelCode);
        p.pages.assign(p.templates.size(), nullptr);
        for (size_t i = 0; i < p.templates.size(); ++i) {
            char caption[64] = {};
            // A panel's tab shows its string of the same id when there is one.
            if (LoadStringA(p.resources, static_cast<UINT>(p.templates[i]), caption, sizeof caption) <= 0)
                std::snprintf(caption, sizeof caption, "%d", static_cast<int>(i + 1));
            TCITEMA item{};
            item.mask = TCIF_TEXT;
            item.pszText = caption;
            SendMessageA(p.tabs, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
        }
    }
    int show = 0;
    const int wanted = info.initialPanel ? info.initialPanel : previous;
    for (size_t i = 0; i < p.templates.size(); ++i)
        if (p.templates[i] == wanted) show = static_cast<int>(i);
    if (p.templates.empty()) {
        InvalidateRect(window, nullptr, TRUE);
        return;
    }
    ShowPanel(window, show);
}

LRESULT CALLBACK PanelProc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
    case WM_CLOSE:
        AskPlain(kQruiReqClosed, nullptr);
        return 0;
    case WM_ACTIVATE: {
        int32_t active = LOWORD(wp) != WA_INACTIVE;
        AskPlain(kQruiReqActive, &active);
        break;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lp);
        if (header && header->idFrom == kTabsId && header->code == TCN_SELCHANGE)
            ShowPanel(w, static_cast<int>(SendMessageA(State().tabs, TCM_GETCURSEL, 0, 0)));
        return 0;
    }
    case WM_SIZE:
        if (State().current >= 0) ShowPanel(w, State().current);
        return 0;
    case WM_KEYDOWN:
        // Ctrl+Tab turns to the next panel; Tab on the window itself goes
        // to the panel's first control.
        if (wp == VK_TAB && State().current >= 0) {
            Panel& p = State();
            if (GetKeyState(VK_CONTROL) < 0) {
                const int count = static_cast<int>(p.templates.size());
                const int step = GetKeyState(VK_SHIFT) < 0 ? count - 1 : 1;
                ShowPanel(w, (p.current + step) % std::max(count, 1));
            }
            if (HWND page = p.pages[p.current])
                if (HWND first = GetNextDlgTabItem(page, nullptr, FALSE)) FocusByTab(first);
            return 1;
        }
        return 0;
    case WM_HELP:
        AskPlain(kQruiReqHelp, nullptr);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(w, message, wp, lp);
}

}  // namespace

void RegisterPanelClass(HINSTANCE instance) {
    PanelInstance() = instance;
    WNDCLASSA wc{};
    wc.lpfnWndProc = PanelProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kQruiPanelClass;
    RegisterClassA(&wc);
}

HWND OpenPanel() {
    Library& lib = Lib();
    if (lib.panel && IsWindow(lib.panel)) {
        RefreshPanel();
        return lib.panel;
    }
    const Client* client = ActiveClient();
    if (!client) return nullptr;
    char title[kQruiTitleSize + 1] = {};
    AskPlain(kQruiReqTitle, title);
    title[kQruiTitleSize] = '\0';
    RECT owner{};
    if (client->owner) GetWindowRect(client->owner, &owner);
    lib.panel = CreateWindowExA(WS_EX_TOOLWINDOW, kQruiPanelClass, title,
                                WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, owner.right - 300, owner.top + 60,
                                280, 360, client->owner, nullptr, PanelInstance(), nullptr);
    if (!lib.panel) return nullptr;
    Panel& p = State();
    p = Panel{};
    p.tabs = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 280, 360,
                             lib.panel, reinterpret_cast<HMENU>(static_cast<intptr_t>(kTabsId)), PanelInstance(),
                             nullptr);
    ShowWindow(lib.panel, SW_SHOWNOACTIVATE);
    Build(lib.panel);
    return lib.panel;
}

void RefreshPanel() {
    Library& lib = Lib();
    if (lib.panel && IsWindow(lib.panel)) Build(lib.panel);
}

void ClosePanel() {
    Library& lib = Lib();
    if (lib.panel && IsWindow(lib.panel)) DestroyWindow(lib.panel);
    lib.panel = nullptr;
    State() = Panel{};
}

}  // namespace qrui
