// The icon-bar manager: windows of class "MgrQRN90_C", each keeping an
// icon table, the named sets of a bar-set file and its bars. A bar shows
// its icons as buttons, docked at the top of the area its owner names or
// floating in a small frame of its own; a click on an icon makes it current
// and tells the program through the notify callback.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/qricnc90.h"
#include "platform/win_gdi.h"
#include "platform/win_module.h"
#include "platform/win_text.h"

namespace {

constexpr char kBarClass[] = "QrIconBar";
constexpr int kIconWidth = 24, kIconHeight = 22, kBarEdge = 2;
constexpr size_t kMaxSetContexts = 32, kMaxSets = 64, kMaxSetIcons = 400, kMaxTableIcons = 4000, kMaxName = 30;
constexpr DWORD kMaxFileBytes = 256 * 1024;
constexpr int kSideLeft = 1, kSideTop = 2, kSideRight = 3, kSideBottom = 4, kSideFloating = 5;

struct Icon {
    int id = 0;
    int flags = 0;
    bool pressed = false, disabled = false, sticky = false;
    int face = 0;
};

struct Bar {
    LONG id = 0;
    HWND owner = nullptr;
    HWND window = nullptr;
    std::vector<Icon> icons;
    bool visible = false, enabled = true;
    int side = kSideTop;
    RECT floatRect{0, 0, 0, 0};
    int appliedSet = -1;
};

struct Set {
    std::string name;
    std::vector<int> ids;
    std::vector<int> contexts;  // the context indexes the set is for (none: a plain set)
};

// A face of the icon library: its pixels, row by row from the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

struct Manager {
    IconBarCallbacks callbacks{};
    bool installed = false;
    std::map<int, int> table;  // icon id -> flags
    std::string folder;
    std::vector<Set> sets;
    int currentSet = -1;
    std::vector<Bar> bars;
    LONG nextBar = 1;
    LONG currentBar = 0;
    // The current icon: bar index and icon index; -1 before the walk's first step.
    int walkBar = 0, walkIcon = -1;
    bool bubbles = true;
    int context = 0;
    HWND owner = nullptr;
    std::string library;
    HMODULE libraryModule = nullptr;
    std::map<int, Picture> faces;  // read from the library on first use; empty: none
    bool styleAsked = false;
    // The enabled state belongs to the command: an icon applied again (or
    // in another set) keeps the state last sent for its id.
    std::map<int, bool> disabled;
    // The set map by context id; absent until the program enters a set.
    std::unique_ptr<std::map<int, IconBarSetRecord>> setMap;
};

std::map<HWND, Manager>& Managers() {
    static std::map<HWND, Manager> managers;
    return managers;
}

Manager* ManagerOf(HWND window) {
    auto it = Managers().find(window);
    return it == Managers().end() ? nullptr : &it->second;
}

Bar* BarOf(Manager& m, LONG id) {
    for (Bar& b : m.bars)
        if (b.id == id) return &b;
    return nullptr;
}

Icon* Current(Manager& m) {
    if (m.walkBar < 0 || m.walkBar >= static_cast<int>(m.bars.size())) return nullptr;
    std::vector<Icon>& icons = m.bars[static_cast<size_t>(m.walkBar)].icons;
    return m.walkIcon >= 0 && m.walkIcon < static_cast<int>(icons.size()) ? &icons[static_cast<size_t>(m.walkIcon)]
                                                                         : nullptr;
}

LONG Notify(HWND manager, Manager& m, LONG bar, LONG code, LONG value, void* pointer) {
    if (!m.installed || !m.callbacks.notify) return 0;
    return m.callbacks.notify(m.owner, manager, bar, code, value, pointer);
}

// The whole file through the program's memory callbacks (bounded), or "".
std::string ReadFile(Manager& m, std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');  // the program's paths use either separator
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text;
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxFileBytes) return {};
    }
    if (!m.installed || !m.callbacks.alloc) return text;
    HGLOBAL block = m.callbacks.alloc(static_cast<DWORD>(text.size() + 1));
    char* held = block ? static_cast<char*>(m.callbacks.lock(block)) : nullptr;
    if (!held) return {};
    std::memcpy(held, text.c_str(), text.size() + 1);
    std::string copy(held);
    m.callbacks.unlock(block);
    m.callbacks.free(block);
    return copy;
}

bool ParseNumber(const std::string& word, int* out) {
    if (word.empty() || word.size() > 6) return false;
    for (char c : word)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    *out = std::stoi(word);
    return *out > 0 && *out <= 0xFFFF;
}

// Icon table: one icon a line, "id [flags]"; '#' starts a comment.
bool LoadTable(Manager& m, const std::string& path) {
    const std::string text = ReadFile(m, path);
    if (text.empty()) return false;
    std::istringstream lines(text);
    std::map<int, int> table;
    for (std::string line; std::getline(lines, line) && table.size() < kMaxTableIcons;) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string idWord, flagWord;
        int id = 0, flags = 0;
        if (!(words >> idWord) || !ParseNumber(idWord, &id)) continue;
        if (words >> flagWord && !ParseNumber(flagWord, &flags)) flags = 0;
        table[id] = flags;
    }
    if (table.empty()) return false;
    m.table = std::move(table);
    return true;
}

// The context indexes after a set's name: numbers up to 0xFFFF; the rest
// of the line is ignored from the first word that does not read.
std::vector<int> ParseContexts(const std::string& text) {
    std::vector<int> contexts;
    std::istringstream words(text);
    for (std::string word; words >> word && contexts.size() < kMaxSetContexts;) {
        int context = 0;
        if (word == "0") context = 0;
        else if (!ParseNumber(word, &context)) break;
        contexts.push_back(context);
    }
    return contexts;
}

// The set map gets the file's context sets: the first context of a set
// (the first other than 0 when there is one) holds the set's position
// (from 1), each further one refers to it (first value 0).
void MapContextSets(Manager& m) {
    for (size_t i = 0; i < m.sets.size(); ++i) {
        const std::vector<int>& contexts = m.sets[i].contexts;
        if (contexts.empty()) continue;
        if (!m.setMap) m.setMap = std::make_unique<std::map<int, IconBarSetRecord>>();
        const auto head = std::find_if(contexts.begin(), contexts.end(), [](int c) { return c != 0; });
        const int own = head == contexts.end() ? contexts.front() : *head;
        for (int c : contexts)
            (*m.setMap)[c] = c == own ? IconBarSetRecord{static_cast<uint16_t>(i + 1), 0}
                                      : IconBarSetRecord{0, static_cast<uint16_t>(own)};
    }
}

// The set of a context index in the set map: its own record, else that of
// index - 30; a record whose first value is below its reference id stands
// for the reference's record. -1 without a set.
int ContextSet(const Manager& m, int context) {
    if (!m.setMap) return -1;
    auto found = m.setMap->find(context);
    if (found == m.setMap->end()) found = m.setMap->find(context - 30);
    if (found == m.setMap->end()) return -1;
    if (found->second.first < found->second.referenceId) {
        found = m.setMap->find(found->second.referenceId);
        if (found == m.setMap->end()) return -1;
    }
    const int position = found->second.first;
    return position >= 1 && position <= static_cast<int>(m.sets.size()) ? position - 1 : -1;
}

// Bar-set file: "[name]" starts a set, optionally followed by the context
// indexes it is for, then one icon id a line.
bool LoadSets(Manager& m, const std::string& name) {
    if (name.find("..") != std::string::npos || name.find_first_of("/\\") != std::string::npos) return false;
    std::string path = m.folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    const std::string text = ReadFile(m, path + name);
    std::istringstream lines(text);
    std::vector<Set> sets;
    for (std::string line; std::getline(lines, line);) {
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        if (!line.empty() && line.front() == '[') {
            const size_t end = line.find(']');
            if (end == std::string::npos || end == 1 || end - 1 > kMaxName || sets.size() >= kMaxSets) continue;
            sets.push_back(Set{line.substr(1, end - 1), {}, ParseContexts(line.substr(end + 1))});
            continue;
        }
        int id = 0;
        std::istringstream words(line);
        std::string word;
        if (!sets.empty() && words >> word && ParseNumber(word, &id) && sets.back().ids.size() < kMaxSetIcons)
            sets.back().ids.push_back(id);
    }
    if (sets.empty()) return false;
    m.sets = std::move(sets);
    m.currentSet = 0;
    MapContextSets(m);
    return true;
}

int IconAt(const Bar& b, POINT p) {
    const int i = (p.x - kBarEdge) / kIconWidth;
    if (p.x < kBarEdge || p.y < kBarEdge || p.y >= kBarEdge + kIconHeight) return -1;
    return i < static_cast<int>(b.icons.size()) ? i : -1;
}

SIZE BarSize(const Bar& b) {
    return SIZE{static_cast<LONG>(std::max<size_t>(b.icons.size(), 1) * kIconWidth + 2 * kBarEdge),
                kIconHeight + 2 * kBarEdge};
}

// A face of the loaded icon library (a bitmap whose id is the face id), or
// null: no library, or no such bitmap in it.
const Picture* FaceOf(Manager& m, int id) {
    if (!m.libraryModule || id <= 0 || id > 0xFFFF) return nullptr;
    auto [it, made] = m.faces.try_emplace(id);
    if (made) {
        HBITMAP bitmap = LoadBitmapA(m.libraryModule, MAKEINTRESOURCE(id));
        BITMAP shape{};
        if (bitmap && GetObjectA(bitmap, sizeof shape, &shape) && shape.bmWidth > 0 && shape.bmHeight > 0 &&
            shape.bmWidth <= kIconWidth && shape.bmHeight <= kIconHeight) {
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = shape.bmWidth;
            info.bmiHeader.biHeight = -shape.bmHeight;  // top row first
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            std::vector<uint32_t> bits(static_cast<size_t>(shape.bmWidth) * static_cast<size_t>(shape.bmHeight));
            HDC screen = GetDC(nullptr);
            if (GetDIBits(screen, bitmap, 0, static_cast<UINT>(shape.bmHeight), bits.data(), &info, DIB_RGB_COLORS)) {
                it->second.width = shape.bmWidth, it->second.height = shape.bmHeight;
                for (uint32_t bgr : bits)
                    it->second.pixels.push_back(RGB((bgr >> 16) & 0xFF, (bgr >> 8) & 0xFF, bgr & 0xFF));
            }
            ReleaseDC(nullptr, screen);
        }
        if (bitmap) DeleteObject(bitmap);
    }
    return it->second.pixels.empty() ? nullptr : &it->second;
}

// The faces' fixed colours drawn in the system's button colours.
COLORREF ButtonColour(COLORREF c) {
    if (c == RGB(0, 0, 0)) return GetSysColor(COLOR_BTNTEXT);
    if (c == RGB(128, 128, 128)) return GetSysColor(COLOR_BTNSHADOW);
    if (c == RGB(192, 192, 192)) return GetSysColor(COLOR_BTNFACE);
    if (c == RGB(255, 255, 255)) return GetSysColor(COLOR_BTNHIGHLIGHT);
    return c;
}

// A face centred in its button, one pixel down and right when pressed; a
// disabled one is its ink in the shadow colour over the highlight colour
// one pixel down and right.
void DrawFace(HDC dc, const RECT& button, const Picture& p, bool pressed, bool disabled) {
    const int shift = pressed ? 1 : 0;
    const int left = button.left + (kIconWidth - p.width) / 2 + shift, top = button.top + (kIconHeight - p.height) / 2 + shift;
    const COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT),
                   shadow = GetSysColor(COLOR_BTNSHADOW);
    auto ink = [&](int x, int y) {
        if (x < 0 || y < 0) return false;
        const COLORREF c = ButtonColour(p.At(x, y));
        return c != face && c != light;
    };
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const COLORREF c = !disabled ? ButtonColour(p.At(x, y)) : ink(x, y) ? shadow : ink(x - 1, y - 1) ? light : face;
            SetPixel(dc, left + x, top + y, c);
        }
}

void Paint(HWND window, Manager& m, const Bar& b) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT all;
    GetClientRect(window, &all);
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(dc, &all, face);
    DeleteObject(face);
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < b.icons.size(); ++i) {
        const Icon& icon = b.icons[i];
        RECT r{kBarEdge + static_cast<LONG>(i) * kIconWidth, kBarEdge, kBarEdge + static_cast<LONG>(i + 1) * kIconWidth,
               kBarEdge + kIconHeight};
        DrawEdge(dc, &r, icon.pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        // The face shown, else the icon's own picture, else its number.
        const Picture* picture = FaceOf(m, icon.face ? icon.face : icon.id);
        if (!picture && icon.face) picture = FaceOf(m, icon.id);
        if (picture) {
            DrawFace(dc, r, *picture, icon.pressed, icon.disabled || !b.enabled);
            continue;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%d", (icon.face ? icon.face : icon.id) % 100);
        SetTextColor(dc, GetSysColor(icon.disabled || !b.enabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
        DrawTextA(dc, text, -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
    EndPaint(window, &ps);
}

struct BarRef {
    HWND manager;
    LONG bar;
    int hovered = -1;  // the icon under the pointer, whose help was asked
};

LRESULT CALLBACK BarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* ref = reinterpret_cast<BarRef*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    Manager* m = ref ? ManagerOf(ref->manager) : nullptr;
    Bar* b = m ? BarOf(*m, ref->bar) : nullptr;
    switch (message) {
    case WM_PAINT:
        if (b) {
            Paint(window, *m, *b);
            return 0;
        }
        break;
    case WM_LBUTTONDOWN: {
        if (!b || !b->enabled) return 0;
        const int i = IconAt(*b, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        if (i < 0 || b->icons[static_cast<size_t>(i)].disabled) return 0;
        m->walkBar = static_cast<int>(b - m->bars.data());
        m->walkIcon = i;
        const bool again = b->icons[static_cast<size_t>(i)].pressed;
        Notify(ref->manager, *m, b->id, again ? kIbnRepeated : kIbnChosen, 0, nullptr);
        return 0;
    }
    case WM_MOUSEMOVE: {
        // Resting on another icon asks its help (the program shows it in the
        // caption for a while); leaving the icons ends it.
        if (!b || !m->bubbles) break;
        const int i = IconAt(*b, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        if (i == ref->hovered) break;
        ref->hovered = i;
        if (i < 0) {
            Notify(ref->manager, *m, b->id, kIbnHelpEnd, 0, nullptr);
            break;
        }
        m->walkBar = static_cast<int>(b - m->bars.data());
        m->walkIcon = i;
        Notify(ref->manager, *m, b->id, kIbnHelp, 0, nullptr);
        break;
    }
    case WM_RBUTTONUP: {
        // The owner's menu for the bar, as a right click asks it.
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ClientToScreen(window, &at);
        SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), MAKELPARAM(at.x, at.y));
        return 0;
    }
    case WM_NCDESTROY:
        delete ref;
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        break;
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool BarClass() {
    WNDCLASSA wc{};
    if (GetClassInfoA(nullptr, kBarClass, &wc)) return true;
    wc.lpfnWndProc = BarProc;
    wc.lpszClassName = kBarClass;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    return RegisterClassA(&wc) != 0;
}

// Puts a shown bar where it belongs: along the top of its owner's docking
// area, or floating at its floating rectangle.
void Place(HWND manager, Manager& m, Bar& b) {
    if (!b.visible || !b.owner || !BarClass()) return;
    const SIZE size = BarSize(b);
    const bool floating = b.side == kSideFloating;
    if (b.window && IsWindow(b.window) &&
        ((GetWindowLongA(b.window, GWL_STYLE) & WS_CHILD) != 0) == floating) {
        DestroyWindow(b.window);
        b.window = nullptr;
    }
    if (!b.window || !IsWindow(b.window)) {
        const DWORD style = floating ? WS_POPUP | WS_CAPTION | WS_BORDER : WS_CHILD | WS_BORDER;
        b.window = CreateWindowExA(floating ? WS_EX_TOOLWINDOW : 0, kBarClass, "", style, 0, 0, size.cx, size.cy,
                                   b.owner, nullptr, nullptr, nullptr);
        if (!b.window) return;
        SetWindowLongPtrA(b.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new BarRef{manager, b.id, -1}));
    }
    if (floating) {
        if (b.floatRect.right <= b.floatRect.left) {
            RECT first{0, 0, 0, 0};
            if (Notify(manager, m, b.id, kIbnFirstFloat, 0, &first) && first.right > first.left)
                b.floatRect = first;
            else
                b.floatRect = RECT{100, 100, 100 + size.cx, 100 + size.cy};
        }
        MoveWindow(b.window, b.floatRect.left, b.floatRect.top, b.floatRect.right - b.floatRect.left,
                   b.floatRect.bottom - b.floatRect.top, TRUE);
    } else {
        RECT area{0, 0, 0, 0};
        if (!Notify(manager, m, b.id, kIbnDockArea, 0, &area)) GetClientRect(b.owner, &area);
        const int height = size.cy;
        switch (b.side) {
        case kSideBottom: MoveWindow(b.window, area.left, area.bottom - height, area.right - area.left, height, TRUE); break;
        case kSideLeft: MoveWindow(b.window, area.left, area.top, height, area.bottom - area.top, TRUE); break;
        case kSideRight: MoveWindow(b.window, area.right - height, area.top, height, area.bottom - area.top, TRUE); break;
        default: MoveWindow(b.window, area.left, area.top, area.right - area.left, height, TRUE); break;
        }
    }
    ShowWindow(b.window, SW_SHOWNA);
    InvalidateRect(b.window, nullptr, TRUE);
}

void Repaint(const Bar& b) {
    if (b.window && IsWindow(b.window)) InvalidateRect(b.window, nullptr, TRUE);
}

// Before its first bar shows, a window without an icon library asks the
// program for the icon style it keeps (notification 18; 2 when it keeps
// none) and tells it that style (10), so that the program loads the
// style's library into it (1031). Asked once per window.
void AskIconStyleOnce(HWND manager, Manager& m, LONG bar) {
    if (m.libraryModule || m.styleAsked) return;
    m.styleAsked = true;
    LONG style = Notify(manager, m, bar, kIbnIconStyleKept, 0, nullptr);
    if (style != 2 && style != 3) style = 2;
    Notify(manager, m, bar, kIbnIconStyleChanged, style, nullptr);
}

// The bar gets the set's icons, each with the enabled state last sent for
// its id. A context set stands for its family: the bar gets the set of the
// context selected last when the set map has one.
void ApplySet(HWND manager, Manager& m, Bar& b, int set) {
    if (!m.sets[static_cast<size_t>(set)].contexts.empty()) {
        const int forContext = ContextSet(m, m.context);
        if (forContext >= 0) set = forContext;
    }
    b.appliedSet = set;
    m.currentSet = set;
    b.icons.clear();
    for (int id : m.sets[static_cast<size_t>(set)].ids) {
        auto flags = m.table.find(id);
        Icon icon{id, flags == m.table.end() ? 0 : flags->second};
        auto state = m.disabled.find(id);
        icon.disabled = state != m.disabled.end() && state->second;
        b.icons.push_back(icon);
    }
    m.walkBar = 0, m.walkIcon = -1;
    Place(manager, m, b);
}

LRESULT BarMessage(HWND manager, Manager& m, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kIbmBarApplied || message == kIbmShowBar || message == kIbmApplySet)
        AskIconStyleOnce(manager, m, static_cast<LONG>(wParam));
    Bar* b = BarOf(m, static_cast<LONG>(wParam));
    auto* rect = reinterpret_cast<RECT*>(lParam);
    switch (message) {
    case kIbmBarApplied: if (b) Place(manager, m, *b); return b != nullptr;
    case kIbmShowBar:
    case kIbmHideBar: {
        if (!b) return 0;
        const bool show = message == kIbmShowBar;
        if (b->visible == show) return 1;
        b->visible = show;
        if (show) Place(manager, m, *b);
        else if (b->window && IsWindow(b->window)) ShowWindow(b->window, SW_HIDE);
        Notify(manager, m, b->id, kIbnShown, show ? 1 : 0, nullptr);
        if (b->side != kSideFloating) Notify(manager, m, b->id, kIbnResized, 0, nullptr);
        return 1;
    }
    case kIbmApplySet: {
        if (!b || m.currentSet < 0) return 0;
        ApplySet(manager, m, *b, m.currentSet);
        return b->icons.empty() ? 0 : 1;
    }
    case kIbmSetFloatRect:
        if (!b || !rect) return 0;
        b->floatRect = *rect;
        if (b->side == kSideFloating) Place(manager, m, *b);
        return 1;
    case kIbmFloatRect: if (b && rect) *rect = b->floatRect; return b != nullptr;
    case kIbmBarState: return b && b->visible ? 0x20 : 0;
    case kIbmBarRect:
        if (!b || !rect) return 0;
        if (b->window && IsWindow(b->window) && b->visible) GetWindowRect(b->window, rect);
        else *rect = RECT{0, 0, 0, 0};
        return 1;
    case kIbmBarSide: return b ? b->side : 0;
    case kIbmEnableBar:
    case kIbmDisableBar:
        if (!b) return 0;
        b->enabled = message == kIbmEnableBar;
        Repaint(*b);
        return 1;
    case kIbmBarEnabled: return b && b->enabled;
    case kIbmDestroyBar:
        if (!b) return 0;
        if (b->window && IsWindow(b->window)) DestroyWindow(b->window);
        m.bars.erase(m.bars.begin() + (b - m.bars.data()));
        m.walkBar = 0, m.walkIcon = -1;
        return 1;
    case kIbmCurrentBar:
        // The set calls now start from the set the bar shows.
        m.currentBar = static_cast<LONG>(wParam);
        if (b && b->appliedSet >= 0 && b->appliedSet < static_cast<int>(m.sets.size())) m.currentSet = b->appliedSet;
        return b != nullptr;
    case kIbmIconCount: return b ? static_cast<LRESULT>(b->icons.size()) : 0;
    case kIbmTestBarWindow: return b ? reinterpret_cast<LRESULT>(b->window) : 0;
    case kIbmTestSetSide:
        if (!b || lParam < kSideLeft || lParam > kSideFloating) return 0;
        b->side = static_cast<int>(lParam);
        Place(manager, m, *b);
        return 1;
    case kIbmTestIconState:
        if (b)
            for (const Icon& i : b->icons)
                if (i.id == static_cast<int>(lParam))
                    return (i.pressed ? 1 : 0) | (i.disabled ? 2 : 0) | (i.sticky ? 4 : 0) | (i.face << 8);
        return -1;
    default: return 0;
    }
}

LRESULT IconMessage(Manager& m, UINT message, WPARAM wParam) {
    Icon* icon = Current(m);
    switch (message) {
    case kIbmIconFlags: return icon ? icon->flags : 0;
    case kIbmIconId: return icon ? icon->id : 0;
    case kIbmValueText: return reinterpret_cast<LRESULT>("");
    case kIbmFindIcon:
        for (size_t b = 0; b < m.bars.size(); ++b)
            for (size_t i = 0; i < m.bars[b].icons.size(); ++i)
                if (m.bars[b].icons[i].id == static_cast<int>(wParam) || m.bars[b].icons[i].face == static_cast<int>(wParam)) {
                    m.walkBar = static_cast<int>(b), m.walkIcon = static_cast<int>(i);
                    return 1;
                }
        return 0;
    case kIbmWalkStart: m.walkBar = 0, m.walkIcon = -1; return 1;
    case kIbmWalkNext:
        for (++m.walkIcon; m.walkBar < static_cast<int>(m.bars.size()); ++m.walkBar, m.walkIcon = 0)
            if (m.walkIcon < static_cast<int>(m.bars[static_cast<size_t>(m.walkBar)].icons.size())) return 1;
        m.walkBar = 0, m.walkIcon = -1;
        return 0;
    default: break;
    }
    if (!icon) return 0;
    switch (message) {
    case kIbmShowFace: icon->face = static_cast<int>(wParam) == icon->id ? 0 : static_cast<int>(wParam); break;
    case kIbmGroupReset: icon->pressed = false; break;
    case kIbmPress: icon->pressed = true; break;
    case kIbmRelease: icon->pressed = false; break;
    case kIbmSticky: icon->sticky = true; break;
    case kIbmDisableIcon: icon->disabled = m.disabled[icon->id] = true; break;
    case kIbmEnableIcon: icon->disabled = m.disabled[icon->id] = false; break;
    default: return 0;
    }
    Repaint(m.bars[static_cast<size_t>(m.walkBar)]);
    return 1;
}

LRESULT CALLBACK ManagerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) Managers()[window] = Manager{};
    Manager* m = ManagerOf(window);
    if (!m || message < kIbmInstall || message > kIbmTestSetSide) {
        if (message == WM_DESTROY && m) {
            for (Bar& b : m->bars)
                if (b.window && IsWindow(b.window)) DestroyWindow(b.window);
            Notify(window, *m, 0, kIbnDestroyed, 0, nullptr);
        }
        if (message == WM_NCDESTROY) {
            if (m && m->libraryModule) FreeLibrary(m->libraryModule);
            Managers().erase(window);
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }
    const char* text = reinterpret_cast<const char*>(lParam);
    switch (message) {
    case kIbmInstall:
        if (!lParam) return 0;
        m->callbacks = *reinterpret_cast<const IconBarCallbacks*>(lParam);
        m->installed = true;
        return 1;
    case kIbmLoadLibrary: {
        if (!text) return 0;
        HMODULE library = LoadLibraryA(text);
        if (!library) return 0;
        if (m->libraryModule) FreeLibrary(m->libraryModule);
        m->libraryModule = library;
        m->library = text;
        m->faces.clear();
        for (const Bar& b : m->bars) Repaint(b);
        return 1;
    }
    case kIbmSetFolder: m->folder = text ? text : ""; return 1;
    case kIbmLoadSetFile: return text && LoadSets(*m, text);
    case kIbmLoadTable: return text && LoadTable(*m, text);
    case kIbmFirstSet: m->currentSet = m->sets.empty() ? -1 : 0; return m->currentSet >= 0;
    case kIbmNextSet:
        if (m->currentSet < 0 || m->currentSet + 1 >= static_cast<int>(m->sets.size())) return 0;
        ++m->currentSet;
        return 1;
    case kIbmSetName:
        return m->currentSet < 0 ? 0 : reinterpret_cast<LRESULT>(m->sets[static_cast<size_t>(m->currentSet)].name.c_str());
    case kIbmSelectSet:
        for (size_t i = 0; text && i < m->sets.size(); ++i)
            if (lstrcmpiA(m->sets[i].name.c_str(), text) == 0) {
                m->currentSet = static_cast<int>(i);
                return 1;
            }
        return 0;
    case kIbmCreateBar: {
        Bar b;
        b.id = m->nextBar++;
        b.owner = reinterpret_cast<HWND>(lParam) ? reinterpret_cast<HWND>(lParam) : m->owner;
        m->bars.push_back(b);
        return b.id;
    }
    case kIbmIconSize:
        if (auto* size = reinterpret_cast<SIZE*>(lParam)) *size = SIZE{kIconWidth, kIconHeight};
        return 1;
    case kIbmBubblesOn: m->bubbles = true; return 1;
    case kIbmBubblesOff: m->bubbles = false; return 1;
    case kIbmBubblesShown: return m->bubbles;
    case kIbmSetOwner: m->owner = reinterpret_cast<HWND>(lParam); return 1;
    case kIbmSetContextSet: {
        const auto* record = reinterpret_cast<const IconBarSetRecord*>(lParam);
        if (!record) return 0;
        if (!m->setMap) m->setMap = std::make_unique<std::map<int, IconBarSetRecord>>();
        (*m->setMap)[static_cast<int>(wParam)] = *record;
        return 1;
    }
    case kIbmContextSet: {
        if (!m->setMap) return 0;
        const auto found = m->setMap->find(static_cast<int>(wParam));
        return found == m->setMap->end() ? 0 : reinterpret_cast<LRESULT>(&found->second);
    }
    case kIbmSelectContext:
        // Bars showing a context set take the new context's set.
        m->context = static_cast<int>(wParam);
        for (Bar& b : m->bars)
            if (b.appliedSet >= 0 && b.appliedSet < static_cast<int>(m->sets.size()) &&
                !m->sets[static_cast<size_t>(b.appliedSet)].contexts.empty() && ContextSet(*m, m->context) >= 0)
                ApplySet(window, *m, b, b.appliedSet);
        return 1;
    case kIbmTestContext: return m->context;
    case kIbmSetupDialog: return 0;  // no set-up dialog: never confirmed
    case kIbmIconFlags: case kIbmIconId: case kIbmValueText: case kIbmFindIcon: case kIbmWalkStart:
    case kIbmWalkNext: case kIbmShowFace: case kIbmGroupReset: case kIbmPress: case kIbmRelease: case kIbmSticky:
    case kIbmDisableIcon: case kIbmEnableIcon:
        return IconMessage(*m, message, wParam);
    case kIbmBarApplied: case kIbmShowBar: case kIbmHideBar: case kIbmApplySet: case kIbmSetFloatRect:
    case kIbmFloatRect: case kIbmBarState: case kIbmBarRect: case kIbmBarSide: case kIbmEnableBar:
    case kIbmDisableBar: case kIbmBarEnabled: case kIbmDestroyBar: case kIbmCurrentBar: case kIbmIconCount:
    case kIbmTestIconState: case kIbmTestBarWindow: case kIbmTestSetSide:
        return BarMessage(window, *m, message, wParam, lParam);
    default: return 1;  // set-up and refresh steps: taken
    }
}

}  // namespace

// The window class is the library's from loading to unloading.
__attribute__((constructor)) void IconBarManagerLoaded() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ManagerProc;
    wc.lpszClassName = kIconBarManagerClass;
    RegisterClassA(&wc);
}

__attribute__((destructor)) void IconBarManagerUnloaded() { UnregisterClassA(kIconBarManagerClass, nullptr); }

extern "C" {
// Registers the manager class again after the window system was reset
// (tests); 1 when the class exists.
PLATFORM_API BOOL IconBarManagerRegister() {
    WNDCLASSA wc{};
    if (GetClassInfoA(nullptr, kIconBarManagerClass, &wc)) return TRUE;
    IconBarManagerLoaded();
    return GetClassInfoA(nullptr, kIconBarManagerClass, &wc);
}
}
