// Letting the program breathe while a script runs, and Ctrl+Break. The
// engine yields before every statement: a break already asked for ends
// the script at once; otherwise every 151st yield reads the Ctrl+Break key,
// lets pending messages through (the engine counts as idle meanwhile) and
// posts the break-check command to the main window.
#pragma once

#include <functional>

#include "platform/win_user.h"

namespace app::script {

constexpr int kYieldEvery = 151;
constexpr UINT kCmdScriptBreakCheck = 1360;

// The engine's state as the application reads it: 0 idle, 1 compiling or
// running, 2 refused, 3 running under the busy state, 4 a design question
// came while busy.
int ScrEngineState();
// Back to idle (0) or refused (2) outside a yield, a quit that waited is
// asked of the main window.
void ScrSetEngineState(int state);

// The Application's Quit: the main window is asked to close (WM_CLOSE). A
// quit asked while a script runs waits until the engine is idle again: the
// frame closing under a running script would take its documents away.
void ScrQuitWhenIdle();
bool ScrQuitPending();

// False when the running script must stop (a break was asked for).
bool ScrYield();
void ScrRequestBreak();
void ScrClearBreak();
bool ScrBreakRequested();
// For tests: the yields counted since the last key read.
int ScrYieldCount();

// The keyboard filter run first by the application's message filters and
// the script editor's hook: Ctrl+Break asks for a break and posts the
// break-check command; the key's messages with Ctrl held go no further
// (true).
bool ScrBreakKeyFilter(const MSG* message);

// Tests replace how the break key and Ctrl are read and how messages are
// let through (null: the real ones).
void SetScrYieldHooks(std::function<bool()> breakKeyDown, std::function<void()> pump,
                      std::function<bool()> ctrlHeld = nullptr);

}  // namespace app::script
