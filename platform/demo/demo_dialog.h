// The demo's dialog with every control kind, run modally.
#pragma once

#include <cstdio>

#include "demo_choices.h"
#include "platform/win_types.h"

namespace demo {

// Runs IDD_PDEMO_CONTROLS over `owner`. On OK fills `choices` and returns
// IDOK; IDCANCEL when cancelled, -1 when the dialog cannot be shown. With
// `layout` set, the controls' screen rectangles are written there once the
// dialog shows, ending with a "dialog ready" line.
INT_PTR RunControlsDialog(HINSTANCE bundle, HWND owner, Choices& choices, FILE* layout = nullptr);

}  // namespace demo
