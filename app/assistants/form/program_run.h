// The assistants' run inside the program: the run host over the current
// view and the main frame, and the registration of the kinds that have
// their assistant.
#pragma once

#include "assistant_run.h"
#include "document_records.h"

namespace asst {

// The program's side of a run: the current view window's mode and option
// words, the main frame's commands and the cancelled marker.
class ProgramRunHost : public AssistantRunHost {
public:
    HWND OwnerWindow() override;
    void BeginWait() override;
    void EndWait() override;
    int ModeWord() override;
    void SetModeWord(int mode) override;
    bool OptionBit() override;
    void SetOptionBit(bool on) override;
    void LeaveFindMode() override;
    void LeaveRecord() override;
    void ZoomToActualSize() override;
    void ActivateLayout(HGLOBAL layout) override;
    void SwitchMode(int mode) override;
    void RebuildPanes() override;
    void MarkLayoutAndDocumentChanged() override;
    void MarkCancelled() override;
    bool DesignAfterReportFromData() override;
};

// Runs the assistant of a view kind for the document through the
// program's host: 1 when a view was built.
int AsstRunForViewKindInProgram(DocumentRecord* doc, int kind);

// Registers the kinds whose assistants the program has and hands the run
// to the assistants' services (the new-view commands reach it there).
void AsstInstallViewAssistants();

}  // namespace asst
