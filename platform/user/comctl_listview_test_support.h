// A parent window for list view tests: it records what the list tells it,
// answers text requests for virtual lists, and lets a test answer any
// notification itself.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win_commctrl.h"
#include "platform/win_controls.h"
#include "platform/win_listview.h"
#include "user_test_support.h"

// Lets a test see and steer the WM_NOTIFY traffic a list view sends to its parent. LvSinkProc
// turns each notification into an LvNotice through Describe, appends it to the one LvSink behind
// Sink(), then offers it to the test's answer function before falling back to a default.
// ListViewFixture resets that shared sink around each test, registers the window classes and
// creates the parent that Make needs. Its static helpers drive a list purely by messages, and
// Image reads back painted pixels through the parent's window image.
struct LvNotice {
    UINT code = 0;
    int item = -1;
    int sub = -1;
    int from = -1, to = -1;  // LVN_ODSTATECHANGED, LVN_ODCACHEHINT
    UINT newState = 0, oldState = 0;
    DWORD stage = 0;          // NM_CUSTOMDRAW
    std::string text;         // label edits and searches
    bool noText = false;      // LVN_ENDLABELEDIT without a text
};

struct LvSink {
    std::vector<LvNotice> notices;
    // Answers a notification first; return true with `result` set to
    // decide it, false to leave the default answer.
    std::function<bool(NMHDR*, LRESULT&)> answer;

    // Keeps arrival order, so a test can compare the whole sequence. Zero means no filter.
    std::vector<UINT> Codes(UINT only = 0) const {
        std::vector<UINT> out;
        for (const LvNotice& n : notices)
            if (!only || n.code == only) out.push_back(n.code);
        return out;
    }
    size_t CountOf(UINT code) const { return Codes(code).size(); }
};

// A static inside an inline function is one object for the whole program, which lets the plain
// window procedure and the tests share it without passing a pointer.
inline LvSink& Sink() {
    static LvSink sink;
    return sink;
}

// Copies what is needed out of the notification, because its pointers need not outlive the
// message. Fields that a code does not use keep their defaults, so -1 means "not told".
inline LvNotice Describe(NMHDR* n) {
    LvNotice out;
    out.code = n->code;
    switch (n->code) {
    case LVN_GETDISPINFOA:
    case LVN_BEGINLABELEDITA:
    case LVN_ENDLABELEDITA: {
        auto* d = reinterpret_cast<NMLVDISPINFOA*>(n);
        out.item = d->item.iItem;
        out.sub = d->item.iSubItem;
        out.noText = d->item.pszText == nullptr;
        // For LVN_GETDISPINFOA pszText is a buffer waiting to be filled, so its contents are not
        // read as text.
        if (n->code != LVN_GETDISPINFOA && d->item.pszText) out.text = d->item.pszText;
        break;
    }
    case LVN_ODSTATECHANGED: {
        auto* s = reinterpret_cast<NMLVODSTATECHANGE*>(n);
        out.from = s->iFrom;
        out.to = s->iTo;
        out.newState = s->uNewState;
        out.oldState = s->uOldState;
        break;
    }
    case LVN_ODCACHEHINT: {
        auto* h = reinterpret_cast<NMLVCACHEHINT*>(n);
        out.from = h->iFrom;
        out.to = h->iTo;
        break;
    }
    case LVN_ODFINDITEMA: {
        auto* f = reinterpret_cast<NMLVFINDITEMA*>(n);
        out.from = f->iStart;
        // A search reuses two general fields: the start index goes into from and the LVFI_ flags
        // into newState.
        out.newState = f->lvfi.flags;
        if (f->lvfi.psz) out.text = f->lvfi.psz;
        break;
    }
    case NM_CUSTOMDRAW: {
        auto* c = reinterpret_cast<NMLVCUSTOMDRAW*>(n);
        out.stage = c->nmcd.dwDrawStage;
        // dwItemSpec names an item only in the item stages; for whole-control stages the index
        // stays -1.
        out.item = (c->nmcd.dwDrawStage & CDDS_ITEM) ? static_cast<int>(c->nmcd.dwItemSpec) : -1;
        out.sub = (c->nmcd.dwDrawStage & CDDS_SUBITEM) ? c->iSubItem : -1;
        break;
    }
    case LVN_ITEMCHANGING:
    case LVN_ITEMCHANGED: {
        auto* l = reinterpret_cast<NMLISTVIEW*>(n);
        out.item = l->iItem;
        out.newState = l->uNewState;
        out.oldState = l->uOldState;
        break;
    }
    default: break;
    }
    return out;
}

// Virtual items read "item<index>.<sub>" unless the test answers itself.
inline LRESULT CALLBACK LvSinkProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m != WM_NOTIFY) return DefWindowProcA(w, m, wp, lp);
    auto* n = reinterpret_cast<NMHDR*>(lp);
    // Recorded before anyone answers, so the notice shows what the list sent and not what the
    // answer function wrote into the structure.
    Sink().notices.push_back(Describe(n));
    LRESULT result = 0;
    // On false the result is ignored and the default still runs, but changes the function made to
    // the notification's structure remain.
    if (Sink().answer && Sink().answer(n, result)) return result;
    if (n->code == LVN_GETDISPINFOA) {
        auto* d = reinterpret_cast<NMLVDISPINFOA*>(n);
        // The list owns the buffer and cchTextMax is its size; snprintf cuts longer text to fit
        // and terminates it.
        if ((d->item.mask & LVIF_TEXT) && d->item.pszText)
            std::snprintf(d->item.pszText, static_cast<size_t>(d->item.cchTextMax), "item%d.%d", d->item.iItem, d->item.iSubItem);
    }
    // Zero also permits the change announced by LVN_ITEMCHANGING; a nonzero result would veto it.
    return 0;
}

class ListViewFixture : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = LvSinkProc;
        wc.lpszClassName = "ListViewSink";
        ASSERT_NE(RegisterClassA(&wc), 0);
        ASSERT_TRUE(platform::RegisterListViewClasses());
        // Reset before the parent exists, so creation already records into an empty sink.
        Sink() = LvSink{};
        parent = CreateWindowExA(0, "ListViewSink", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 500, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
    }
    void TearDown() override {
        // Drops the answer function first, so notifications sent during the base teardown cannot
        // reach a lambda whose captured locals are gone.
        Sink() = LvSink{};
        WindowTest::TearDown();
    }
    HWND Make(DWORD style, int width = 400, int height = 300) {
        return CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | style, 0, 0, width, height, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(7)), nullptr, nullptr);
    }
    static void AddColumn(HWND list, int at, const char* text, int width) {
        LVCOLUMNA c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        c.pszText = const_cast<LPSTR>(text);
        c.cx = width;
        // Ties the column to the subitem of the same number, so column 1 shows subitem 1.
        c.iSubItem = at;
        SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&c));
    }
    static int AddItem(HWND list, int at, const char* text) {
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = at;
        item.pszText = const_cast<LPSTR>(text);
        return static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    }
    static std::string TextOf(HWND list, int item, int sub = 0) {
        // Holds 63 characters and the terminator. Zero filling makes the result an empty string
        // when the list writes nothing.
        char text[64] = {};
        LVITEMA get{};
        get.iSubItem = sub;
        get.pszText = text;
        get.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&get));
        return text;
    }
    static RECT ItemRect(HWND list, int item, int part = LVIR_BOUNDS) {
        RECT r{};
        // LVM_GETITEMRECT reads the wanted part from the left field before it overwrites the
        // rectangle.
        r.left = part;
        SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
        return r;
    }
    static UINT StateOf(HWND list, int item) {
        return static_cast<UINT>(SendMessageA(list, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_SELECTED | LVIS_FOCUSED));
    }
    static int Selected(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0)); }
    static LPARAM At(int x, int y) { return MAKELPARAM(x, y); }
    // The list's client area as last painted: colour at a client point.
    std::function<COLORREF(int, int)> Image(HWND list) {
        // Pending paints must run first, or the image would show the state before the test's last
        // change.
        platform::PumpPendingMessages();
        // Shared ownership keeps the pixels alive after this call returns, and copies of the
        // returned function share one buffer.
        auto pixels = std::make_shared<std::vector<uint32_t>>();
        int w = 0, h = 0;
        if (!platform::GetWindowImage(parent, *pixels, w, h)) return [](int, int) { return CLR_NONE; };
        POINT origin{0, 0};
        ClientToScreen(list, &origin);
        RECT frame;
        GetWindowRect(parent, &frame);
        // The image is indexed from the parent's outer window corner, so list point (0, 0) lies at
        // (dx, dy), past any border and caption.
        int dx = origin.x - frame.left, dy = origin.y - frame.top;
        return [pixels, w, h, dx, dy](int x, int y) -> COLORREF {
            int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= w || py >= h) return CLR_NONE;
            uint32_t p = (*pixels)[static_cast<size_t>(py * w + px)];
            // Red sits in bits 16 to 23 of the pixel but in the low byte of a COLORREF: 0x00FF8000
            // becomes RGB(255, 128, 0), which is 0x000080FF.
            return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        };
    }
    HWND parent = nullptr;
};
