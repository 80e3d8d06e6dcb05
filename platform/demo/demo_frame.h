// The demo's MDI frame: a menu bar from the bundle, an MDICLIENT with
// children that draw a shape and the last thing reported, the commands of
// the File and Window menus, and the message loop with accelerators.
#pragma once

#include <cstdio>
#include <string>

#include "platform/win_user.h"

namespace demo {

struct Options {
    FILE* report = nullptr;  // where chosen values are written, one line each
    FILE* layout = nullptr;  // where window and control rectangles are written
};

// Creates the frame, its client and a first child; null when the bundle
// lacks the menu or the accelerators.
HWND StartDemo(HINSTANCE bundle, const Options& options);
// Destroys the frame (if still there) and the accelerator table.
void StopDemo();
HWND DemoClient();
// MDI keys and the accelerators; true when `msg` became a command.
bool TranslateDemoMessage(MSG& msg);
// The message loop: runs until WM_QUIT and returns its exit code.
int RunDemo();
// The loop's pending work without waiting (tests); false once WM_QUIT came.
bool PumpDemo();
// What a child shows under its shape.
std::string ChildText(HWND child);
// The last line reported (also written to Options::report).
std::string LastReport();

}  // namespace demo
