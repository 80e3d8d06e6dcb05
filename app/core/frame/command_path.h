// What the main frame hands on: every command to the central dispatcher,
// the enabled and checked state of menu items, and documents to open. The
// default, until the dispatcher, the availability tables and the document
// opener are installed, runs only the frame's exit command, leaves every
// item enabled and unchecked and opens nothing.
#pragma once

#include "platform/win_types.h"

namespace app {

class CommandPath {
public:
    virtual ~CommandPath() = default;
    // True when the command was handled; otherwise the frame's default
    // procedure gets it.
    virtual bool DispatchCommand(HWND frame, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual bool IsCommandEnabled(UINT) { return true; }
    virtual bool IsCommandAvailable(UINT) { return true; }
    virtual bool IsCommandChecked(UINT) { return false; }
    // Whether the current view is in find mode.
    virtual bool CurrentViewInFindMode() { return false; }
    // Whether a nested pop-up holds an available command (its own nested
    // pop-ups are enabled or greyed on the way).
    virtual bool PopupHasAvailable(HMENU) { return true; }
    // A pop-up menu about to open, before its items are enabled and
    // checked (the File menu gets its recent files here).
    virtual void PreparePopupMenu(HMENU) {}
    // Opens a document or table; its child window, or null when nothing
    // was opened.
    virtual HWND OpenDocumentFile(const char* /*path*/, UINT /*flags*/) { return nullptr; }
    // The application object's script event (50000 closing, 50007 broadcast).
    virtual void RaiseAppScriptEvent(int /*event*/, LPARAM /*value*/) {}
    // A document's script event (55503 opened) for its document window.
    virtual void RaiseDocumentScriptEvent(int /*event*/, HWND /*documentWindow*/) {}
};

CommandPath& Commands();
// Installs the command path (not owned; null restores the default).
void InstallCommandPath(CommandPath* path);

}  // namespace app
