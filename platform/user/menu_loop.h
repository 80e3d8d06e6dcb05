// The state of the running menu loop and the steps it is made of, shared
// by the loop itself and its keyboard and mouse handling.
#pragma once

#include "menu_internal.h"

namespace platform::user::menu_loop {

enum class Anchor { Below, Beside, Point };

struct Level {
    HMENU menu = nullptr;
    HWND window = nullptr;
    PopupLayout layout;
    int hot = -1;
};

struct Tracker {
    HWND owner = nullptr;
    HMENU bar = nullptr;  // null for TrackPopupMenu
    int barHot = -1;
    std::vector<Level> levels;
    UINT popupFlags = 0;  // TrackPopupMenu's alignment
    bool byMouse = false;
    char echo = 0;         // a letter taken from its key: the same letter as text is not taken again
    bool done = false;
    UINT_PTR chosen = 0;
    HWND systemTarget = nullptr;
    // A mouse resting on a pop-up item: after the hover delay the item's
    // cascade opens, or the cascade of the item the mouse left closes.
    HWND hoverTimer = nullptr;  // the level window that runs the timer
    size_t hoverLevel = 0;
    // Where the pointer was last seen: a move to the same place is a pop-up
    // appearing under a resting pointer, not the user moving it.
    POINT pointer{};
    bool pointerKnown = false;
};

extern Tracker* active;  // one menu loop runs at a time

Menu* MenuOf(HMENU handle);
const MenuEntry* Entry(HMENU handle, int index);
void SendSelect(HMENU handle, int index, bool mouse);
void SetBarHot(int index, bool mouse);
// Closes the pop-ups beyond the first `keep`.
void CloseLevels(size_t keep);
void OpenBarPopup(int index, bool selectFirst);
void Select(size_t li, int index, bool mouse);
void OpenCascade(size_t li, bool selectFirst);
void Step(size_t li, int direction);
// The item ends the loop: its command, unless it is disabled.
void Finish(HMENU handle, const MenuEntry& e);
void Choose(size_t li, int index);
void ChooseBarItem(int index, bool selectFirst);
void MoveOnBar(int direction, bool openPopup);

// Keyboard and mouse: true when the message was menu input.
bool HandleMenuInput(const MSG& msg);
// A mnemonic typed in the innermost open menu (or on the bar); `starting`:
// the one that opened the loop, which ends it when nothing matches.
void Mnemonic(char key, bool starting);

}  // namespace platform::user::menu_loop
