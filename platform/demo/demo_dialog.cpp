/*
 * Runs the modal dialog and copies the state of its controls into the caller's Choices when OK is
 * pressed. RunControlsDialog keeps a DialogContext on its stack and passes it as the creation
 * parameter; ControlsProc stores it in DWLP_USER, fills the controls from bundle strings and then
 * handles messages with it. The push count and the swatch index live in the context because no
 * control holds them, while the rest is read from the controls by Collect on OK. A cancelled
 * dialog leaves the caller's Choices untouched.
 */
#include "demo_dialog.h"

#include <algorithm>
#include <array>

#include "PDEMO_ids.h"
#include "demo_strings.h"
#include "platform/win_commctrl.h"
#include "platform/win_dialogs.h"
#include "platform/win_gdi.h"
#include "platform/win_listview.h"

namespace demo {
namespace {

constexpr UINT kShowLayout = WM_APP + 1;
constexpr int kScrollMax = 100;
constexpr int kTrackbarMax = 10;
constexpr int kCountMax = 99;
constexpr std::array<COLORREF, 4> kSwatches = {RGB(200, 40, 40), RGB(40, 160, 40), RGB(40, 80, 200), RGB(230, 200, 40)};

// The pointers are borrowed from the caller of RunControlsDialog. `choices` is written on OK
// alone, and a null `layout` turns the rectangle output off.
struct DialogContext {
    HINSTANCE bundle;
    Choices* choices;
    FILE* layout;
    int pushes = 0;
    int swatch = 0;
};

// Null until WM_INITDIALOG: controls may notify while they are being made.
DialogContext* ContextOf(HWND d) { return reinterpret_cast<DialogContext*>(GetWindowLongPtrA(d, DWLP_USER)); }

LRESULT Send(HWND d, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessageA(d, id, message, wParam, lParam);
}

void AddItems(HWND d, int id, UINT message, const std::vector<std::string>& items) {
    for (const std::string& item : items) Send(d, id, message, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

void FillTabs(HWND d, HINSTANCE bundle) {
    int index = 0;
    // The reference is not const because pszText is a plain char pointer, and text.data() gives
    // one.
    for (std::string& text : BundleList(bundle, IDS_TAB_ITEMS)) {
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = text.data();
        Send(d, IDC_DEMO_TAB, TCM_INSERTITEMA, static_cast<WPARAM>(index++), reinterpret_cast<LPARAM>(&item));
    }
}

// A row string holds its cells separated by ';': "a;b;c" becomes item a with the subitem texts b
// and c.
void FillListView(HWND d, HINSTANCE bundle) {
    int column = 0;
    for (std::string& text : BundleList(bundle, IDS_LISTVIEW_COLUMNS)) {
        LVCOLUMNA c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        c.cx = 100;
        c.pszText = text.data();
        c.iSubItem = column;
        Send(d, IDC_DEMO_LISTVIEW, LVM_INSERTCOLUMNA, static_cast<WPARAM>(column++), reinterpret_cast<LPARAM>(&c));
    }
    int row = 0;
    for (const std::string& line : BundleList(bundle, IDS_LISTVIEW_ROWS)) {
        std::vector<std::string> cells = Split(line, ';');
        for (int sub = 0; sub < static_cast<int>(cells.size()); ++sub) {
            LVITEMA item{};
            item.mask = LVIF_TEXT;
            item.iItem = row;
            item.iSubItem = sub;
            item.pszText = cells[sub].data();
            // A row has to exist before its subitems can take text, so cell 0 inserts it and the
            // later cells fill it in.
            if (sub == 0) Send(d, IDC_DEMO_LISTVIEW, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
            else Send(d, IDC_DEMO_LISTVIEW, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        }
        ++row;
    }
}

void InitControls(HWND d, HINSTANCE bundle) {
    AddItems(d, IDC_DEMO_LIST, LB_ADDSTRING, BundleList(bundle, IDS_LIST_ITEMS));
    AddItems(d, IDC_DEMO_SIMPLE, CB_ADDSTRING, BundleList(bundle, IDS_SIMPLE_ITEMS));
    AddItems(d, IDC_DEMO_DROPDOWN, CB_ADDSTRING, BundleList(bundle, IDS_DROPDOWN_ITEMS));
    AddItems(d, IDC_DEMO_DROPLIST, CB_ADDSTRING, BundleList(bundle, IDS_DROPLIST_ITEMS));
    FillTabs(d, bundle);
    FillListView(d, bundle);
    CheckRadioButton(d, IDC_DEMO_RADIO_ONE, IDC_DEMO_RADIO_TWO, IDC_DEMO_RADIO_ONE);
    SetScrollRange(GetDlgItem(d, IDC_DEMO_SCROLL), SB_CTL, 0, kScrollMax, FALSE);
    // Ten times the trackbar's range, 0 to 100, to match the pos * 10 in OnHorizontalScroll;
    // change both together.
    Send(d, IDC_DEMO_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, kTrackbarMax * 10));
    Send(d, IDC_DEMO_TRACKBAR, TBM_SETRANGE, FALSE, MAKELPARAM(0, kTrackbarMax));
    // The low word is the upper limit and the high word the lower one, the reverse of the two
    // ranges above. Swapped, the arrows would count the wrong way.
    Send(d, IDC_DEMO_UPDOWN, UDM_SETRANGE, 0, MAKELPARAM(kCountMax, 0));
    Send(d, IDC_DEMO_UPDOWN, UDM_SETPOS, 0, MAKELPARAM(1, 0));
}

// The result may lie outside the range: SB_LINELEFT at 0 gives -1 and SB_PAGERIGHT at 95 gives
// 105. The caller clamps it to 0 and 100.
int NewScrollPos(HWND bar, WORD code, int thumb) {
    int pos = GetScrollPos(bar, SB_CTL);
    switch (code) {
    case SB_LINELEFT: return pos - 1;
    case SB_LINERIGHT: return pos + 1;
    case SB_PAGELEFT: return pos - 10;
    case SB_PAGERIGHT: return pos + 10;
    case SB_THUMBTRACK: case SB_THUMBPOSITION: return thumb;
    case SB_LEFT: return 0;
    case SB_RIGHT: return kScrollMax;
    // SB_ENDSCROLL, sent when the button is let go, ends here and must not move the thumb.
    default: return pos;
    }
}

// Scroll bars leave moving their thumb to the owner; the trackbar moves its
// own and drives the progress bar.
void OnHorizontalScroll(HWND d, WPARAM wParam, HWND from) {
    if (from == GetDlgItem(d, IDC_DEMO_SCROLL)) {
        int pos = NewScrollPos(from, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        SetScrollPos(from, SB_CTL, std::clamp(pos, 0, kScrollMax), TRUE);
    } else if (from == GetDlgItem(d, IDC_DEMO_TRACKBAR)) {
        // The trackbar has already moved, so its position is asked for instead of being worked out
        // from the scroll code. Position 3 puts the progress bar at 30.
        LRESULT pos = Send(d, IDC_DEMO_TRACKBAR, TBM_GETPOS);
        Send(d, IDC_DEMO_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(pos * 10));
    }
}

std::string ItemText(HWND d, int id) {
    // Longer text is cut to 1023 characters plus the terminating null.
    char text[1024];
    GetDlgItemTextA(d, id, text, sizeof text);
    return text;
}

std::string DropListChoice(HWND d) {
    LRESULT index = Send(d, IDC_DEMO_DROPLIST, CB_GETCURSEL);
    // CB_GETCURSEL gives CB_ERR, which is negative, while nothing is chosen.
    if (index < 0) return "";
    char text[256] = {};
    Send(d, IDC_DEMO_DROPLIST, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

std::vector<int> SelectedFruit(HWND d) {
    LRESULT count = Send(d, IDC_DEMO_LIST, LB_GETSELCOUNT);
    // Covers both an empty selection (0) and LB_ERR (negative), either of which would make a bad
    // vector size.
    if (count <= 0) return {};
    std::vector<int> items(static_cast<size_t>(count));
    LRESULT got = Send(d, IDC_DEMO_LIST, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(items.data()));
    // Trims the vector to the number of indexes really written; an LB_ERR result is raised to 0
    // and leaves it empty.
    items.resize(static_cast<size_t>(std::max<LRESULT>(got, 0)));
    return items;
}

int RadioChoice(HWND d) {
    if (IsDlgButtonChecked(d, IDC_DEMO_RADIO_ONE) == BST_CHECKED) return 1;
    if (IsDlgButtonChecked(d, IDC_DEMO_RADIO_TWO) == BST_CHECKED) return 2;
    return 0;
}

// Needs the dialog's controls to be alive, so it runs in the IDOK handler and not after
// DialogBoxParamA has returned.
Choices Collect(HWND d, const DialogContext& context) {
    Choices c;
    c.name = ItemText(d, IDC_DEMO_NAME);
    c.notes = ItemText(d, IDC_DEMO_NOTES);
    c.check = IsDlgButtonChecked(d, IDC_DEMO_CHECK);
    c.threeState = IsDlgButtonChecked(d, IDC_DEMO_THREE_STATE);
    c.radio = RadioChoice(d);
    c.pushes = context.pushes;
    c.swatch = context.swatch;
    c.fruit = SelectedFruit(d);
    c.kind = ItemText(d, IDC_DEMO_SIMPLE);
    c.colour = ItemText(d, IDC_DEMO_DROPDOWN);
    c.size = DropListChoice(d);
    c.scroll = GetScrollPos(GetDlgItem(d, IDC_DEMO_SCROLL), SB_CTL);
    c.tab = static_cast<int>(Send(d, IDC_DEMO_TAB, TCM_GETCURSEL));
    // Starting from -1 searches from the first row on. The result is the first selected row, or -1
    // when there is none, the same as the default of `field`.
    c.field = static_cast<int>(Send(d, IDC_DEMO_LISTVIEW, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    c.progress = static_cast<int>(Send(d, IDC_DEMO_PROGRESS, PBM_GETPOS));
    c.trackbar = static_cast<int>(Send(d, IDC_DEMO_TRACKBAR, TBM_GETPOS));
    // With no success flag asked for, text that is not a number reads as 0.
    c.count = static_cast<int>(GetDlgItemInt(d, IDC_DEMO_COUNT, nullptr, FALSE));
    return c;
}

void DrawSwatch(const DRAWITEMSTRUCT& item, COLORREF colour) {
    RECT r = item.rcItem;
    // BF_ADJUST shrinks r to the area inside the edge, so that the fill below does not paint over
    // the edge.
    DrawEdge(item.hDC, &r, (item.itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(item.hDC, &r, brush);
    DeleteObject(brush);
    char text[64];
    int n = GetWindowTextA(item.hwndItem, text, sizeof text);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, RGB(255, 255, 255));
    DrawTextA(item.hDC, text, n, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (item.itemState & ODS_FOCUS) {
        // Moves the focus rectangle two pixels in from the edge.
        InflateRect(&r, -2, -2);
        DrawFocusRect(item.hDC, &r);
    }
}

void PrintLayout(HWND d, FILE* out) {
    RECT box;
    GetWindowRect(d, &box);
    std::fprintf(out, "dialog at %ld %ld %ld %ld\n", static_cast<long>(box.left), static_cast<long>(box.top),
                 static_cast<long>(box.right), static_cast<long>(box.bottom));
    // Walks the direct children in z-order, so the order of the lines follows the stacking of the
    // controls.
    for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(c, &r);
        std::fprintf(out, "control %d %ld %ld %ld %ld\n", GetDlgCtrlID(c), static_cast<long>(r.left),
                     static_cast<long>(r.top), static_cast<long>(r.right), static_cast<long>(r.bottom));
    }
    std::fprintf(out, "dialog ready\n");
    std::fflush(out);
}

bool OnDialogCommand(HWND d, DialogContext& context, WORD id, WORD code) {
    // BN_CLICKED is 0, which is also the code that Enter and Escape carry when the dialog manager
    // turns them into IDOK and IDCANCEL, so the keys pass this test too.
    if (code != BN_CLICKED) return false;
    switch (id) {
    case IDC_DEMO_PUSH: ++context.pushes; return true;
    case IDC_DEMO_SWATCH:
        // Steps through 0, 1, 2, 3 and back to 0, so the index stays valid for kSwatches.
        context.swatch = (context.swatch + 1) % static_cast<int>(kSwatches.size());
        // The button has no colour of its own: the repaint brings a WM_DRAWITEM, which reads the
        // new index.
        InvalidateRect(GetDlgItem(d, IDC_DEMO_SWATCH), nullptr, TRUE);
        return true;
    case IDOK:
        *context.choices = Collect(d, context);
        EndDialog(d, IDOK);
        return true;
    case IDCANCEL: EndDialog(d, IDCANCEL); return true;
    default: return false;
    }
}

INT_PTR CALLBACK ControlsProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Stored before InitControls, because filling the controls can already send notifications
        // back to this procedure.
        SetWindowLongPtrA(d, DWLP_USER, lParam);
        auto& context = *reinterpret_cast<DialogContext*>(lParam);
        InitControls(d, context.bundle);
        // The dialog is not shown yet during WM_INITDIALOG. Posting puts the output off until the
        // message loop runs.
        if (context.layout) PostMessageA(d, kShowLayout, 0, 0);
        // TRUE lets the dialog manager give the focus to the first control that takes it.
        return TRUE;
    }
    DialogContext* context = ContextOf(d);
    // FALSE leaves the message to the dialog manager's default handling.
    if (!context) return FALSE;
    switch (message) {
    case kShowLayout: PrintLayout(d, context->layout); return TRUE;
    case WM_COMMAND: return OnDialogCommand(d, *context, LOWORD(wParam), HIWORD(wParam));
    case WM_HSCROLL: OnHorizontalScroll(d, wParam, reinterpret_cast<HWND>(lParam)); return TRUE;
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item.CtlID != IDC_DEMO_SWATCH) return FALSE;
        DrawSwatch(item, kSwatches[static_cast<size_t>(context->swatch)]);
        return TRUE;
    }
    default: return FALSE;
    }
}

}  // namespace

INT_PTR RunControlsDialog(HINSTANCE bundle, HWND owner, Choices& choices, FILE* layout) {
    // A local is enough, since DialogBoxParamA returns only when the dialog has ended.
    DialogContext context{bundle, &choices, layout};
    return DialogBoxParamA(bundle, MAKEINTRESOURCE(IDD_PDEMO_CONTROLS), owner, ControlsProc,
                           reinterpret_cast<LPARAM>(&context));
}

}  // namespace demo
