// Pop-up windows on X, mapped without SDL: SDL gives the keyboard to every
// window it maps when no window manager runs, and a pop-up (a list, a menu,
// a tip) must leave it with the active window.
#pragma once

struct SDL_Window;

namespace platform::display {

// Maps the window override-redirect (no window manager frames or focuses
// it) and raised; false when it is no X window (SDL shows it instead).
bool MapPopupWithoutFocus(SDL_Window* window);
// Unmaps a window mapped so (SDL may not have seen it shown yet, and would
// not hide it); false when it is no X window.
bool UnmapPopup(SDL_Window* window);
// Raises the window above its siblings without giving it the keyboard or
// asking a window manager to activate it; false when it is no X window.
bool RaiseWithoutFocus(SDL_Window* window);

}  // namespace platform::display
