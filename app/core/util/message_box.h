// The program's message box (a dialog that sizes itself to its text and
// keeps ampersands literal), messages by id with typed arguments, the
// three-button box, the beep-first variant, the string loader with its
// internal-error box and the two low-memory messages loaded in advance.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "app_state.h"
#include "msg_args.h"
#include "platform/win_dialogs.h"

namespace app {

// Loads string `id` of the language bundle (a negative id names string
// id & 0xFFFF); the length, or 0 after reporting the missing string.
int UtilLoadString(int id, char* buffer, int size);
// The three reference keywords of texts from the language bundle, each cut
// to its buffer.
void LoadTextKeywords(TextKeywords* keywords);
// String `id` as UtilLoadString loads it (at most 259 characters; empty
// when missing).
std::string UtilLoadText(int id);

// 1 load the low-memory texts (0; -2 no memory or first text; -3 second
// text or title), 2 / 3 show the first (32801) / second (32800) text as a
// system-modal box, 4 free; any other 0.
int FatalMessageBox(int action);

// The button pressed; 0 when the box could not be shown.
INT_PTR DlgMessageBox(HWND owner, const char* text, const char* caption, UINT style, int helpId);
INT_PTR DlgMessageBoxEx(HWND owner, const char* text, const char* caption, UINT style, int helpId,
                        const char* firstCaption, const char* secondCaption, bool helpButton);

int ShowMessageId(int id, UINT style, const MsgArgs& args);
int ShowMessageIdV(int id, UINT style, const MsgArgs& args);
int MsgFormatAndShow(int id, const char* format, char* buffer, size_t size, UINT style, const MsgArgs& args);

// 1, 2 or 3 for the button pressed (3 when closed), -99 on Esc, 0 when the
// box could not be shown.
int ShowThreeButtonMessage(int id, int caption1, int caption2, int caption3, const MsgArgs& args);
int ThreeButtonDialog(const char* text, const char* caption1, const char* caption2, const char* caption3);

// Beeps on the first two calls for `window`, shows the message from the third.
int BeepThenShowMessage(HWND window, int id, UINT style, const MsgArgs& args);

// MessageBeep with the style's icon bits, counted (tests read the count).
void UtilBeep(UINT type);
unsigned BeepCount();

bool MessageHasHelpTopic(int id);

// Sees every message shown by id (id, style, arguments) before it shows.
using MessageObserver = std::function<void(int id, UINT style, const MsgArgs& args)>;
void SetMessageObserver(MessageObserver observer);

// The help query message the program's help command sends to a box.
inline constexpr UINT kMsgHelpQuery = 1997;
inline constexpr int kNoHelpId = 55675;

}  // namespace app

extern "C" __attribute__((visibility("default"))) INT_PTR CALLBACK _ThreeButtonDlgProc(HWND, UINT, WPARAM, LPARAM);
