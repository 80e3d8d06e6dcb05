// The tool bar: a strip of buttons, each with an image from the added
// bitmaps, an optional string, a state and a style (push, check, check
// group, separator). A click sends WM_COMMAND with the button's command id.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "comctl_notify.h"
#include "icon_objects.h"
#include "platform/win_resources.h"

namespace platform::user {
namespace {

// Width in pixels of a separator that gives none of its own, and the extra gap below a separator
// that ends a row.
constexpr int kSeparator = 8;

// One entry per added bitmap. Images are numbered across all entries, so this one holds the
// indexes first to first + count - 1. If 10 images were added before it, its own picture 2 is
// image 12.
struct Bitmap {
    HINSTANCE module = nullptr;
    UINT_PTR id = 0;
    int first = 0;
    int count = 0;
    HBITMAP picture = nullptr;   // what is drawn: the caller's or our own copy
    bool owned = false;          // loaded from a bundle or drawn by us
    COLORREF key = CLR_INVALID;  // transparent colour of our standard strips
};

// data is the caller's structure as it was passed in; rect is derived from it by LayoutToolbar and
// is stale until the next layout.
struct ToolButton {
    TBBUTTON data{};
    RECT rect{};
};

// The state of one bar window. Buttons are kept in display order, and pressed is an index into
// them, so code that removes buttons has to reset it. iString values may index strings, and
// iBitmap values count through bitmaps.
struct Toolbar {
    std::vector<ToolButton> buttons;
    std::vector<std::string> strings;
    std::vector<Bitmap> bitmaps;
    // Total over all bitmaps, and so the first index the next added bitmap will get.
    int images = 0;
    int buttonW = 24, buttonH = 22;
    int bitmapW = 16, bitmapH = 15;
    HWND owner = nullptr;  // TB_SETPARENT
    HWND tips = nullptr;
    HFONT font = nullptr;
    int pressed = -1;  // index of the button held down by the mouse
    // Set while AutoSize moves the window, to stop the WM_SIZE this causes from resizing it again.
    bool sizing = false;
};

// The window that gets the notifications and commands: the one set by TB_SETPARENT, otherwise the
// real parent.
HWND Owner(HWND w, const Toolbar& b) { return b.owner ? b.owner : GetParent(w); }

// Turns a command id into a button index, or -1. With duplicate ids the first button wins, and
// separators take part in the search like the rest.
int ToolIndexOf(const Toolbar& b, WPARAM command) {
    for (size_t i = 0; i < b.buttons.size(); ++i)
        if (static_cast<WPARAM>(b.buttons[i].data.idCommand) == command) return static_cast<int>(i);
    return -1;
}

// Height of a bar with one row: the margin above the buttons that LayoutToolbar uses (2, or 4 with
// the divider line) plus 2 below. The default button height of 22 gives 28 with the divider and 26
// without.
int ToolbarHeight(HWND w, const Toolbar& b) { return b.buttonH + ((StyleOf(w) & CCS_NODIVIDER) ? 4 : 6); }

// Recomputes each button's rectangle from left to right, using the present client width. It
// changes no window, so callers can run it before they read a rectangle.
void LayoutToolbar(HWND w, Toolbar& b) {
    RECT c;
    GetClientRect(w, &c);
    int top = (StyleOf(w) & CCS_NODIVIDER) ? 2 : 4;
    int x = 0, y = top;
    bool wrapable = StyleOf(w) & TBSTYLE_WRAPABLE;
    for (ToolButton& button : b.buttons) {
        const TBBUTTON& d = button.data;
        if (d.fsState & TBSTATE_HIDDEN) {
            // A hidden button gets an empty rectangle and takes no room; its wrap state is not
            // looked at either.
            button.rect = RECT{x, y, x, y};
            continue;
        }
        // For a separator iBitmap is not an image but a width in pixels.
        int width = (d.fsStyle & TBSTYLE_SEP) ? (d.iBitmap > 0 ? d.iBitmap : kSeparator) : b.buttonW;
        // In a client area 100 wide, four buttons of 24 end at 96; the fifth would reach 120 and
        // starts a new row. The test for x > 0 keeps a button wider than the bar from leaving an
        // empty row before it.
        if (wrapable && x > 0 && x + width > c.right) {
            x = 0;
            y += b.buttonH;
        }
        button.rect = RECT{x, y, x + width, y + b.buttonH};
        x += width;
        // The wrap state breaks the row after this button, whether or not the bar has the wrapable
        // style.
        if (d.fsState & TBSTATE_WRAP) {
            x = 0;
            y += b.buttonH + ((d.fsStyle & TBSTYLE_SEP) ? kSeparator : 0);
        }
    }
}

// Along the top (or bottom) of the parent, full width, unless told not to.
void AutoSize(HWND w, Toolbar& b) {
    DWORD style = StyleOf(w);
    HWND parent = GetParent(w);
    // Without a parent, with CCS_NORESIZE or in the middle of an outer AutoSize, the window keeps
    // its size and just the buttons are placed.
    if (!parent || (style & CCS_NORESIZE) || b.sizing) {
        LayoutToolbar(w, b);
        return;
    }
    b.sizing = true;
    RECT pc;
    GetClientRect(parent, &pc);
    int rows = 1;
    LayoutToolbar(w, b);
    // Finds the number of rows from the lowest button edge. With the divider and a height of 22,
    // the first row ends at 26 and (26 - 2) / 22 is 1; the second ends at 48 and gives 2. The bar
    // is then 28 + 22 = 50 high.
    for (const ToolButton& button : b.buttons) rows = std::max(rows, static_cast<int>((button.rect.bottom - 2) / std::max(1, b.buttonH)));
    int h = ToolbarHeight(w, b) + (rows - 1) * b.buttonH;
    // CCS_BOTTOM is made of more than one bit, and CCS_TOP shares one of them, so the whole mask
    // has to be compared.
    int y = ((style & CCS_BOTTOM) == CCS_BOTTOM) ? pc.bottom - h : 0;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    // The bar then stays where its owner put it, but still takes the parent's width and the
    // computed height.
    if (style & CCS_NOPARENTALIGN) flags |= SWP_NOMOVE;
    // This sends WM_SIZE back to ToolbarProc, which calls AutoSize again; sizing turns that inner
    // call into a plain layout.
    SetWindowPos(w, nullptr, 0, y, pc.right, h, flags);
    LayoutToolbar(w, b);
    b.sizing = false;
}

// Sends a TBN_ notification to the owner. Note that iItem carries the command id, not the index. A
// negative index leaves the button fields zero.
void NotifyToolbar(HWND w, Toolbar& b, UINT code, int index) {
    NMTOOLBARA n{};
    if (index >= 0) {
        n.iItem = b.buttons[static_cast<size_t>(index)].data.idCommand;
        n.tbButton = b.buttons[static_cast<size_t>(index)].data;
        n.rcButton = b.buttons[static_cast<size_t>(index)].rect;
    }
    SendNotify(w, &n.hdr, code, Owner(w, b));
}

// Checking a group member unchecks the rest of its run of group buttons.
void Check(Toolbar& b, int index, bool on) {
    TBBUTTON& d = b.buttons[static_cast<size_t>(index)].data;
    // TBSTYLE_CHECKGROUP combines the check and group bits, so a plain check button must not pass:
    // the whole mask is compared.
    if (on && (d.fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP) {
        auto inGroup = [&](int i) {
            return i >= 0 && i < static_cast<int>(b.buttons.size()) &&
                   (b.buttons[static_cast<size_t>(i)].data.fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP;
        };
        // The run ends on either side at the first button without the group style, such as a
        // separator. With group buttons at 1 to 3, checking 2 clears 1 and 3 and leaves 0 and 4
        // alone. Switching a member off skips this, so a run can end up with none checked.
        for (int i = index - 1; inGroup(i); --i) b.buttons[static_cast<size_t>(i)].data.fsState &= ~TBSTATE_CHECKED;
        for (int i = index + 1; inGroup(i); ++i) b.buttons[static_cast<size_t>(i)].data.fsState &= ~TBSTATE_CHECKED;
    }
    if (on) d.fsState |= TBSTATE_CHECKED;
    else d.fsState &= ~TBSTATE_CHECKED;
}

// Common body of the TB_ messages that switch one state bit. An unknown command id returns FALSE
// and changes nothing.
LRESULT SetFlag(HWND w, Toolbar& b, WPARAM command, BYTE flag, bool on) {
    int i = ToolIndexOf(b, command);
    if (i < 0) return FALSE;
    if (flag == TBSTATE_CHECKED) {
        // The checked bit goes through Check so that the rest of a group is cleared as well.
        Check(b, i, on);
    } else {
        BYTE& state = b.buttons[static_cast<size_t>(i)].data.fsState;
        state = on ? (state | flag) : (state & ~flag);
    }
    // Of the bits set through here, hiding is the one that moves the other buttons.
    if (flag == TBSTATE_HIDDEN) LayoutToolbar(w, b);
    InvalidateRect(w, nullptr, TRUE);
    return TRUE;
}

// Unlike SetFlag this returns -1 for an unknown command, so callers can tell it from a bit that is
// clear.
LRESULT HasFlag(const Toolbar& b, WPARAM command, BYTE flag) {
    int i = ToolIndexOf(b, command);
    if (i < 0) return -1;
    return (b.buttons[static_cast<size_t>(i)].data.fsState & flag) ? TRUE : FALSE;
}

// Appends to the string pool and returns the index of the first new string, which callers use as
// iString. With a module, lParam is a string resource id; without one, it points to strings laid
// end to end, closed by an empty one.
LRESULT AddStrings(Toolbar& b, WPARAM module, LPARAM lParam) {
    int first = static_cast<int>(b.strings.size());
    if (module) {
        char buffer[512] = {};
        if (!LoadStringA(reinterpret_cast<HINSTANCE>(module), LOWORD(lParam), buffer, sizeof buffer)) return -1;
        // A resource string holds several names, split by its first character.
        char separator = buffer[0];
        // With '|' in front, "|Cut|Copy|" gives "Cut" and "Copy".
        std::string all = buffer + 1, part;
        for (char c : all) {
            if (c == separator) {
                // An empty name between two separators is stored too, since dropping it would
                // shift the indexes of the names after it.
                b.strings.push_back(part);
                part.clear();
            } else {
                part += c;
            }
        }
        // The last name may come without a closing separator.
        if (!part.empty()) b.strings.push_back(part);
        return first;
    }
    const char* p = reinterpret_cast<const char*>(lParam);
    if (!p) return -1;
    while (*p) {
        b.strings.emplace_back(p);
        // Steps over the terminating zero to the next string; an empty string there ends the list.
        p += std::strlen(p) + 1;
    }
    return first;
}

// iString is either an index into the pool or a pointer to text. The index is tried first, and
// values too small to be a pointer give no label, as do negative ones. With an empty pool, 0
// therefore means no label.
std::string Label(const Toolbar& b, const TBBUTTON& d) {
    if (d.iString >= 0 && d.iString < static_cast<INT_PTR>(b.strings.size())) return b.strings[static_cast<size_t>(d.iString)];
    // The pointer is read anew on each call and the text is not kept, so it must stay valid as
    // long as the button uses it.
    if (d.iString > 0 && !IS_INTRESOURCE(reinterpret_cast<LPCSTR>(d.iString))) return reinterpret_cast<const char*>(d.iString);
    return "";
}

// Inserts copies of count buttons before position at; a position past the end appends.
void InsertTool(HWND w, Toolbar& b, size_t at, const TBBUTTON* list, size_t count) {
    std::vector<ToolButton> added;
    for (size_t i = 0; i < count; ++i) {
        ToolButton button;
        button.data = list[i];
        added.push_back(button);
    }
    b.buttons.insert(b.buttons.begin() + static_cast<long>(std::min(at, b.buttons.size())), added.begin(), added.end());
    LayoutToolbar(w, b);
    if (b.tips) {
        // Every tool is registered again, not just the new ones, because an insertion moves the
        // rectangles of the buttons behind it.
        for (const ToolButton& button : b.buttons) {
            if (button.data.fsStyle & TBSTYLE_SEP) continue;
            TOOLINFOA ti{};
            ti.cbSize = sizeof ti;
            ti.hwnd = w;
            ti.uId = static_cast<UINT_PTR>(button.data.idCommand);
            ti.rect = button.rect;
            // The tip asks for the text when it needs it; the question comes to ToolbarProc as
            // WM_NOTIFY and is passed on to the owner.
            ti.lpszText = LPSTR_TEXTCALLBACKA;
            // The old entry goes first: TTM_ADDTOOLA appends without looking for a tool with the
            // same window and id.
            SendMessageA(b.tips, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
            SendMessageA(b.tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
        }
    }
    InvalidateRect(w, nullptr, TRUE);
}

// Copies one picture of a strip, leaving out its key colour; a disabled
// button shows only the picture's dark outline, in the shadow colour.
void DrawPicture(HDC dc, const Toolbar& b, const Bitmap& bm, int cell, int x, int y, bool enabled) {
    int width = 0, height = 0, stride = 0;
    const uint32_t* pixels = platform::BitmapPixels(bm.picture, &width, &height, &stride);
    if (!pixels) return;
    // Pixels hold red in the high byte and COLORREF holds it in the low one, so the key is turned
    // round before comparing. Without a key the value has its top byte set, which no masked pixel
    // can equal, so nothing is left out.
    const uint32_t key = bm.key == CLR_INVALID ? 0xFFFFFFFF
                                               : (GetRValue(bm.key) << 16) | (GetGValue(bm.key) << 8) | GetBValue(bm.key);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    for (int row = 0; row < std::min(b.bitmapH, height); ++row)
        for (int col = 0; col < b.bitmapW; ++col) {
            // The strip is one row of cells: with images 16 wide, cell 2 covers the columns 32 to
            // 47.
            const int sx = cell * b.bitmapW + col;
            if (sx >= width) break;
            // stride counts bytes and a pixel takes four. The mask drops the top byte, which would
            // upset the comparison with the key.
            const uint32_t p = pixels[static_cast<size_t>(row) * static_cast<size_t>(stride / 4) + static_cast<size_t>(sx)] & 0xFFFFFF;
            if (p == key) continue;
            if (!enabled) {
                const int light = static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
                // The sum of the three channels goes up to 765, so 384 cuts near the middle: a
                // grey of 127 gives 381 and is drawn, a grey of 128 gives 384 and is not.
                if (light < 384) SetPixel(dc, x + col, y + row, shadow);
                continue;
            }
            SetPixel(dc, x + col, y + row, RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
        }
}

// Draws image `index` from whichever added bitmap holds it.
void DrawToolImage(HDC dc, const Toolbar& b, int index, int x, int y, bool enabled) {
    for (const Bitmap& bm : b.bitmaps) {
        // The ranges do not overlap, so the first hit is the right one. A negative or too large
        // index matches no entry and draws nothing.
        if (index < bm.first || index >= bm.first + bm.count) continue;
        if (bm.picture) DrawPicture(dc, b, bm, index - bm.first, x, y, enabled);
        return;
    }
}

// The pictures of TB_ADDBITMAP: a caller's bitmap, one from a bundle
// (greys mapped to the 3-D colours) or one of our standard strips.
bool LoadPicture(Bitmap& bm) {
    // The standard strips know their own number of images, which replaces the count the caller
    // gave.
    if (bm.module == HINST_COMMCTRL) {
        int count = 0;
        bm.picture = platform::user::StandardToolbarBitmap(bm.id, count);
        bm.count = count;
        bm.key = platform::user::kStandardMaskColour;
        bm.owned = true;
        return bm.picture != nullptr;
    }
    if (!bm.module) {
        // Without a module the id is the bitmap handle itself. owned stays false, so FreePictures
        // leaves the handle to the caller.
        bm.picture = reinterpret_cast<HBITMAP>(bm.id);
        return true;
    }
    bm.picture = static_cast<HBITMAP>(
        LoadImageA(bm.module, MAKEINTRESOURCE(bm.id), IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
    bm.owned = true;
    return bm.picture != nullptr;
}

// Returns the index of the bitmap's first image, or -1 if it cannot be loaded, in which case the
// image numbering is unchanged.
LRESULT AddBitmap(Toolbar& b, HINSTANCE module, UINT_PTR id, int count) {
    // The same bitmap added again yields its first image again.
    for (const Bitmap& known : b.bitmaps)
        if (known.module == module && known.id == id) return known.first;
    Bitmap bm{module, id, b.images, count};
    if (!LoadPicture(bm)) return -1;
    b.bitmaps.push_back(bm);
    // Has to follow LoadPicture, which may have changed the count.
    b.images += bm.count;
    return bm.first;
}

void FreePictures(Toolbar& b) {
    for (Bitmap& bm : b.bitmaps)
        if (bm.owned && bm.picture) DeleteObject(bm.picture);
    b.bitmaps.clear();
    b.images = 0;
}

// Paints the whole client area, background included, which is why WM_ERASEBKGND has nothing to do.
void PaintToolbar(HWND w, Toolbar& b) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT c;
    GetClientRect(w, &c);
    FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
    if (!(StyleOf(w) & CCS_NODIVIDER)) {
        RECT line{c.left, c.top, c.right, c.top + 2};
        DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
    }
    HGDIOBJ oldFont = SelectObject(dc, b.font ? reinterpret_cast<HGDIOBJ>(b.font) : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    bool flat = StyleOf(w) & TBSTYLE_FLAT;
    for (const ToolButton& button : b.buttons) {
        const TBBUTTON& d = button.data;
        if (d.fsState & TBSTATE_HIDDEN) continue;
        RECT r = button.rect;
        if (d.fsStyle & TBSTYLE_SEP) {
            // A separator is just a gap on a raised bar; a flat one gets a line in its middle. A
            // separator from 24 to 32 has its mark from 27 to 29.
            if (flat) {
                RECT mark{(r.left + r.right) / 2 - 1, r.top, (r.left + r.right) / 2 + 1, r.bottom};
                DrawEdge(dc, &mark, EDGE_ETCHED, BF_LEFT);
            }
            continue;
        }
        // A checked button looks the same as one held down.
        bool down = d.fsState & (TBSTATE_PRESSED | TBSTATE_CHECKED);
        bool enabled = d.fsState & TBSTATE_ENABLED;
        if (down) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
        else if (!flat) DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
        // The picture and text of a sunken button move one pixel right and down with it.
        int shift = down ? 1 : 0;
        std::string label = Label(b, d);
        // Without a label the picture is centred, (22 - 15) / 2 = 3 with the default sizes; with
        // one it stays near the top to leave room for the text.
        int imageTop = r.top + (label.empty() ? (b.buttonH - b.bitmapH) / 2 : 3);
        DrawToolImage(dc, b, d.iBitmap, r.left + (b.buttonW - b.bitmapW) / 2 + shift, imageTop + shift, enabled);
        if (!label.empty()) {
            RECT text{r.left, imageTop + b.bitmapH, r.right, r.bottom};
            OffsetRect(&text, shift, shift);
            SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
            DrawTextA(dc, label.c_str(), -1, &text, DT_SINGLELINE | DT_CENTER | DT_TOP);
        }
    }
    // The bar's font belongs to whoever set it and must not stay selected in a context that is
    // being given back.
    SelectObject(dc, oldFont);
    EndPaint(w, &ps);
}

// Separators count as hits, so callers that want a real button must check the style. PtInRect
// leaves out the right and bottom edges, so a point between two neighbours belongs to just one.
int ToolbarHitTest(const Toolbar& b, POINT p) {
    for (size_t i = 0; i < b.buttons.size(); ++i) {
        const ToolButton& button = b.buttons[i];
        if ((button.data.fsState & TBSTATE_HIDDEN) || !PtInRect(&button.rect, p)) continue;
        return static_cast<int>(i);
    }
    return -1;
}

// Wraps the message as a MSG for the tip window, which uses it to follow the mouse over the tools.
void RelayToTips(HWND w, const Toolbar& b, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!b.tips) return;
    MSG m{};
    m.hwnd = w;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    SendMessageA(b.tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
}

}  // namespace

LRESULT CALLBACK ToolbarProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    Toolbar* b = TrackState<Toolbar>(w, message);
    if (!b) return DefWindowProcA(w, message, wParam, lParam);
    // Done before the bar handles the message, so a button press hides the tip before the owner
    // hears of the click.
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) RelayToTips(w, *b, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        if (StyleOf(w) & TBSTYLE_TOOLTIPS)
            b->tips = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, GetParent(w), nullptr, nullptr, nullptr);
        AutoSize(w, *b);
        return 0;
    case WM_DESTROY:
        // Goes for any tip window held at this point, including one handed over by TB_SETTOOLTIPS.
        if (b->tips) DestroyWindow(b->tips);
        b->tips = nullptr;
        FreePictures(*b);
        return 0;
    case TB_BUTTONSTRUCTSIZE: return 0;  // one layout only
    // The messages that go through SetFlag and HasFlag name the button by command id, while
    // TB_DELETEBUTTON, TB_GETBUTTON, TB_GETITEMRECT and TB_SETCMDID take an index.
    case TB_ENABLEBUTTON: return SetFlag(w, *b, wParam, TBSTATE_ENABLED, LOWORD(lParam) != 0);
    case TB_CHECKBUTTON: return SetFlag(w, *b, wParam, TBSTATE_CHECKED, LOWORD(lParam) != 0);
    case TB_PRESSBUTTON: return SetFlag(w, *b, wParam, TBSTATE_PRESSED, LOWORD(lParam) != 0);
    case TB_HIDEBUTTON: return SetFlag(w, *b, wParam, TBSTATE_HIDDEN, LOWORD(lParam) != 0);
    case TB_INDETERMINATE: return SetFlag(w, *b, wParam, TBSTATE_INDETERMINATE, LOWORD(lParam) != 0);
    case TB_ISBUTTONENABLED: return HasFlag(*b, wParam, TBSTATE_ENABLED);
    case TB_ISBUTTONCHECKED: return HasFlag(*b, wParam, TBSTATE_CHECKED);
    case TB_ISBUTTONPRESSED: return HasFlag(*b, wParam, TBSTATE_PRESSED);
    case TB_ISBUTTONHIDDEN: return HasFlag(*b, wParam, TBSTATE_HIDDEN);
    case TB_ISBUTTONINDETERMINATE: return HasFlag(*b, wParam, TBSTATE_INDETERMINATE);
    case TB_SETSTATE: {
        int i = ToolIndexOf(*b, wParam);
        if (i < 0) return FALSE;
        // Replaces the whole state, so a caller that leaves out TBSTATE_ENABLED disables the
        // button. A checked bit set this way does not clear the rest of a group.
        b->buttons[static_cast<size_t>(i)].data.fsState = static_cast<BYTE>(LOWORD(lParam));
        LayoutToolbar(w, *b);
        InvalidateRect(w, nullptr, TRUE);
        return TRUE;
    }
    case TB_GETSTATE: {
        int i = ToolIndexOf(*b, wParam);
        return i < 0 ? -1 : b->buttons[static_cast<size_t>(i)].data.fsState;
    }
    case TB_GETSTYLE: return static_cast<LRESULT>(StyleOf(w) & 0xFFFF);
    case TB_SETSTYLE:
        // The bar's own styles sit in the low word; the window styles in the high word are kept.
        SetWindowLongA(w, GWL_STYLE, static_cast<LONG>((StyleOf(w) & 0xFFFF0000u) | (static_cast<DWORD>(lParam) & 0xFFFF)));
        LayoutToolbar(w, *b);
        InvalidateRect(w, nullptr, TRUE);
        return 0;
    case TB_ADDBITMAP: {
        auto* add = reinterpret_cast<const TBADDBITMAP*>(lParam);
        if (!add) return -1;
        return AddBitmap(*b, add->hInst, add->nID, static_cast<int>(wParam));
    }
    case TB_LOADIMAGES:
        if (reinterpret_cast<HINSTANCE>(lParam) != HINST_COMMCTRL) return 0;
        // The count of 0 is a placeholder that LoadPicture overwrites with the strip's own.
        AddBitmap(*b, HINST_COMMCTRL, wParam, 0);
        InvalidateRect(w, nullptr, TRUE);
        return b->images;
    case TB_ADDBUTTONSA:
        if (!lParam) return FALSE;
        InsertTool(w, *b, b->buttons.size(), reinterpret_cast<const TBBUTTON*>(lParam), wParam);
        // New buttons may need another row, so the window height is computed again.
        AutoSize(w, *b);
        return TRUE;
    case TB_INSERTBUTTONA:
        // A negative index is refused here; one past the end is accepted and appends.
        if (!lParam || static_cast<int>(wParam) < 0) return FALSE;
        InsertTool(w, *b, wParam, reinterpret_cast<const TBBUTTON*>(lParam), 1);
        return TRUE;
    case TB_DELETEBUTTON: {
        if (wParam >= b->buttons.size()) return FALSE;
        // Sent before the removal so that the owner can still read the button's data and free what
        // belongs to it.
        NotifyToolbar(w, *b, TBN_DELETINGBUTTON, static_cast<int>(wParam));
        if (b->tips) {
            TOOLINFOA ti{};
            ti.cbSize = sizeof ti;
            ti.hwnd = w;
            ti.uId = static_cast<UINT_PTR>(b->buttons[wParam].data.idCommand);
            SendMessageA(b->tips, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
        }
        b->buttons.erase(b->buttons.begin() + static_cast<long>(wParam));
        // Later buttons have moved down by one, so a remembered index could now mean a different
        // button.
        b->pressed = -1;
        LayoutToolbar(w, *b);
        InvalidateRect(w, nullptr, TRUE);
        return TRUE;
    }
    case TB_GETBUTTON:
        if (wParam >= b->buttons.size() || !lParam) return FALSE;
        *reinterpret_cast<TBBUTTON*>(lParam) = b->buttons[wParam].data;
        return TRUE;
    case TB_BUTTONCOUNT: return static_cast<LRESULT>(b->buttons.size());
    case TB_COMMANDTOINDEX: return ToolIndexOf(*b, wParam);
    case TB_ADDSTRINGA: return AddStrings(*b, wParam, lParam);
    case TB_GETBUTTONTEXTA: {
        int i = ToolIndexOf(*b, wParam);
        if (i < 0) return -1;
        std::string label = Label(*b, b->buttons[static_cast<size_t>(i)].data);
        // A null pointer asks for the length alone. Otherwise the buffer has to hold that length
        // plus the closing zero, as the message carries no size.
        if (lParam) std::memcpy(reinterpret_cast<char*>(lParam), label.c_str(), label.size() + 1);
        return static_cast<LRESULT>(label.size());
    }
    case TB_GETITEMRECT:
        if (wParam >= b->buttons.size() || !lParam) return FALSE;
        LayoutToolbar(w, *b);
        *reinterpret_cast<RECT*>(lParam) = b->buttons[wParam].rect;
        return TRUE;
    case TB_GETRECT: {
        int i = ToolIndexOf(*b, wParam);
        if (i < 0 || !lParam) return FALSE;
        LayoutToolbar(w, *b);
        *reinterpret_cast<RECT*>(lParam) = b->buttons[static_cast<size_t>(i)].rect;
        return TRUE;
    }
    case TB_SETBUTTONSIZE:
        b->buttonW = std::max<int>(1, LOWORD(lParam));
        b->buttonH = std::max<int>(1, HIWORD(lParam));
        LayoutToolbar(w, *b);
        return TRUE;
    case TB_GETBUTTONSIZE: return MAKELONG(b->buttonW, b->buttonH);
    case TB_SETBITMAPSIZE:
        b->bitmapW = LOWORD(lParam);
        b->bitmapH = HIWORD(lParam);
        // Buttons grow to fit the image with 7 pixels to spare but never shrink here: 24 by 24
        // images turn the default 24 by 22 buttons into 31 by 31.
        b->buttonW = std::max(b->buttonW, b->bitmapW + 7);
        b->buttonH = std::max(b->buttonH, b->bitmapH + 7);
        LayoutToolbar(w, *b);
        return TRUE;
    case TB_GETBITMAP: {
        int i = ToolIndexOf(*b, wParam);
        return i < 0 ? 0 : b->buttons[static_cast<size_t>(i)].data.iBitmap;
    }
    case TB_SETCMDID:
        if (wParam >= b->buttons.size()) return FALSE;
        b->buttons[wParam].data.idCommand = static_cast<int>(lParam);
        return TRUE;
    case TB_AUTOSIZE: AutoSize(w, *b); return 0;
    case TB_SETPARENT: {
        // Returns who received the notifications so far. The window keeps its real parent; a null
        // owner sends notifications there again.
        HWND old = Owner(w, *b);
        b->owner = reinterpret_cast<HWND>(wParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case TB_SETTOOLTIPS: b->tips = reinterpret_cast<HWND>(wParam); return 0;
    case TB_GETTOOLTIPS: return reinterpret_cast<LRESULT>(b->tips);
    case TB_HITTEST: {
        auto* p = reinterpret_cast<const POINT*>(lParam);
        if (!p) return -1;
        LayoutToolbar(w, *b);
        int i = ToolbarHitTest(*b, *p);
        if (i >= 0 && !(b->buttons[static_cast<size_t>(i)].data.fsStyle & TBSTYLE_SEP)) return i;
        // A separator at index 2 gives -3.
        return i >= 0 ? -i - 1 : -1;  // negative: not on a button
    }
    case WM_NOTIFY: {
        // The tips ask the bar for button texts; the bar's owner answers.
        auto* n = reinterpret_cast<NMHDR*>(lParam);
        // The parameters go on unchanged, so the owner writes its answer straight into the
        // structure the tip window is waiting for.
        if (n && n->hwndFrom == b->tips) return SendMessageA(Owner(w, *b), WM_NOTIFY, wParam, lParam);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        LayoutToolbar(w, *b);
        int i = ToolbarHitTest(*b, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (i < 0) return 0;
        TBBUTTON& d = b->buttons[static_cast<size_t>(i)].data;
        if ((d.fsStyle & TBSTYLE_SEP) || !(d.fsState & TBSTATE_ENABLED)) return 0;
        b->pressed = i;
        d.fsState |= TBSTATE_PRESSED;
        // With the capture the bar also gets the moves and the release outside its window, which
        // the next two cases rely on.
        SetCapture(w);
        NotifyToolbar(w, *b, TBN_BEGINDRAG, i);
        InvalidateRect(w, nullptr, TRUE);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (b->pressed >= 0 && GetCapture() == w) {
            ToolButton& button = b->buttons[static_cast<size_t>(b->pressed)];
            bool inside = PtInRect(&button.rect, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            BYTE before = button.data.fsState;
            // Dragging off the held button lets it up and coming back presses it again, showing
            // whether a release would count.
            button.data.fsState = inside ? (before | TBSTATE_PRESSED) : (before & ~TBSTATE_PRESSED);
            if (before != button.data.fsState) InvalidateRect(w, nullptr, TRUE);
        }
        return 0;
    case WM_LBUTTONUP: {
        if (b->pressed < 0) return 0;
        int i = b->pressed;
        // Cleared before the capture is released and the owner is called, so messages that arrive
        // during those calls find no button held.
        b->pressed = -1;
        if (GetCapture() == w) ReleaseCapture();
        ToolButton& button = b->buttons[static_cast<size_t>(i)];
        bool inside = PtInRect(&button.rect, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        button.data.fsState &= ~TBSTATE_PRESSED;
        // Copied now because the owner may change the buttons while it handles TBN_ENDDRAG; the
        // button is not read after that.
        int command = button.data.idCommand;
        // The check bit is part of the group style too, so this covers both kinds. A click always
        // leaves a group button checked, while a plain one toggles.
        if (inside && (button.data.fsStyle & TBSTYLE_CHECK)) {
            bool group = (button.data.fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP;
            bool checked = button.data.fsState & TBSTATE_CHECKED;
            if (group) Check(*b, i, true);
            else Check(*b, i, !checked);
        }
        InvalidateRect(w, nullptr, TRUE);
        NotifyToolbar(w, *b, TBN_ENDDRAG, i);
        // Comes last because the owner can do anything in its command handler, even destroy the
        // bar; the state is not used afterwards.
        if (inside) SendMessageA(Owner(w, *b), WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), reinterpret_cast<LPARAM>(w));
        return 0;
    }
    case WM_SIZE:  // parents forward their WM_SIZE so that the bar follows
        AutoSize(w, *b);
        return 0;
    case WM_SETFONT:
        b->font = reinterpret_cast<HFONT>(wParam);
        if (lParam) InvalidateRect(w, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(b->font);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintToolbar(w, *b); return 0;
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

}  // namespace platform::user
