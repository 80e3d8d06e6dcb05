// The in-place editor of a text object: a text control under a window
// procedure of its own. It is framed in blue, Ctrl+click selects the word
// under the pointer, a right press shows the design context menu, and the
// main frame hears (command 1540) when the font or the field references of
// the selection change, so that the tool bar and the Propbox follow.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "platform/win_user.h"

namespace objects {

// The view's drag timer: while the button is down over the editor the view
// scrolls towards a pointer outside it.
inline constexpr UINT_PTR kEditorDragTimer = 1234;
inline constexpr UINT kEditorDragTimerMs = 100;
// The main frame's command and control of the state refresh.
inline constexpr UINT kCmdEditorState = 1540;
inline constexpr WORD kEditorStateCode = 0xFFFF;
// The frame's colour (blue).
inline constexpr COLORREF kEditorFrameColour = 0xFF0000;

// Gives a text control the editor's procedure and a one-pixel border for
// its frame; the control's own procedure still handles everything else.
void TextEditorAttach(HWND editor);

// The editor's window procedure.
LRESULT CALLBACK TextEditorProc(HWND editor, UINT message, WPARAM w, LPARAM l);

// When `editor` is the view's editor and the selection's font, colour or
// field references differ from what the main frame last heard, tells it
// (WM_COMMAND 1540, code 0xFFFF) and keeps the new state. Whether it told.
bool TextEditorNotifyState(HWND editor);
// The next state is told whatever the last one was.
void TextEditorForgetState();

}  // namespace objects
