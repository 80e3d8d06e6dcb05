/*
 * Keeps the panel's colour palette and the controls that other dialogs borrow from the panel
 * library. The palette is loaded on first use and converts between colours and indexes. Pickers
 * (type 1) and selectors (type 2) share one set of slot functions; the exported calls just fix the
 * type. Creating a control fills a slot, tags its window with type and slot, and puts
 * PbxCtrlWndProc in front of its own procedure, which finds the slot again through those tags. A
 * working library connection is needed to create or destroy a control.
 */
#include "pbx_palette.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "app_state.h"
#include "pane/colours.h"
#include "pbx_binding.h"
#include "platform/win_resources.h"

namespace pbx {

namespace {

constexpr int kPickerFirstId = kQruiPickerFirstId;
constexpr int kSelectorFirstId = kQruiSelectorFirstId;
constexpr uint32_t kControlStyle = 0x50010000;  // child, visible, tab stop
constexpr int kSelectorWidth = 81;
constexpr int kSelectorHeight = 17;
constexpr char kTypeProp[] = "SACtrlType";
constexpr char kIdProp[] = "SACtrlId";
constexpr int kFontFaceString = 9960;
constexpr DWORD kClipStroke = 2;  // CLIP_STROKE_PRECIS

// A nonzero handle marks the slot as taken. `previous` is the window's procedure before it was
// replaced, null while nothing was replaced.
struct Slot {
    intptr_t handle = 0;
    HWND owner = nullptr;
    HWND window = nullptr;
    uint16_t ownerId = 0;
    intptr_t value = 0;
    WNDPROC previous = nullptr;
};

// `tried` remembers an attempt that failed, so that the resource is not searched again for every
// colour converted.
struct Palette {
    HPALETTE handle = nullptr;
    std::vector<PALETTEENTRY> entries;
    bool tried = false;
};

Palette& Colours() {
    static Palette p;
    return p;
}

Slot* Pickers() {
    static Slot slots[kPickerSlots];
    return slots;
}
Slot* Selectors() {
    static Slot slots[kSelectorSlots];
    return slots;
}

// The one place that checks type and range. A window without its properties reads as type 0 and
// gets null here.
Slot* SlotOf(int type, int slot) {
    if (type == 1 && slot >= 0 && slot < kPickerSlots) return &Pickers()[slot];
    if (type == 2 && slot >= 0 && slot < kSelectorSlots) return &Selectors()[slot];
    return nullptr;
}

bool EnsurePalette() {
    Palette& p = Colours();
    if (p.handle) return true;
    if (p.tried) return false;
    // Set before loading, so a failure, even for lack of a resource module, lasts until
    // PbxFreePalette clears it.
    p.tried = true;
    HMODULE module = app::App().resources;
    HRSRC found = module ? FindResourceA(module, "COLORMAP", RT_RCDATA) : nullptr;
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const auto* data = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    return data && PbxPaletteFromBytes(data, SizeofResource(module, found));
}

// The panel font: the face of string 9960, 8 points on the screen; none
// without the string.
HFONT PanelFont() {
    static HFONT font = nullptr;
    static bool tried = false;
    if (font || tried) return font;
    tried = true;
    char face[31] = {};
    if (!app::App().resources || LoadStringA(app::App().resources, kFontFaceString, face, sizeof face) <= 0) return nullptr;
    HDC screen = GetDC(nullptr);
    const int perPoint = GetDeviceCaps(screen, LOGPIXELSY) / 72;
    ReleaseDC(nullptr, screen);
    // The negative height asks for the height of the characters themselves, without the internal
    // leading.
    font = CreateFontA(-(8 * perPoint), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       kClipStroke, PROOF_QUALITY, VARIABLE_PITCH | FF_SWISS, face);
    return font;
}

// A picker's size from the panel font's metrics (the size given without it).
void PickerSize(int* width, int* height) {
    HFONT font = PanelFont();
    if (!font) return;
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, font);
    TEXTMETRICA m{};
    // Adding 0.5 before floor rounds to the nearest pixel. An average width of 5 and a height of
    // 11 give a picker 83 wide and 15 high.
    GetTextMetricsA(screen, &m);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    *width = static_cast<int>(std::floor(m.tmAveCharWidth * 16.666666 + 0.5));
    *height = 1 + static_cast<int>(std::floor(m.tmHeight * 1.25 + 0.5));
}

int Create(int type, HWND owner, int ownerId, int x, int y, int width, int height) {
    // Connects first, since the library pointer and client number are checked right below. Each
    // failure up to the stored handle returns -1.
    PbxConnect();
    Binding& b = Bound();
    if (b.clientNumber == -1 || !b.lib) return -1;
    const int count = type == 1 ? kPickerSlots : kSelectorSlots;
    int slot = -1;
    // Takes the lowest free slot; the loop stops as soon as one is found.
    for (int i = 0; i < count && slot < 0; ++i)
        if (!SlotOf(type, i)->handle) slot = i;
    if (slot < 0) return -1;
    Slot& s = *SlotOf(type, slot);
    // Clears what an earlier control left, its value above all. The handle stays 0 until the
    // library has made the control, so a failed creation leaves the slot free.
    s = Slot{};
    if (type == 1) PickerSize(&width, &height);
    QruiControlCreateRecord record{owner, (type == 1 ? kPickerFirstId : kSelectorFirstId) + slot,
                                   app::App().resources, app::App().resources, kControlStyle, x, y, width, height};
    const intptr_t handle = b.lib->Command(kQruiCreateControl, &record);
    if (!handle || handle == -1) return -1;
    s.handle = handle;
    s.owner = owner;
    s.ownerId = static_cast<uint16_t>(ownerId);
    s.window = reinterpret_cast<HWND>(b.lib->Command(kQruiControlWindow, reinterpret_cast<void*>(handle)));
    // A control without a window still keeps its slot and can be destroyed by it; it just gets no
    // tags and no replaced procedure.
    if (!s.window) return slot;
    b.lib->Command(kQruiControlRefresh, reinterpret_cast<void*>(handle));
    // Both tags must be in place before the procedure is replaced, because PbxCtrlWndProc finds
    // its slot through them.
    SetPropA(s.window, kTypeProp, reinterpret_cast<HANDLE>(static_cast<intptr_t>(type)));
    SetPropA(s.window, kIdProp, reinterpret_cast<HANDLE>(static_cast<intptr_t>(slot)));
    s.previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(s.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PbxCtrlWndProc)));
    return slot;
}

void Destroy(int type, int slot) {
    Slot* s = SlotOf(type, slot);
    Binding& b = Bound();
    // Without a connection the slot is left as it is, for PbxFreeControls to clear.
    if (!s || !s->handle || b.clientNumber == -1 || !b.lib) return;
    // The slot is cleared after both commands, so a WM_DESTROY sent meanwhile still finds the
    // previous procedure in it.
    b.lib->Command(kQruiControlDestroy, reinterpret_cast<void*>(s->handle));
    b.lib->Command(kQruiControlRelease, reinterpret_cast<void*>(s->handle));
    *s = Slot{};
}

intptr_t Get(int type, int slot) {
    Slot* s = SlotOf(type, slot);
    // A result of 0 can mean a stored 0, an empty slot or a lost connection.
    return s && s->handle && Bound().clientNumber != -1 ? s->value : 0;
}

// Changes the value without redrawing the control; SetAndRefresh is the one that also tells the
// library.
intptr_t Store(int type, int slot, intptr_t value) {
    Slot* s = SlotOf(type, slot);
    if (!s || !s->handle) return 0;
    s->value = value;
    return value;
}

intptr_t SetAndRefresh(int type, int slot, intptr_t value) {
    Slot* s = SlotOf(type, slot);
    if (!s || !s->handle || !Bound().lib) return 0;
    // Stored before the refresh, so anything that reads the slot during the command gets the new
    // value.
    s->value = value;
    Bound().lib->Command(kQruiControlRefresh, reinterpret_cast<void*>(s->handle));
    return value;
}

int Notify(int type, int slot, LPARAM lparam) {
    Slot* s = SlotOf(type, slot);
    if (!s || !s->handle || !s->owner) return 0;
    // Posted, not sent: 1 means the message was queued, not that the owner has handled it. The
    // high word of wParam is 0, so the notification code is 0.
    return PostMessageA(s->owner, WM_COMMAND, s->ownerId, lparam) ? 1 : 0;
}

HWND WindowOf(int type, int slot) {
    Slot* s = SlotOf(type, slot);
    // The stored window may have been destroyed by its parent in the meantime, hence IsWindow.
    return s && s->handle && s->window && IsWindow(s->window) ? s->window : nullptr;
}

// The focus mark: an inverted frame one pixel outside the control's left
// and top edges and two past its right and bottom edges.
void FocusMark(HWND window) {
    // The frame lies outside the control, so it is drawn on the parent, in the parent's
    // coordinates.
    HWND parent = GetParent(window);
    if (!parent) return;
    RECT r{};
    GetWindowRect(window, &r);
    POINT corners[2] = {{r.left - 1, r.top - 1}, {r.right + 2, r.bottom + 2}};
    ScreenToClient(parent, &corners[0]);
    ScreenToClient(parent, &corners[1]);
    RECT frame{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    HDC dc = GetDC(parent);
    // DrawFocusRect inverts pixels: a second call with the same frame removes the first. Gaining
    // and losing focus can therefore share this function, as long as the control has not moved in
    // between.
    DrawFocusRect(dc, &frame);
    ReleaseDC(parent, dc);
}

}  // namespace

bool PbxPaletteFromBytes(const uint8_t* data, size_t size) {
    std::vector<PALETTEENTRY> entries;
    if (!views::ParseColorMap(data, size, &entries)) return false;
    // LOGPALETTE already contains one entry, so the block has room for one more than is copied.
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(entries.size());
    std::memcpy(lp->palPalEntry, entries.data(), entries.size() * sizeof(PALETTEENTRY));
    HPALETTE handle = CreatePalette(lp);
    if (!handle) return false;
    // The old palette goes only once the new one exists, so bad data leaves it in use. The fields
    // are filled afterwards because this call resets them all.
    PbxFreePalette();
    Colours().handle = handle;
    Colours().entries = std::move(entries);
    Colours().tried = true;
    return true;
}

void PbxFreePalette() {
    Palette& p = Colours();
    if (p.handle) DeleteObject(p.handle);
    // Resets `tried` as well, so the next use loads the palette again.
    p = Palette{};
}

HPALETTE PbxGetPalette() { return EnsurePalette() ? Colours().handle : nullptr; }

int PbxColorToIndex(uint32_t colour) {
    if (!EnsurePalette()) return 0;
    // Takes in kNoColour, 0xFF000000, which so maps to -2 and back again in PbxIndexToColor.
    if (colour > 0x3FFFFFF) return kNoColourIndex;
    const uint32_t rgb = (colour & 0x1FFFFFF) | 0x2000000;
    // The lookup sees the low 24 bits alone, so a colour gives the same index with or without the
    // 0x02000000 flag.
    const UINT index = GetNearestPaletteIndex(Colours().handle, rgb & 0xFFFFFF);
    if (index == CLR_INVALID) return 0;
    // Higher entries are not offered as choices: a nearest match at 250 comes back as 239.
    return index >= 240 ? kLastPaletteIndex : static_cast<int>(index);
}

uint32_t PbxIndexToColor(int index) {
    if (!EnsurePalette()) return 0;
    if (index == kNoColourIndex) return kNoColour;
    const auto& e = Colours().entries;
    if (index < 0 || static_cast<size_t>(index) >= e.size()) return 0;
    // The layout of PALETTERGB, red in the low byte: red 255, green 128, blue 0 gives 0x020080FF.
    return 0x02000000u | (uint32_t{e[index].peBlue} << 16) | (uint32_t{e[index].peGreen} << 8) | e[index].peRed;
}

int PbxCreateCtrl(HWND owner, int ownerId, int x, int y, int width, int height) {
    // Width and height count only when the panel font is missing; otherwise PickerSize replaces
    // them.
    return Create(1, owner, ownerId, x, y, width, height);
}
void PbxDestroyCtrl(int slot) { Destroy(1, slot); }
intptr_t PbxGetCtrlValue(int slot) { return Get(1, slot); }
intptr_t PbxStoreCtrlValue(int slot, intptr_t value) { return Store(1, slot, value); }
intptr_t PbxSetCtrlValue(int slot, intptr_t value) { return SetAndRefresh(1, slot, value); }
int PbxNotifyCtrlOwner(int slot, LPARAM lparam) { return Notify(1, slot, lparam); }
HWND PbxGetCtrlWindow(int slot) { return WindowOf(1, slot); }

int PbxCreateGroupCtrl(HWND owner, int ownerId, int x, int y) {
    return Create(2, owner, ownerId, x, y, kSelectorWidth, kSelectorHeight);
}
void PbxDestroyGroupCtrl(int slot) { Destroy(2, slot); }
intptr_t PbxGetGroupCtrlValue(int slot) { return Get(2, slot); }
intptr_t PbxStoreGroupCtrlValue(int slot, intptr_t value) { return Store(2, slot, value); }
intptr_t PbxSetGroupCtrlValue(int slot, intptr_t value) { return SetAndRefresh(2, slot, value); }
int PbxNotifyGroupCtrlOwner(int slot, LPARAM lparam) { return Notify(2, slot, lparam); }
HWND PbxGetGroupCtrlWindow(int slot) { return WindowOf(2, slot); }

void PbxFreeControls() {
    // Just forgets the slots and sends the library no command, so it also works after the library
    // has been unloaded.
    for (int i = 0; i < kPickerSlots; ++i) Pickers()[i] = Slot{};
    for (int i = 0; i < kSelectorSlots; ++i) Selectors()[i] = Slot{};
}

LRESULT CALLBACK PbxCtrlWndProc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    const int type = static_cast<int>(reinterpret_cast<intptr_t>(GetPropA(w, kTypeProp)));
    const int slot = static_cast<int>(reinterpret_cast<intptr_t>(GetPropA(w, kIdProp)));
    Slot* s = SlotOf(type, slot);
    WNDPROC previous = s ? s->previous : nullptr;
    // `previous` was copied out of the slot, so passing on works even after the window's tags are
    // gone.
    auto passOn = [&] { return previous ? CallWindowProcA(previous, w, message, wp, lp) : DefWindowProcA(w, message, wp, lp); };
    switch (message) {
    case WM_DESTROY:
        // Without its properties the window no longer finds its slot: hand
        // it back to the procedure it had, so the rest of its messages
        // (WM_NCDESTROY frees the control's state) still reach it.
        RemovePropA(w, kTypeProp);
        RemovePropA(w, kIdProp);
        if (previous) SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        return passOn();
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        FocusMark(w);
        // Goes to the default procedure rather than the control's own, so the frame is the
        // response to a focus change here.
        return DefWindowProcA(w, message, wp, lp);
    case WM_GETDLGCODE:
        // 0x80 is DLGC_WANTCHARS and 0x1 is DLGC_WANTARROWS: without them the dialog would keep
        // the characters and arrow keys handled below.
        return type == 1 ? 0x80 : type == 2 ? 0x1 : 0;
    case WM_KEYDOWN:
        if (type == 2 && s && (wp == VK_LEFT || wp == VK_RIGHT)) {
            const intptr_t next = s->value + (wp == VK_LEFT ? -1 : 1);
            // Values run from 0 to 3 without wrapping: at 3 the right arrow changes nothing, yet
            // the key still counts as handled.
            if (next >= 0 && next <= 3) SetAndRefresh(2, slot, next);
            return 0;
        }
        return 1;
    case WM_CHAR:
        if (type == 1) {
            // Any character opens the picker as a click near its top left corner would; posting
            // lets this message finish first.
            PostMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
            PostMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
            return 0;
        }
        return 1;
    default:
        return passOn();
    }
}

}  // namespace pbx
