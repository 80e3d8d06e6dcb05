// Running a view kind's assistant: the kinds the program knows, the dialog
// that collects the choices, and what the current view does before and after
// the new layout is built.
#pragma once

#include <memory>

#include "document_records.h"
#include "platform/win_types.h"
#include "view_assistant.h"

namespace asst {

// Makes a kind's assistant for a document (null: the current one).
using AssistantMaker = std::unique_ptr<AAssistant> (*)(DocumentRecord* doc);
// Runs the kind's dialog over the assistant modally; IDOK or IDCANCEL.
using AssistantDialogRunner = int (*)(AAssistant& assistant, DocumentRecord* doc, HWND owner);

// Adds (or replaces) the assistant of a view kind; a null maker removes it.
void RegisterViewAssistant(int kind, AssistantMaker maker, AssistantDialogRunner runDialog);
bool ViewAssistantRegistered(int kind);

// The program around a run: the current view's state and the windows the
// run sends to.
class AssistantRunHost {
public:
    virtual ~AssistantRunHost() = default;
    virtual HWND OwnerWindow() = 0;
    virtual void BeginWait() = 0;
    virtual void EndWait() = 0;
    // The current view's mode word (design 1, data 2, find 4, preview 0x40).
    virtual int ModeWord() = 0;
    virtual void SetModeWord(int mode) = 0;
    // Bit 0x40 of the current view's option word.
    virtual bool OptionBit() = 0;
    virtual void SetOptionBit(bool on) = 0;
    // Escape to the active document window, which leaves find mode.
    virtual void LeaveFindMode() = 0;
    virtual void LeaveRecord() = 0;
    // Zoom to 100% (command 4327) when the command is enabled.
    virtual void ZoomToActualSize() = 0;
    virtual void ActivateLayout(HGLOBAL layout) = 0;
    virtual void SwitchMode(int mode) = 0;
    // Command 799 to the active document window: rebuild the panes.
    virtual void RebuildPanes() = 0;
    virtual void MarkLayoutAndDocumentChanged() = 0;
    // Sets the cancelled marker on the main frame (property atom 34).
    virtual void MarkCancelled() = 0;
    // Preference 587: a report made from data opens in design.
    virtual bool DesignAfterReportFromData() = 0;
};

// Runs the assistant of `kind` for `doc`: 1 when a view was built, else 0
// (cancelled, or a kind without an assistant).
int AsstRunForViewKind(DocumentRecord* doc, int kind, AssistantRunHost& host);

}  // namespace asst
