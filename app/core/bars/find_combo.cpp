/*
 * Fills the tool bar's find box and turns what the user does there into actions on the current
 * view. Refill rebuilds the list and notes in kept_ the text the box should show; once a choice
 * has been acted on, SelectKept puts that text back, so a different one appears only after a
 * refill. Key-downs go through PreTranslateMessage, which stores the typed name on Enter, and
 * OnKillFocus replays an Enter when the box is left in mid-edit. Two process-wide flags let that
 * replay skip a name Enter has already stored.
 */
#include "find_combo.h"

#include <algorithm>
#include <cstring>

#include "message_box.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_gdi.h"
#include "platform/win_text.h"
#include "smart_butt_bar.h"
#include "app_services.h"
#include "app_state.h"
#include "view_context.h"

namespace app {

namespace {

constexpr UINT kCmdShowAll = 4403;
constexpr int kRecorderFind = 9;
constexpr int kRecorderFindArg = 500;
constexpr int kFindFoundNothing = 33008;
constexpr WPARAM kFindNameMax = 63;

FindComboSource*& Source() {
    static FindComboSource* source = nullptr;
    return source;
}

ASmartButtBar*& MainBar() {
    static ASmartButtBar* bar = nullptr;
    return bar;
}

// Set by any key in the box, cleared after Enter; set by Enter, cleared
// when leaving the box sees it.
bool g_editing = false;
bool g_enterHandled = false;

std::string LoadText(int id) {
    char text[128] = {};
    if (App().resources) ::LoadStringA(App().resources, static_cast<UINT>(id), text, sizeof text);
    return text;
}

// The -1 test alone lets 0, all records, through; that case is refused only when the fill says it
// has no content.
bool Storable(const FindComboFill& f) {
    return f.hasView && f.hasFindList && f.currentFind != -1 && f.currentHasContent;
}

void FocusView() {
    if (HWND view = CurrentView().window) ::SetFocus(view);
}

// Sorted case-insensitively through a hidden sorted combo box of the main
// frame, or, when that cannot be made, by insertion.
std::vector<std::string> SortedNames(std::vector<std::string> names) {
    HWND frame = App().mainWindow;
    HWND sorter = frame ? ::CreateWindowExA(0, "COMBOBOX", nullptr, WS_CHILD | CBS_DROPDOWNLIST | CBS_SORT | CBS_HASSTRINGS,
                                            -1000, -1000, 10, 10, frame, nullptr, nullptr, nullptr)
                        : nullptr;
    std::vector<std::string> out;
    if (sorter) {
        for (const std::string& n : names) ::SendMessageA(sorter, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
        const int count = static_cast<int>(::SendMessageA(sorter, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            // CB_ERR is -1, which as a size_t would ask for a huge string, so the length is held
            // at 0 or more. The buffer has one char extra for the closing zero.
            std::string text(static_cast<size_t>(std::max<LRESULT>(0, ::SendMessageA(sorter, CB_GETLBTEXTLEN, i, 0))), '\0');
            std::vector<char> buffer(text.size() + 1);
            ::SendMessageA(sorter, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buffer.data()));
            out.emplace_back(buffer.data());
        }
        ::DestroyWindow(sorter);
        return out;
    }
    for (const std::string& n : names) {
        // Stops at the first entry that is not smaller: "Beta" put into "alpha", "Gamma" lands
        // before "Gamma". An equal name goes in front of its twin, so duplicates are kept.
        auto at = std::find_if(out.begin(), out.end(), [&](const std::string& o) { return lstrcmpiA(o.c_str(), n.c_str()) >= 0; });
        out.insert(at, n);
    }
    return out;
}

}  // namespace

void SetFindComboSource(FindComboSource* source) { Source() = source; }
FindComboSource* GetFindComboSource() { return Source(); }
void SetMainToolBar(ASmartButtBar* bar) { MainBar() = bar; }
ASmartButtBar* MainToolBar() { return MainBar(); }

HWND MainToolBarWindow() { return MainBar() ? MainBar()->m_hWnd : nullptr; }

void ShowMainToolBar(bool shown) {
    if (MainBar() && MainBar()->m_hWnd) MainBar()->SetShown(shown);
    AppQueueBarRefresh();
}

void ToolBarRefillFindCombo() {
    if (MainBar()) MainBar()->RefillFindCombo();
}

void ToolBarFillFindCombo(const FindComboFill& fill) {
    if (ToolBarFindCombo* combo = MainBar() ? MainBar()->FindCombo() : nullptr) combo->Refill(fill);
}

void ToolBarFindCombo::ResetEditFlags() { g_editing = g_enterHandled = false; }
bool ToolBarFindCombo::Editing() { return g_editing; }

BOOL ToolBarFindCombo::Create(CWnd* bar, const RECT& rect, UINT id) {
    // CBS_SORT is left out on purpose: the all-records entry must stay first, so the names are
    // sorted before they are added.
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN | CBS_OWNERDRAWFIXED |
                        CBS_HASSTRINGS | CBS_AUTOHSCROLL;
    if (!CComboBox::Create(style, rect, bar, id)) return FALSE;
    // Find names are at most 63 characters; the box takes no more.
    SendMessage(CB_LIMITTEXT, kFindNameMax, 0);
    return TRUE;
}

FindComboFill ToolBarFindCombo::Current() const { return Source() ? Source()->Gather() : last_; }

void ToolBarFindCombo::Refill() { Refill(Current()); }

void ToolBarFindCombo::Refill(const FindComboFill& fill) {
    // Before the window exists the fill is dropped, and last_ keeps its old content.
    if (!m_hWnd) return;
    last_ = fill;
    const std::string all = LoadText(kStrAllRecords);
    // Without a view only the shown text changes; the list and kept_ stay as they were.
    if (!fill.hasView) {
        SetWindowText(all.c_str());
        return;
    }
    if (!fill.hasFindList) return;
    // This empties the edit field along with the list, which is why SelectKept has to run at the
    // end.
    ResetContent();
    AddString(all.c_str());
    std::vector<std::string> names;
    for (const FindComboFill::Find& f : fill.finds)
        if (f.inUse && !f.name.empty()) names.push_back(f.name);
    for (const std::string& n : SortedNames(std::move(names))) AddString(n.c_str());

    const std::string unnamed = LoadText(kStrCurrentFind);
    // Find 0 keeps the all-records text, and a find 3 named "Due" keeps "Due". The unnamed text
    // serves kFindUnnamed and any other index that comes without a name, -1 included.
    if (fill.currentFind == 0) kept_ = all;
    else if (fill.currentFind == kFindUnnamed || fill.currentName.empty()) kept_ = unnamed;
    else kept_ = fill.currentName;
    SelectKept();
}

void ToolBarFindCombo::SelectKept() {
    if (kept_ == LoadText(kStrCurrentFind)) {
        // Clearing the selection also clears the edit field, so the text must be set after it.
        SetCurSel(-1);
        SetWindowText(kept_.c_str());  // no entry has it
        return;
    }
    // The whole name has to match, since a prefix search for "Due" could stop at "Due today". A
    // name not in the list gives -1, which clears the selection.
    SetCurSel(FindStringExact(-1, kept_.c_str()));
}

std::string ToolBarFindCombo::EntryText(int index) const {
    if (index < 0) return {};
    CString text;
    GetLBText(index, text);
    return static_cast<const char*>(text);
}

void ToolBarFindCombo::OnSelChange() {
    // Read from the list, because the edit field still holds the old text when this notification
    // arrives.
    const std::string text = EntryText(GetCurSel());
    if (text.empty()) return;
    if (text == LoadText(kStrAllRecords)) {
        // The cast is unchecked: the box's parent must be an ASmartButtBar.
        if (CWnd* owner = GetParent() ? static_cast<ASmartButtBar*>(GetParent())->CommandOwner() : nullptr)
            owner->SendMessage(WM_COMMAND, kCmdShowAll, 0);
        FocusView();
    } else {
        RecordsServices& records = *Neighbour().records;
        // Looked up before the find runs, since a recorded step holds the index and not the name.
        // The step is added whatever the run then finds.
        const int index = records.FindLookupByName(CurrentView().document, text.c_str());
        MacroServices& macros = *Neighbour().macros;
        if (macros.MacRecorderIsRecording()) {
            const int args[2] = {kRecorderFindArg, index};
            macros.MacRecorderAddStep(kRecorderFind, args, nullptr);
        }
        const int result = records.FindRunNamed(text.c_str());
        FocusView();
        if (result == kFindFoundNothing) ShowMessageId(kMsgFindFoundNothing, MB_ICONEXCLAMATION, {});
    }
    SelectKept();
}

BOOL ToolBarFindCombo::PreTranslateMessage(MSG* msg) {
    if (msg->message != WM_KEYDOWN) return CComboBox::PreTranslateMessage(msg);
    // Asked afresh at each key-down, as the view or its find may have changed since the last one.
    // Returning TRUE swallows the key.
    if (!Storable(Current())) {
        UtilBeep(MB_OK);
        return TRUE;
    }
    g_editing = true;
    if (msg->wParam != VK_RETURN) return CComboBox::PreTranslateMessage(msg);
    // Raised before FocusView, because SetFocus notifies the box of its loss before it returns;
    // OnKillFocus then clears the flag and stores nothing.
    g_enterHandled = true;
    CString typed;
    GetWindowText(typed);
    const int stored = Source() ? Source()->StoreCurrentFind(typed) : 0;
    if (stored) {
        FocusView();  // leaving the box now sees the Enter already handled
        Neighbour().records->FrameRefreshFindCombo();
    } else {
        g_enterHandled = false;  // nothing stored: leaving the box may try again
    }
    g_editing = false;
    return TRUE;
}

void ToolBarFindCombo::OnKillFocus() {
    if (!g_editing) return;
    if (g_enterHandled) {
        g_enterHandled = false;
        return;
    }
    // Leaving the box takes the same path as Enter, so a view with nothing to name gets the beep
    // here too.
    MSG enter{m_hWnd, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    PreTranslateMessage(&enter);
}

void ToolBarFindCombo::DrawItem(const DRAWITEMSTRUCT* item) {
    // An item id of -1 means there is no entry to draw.
    if (!item || static_cast<int>(item->itemID) < 0) return;
    HDC dc = item->hDC;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const COLORREF back = ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    HBRUSH brush = ::CreateSolidBrush(back);
    ::FillRect(dc, &item->rcItem, brush);
    ::DeleteObject(brush);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_WINDOW : COLOR_WINDOWTEXT));
    const std::string text = EntryText(static_cast<int>(item->itemID));
    // The all-records entry in italics, otherwise the box's own font.
    HFONT italic = nullptr;
    HGDIOBJ old = nullptr;
    if (text == LoadText(kStrAllRecords)) {
        LOGFONTA font{};
        HFONT current = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0));
        // WM_GETFONT gives null when the box uses the system font; the zeroed font then needs a
        // height of its own.
        if (!current || !::GetObjectA(current, sizeof font, &font)) font.lfHeight = 13;
        font.lfItalic = TRUE;
        italic = ::CreateFontIndirectA(&font);
        if (italic) old = ::SelectObject(dc, italic);
    }
    RECT r = item->rcItem;
    ::DrawTextA(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_LEFT | DT_VCENTER | DT_NOPREFIX);
    // The italic font has to leave the device context before it is deleted, and the caller expects
    // its own font back.
    if (old) ::SelectObject(dc, old);
    if (italic) ::DeleteObject(italic);
}

void ToolBarFindCombo::MeasureItem(MEASUREITEMSTRUCT* item) {
    LOGFONTA font{};
    HFONT current = m_hWnd ? reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0)) : nullptr;
    int height = 13;
    // A font height is negative when it measures characters and not cells, so -11 counts as 11 and
    // gives items 13 high. With no window, no font or a height of 0, the default gives 15.
    if (current && ::GetObjectA(current, sizeof font, &font) && font.lfHeight) height = std::abs(static_cast<int>(font.lfHeight));
    item->itemHeight = static_cast<UINT>(height + 2);
}

}  // namespace app
