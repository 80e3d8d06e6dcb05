// Dialogs from in-memory templates (the stored form of
// resource_templates.h), and scripted answers for dialogs that run in
// their owner's own loop.
#pragma once

#include <functional>

#include "platform/resource_templates_stored.h"
#include "platform/win_dialogs.h"

// An in-memory dialog template, in the stored form of resource_templates.h.
using LPCDLGTEMPLATEA = const void*;

extern "C" {
PLATFORM_API HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA stored, HWND parent, DLGPROC proc,
                                             LPARAM param);
// -1 when the dialog cannot be created; scripted answers are keyed by the
// template's help id ("#<id>") when it has one.
PLATFORM_API INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA stored, HWND owner, DLGPROC proc,
                                             LPARAM param);
}

#define CreateDialogIndirectParam CreateDialogIndirectParamA
#define DialogBoxIndirectParam DialogBoxIndirectParamA

namespace platform {

// For a dialog that runs its own loop (a modeless window its owner makes
// modal, after its initialisation): when steps are registered for
// `templateId` they run against it, `pump` handling what each step sends
// or posts (Key steps post to the focus window, so keys pass the owner's
// loop), until `ended` answers true or the window is gone. False when
// none are registered; the caller ends a dialog the steps leave open
// with -1.
PLATFORM_API bool AnswerOwnLoopDialog(int templateId, HWND dialog, const std::function<bool()>& ended,
                                      const std::function<void()>& pump);

}  // namespace platform
