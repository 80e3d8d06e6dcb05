// The text control's window: content, selection by mouse and keys, the
// clipboard, and drawing into other DCs for printing and metafiles.
#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <utility>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/vlmrchtx.h"
#include "platform/win_dialogs.h"
#include "platform/win_clipboard.h"
#include "platform/win_memory.h"
#include "platform/win_profile.h"
#include "text_document.h"
#include "text_layout.h"
#include "text_stream_codec.h"

namespace rtext {
namespace {

LONG g_lastError = kTextErrorNone;

struct ControlState {
    TextDocument document;
    std::unique_ptr<TextLayout> screen;  // laid out for the window, null when stale
    uint32_t options = 0;
    int zoom = 100;
    WPARAM showState = kTextHidden;
    size_t anchor = 0;
    size_t caret = 0;
    HWND next = nullptr;  // where text that does not fit continues
    HWND previous = nullptr;  // the control whose text continues here
    LPARAM ownerData = 0;
    SIZE caretSize{0, 0};   // of the caret made for the focus, 0 x 0: none
    bool flowing = false;   // text is flowing on from here into the linked controls
    // A font or colour chosen with nothing selected: what is typed next
    // takes it; the caret moving elsewhere forgets it.
    std::optional<CharFormat> caretFormat;
    int rotation = 0;    // tenths of a degree: 2700 and 900 turn the text (TurnOf)
    // The tab stops set for the whole text; a new text takes them too.
    std::optional<std::array<uint16_t, kTabStops>> tabs;
    std::array<uint8_t, kTabStops> tabKinds = DefaultTabKinds();
    size_t pasted = 0;   // characters the last paste put in
    // The room an editor may grow into below its top (pixels, 0: no bound),
    // given with its options.
    int growRoom = 0;
};

ControlState* StateOf(HWND window) {
    return reinterpret_cast<ControlState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

size_t SelectionStart(const ControlState& s) { return std::min(s.anchor, s.caret); }
size_t SelectionEnd(const ControlState& s) { return std::max(s.anchor, s.caret); }

int ScreenPixelsPerInch() {
    HDC dc = GetDC(nullptr);
    const int ppi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return ppi > 0 ? ppi : 96;
}

// How the text is laid out at `ppi`, wrapped at `wrap`: decimal tab stops
// line up the user's decimal separator.
LayoutMetrics MetricsOf(const ControlState& s, int ppi, int wrap) {
    LayoutMetrics metrics{ppi, s.zoom, wrap, s.rotation};
    char separator[8] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator) > 1 && separator[0])
        metrics.decimalPoint = separator[0];
    return metrics;
}

Box ClientBox(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return Box{0, 0, client.right - client.left, client.bottom - client.top};
}

bool Upright(const ControlState& s) { return TurnOf(s.rotation) != Turn::Level; }

// The room along the lines (their wrapping width) and across them.
int Along(HWND window, const ControlState& s) {
    const Box box = ClientBox(window);
    return Upright(s) ? box.height : box.width;
}
int Across(HWND window, const ControlState& s) {
    const Box box = ClientBox(window);
    return Upright(s) ? box.width : box.height;
}

// The layout for the window's own painting, built on demand.
TextLayout& ScreenLayout(HWND window, ControlState& s, HDC dc) {
    if (!s.screen) {
        s.screen = std::make_unique<TextLayout>();
        s.screen->Build(dc, s.document, MetricsOf(s, ScreenPixelsPerInch(), Along(window, s)));
    }
    return *s.screen;
}

template <typename F>
auto WithWindowDC(HWND window, F&& f) {
    HDC dc = GetDC(window);
    auto result = f(dc);
    ReleaseDC(window, dc);
    return result;
}

void Flow(HWND window, ControlState& s);
void Notify(HWND window, UINT code);

// A shown editor whose text does not continue into another control grows
// across its lines to hold its text, and says so: level text down (up to
// its room), vertical text to the left, text turned up to the right.
void GrowWithText(HWND window, ControlState& s) {
    if (!(s.options & kTextOptionEditor) || s.next || !IsWindowVisible(window)) return;
    const int needed = WithWindowDC(window, [&](HDC dc) { return ScreenLayout(window, s, dc).Height(); });
    const int across = Across(window, s);
    if (needed <= across) return;
    RECT outer{};
    GetWindowRect(window, &outer);
    if (HWND parent = GetParent(window)) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&outer), 2);
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    switch (TurnOf(s.rotation)) {
    case Turn::Level: {
        int grown = height + needed - across;
        if (s.growRoom > 0) grown = std::min(grown, s.growRoom);
        if (grown <= height) return;
        SetWindowPos(window, nullptr, 0, 0, width, grown, flags | SWP_NOMOVE);
        Notify(window, kTextNotifyContentSize);
        return;
    }
    case Turn::Down: {
        const int grown = width + needed - across;
        SetWindowPos(window, nullptr, outer.right - grown, outer.top, grown, height, flags);
        break;
    }
    case Turn::Up: SetWindowPos(window, nullptr, 0, 0, width + needed - across, height, flags | SWP_NOMOVE); break;
    }
    Notify(window, kTextNotifyContentWidth);
}

// Where the caret stands, in the window: a line as long as its text line
// is high, across the lines (level text: upright).
RECT CaretRect(HWND window, ControlState& s, HDC dc) {
    TextLayout& layout = ScreenLayout(window, s, dc);
    RECT r{};
    if (!layout.Lines().empty()) {
        const Line& line = layout.Lines()[layout.LineOf(s.caret)];
        const int x = layout.XOf(dc, s.document, s.caret);
        r = RECT{x, line.top, x + 1, line.top + line.height};
    } else {
        // An empty text's line of the default font.
        TextDocument blank;
        blank.paragraphs.resize(1);
        TextLayout probe;
        probe.Build(dc, blank, MetricsOf(s, ScreenPixelsPerInch(), 0));
        const Line& line = probe.Lines().front();
        r = RECT{line.left, 0, line.left + 1, line.height};
    }
    return layout.ToBox(ClientBox(window), r);
}

// An editor with the focus shows its caret.
void PlaceCaret(HWND window, ControlState& s) {
    if (!(s.options & kTextOptionEditor) || GetFocus() != window) return;
    const RECT r = WithWindowDC(window, [&](HDC dc) { return CaretRect(window, s, dc); });
    const SIZE size{r.right - r.left, r.bottom - r.top};
    if (size.cx != s.caretSize.cx || size.cy != s.caretSize.cy) {
        CreateCaret(window, nullptr, size.cx, size.cy);
        s.caretSize = size;
        SetCaretPos(r.left, r.top);
        ShowCaret(window);
        return;
    }
    SetCaretPos(r.left, r.top);
}

void Changed(HWND window, ControlState& s, bool layout) {
    if (layout) s.screen.reset();
    InvalidateRect(window, nullptr, FALSE);
    if (layout && s.next) Flow(window, s);
    if (layout) GrowWithText(window, s);
    PlaceCaret(window, s);
}

void Paint(HWND window, ControlState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    const bool drawOnly = (s.options & kTextOptionDrawOnly) != 0;
    if (!drawOnly) {
        RECT client{};
        GetClientRect(window, &client);
        HBRUSH back = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
        FillRect(dc, &client, back);
        DeleteObject(back);
    }
    TextLayout& layout = ScreenLayout(window, s, dc);
    layout.Draw(dc, s.document, ClientBox(window), drawOnly ? 0 : SelectionStart(s), drawOnly ? 0 : SelectionEnd(s));
    EndPaint(window, &ps);
}

void CopySelection(HWND window, const ControlState& s) {
    const std::string text = s.document.Text(SelectionStart(s), SelectionEnd(s));
    if (text.empty() || !OpenClipboard(window)) return;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
    if (char* p = block ? static_cast<char*>(GlobalLock(block)) : nullptr) {
        std::memcpy(p, text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
    }
    CloseClipboard();
}

// The caret of a shown editor outside its parent's client area asks the
// parent to scroll towards it.
void AskToScroll(HWND window, ControlState& s) {
    HWND parent = GetParent(window);
    if (!parent || !IsWindowVisible(window)) return;
    RECT caret = WithWindowDC(window, [&](HDC dc) { return CaretRect(window, s, dc); });
    MapWindowPoints(window, parent, reinterpret_cast<POINT*>(&caret), 2);
    RECT room{};
    GetClientRect(parent, &room);
    if (caret.left < room.left) Notify(window, kTextNotifyScrollLeft);
    else if (caret.right > room.right) Notify(window, kTextNotifyScrollRight);
    if (caret.top < room.top) Notify(window, kTextNotifyScrollUp);
    else if (caret.bottom > room.bottom) Notify(window, kTextNotifyScrollDown);
}

void MoveCaret(HWND window, ControlState& s, size_t to, bool extend) {
    s.caretFormat.reset();
    s.caret = std::min(to, s.document.Length());
    if (!extend) s.anchor = s.caret;
    Changed(window, s, false);
    if (s.options & kTextOptionEditor) {
        Notify(window, kTextNotifyRuler);
        AskToScroll(window, s);
    }
}

// The arrow keys at the ends of a linked text go on into the next control
// or back into the one before.
bool LeavesTheControl(const ControlState& s, WPARAM key, bool shift) {
    if (shift || !(s.options & kTextOptionEditor) || s.anchor != s.caret) return false;
    if ((key == VK_RIGHT || key == VK_DOWN) && s.next && s.caret == s.document.Length()) return true;
    return (key == VK_LEFT || key == VK_UP) && s.previous && s.caret == 0;
}

void KeyDown(HWND window, ControlState& s, WPARAM key) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    if (control && key == 'A') {
        s.anchor = 0;
        MoveCaret(window, s, s.document.Length(), true);
        return;
    }
    if (control && (key == 'C' || key == VK_INSERT)) {
        CopySelection(window, s);
        return;
    }
    // The clipboard keys go through the messages, so that a procedure
    // standing in front of the control sees them.
    const bool editor = (s.options & kTextOptionEditor) != 0;
    if (editor && ((control && key == 'V') || (shift && key == VK_INSERT))) {
        SendMessageA(window, WM_PASTE, 0, 0);
        return;
    }
    if (editor && ((control && key == 'X') || (shift && key == VK_DELETE))) {
        SendMessageA(window, WM_CUT, 0, 0);
        return;
    }
    const size_t length = s.document.Length();
    if (LeavesTheControl(s, key, shift)) {
        Notify(window, key == VK_RIGHT || key == VK_DOWN ? kTextNotifyPageForward : kTextNotifyPageBack);
        return;
    }
    switch (key) {
    case VK_LEFT: MoveCaret(window, s, s.caret > 0 ? s.caret - 1 : 0, shift); return;
    case VK_RIGHT: MoveCaret(window, s, std::min(s.caret + 1, length), shift); return;
    case VK_HOME:
    case VK_END:
    case VK_UP:
    case VK_DOWN: break;
    default: return;
    }
    WithWindowDC(window, [&](HDC dc) {
        TextLayout& layout = ScreenLayout(window, s, dc);
        if (layout.Lines().empty()) return 0;
        const size_t li = layout.LineOf(s.caret);
        const Line& line = layout.Lines()[li];
        size_t to = s.caret;
        if (key == VK_HOME) to = control ? 0 : line.start;
        if (key == VK_END) to = control ? length : line.end;
        if (key == VK_UP || key == VK_DOWN) {
            const size_t target = key == VK_UP ? (li > 0 ? li - 1 : li) : std::min(li + 1, layout.Lines().size() - 1);
            if (target != li) {
                const Line& other = layout.Lines()[target];
                to = layout.HitTest(dc, s.document, layout.XOf(dc, s.document, s.caret), other.top);
            }
        }
        MoveCaret(window, s, to, shift);
        return 0;
    });
}

size_t HitAt(HWND window, ControlState& s, LPARAM point) {
    return WithWindowDC(window, [&](HDC dc) {
        TextLayout& layout = ScreenLayout(window, s, dc);
        const POINT at = layout.FromBox(ClientBox(window), GET_X_LPARAM(point), GET_Y_LPARAM(point));
        return layout.HitTest(dc, s.document, at.x, at.y);
    });
}

void LoadDocument(HWND window, ControlState& s, uint32_t handle, LRESULT& result) {
    const TextDocument* document = FindDocument(handle);
    s.document = document ? *document : TextDocument{};
    s.anchor = s.caret = 0;
    result = document ? 1 : 0;
    Changed(window, s, true);
}

// Draws the content into `box` of another DC, laid out on `measure` at
// `ppi` (both in that DC's units), wrapped at the box's width (its height
// for turned text).
void RenderInto(HDC target, HDC measure, const ControlState& s, int ppi, const Box& box) {
    TextLayout layout;
    layout.Build(measure, s.document, MetricsOf(s, ppi, Upright(s) ? box.height : box.width));
    layout.Draw(target, s.document, box, 0, 0);
}

LRESULT Print(ControlState& s, HDC dc, const TextControlPrintBlock* block) {
    if (!dc || !block) return 0;
    const int ppiX = GetDeviceCaps(dc, LOGPIXELSX), ppiY = GetDeviceCaps(dc, LOGPIXELSY);
    if (ppiX <= 0 || ppiY <= 0) return 0;
    // Millimetres to the printer's pixels.
    auto pixels = [](LONG mm, int ppi) { return static_cast<int>((int64_t{mm} * ppi * 10 + 127) / 254); };
    const Box box{0, 0, pixels(block->rect.right - block->rect.left, ppiX),
                  pixels(block->rect.bottom - block->rect.top, ppiY)};
    const int saved = SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    RenderInto(dc, dc, s, ppiY, box);
    RestoreDC(dc, saved);
    return 1;
}

LRESULT RenderMetafile(ControlState& s, HDC dc, const TextControlMetafileBlock* block) {
    if (!dc || !block) return 0;
    HDC screen = GetDC(nullptr);
    const RECT& r = block->rect;
    RenderInto(dc, screen, s, ScreenPixelsPerInch(), Box{r.left, r.top, r.right - r.left, r.bottom - r.top});
    ReleaseDC(nullptr, screen);
    return 1;
}

// The state of another control of this class (null for other windows).
ControlState* ControlOf(HWND window);

// Where a control's text stops fitting: the start of its first line past
// the room across its lines (the first line always stays); the length when
// everything fits.
size_t FitsUpTo(HWND window, ControlState& s) {
    const int across = Across(window, s);
    return WithWindowDC(window, [&](HDC dc) {
        const std::vector<Line>& lines = ScreenLayout(window, s, dc).Lines();
        for (size_t i = 1; i < lines.size(); ++i)
            if (lines[i].top + lines[i].height > across) return lines[i].start;
        return s.document.Length();
    });
}

// Whether the next control's first line would fit below this one's text.
bool RoomForMore(HWND window, ControlState& s, HWND nextWindow, ControlState& next) {
    if (next.document.Length() == 0) return false;
    const int used = WithWindowDC(window, [&](HDC dc) { return ScreenLayout(window, s, dc).Height(); });
    const int first = WithWindowDC(nextWindow, [&](HDC dc) {
        const std::vector<Line>& lines = ScreenLayout(nextWindow, next, dc).Lines();
        return lines.empty() ? 0 : lines.front().height;
    });
    return used + first <= Across(window, s);
}

// Linked controls hold one text: what does not fit in a control moves to
// the front of the next one, and a control with room takes back the front
// of the next one; on from there. The two texts meet at a paragraph break.
// The caret of the one with the focus goes where its character went, and
// the focus with it when that is the other (shown) control. The parent
// hears 1826 before text moves and 1827 after: the focus moving between
// the controls does not end their edit.
void Flow(HWND window, ControlState& s) {
    ControlState* next = ControlOf(s.next);
    if (!next || next == &s || s.flowing) return;
    const bool pull = RoomForMore(window, s, s.next, *next);
    if (!pull && FitsUpTo(window, s) >= s.document.Length()) return;
    s.flowing = true;  // a chain linked back to itself stops here
    Notify(window, kTextNotifyFlowBegins);
    const HWND focus = GetFocus();
    const bool focusNext = focus == s.next;
    // Both texts as one; the caret in its positions.
    const size_t own = s.document.Length();
    const size_t offset = next->document.Length() == 0 ? own : own == 0 ? 0 : own + 1;
    size_t anchor = focusNext ? offset + next->anchor : s.anchor;
    size_t caret = focusNext ? offset + next->caret : s.caret;
    std::optional<CharFormat> caretFormat = focusNext ? next->caretFormat : s.caretFormat;
    if (next->document.Length() > 0) {
        if (own == 0) {
            s.document = next->document;
        } else {
            TextDocument paragraphBreak;
            paragraphBreak.paragraphs.resize(2);
            ReplaceRangeWith(&s.document, own, own, paragraphBreak, false);
            ReplaceRangeWith(&s.document, own + 1, own + 1, next->document, true);
        }
    }
    next->document = TextDocument{};
    s.screen.reset();
    const size_t length = s.document.Length();
    const size_t cut = FitsUpTo(window, s);
    if (cut < length) {
        // A cut at a paragraph's start takes the break before it along.
        const bool atBreak = cut > 0 && Flatten(s.document).text[cut - 1] == '\n';
        next->document = s.document;
        next->document.Erase(0, cut);
        s.document.Erase(atBreak ? cut - 1 : cut, length);
        s.screen.reset();
    }
    const bool caretOn = cut < length && anchor >= cut && caret >= cut && (focusNext || IsWindowVisible(s.next));
    if (caretOn) {
        next->anchor = std::min(anchor - cut, next->document.Length());
        next->caret = std::min(caret - cut, next->document.Length());
        next->caretFormat = caretFormat;
        s.anchor = s.caret = s.document.Length();
        s.caretFormat.reset();
    } else {
        s.anchor = std::min(anchor, s.document.Length());
        s.caret = std::min(caret, s.document.Length());
        if (focusNext) s.caretFormat = caretFormat;
        next->anchor = next->caret = 0;
        next->caretFormat.reset();
    }
    if (focus == window || focusNext) {
        HWND holder = caretOn ? s.next : window;
        if (GetFocus() != holder && IsWindowVisible(holder)) SetFocus(holder);
    }
    Notify(window, kTextNotifyFlowEnds);
    Changed(s.next, *next, true);
    InvalidateRect(window, nullptr, FALSE);
    s.flowing = false;
}

// The format typed text takes at `at`: the character's before it, else the
// first character's.
CharFormat FormatAt(const TextDocument& document, size_t at) {
    const FlatText flat = Flatten(document);
    if (flat.formats.empty()) return CharFormat{};
    return flat.formats[at > 0 ? std::min(at - 1, flat.formats.size() - 1) : 0];
}

// The characters `text` puts in: carriage returns are dropped.
size_t InsertedLength(const char* text) {
    return static_cast<size_t>(std::count_if(text, text + std::strlen(text), [](char c) { return c != '\r'; }));
}

void ReplaceSelection(HWND window, ControlState& s, const char* text) {
    if (!text) text = "";
    const size_t start = SelectionStart(s);
    const bool atCaret = start == SelectionEnd(s) && s.caretFormat;
    ReplaceRange(&s.document, start, SelectionEnd(s), text, atCaret ? *s.caretFormat : FormatAt(s.document, start));
    s.anchor = s.caret = start + InsertedLength(text);
    if (*text) s.caretFormat.reset();
    Changed(window, s, true);
}

// The formats of the selected characters (paragraph breaks left out); with
// nothing selected, the one typed text would take at the caret.
std::vector<CharFormat> SelectedFormats(const ControlState& s) {
    if (SelectionStart(s) == SelectionEnd(s)) return {s.caretFormat ? *s.caretFormat : FormatAt(s.document, s.caret)};
    const FlatText flat = Flatten(s.document);
    std::vector<CharFormat> formats;
    for (size_t i = SelectionStart(s); i < SelectionEnd(s) && i < flat.formats.size(); ++i)
        if (flat.text[i] != '\n') formats.push_back(flat.formats[i]);
    if (formats.empty()) formats.push_back(FormatAt(s.document, SelectionStart(s)));
    return formats;
}

// Changes the selection's formats by `change`; with nothing selected the
// change waits at the caret for what is typed there.
template <typename F>
LRESULT ChangeFormats(HWND window, ControlState& s, F&& change) {
    if (SelectionStart(s) == SelectionEnd(s)) {
        CharFormat at = SelectedFormats(s).front();
        change(at);
        s.caretFormat = at;
        return 1;
    }
    FlatText flat = Flatten(s.document);
    for (size_t i = SelectionStart(s); i < SelectionEnd(s) && i < flat.formats.size(); ++i) change(flat.formats[i]);
    s.document = Unflatten(flat);
    Changed(window, s, true);
    return 1;
}

LRESULT SetFont(HWND window, ControlState& s, WPARAM points, const char* face) {
    if (points > 1638) return 0;   // half points must fit 16 bits
    std::string wanted = face ? std::string(face, strnlen(face, LF_FACESIZE - 1)) : std::string();
    return ChangeFormats(window, s, [&](CharFormat& f) {
        if (points) f.halfPoints = static_cast<uint16_t>(points * 2);
        if (!wanted.empty()) f.face = wanted;
    });
}

LRESULT GetFont(const ControlState& s, char* face) {
    const std::vector<CharFormat> formats = SelectedFormats(s);
    const auto differs = [&](auto member) {
        return std::any_of(formats.begin(), formats.end(), [&](const CharFormat& f) { return f.*member != formats.front().*member; });
    };
    if (face) {
        const std::string common = differs(&CharFormat::face) ? std::string() : formats.front().face;
        const size_t n = std::min(common.size(), size_t{LF_FACESIZE - 1});
        std::memcpy(face, common.data(), n);
        face[n] = 0;
    }
    return differs(&CharFormat::halfPoints) ? 0 : static_cast<LRESULT>(formats.front().halfPoints / 2);
}

LRESULT GetColour(const ControlState& s, COLORREF* out) {
    const std::vector<CharFormat> formats = SelectedFormats(s);
    if (out) *out = formats.front().colour;
    return std::all_of(formats.begin(), formats.end(), [&](const CharFormat& f) { return f.colour == formats.front().colour; });
}

void Notify(HWND window, UINT code) {
    if (HWND parent = GetParent(window))
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), code), reinterpret_cast<LPARAM>(window));
}

std::string ClipboardText(HWND window) {
    std::string text;
    if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(window)) return text;
    if (HGLOBAL block = reinterpret_cast<HGLOBAL>(GetClipboardData(CF_TEXT))) {
        if (const char* p = static_cast<const char*>(GlobalLock(block))) text.assign(p, strnlen(p, GlobalSize(block)));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return text;
}

// The clipboard's text in place of the selection. Its length is what it
// put in, known before the text flows on to a linked control (which would
// make any measure of this control's own text wrong); the parent hears the
// length, then that the paste is complete.
void Paste(HWND window, ControlState& s) {
    const std::string text = ClipboardText(window);
    if (text.empty()) return;
    s.pasted = InsertedLength(text.c_str());
    ReplaceSelection(window, s, text.c_str());
    Notify(window, kTextNotifyPastedLength);
    Notify(window, kTextNotifyPasteDone);
}

void ClearSelection(HWND window, ControlState& s) {
    s.document.Erase(SelectionStart(s), SelectionEnd(s));
    s.anchor = s.caret = SelectionStart(s);
    Changed(window, s, true);
}

// A refused stream is the library's error: the parent hears 1798 and asks
// GetErrorCode what it was.
LRESULT SetStream(HWND window, ControlState& s, const uint8_t* bytes, size_t size) {
    TextDocument inserted;
    if (!ReadStream(bytes, size, &inserted)) {
        g_lastError = kTextErrorStream;
        Notify(window, kTextNotifyError);
        return 0;
    }
    const size_t start = SelectionStart(s);
    ReplaceRangeWith(&s.document, start, SelectionEnd(s), inserted, true);
    s.anchor = s.caret = start + inserted.Length();
    Changed(window, s, true);
    return 1;
}

// The paragraphs [first, last] the selection touches.
std::pair<size_t, size_t> SelectedParagraphs(const FlatText& flat, const ControlState& s) {
    auto breaksBefore = [&](size_t at) {
        return static_cast<size_t>(std::count(flat.text.begin(), flat.text.begin() + static_cast<ptrdiff_t>(std::min(at, flat.text.size())), '\n'));
    };
    return {breaksBefore(SelectionStart(s)), breaksBefore(SelectionEnd(s))};
}

constexpr uint16_t kAlignWords[] = {0, 0x4000, 0x8000, 0xC000};  // left, right, centre, justified

LRESULT SetAlignment(HWND window, ControlState& s, WPARAM code) {
    if (code < 1 || code > 4) return 0;
    FlatText flat = Flatten(s.document);
    if (flat.paragraphs.empty()) flat.paragraphs.push_back(Paragraph{});
    const auto [first, last] = SelectedParagraphs(flat, s);
    for (size_t i = first; i <= last && i < flat.paragraphs.size(); ++i) flat.paragraphs[i].alignment = kAlignWords[code - 1];
    s.document = Unflatten(flat);
    Changed(window, s, true);
    return 1;
}

LRESULT GetAlignment(const ControlState& s) {
    const FlatText flat = Flatten(s.document);
    if (flat.paragraphs.empty()) return 1;
    const auto [first, last] = SelectedParagraphs(flat, s);
    LRESULT code = 0;
    for (size_t i = first; i <= last && i < flat.paragraphs.size(); ++i) {
        const LRESULT c = static_cast<LRESULT>(std::find(std::begin(kAlignWords), std::end(kAlignWords),
                                                         flat.paragraphs[i].alignment) - std::begin(kAlignWords)) + 1;
        if (code && c != code) return 5;
        code = c;
    }
    return code ? code : 1;
}

// Line spacing (percent, 100 single) of the selection's paragraphs.
LRESULT SetSpacing(HWND window, ControlState& s, WPARAM percent) {
    if (percent < 1 || percent > 1000) return 0;
    FlatText flat = Flatten(s.document);
    if (flat.paragraphs.empty()) flat.paragraphs.push_back(Paragraph{});
    const auto [first, last] = SelectedParagraphs(flat, s);
    for (size_t i = first; i <= last && i < flat.paragraphs.size(); ++i)
        flat.paragraphs[i].spacing = percent == 100 ? 0 : static_cast<uint32_t>(percent);
    s.document = Unflatten(flat);
    Changed(window, s, true);
    return 1;
}

// The first selected paragraph's.
LRESULT GetSpacing(const ControlState& s) {
    const FlatText flat = Flatten(s.document);
    if (flat.paragraphs.empty()) return 100;
    const uint32_t spacing = flat.paragraphs[std::min(SelectedParagraphs(flat, s).first, flat.paragraphs.size() - 1)].spacing;
    return spacing ? static_cast<LRESULT>(spacing) : 100;
}

void ApplyTabs(ControlState& s) {
    if (!s.tabs) return;
    FlatText flat = Flatten(s.document);
    if (flat.paragraphs.empty()) flat.paragraphs.push_back(Paragraph{});
    for (Paragraph& p : flat.paragraphs) {
        p.tabs = *s.tabs;
        p.tabKinds = s.tabKinds;
    }
    s.document = Unflatten(flat);
}

// Tab stops: 14 records {kind, 16-bit position in pixels at 100 %}; a kind
// of 0 is no stop. For every paragraph (and the text set later), or for
// the selected paragraphs only.
LRESULT SetTabs(HWND window, ControlState& s, WPARAM which, const uint8_t* records) {
    if (!records) return 0;
    const int ppi = ScreenPixelsPerInch();
    std::array<uint16_t, kTabStops> tabs{};
    std::array<uint8_t, kTabStops> kinds = DefaultTabKinds();
    for (size_t t = 0; t < kTabStops; ++t) {
        const uint8_t* r = records + 3 * t;
        const int64_t twips = int64_t{static_cast<uint16_t>(r[1] | (r[2] << 8))} * 1440 / ppi;
        tabs[t] = r[0] ? static_cast<uint16_t>(std::min<int64_t>(twips, 0xFFFF)) : 0;
        if (r[0] >= kTabLeft && r[0] <= kTabDecimal) kinds[t] = r[0];
    }
    if (which == kTextTabsOfSelection) {
        FlatText flat = Flatten(s.document);
        if (flat.paragraphs.empty()) flat.paragraphs.push_back(Paragraph{});
        const auto [first, last] = SelectedParagraphs(flat, s);
        for (size_t i = first; i <= last && i < flat.paragraphs.size(); ++i) {
            flat.paragraphs[i].tabs = tabs;
            flat.paragraphs[i].tabKinds = kinds;
        }
        s.document = Unflatten(flat);
    } else {
        s.tabs = tabs;
        s.tabKinds = kinds;
        ApplyTabs(s);
    }
    Changed(window, s, true);
    return 1;
}

// The paragraph the caret's ruler shows: the first selected one.
Paragraph RulerParagraph(const ControlState& s) {
    const FlatText flat = Flatten(s.document);
    if (flat.paragraphs.empty()) return Paragraph{};
    return flat.paragraphs[std::min(SelectedParagraphs(flat, s).first, flat.paragraphs.size() - 1)];
}

LRESULT GetTabs(const ControlState& s, uint8_t* records) {
    if (!records) return 0;
    const Paragraph p = RulerParagraph(s);
    const int ppi = ScreenPixelsPerInch();
    for (size_t t = 0; t < kTabStops; ++t) {
        const auto pixels = static_cast<uint16_t>((int64_t{p.tabs[t]} * ppi + 720) / 1440);
        records[3 * t] = p.tabs[t] ? p.tabKinds[t] : 0;
        records[3 * t + 1] = static_cast<uint8_t>(pixels);
        records[3 * t + 2] = static_cast<uint8_t>(pixels >> 8);
    }
    return 1;
}

LRESULT GetParagraph(const ControlState& s, TextParagraphBlock* out) {
    if (!out) return 0;
    const Paragraph p = RulerParagraph(s);
    *out = TextParagraphBlock{};
    out->left = p.leftIndent;
    out->right = p.rightIndent;
    out->first = p.firstIndent;
    return 1;
}

// The indents of the selected paragraphs; kTextKeepIndent keeps one. No
// paragraph may end up with a negative indent or a first line left of the
// text: then nothing changes.
LRESULT SetIndents(HWND window, ControlState& s, const TextParagraphBlock* block) {
    if (!block) return 0;
    FlatText flat = Flatten(s.document);
    if (flat.paragraphs.empty()) flat.paragraphs.push_back(Paragraph{});
    const auto [first, last] = SelectedParagraphs(flat, s);
    auto pick = [](int32_t given, int32_t kept) { return given == kTextKeepIndent ? kept : given; };
    for (size_t i = first; i <= last && i < flat.paragraphs.size(); ++i) {
        Paragraph& p = flat.paragraphs[i];
        const int32_t left = pick(block->left, p.leftIndent), right = pick(block->right, p.rightIndent);
        const int32_t firstLine = pick(block->first, p.firstIndent);
        if (left < 0 || right < 0 || left + firstLine < 0) return 0;
        p.leftIndent = left;
        p.rightIndent = right;
        p.firstIndent = firstLine;
    }
    s.document = Unflatten(flat);
    Changed(window, s, true);
    return 1;
}

// Control attribute bits to the model's and back.
constexpr struct {
    WPARAM control;
    uint16_t model;
} kAttributeBits[] = {{kTextAttrBold, kBold}, {kTextAttrItalic, kItalic}, {kTextAttrUnderline, kUnderline},
                      {kTextAttrStrikeOut, kStrikeOut}};

LRESULT SetAttributes(HWND window, ControlState& s, WPARAM bits) {
    FlatText flat = Flatten(s.document);
    uint16_t model = 0;
    for (const auto& b : kAttributeBits)
        if (bits & b.control) model |= b.model;
    for (size_t i = SelectionStart(s); i < SelectionEnd(s) && i < flat.formats.size(); ++i) {
        uint16_t& a = flat.formats[i].attributes;
        if (bits == kTextAttrAllOff) a = 0;
        else if (bits & kTextAttrSwitchOff) a = static_cast<uint16_t>(a & ~model);
        else a = static_cast<uint16_t>(a | model);
    }
    s.document = Unflatten(flat);
    Changed(window, s, true);
    return 1;
}

LRESULT GetAttributes(const ControlState& s) {
    const FlatText flat = Flatten(s.document);
    const size_t start = SelectionStart(s), end = std::max(SelectionEnd(s), start + 1);
    int common = -1;
    for (size_t i = start; i < end && i < flat.formats.size(); ++i) {
        if (flat.text[i] == '\n') continue;
        const int a = flat.formats[i].attributes;
        if (common >= 0 && a != common) return 1;
        common = a;
    }
    LRESULT bits = 0;
    for (const auto& b : kAttributeBits)
        if (common > 0 && (common & b.model)) bits |= static_cast<LRESULT>(b.control);
    return bits;
}

// The smallest window that shows the content: as wide as its widest word,
// as high as the content laid out at the present width, with the frame.
void MinimumTrackSize(HWND window, ControlState& s, MINMAXINFO* info) {
    if (!info) return;
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    const int frameX = (outer.right - outer.left) - (client.right - client.left);
    const int frameY = (outer.bottom - outer.top) - (client.bottom - client.top);
    WithWindowDC(window, [&](HDC dc) {
        // Turned text: the widest word runs down, the lines across.
        const TextLayout& layout = ScreenLayout(window, s, dc);
        info->ptMinTrackSize = Upright(s) ? POINT{layout.Height() + frameX, layout.MinWidth() + frameY}
                                          : POINT{layout.MinWidth() + frameX, layout.Height() + frameY};
        return 0;
    });
}

LRESULT GetText(const ControlState& s, size_t capacity, char* out) {
    const std::string text = Flatten(s.document).text;
    if (!out || capacity == 0) return 0;
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return static_cast<LRESULT>(n);
}

LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

ControlState* ControlOf(HWND window) {
    char name[32] = {};
    if (!window || !IsWindow(window) || !GetClassNameA(window, name, sizeof name) ||
        std::strcmp(name, kTextControlClass) != 0)
        return nullptr;
    return StateOf(window);
}

LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new ControlState));
    ControlState* s = StateOf(window);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        delete s;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    if (!s) return DefWindowProcA(window, message, wParam, lParam);
    LRESULT result = 0;
    switch (message) {
    case WM_PAINT: Paint(window, *s); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: Changed(window, *s, true); return 0;
    case WM_SETFOCUS:
        s->caretSize = SIZE{0, 0};
        PlaceCaret(window, *s);
        return 0;
    case WM_KILLFOCUS:
        if (s->caretSize.cx || s->caretSize.cy) DestroyCaret();
        s->caretSize = SIZE{0, 0};
        return 0;
    case WM_GETMINMAXINFO: MinimumTrackSize(window, *s, reinterpret_cast<MINMAXINFO*>(lParam)); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN: {
        SetFocus(window);
        SetCapture(window);
        MoveCaret(window, *s, HitAt(window, *s, lParam), (wParam & MK_SHIFT) != 0);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (GetCapture() == window && (wParam & MK_LBUTTON)) MoveCaret(window, *s, HitAt(window, *s, lParam), true);
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == window) ReleaseCapture();
        return 0;
    case WM_KEYDOWN:
        if ((wParam == VK_BACK || wParam == VK_DELETE) && (s->options & kTextOptionEditor) &&
            !(wParam == VK_DELETE && GetKeyState(VK_SHIFT) < 0)) {
            // A key with nothing selected takes the character before or after the caret.
            if (SelectionStart(*s) == SelectionEnd(*s)) {
                if (wParam == VK_BACK && s->caret > 0) s->anchor = s->caret - 1;
                if (wParam == VK_DELETE) s->caret = std::min(s->caret + 1, s->document.Length());
            }
            ReplaceSelection(window, *s, "");
            return 0;
        }
        KeyDown(window, *s, wParam);
        return 0;
    case WM_CHAR: {
        // Typed characters, a tab and a paragraph break (Enter) go in; other
        // control characters do not.
        const auto c = static_cast<unsigned char>(wParam);
        if (!(s->options & kTextOptionEditor) || (c < 0x20 && c != '\t' && c != '\r') || c == 0x7F) return 0;
        const char text[2] = {c == '\r' ? '\n' : static_cast<char>(c), 0};
        ReplaceSelection(window, *s, text);
        return 0;
    }
    case WM_COPY: CopySelection(window, *s); return 0;
    case WM_CLEAR: ClearSelection(window, *s); return 0;
    case WM_CUT:
        if (SelectionStart(*s) == SelectionEnd(*s)) return 0;
        CopySelection(window, *s);
        ClearSelection(window, *s);
        return 0;
    case WM_PASTE: Paste(window, *s); return 0;
    case kTextGetPasted: return static_cast<LRESULT>(s->pasted);
    case kTextSetOwnerData: s->ownerData = static_cast<LPARAM>(wParam); return 1;
    case kTextGetOwnerData: return s->ownerData;
    case kTextGetContent: return s->document.Length() > 0 ? 1 : 0;
    case kTextSetFont: return SetFont(window, *s, wParam, reinterpret_cast<const char*>(lParam));
    case kTextGetFont: return GetFont(*s, reinterpret_cast<char*>(lParam));
    case kTextSetColour:
        return ChangeFormats(window, *s, [&](CharFormat& f) { f.colour = static_cast<COLORREF>(lParam); });
    case kTextGetColour: return GetColour(*s, reinterpret_cast<COLORREF*>(lParam));
    case kTextSetRotation:
        if (wParam > 3599) return 0;
        s->rotation = static_cast<int>(wParam);
        Changed(window, *s, true);
        return 1;
    case kTextGetRotation: return s->rotation;
    case WM_SETTEXT: {
        s->document = TextDocument{};
        s->anchor = s->caret = 0;
        s->caretFormat.reset();
        ReplaceRange(&s->document, 0, 0, lParam ? reinterpret_cast<const char*>(lParam) : "", CharFormat{});
        ApplyTabs(*s);
        s->anchor = s->caret = 0;
        Changed(window, *s, true);
        return 1;
    }
    case WM_GETTEXT: return GetText(*s, static_cast<size_t>(wParam), reinterpret_cast<char*>(lParam));
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(Flatten(s->document).text.size());
    case kTextReplaceSelection:
        ReplaceSelection(window, *s, reinterpret_cast<const char*>(lParam));
        return 1;
    case kTextLink:
        if (ControlState* old = ControlOf(s->next); old && old->previous == window) old->previous = nullptr;
        s->next = reinterpret_cast<HWND>(wParam);
        if (ControlState* next = ControlOf(s->next); next && next != s) next->previous = window;
        Changed(window, *s, true);
        return 1;
    case kTextSetAlignment: return SetAlignment(window, *s, wParam);
    case kTextSetSpacing: return SetSpacing(window, *s, wParam);
    case kTextGetSpacing: return GetSpacing(*s);
    case kTextSetTabs: return SetTabs(window, *s, wParam, reinterpret_cast<const uint8_t*>(lParam));
    case kTextGetTabs: return GetTabs(*s, reinterpret_cast<uint8_t*>(lParam));
    case kTextGetParagraph: return GetParagraph(*s, reinterpret_cast<TextParagraphBlock*>(lParam));
    case kTextSetIndents: return SetIndents(window, *s, reinterpret_cast<const TextParagraphBlock*>(lParam));
    case kTextGetAlignment: return GetAlignment(*s);
    case kTextSetAttributes: return SetAttributes(window, *s, wParam);
    case kTextGetAttributes: return GetAttributes(*s);
    case kTextGetSel:
        return static_cast<LRESULT>((s->anchor & 0xFFFF) | ((s->caret & 0xFFFF) << 16));
    case kTextGetStreamSize: return static_cast<LRESULT>(WriteStream(s->document).size());
    case kTextGetStream: {
        if (!lParam) return 0;
        const std::vector<uint8_t> stream = WriteStream(s->document);
        std::memcpy(reinterpret_cast<void*>(lParam), stream.data(), stream.size());
        return static_cast<LRESULT>(stream.size());
    }
    case kTextSetStream:
        return SetStream(window, *s, reinterpret_cast<const uint8_t*>(lParam), static_cast<size_t>(wParam));
    case kTextGetOptions: return static_cast<LRESULT>(s->options);
    case kTextSetOptions:
        s->options = static_cast<uint32_t>(wParam);
        s->growRoom = HIWORD(lParam);
        Changed(window, *s, false);
        return 1;
    case kTextGetExtent:
        return WithWindowDC(window, [&](HDC dc) {
            TextLayout& layout = ScreenLayout(window, *s, dc);
            const auto w = static_cast<uint32_t>(std::clamp(layout.Width(), 0, 0xFFFF));
            const auto h = static_cast<uint32_t>(std::clamp(layout.Height(), 0, 0xFFFF));
            return static_cast<LRESULT>(w | (h << 16));
        });
    case kTextSetSelection: {
        const auto* range = reinterpret_cast<const int32_t*>(lParam);
        if (!range) return 0;
        const size_t length = s->document.Length();
        auto at = [&](int32_t v) { return v < 0 ? length : std::min<size_t>(static_cast<size_t>(v), length); };
        s->anchor = at(range[0]);
        s->caret = at(range[1]);
        s->caretFormat.reset();
        Changed(window, *s, false);
        return 1;
    }
    case kTextGetSelection: {
        auto* range = reinterpret_cast<int32_t*>(lParam);
        if (!range) return 0;
        range[0] = static_cast<int32_t>(SelectionStart(*s));
        range[1] = static_cast<int32_t>(SelectionEnd(*s));
        return 1;
    }
    case kTextSetShowState: s->showState = wParam; return 1;
    case kTextLoadDocument: LoadDocument(window, *s, static_cast<uint32_t>(wParam), result); return result;
    case kTextSetZoom:
        if (wParam < 1 || wParam > 4000) return 0;
        s->zoom = static_cast<int>(wParam);
        Changed(window, *s, true);
        return 1;
    case kTextPrint:
        return Print(*s, reinterpret_cast<HDC>(wParam), reinterpret_cast<const TextControlPrintBlock*>(lParam));
    case kTextRenderMetafile:
        return RenderMetafile(*s, reinterpret_cast<HDC>(wParam),
                              reinterpret_cast<const TextControlMetafileBlock*>(lParam));
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

bool ControlClass() {
    WNDCLASSA wc{};
    if (GetClassInfoA(nullptr, kTextControlClass, &wc)) {
        if (wc.lpfnWndProc == ControlProc) return true;
        // Registered by an earlier load of this library, whose code is gone.
        UnregisterClassA(kTextControlClass, nullptr);
        wc = WNDCLASSA{};
    }
    wc.lpfnWndProc = ControlProc;
    wc.lpszClassName = kTextControlClass;
    wc.hCursor = LoadCursorA(nullptr, IDC_IBEAM);
    return RegisterClassA(&wc) != 0;
}

}  // namespace
}  // namespace rtext

extern "C" {

PLATFORM_API HWND CreateTextControlIndirect(const TextControlCreateBlock* block) {
    if (!block || !block->rect || !block->parent || !IsWindow(block->parent)) {
        rtext::g_lastError = kTextErrorBadBlock;
        return nullptr;
    }
    if (!rtext::ControlClass()) {
        rtext::g_lastError = kTextErrorClass;
        return nullptr;
    }
    const RECT& r = *block->rect;
    HWND window = CreateWindowExA(0, kTextControlClass, "", WS_CHILD, r.left, r.top, r.right - r.left,
                                  r.bottom - r.top, block->parent,
                                  reinterpret_cast<HMENU>(static_cast<uintptr_t>(block->id)), nullptr, nullptr);
    rtext::g_lastError = window ? kTextErrorNone : kTextErrorWindow;
    return window;
}

PLATFORM_API HWND CreateTextControl(HWND parent, int id, const RECT* rect, DWORD, LPARAM) {
    const TextControlCreateBlock block{parent, static_cast<uint16_t>(id), rect, 1};
    return CreateTextControlIndirect(&block);
}

// The last failure, cleared by asking.
PLATFORM_API LONG GetErrorCode() { return std::exchange(rtext::g_lastError, kTextErrorNone); }

}  // extern "C"
