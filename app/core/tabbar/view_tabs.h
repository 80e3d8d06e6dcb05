// The view tab bar: a strip of tabs across the top of every document
// window, one per view of the document. The strip is the dialog kit's tab
// box (id 234) in a small window of class "TabBarVellomar" (id 30 of the
// document window); the view list fills it with the views' layout handles
// as item data. Clicking a tab switches the view, double-clicking renames
// it in design mode, dropping a dragged tab reorders the views.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/win_types.h"
#include "platform/win_user.h"

namespace tabbar {

inline constexpr char kTabBarClass[] = "TabBarVellomar";
inline constexpr int kTabBarId = 30;
inline constexpr int kTabStripId = 234;
inline constexpr DWORD kTabStripStyle = 0x1851;
// The document's display option that hides the view tabs.
inline constexpr uint16_t kDocHideViewTabs = 0x0100;

// Shows (1) or hides (0) the view tab bars of every document window; the
// current document window is laid out again at once (and repainted when
// shown). Other values change nothing. Returns 1.
int FrameShowViewTabBar(int show);

// Registers the class; 1 on success or when it exists already.
int ViewTabsRegisterClass(HINSTANCE instance);
// Creates the (hidden) bar across the top of a document window.
HWND ViewTabsCreate(HWND childFrame);
// The bar's height for the current view window; 0 when its document hides
// the view tabs.
int ViewTabsGetHeight();
// Places, shows or hides the bar of the current view's document window and
// scrolls its strip to the current tab.
void ViewTabsLayout(bool repaint);
void ViewTabsShow(int height);
void ViewTabsInvalidate();
void ViewTabsScrollToCurrent();

// How far the strip scrolls to show the current tab, for a visible width
// and the tabs' rectangles (strip client coordinates): nullopt when every
// tab fits (the strip goes back to its start), else the scroll amount (0
// when the current tab is fully visible).
std::optional<int> ViewTabsScrollAmount(int visibleWidth, const RECT& first, const RECT& last, const RECT& current);

// The document window, bar and strip of the current view window (null
// when missing).
struct TabBarWindows {
    HWND view = nullptr, frame = nullptr, bar = nullptr, strip = nullptr;
};
TabBarWindows CurrentTabBar();

// Makes document windows carry the bar and the idle task lay it out.
void InstallViewTabs();

}  // namespace tabbar
