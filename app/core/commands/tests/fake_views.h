// A view behind a document child for tests of the command path and menus:
// the view state's first word is its mode word; the layout's kind, the
// view's option word and scale are plain members. Header-only so that other
// folders' tests can share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "child_window.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "view_context.h"

namespace commands_test {

struct FakeViewState {
    uint32_t mode;
};

class FakeViews : public app::ViewsServices {
public:
    HWND pane = nullptr;
    HGLOBAL state = nullptr;
    HGLOBAL layout = nullptr;
    DocumentRecord* document = nullptr;
    uint32_t kind = 16;
    uint32_t options = 0;
    int scale = 16;
    int selected = 0;  // objects selected in design

    void Attach(HWND child, uint32_t mode) {
        pane = GetDlgItem(child, app::kViewPaneId);
        state = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(FakeViewState));
        layout = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
        SetMode(mode);
    }
    void SetMode(uint32_t mode) {
        static_cast<FakeViewState*>(GlobalLock(state))->mode = mode;
        GlobalUnlock(state);
    }
    void Free() {
        app::ViewReleaseCurrent();
        if (state) GlobalFree(state);
        if (layout) GlobalFree(layout);
        state = layout = nullptr;
    }
    HGLOBAL ViewGetWindowState(HWND w) override { return w && w == pane ? state : nullptr; }
    DocumentRecord* ViewDocument(const void*) override { return document; }
    HGLOBAL ViewLayoutHandle(const void*) override { return layout; }
    DocumentRecord* LayoutDocument(const void*) override { return document; }
    uint32_t ViewModeWord(const void* view) override { return static_cast<const FakeViewState*>(view)->mode; }
    uint32_t LayoutKindWord(const void*) override { return kind; }
    uint32_t ViewOptionWord(const void*) override { return options; }
    void ViewSetOptionWord(void*, uint32_t o) override { options = o; }
    std::vector<bool> rulersShown;
    std::string menuName;  // empty: the layout names no menu
    const char* LayoutMenuName(const void*) override { return menuName.empty() ? nullptr : menuName.c_str(); }
    void LayoutSetMenuName(void*, const char* name) override { menuName = name ? name : ""; }
    void ViewShowRulers(void*, bool show) override { rulersShown.push_back(show); }
    int ViewScale(const void*) override { return scale; }
    int DesignSelectedCount() override { return selected; }
};

}  // namespace commands_test
