// Shared frame and document support routines.
#include "support.h"

#include <algorithm>
#include <iterator>

#include <cstring>

#include "app_state.h"
#include "neighbours.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace docsupport {

namespace {

// Answers small questions about commands, messages, windows and text for the frame and document
// code. The waiting pump is layered: the wait loop takes messages one at a time, and the single
// step asks the filter before dispatching. Palette realisation works on the current view context
// and first asks the views service whether the pane's document is being closed. Nothing is stored
// here between calls: the main window, the current view and the closing mark are read afresh, and
// the tables are constant.
struct CommandRange {
    uint32_t first, last;
};

// Ascending, not overlapping.
constexpr CommandRange kCustomMenuCommands[] = {
    {941, 941},   {1001, 1003}, {1011, 1012}, {1014, 1014}, {1030, 1030}, {1330, 1330}, {1504, 1504},
    {1531, 1531}, {1539, 1540}, {1543, 1543}, {4006, 4007}, {4018, 4018}, {4038, 4038}, {4201, 4204},
    {4212, 4212}, {4322, 4322}, {4324, 4324}, {4327, 4327}, {4331, 4331}, {4341, 4342}, {4398, 4399},
    {4401, 4401}, {4403, 4408}, {4416, 4416}, {4419, 4419}, {4425, 4431}, {4439, 4442}, {4444, 4445},
    {4501, 4503}, {4513, 4513}, {4520, 4523}, {4605, 4607}, {4609, 4609}, {4613, 4614}, {5546, 5546},
    {5549, 5549},
};

constexpr uint32_t kWmNcHitTest = 0x84;
constexpr const char* kRichTextClass = "VLMRCHTX";
constexpr const char* kMainFrameClass = "VellomarWClass";

}  // namespace

bool CmdIsCustomMenuFiltered(uint32_t command) {
    const auto* end = std::end(kCustomMenuCommands);
    // Finds the first range that does not end below the command, which needs the table's order.
    // 1002 stops at {1001, 1003} and matches; 1004 stops at {1011, 1012}, whose start lies above
    // it.
    const auto* it = std::lower_bound(std::begin(kCustomMenuCommands), end, command,
                                      [](const CommandRange& r, uint32_t c) { return r.last < c; });
    return it != end && it->first <= command;
}

bool RestrictedPumpDispatches(uint32_t message) {
    const bool mouse = message >= 0x200 && message <= 0x209;
    const bool ncMouse = message >= 0xA0 && message <= 0xA9;
    const bool key = message >= 0x100 && message <= 0x103;
    return !(mouse || ncMouse || key || message == kWmNcHitTest);
}

bool RestrictedPumpOnce() {
    MSG msg{};
    // GetMessageA gives 0 for the quit message and -1 for an error, so the result can't be tested
    // as a plain boolean.
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    if (got > 0 && RestrictedPumpDispatches(msg.message)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // A dropped message still counts as success; an error returns false, so a waiting loop ends
    // instead of spinning.
    return got > 0;
}

uint32_t RestrictedPumpWait(const volatile uint32_t* flags, uint32_t bits, bool untilCleared) {
    // Reads the flag word anew on each pass, because handlers run by the dispatch change it. A
    // condition already met takes no message.
    auto done = [&] { return untilCleared ? (*flags & bits) == 0 : (*flags & bits) != 0; };
    while (!done() && RestrictedPumpOnce()) {
    }
    return *flags & bits;
}

bool MainWindowVisible() {
    HWND main = app::App().mainWindow;
    return main && IsWindowVisible(main);
}

bool IsRichTextWindow(HWND window) {
    char name[32] = {};
    return window && GetClassNameA(window, name, sizeof name) > 0 && std::strcmp(name, kRichTextClass) == 0;
}

int MainFrameCount() {
    int count = 0;
    for (HWND w = FindWindowExA(nullptr, nullptr, kMainFrameClass, nullptr); w && count < 2;
         w = FindWindowExA(nullptr, w, kMainFrameClass, nullptr))
        ++count;
    return count;
}

namespace {

// Whether the view window the frame is closing shows `document`.
bool DocumentClosing(HWND frame, const DocumentRecord* document) {
    HWND closing = frame ? static_cast<HWND>(GetPropA(frame, app::kViewClosingProp)) : nullptr;
    // Without a document to compare, any closing mark counts as a match.
    if (!closing || !document) return closing != nullptr;
    app::ViewsServices* views = app::Neighbour().views;
    HGLOBAL state = views->ViewGetWindowState(closing);
    const void* view = state ? GlobalLock(state) : nullptr;
    // A view whose state can't be locked is taken to show the document, so the palette is left
    // alone.
    const bool same = !view || views->ViewDocument(view) == document;
    if (view) GlobalUnlock(state);
    return same;
}

}  // namespace

bool RealizePaletteInView(HWND frame, HPALETTE palette, bool background) {
    const app::CurrentViewContext& c = app::CurrentView();
    HWND pane = c.window;
    if (!palette || !pane || !IsWindow(pane) || DocumentClosing(frame, c.document)) return false;
    HDC dc = c.drawDC ? c.drawDC : GetDC(pane);
    if (!dc) return false;
    HPALETTE old = SelectPalette(dc, palette, background ? TRUE : FALSE);
    const UINT changed = RealizePalette(dc);
    // GDI_ERROR is nonzero and would otherwise pass for changed colours.
    if (changed && changed != GDI_ERROR) {
        if (background) UpdateColors(dc);
        else InvalidateRect(pane, nullptr, TRUE);
    }
    // Put back as a background palette, so restoring it does not claim the foreground mapping.
    if (old) SelectPalette(dc, old, TRUE);
    // Only a context obtained here is released; the view's own drawDC stays with it.
    if (dc != c.drawDC) ReleaseDC(pane, dc);
    return true;
}

ShortPoint PointFromLong(uint32_t value) {
    // The signed casts keep negative coordinates: a high word of 0xFFFE becomes -2, not 65534.
    return {static_cast<int16_t>(value & 0xFFFF), static_cast<int16_t>(value >> 16)};
}

std::string FilterPatternExtension(const std::string& pattern) {
    const size_t dot = pattern.rfind('.');
    if (dot == std::string::npos) return {};
    const size_t end = pattern.find(';', dot);
    return pattern.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1);
}

std::string FileNameWithoutBlanks(const std::string& name) {
    std::string out = name;
    std::replace(out.begin(), out.end(), ' ', '_');
    return out;
}

}  // namespace docsupport
