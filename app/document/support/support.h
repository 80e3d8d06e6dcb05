// Small routines the frame, the command availability code and the
// document code share: the commands a view's custom menu governs, the
// restricted message pump's filter, and the text helpers of the export
// dialog.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace docsupport {

// Whether a view's custom menu may take the command's availability away.
bool CmdIsCustomMenuFiltered(uint32_t command);

// Whether the restricted pump lets a message through: mouse, non-client
// mouse, key messages and WM_NCHITTEST are held back.
bool RestrictedPumpDispatches(uint32_t message);
// Takes one message of the thread's queue (waiting for one) and dispatches
// it unless the filter holds it back; held-back input is dropped. False
// when the message was the quit message, which is posted again so that
// the main loop still ends.
bool RestrictedPumpOnce();
// Pumps that way until one of `bits` of the flag word is set (untilCleared:
// until all of them are clear) or the quit message arrives; returns the
// flag word's `bits` as they then stand. Used while a view waits for an
// answer that another window's messages bring.
uint32_t RestrictedPumpWait(const volatile uint32_t* flags, uint32_t bits, bool untilCleared);

// Window tests of the frame: whether the main window is shown; whether a
// window is of the rich-text control's class; how many main frames exist
// (counting stops at 2: more than one means another copy of the program).
bool MainWindowVisible();
bool IsRichTextWindow(HWND window);
int MainFrameCount();

// Realises `palette` in the current view pane's device context and selects
// the pane's previous palette back. When colours changed, a background
// realisation remaps the pane's pixels in place and a foreground one has
// the pane drawn again. False without a current pane, or while the view
// window that `frame`'s closing mark names belongs to the pane's document.
bool RealizePaletteInView(HWND frame, HPALETTE palette, bool background);

// The low and high 16 bits of a value as two signed 16-bit fields.
struct ShortPoint {
    int16_t x;
    int16_t y;
};
ShortPoint PointFromLong(uint32_t value);

// The extension of a filter pattern: what lies between the last "." and
// the next ";" ("*.dbf;*.txt" -> "txt"); empty without a ".".
std::string FilterPatternExtension(const std::string& pattern);
// A file name with its blanks replaced by "_".
std::string FileNameWithoutBlanks(const std::string& name);

}  // namespace docsupport
