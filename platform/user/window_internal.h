// Services the window manager's files share.
#pragma once

#include <array>

#include <algorithm>

#include "platform/display.h"
#include "window.h"

namespace platform::user {

int& SendDepth();
void FreeGraveyard();
std::vector<HWND> AllWindows();
void ForgetAllWindows();
void ForgetClasses();
ATOM AddAtomName(LPCSTR name);
ATOM FindAtomName(LPCSTR name);

// Queue.
void KillWindowTimers(HWND window);
void RemoveQueuedMessages(HWND window);
// A character TranslateMessage made: it comes before the input waiting.
void PostInput(const MSG& msg);
// Keyboard and mouse input carries the key state of the moment it came in:
// while such input waits in the queue, GetKeyState answers the state of the
// input last retrieved, as a program reading its messages in order expects.
using KeyStates = std::array<BYTE, 256>;
void PostInputWithKeys(const MSG& msg, const KeyStates& keys);
bool KeyedInputWaiting();
void RetrievedKeys(const KeyStates& keys);
// A key message taken from the queue with the key state it came with: a
// context-menu key is recognised as it goes down (def_window_proc.cpp).
void NoteRetrievedKey(UINT message, WPARAM vk, const KeyStates& keys);
inline bool KeyHeld(int key) { return GetKeyState(key) < 0; }
void ForgetQueue();

// Geometry.
void FillMinMaxInfo(Window* w, MINMAXINFO& info);
void RecalcClient(Window* w);
void SendSizeMove(Window* w);

// Painting.
void DrawFrameNow(Window* w);
void ForgetDcs();
inline RECT NormalizedRectOf(const RECT& r) {
    return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}
RECT ClientFor(DWORD style, DWORD exStyle, const RECT& windowRect);

// Input state.
void ForgetInputState();
void CaretBeforePaint(Window* w);
void CaretAfterPaint(Window* w);
HCURSOR SystemCursor(int id);
void DeliverDisplayEvent(const display::Event& event);

}  // namespace platform::user
