// Command services that answer a few requests themselves and pass every
// other one to the services installed before them, so that several
// subsystems can each install their part.
#pragma once

#include "dispatcher.h"

namespace app {

// A subclass overrides just the requests it answers and calls Next() where it wants the earlier
// answer. Each installed object points at the one that was in front before it, so a request
// travels from the newest towards the oldest until one answers without forwarding.
class ForwardingCommandServices : public CommandServices {
public:
    // Installs this object in front of the services installed now.
    void InstallInFront() {
        // Installing again while already in front keeps the old link; pointing next_ at this
        // object would make each forwarded call come back here without end.
        if (&CommandNeighbours() != this) next_ = &CommandNeighbours();
        InstallCommandServices(this);
    }
    // Before InstallInFront has found an earlier object, requests get the plain defaults of
    // CommandServices from fallback_.
    CommandServices& Next() { return next_ ? *next_ : fallback_; }

    void PrintView(HWND child, int flags) override { Next().PrintView(child, flags); }
    void AppShowStartupDialog(HWND frame) override { Next().AppShowStartupDialog(frame); }
    void StartupNewDlgShow(HWND owner) override { Next().StartupNewDlgShow(owner); }
    bool PrintSetupDialog(HWND owner) override { return Next().PrintSetupDialog(owner); }
    void MacroDialog(HWND owner) override { Next().MacroDialog(owner); }
    void CloseExtraConnections(int keep) override { Next().CloseExtraConnections(keep); }
    void AppShowHelp(UINT command, uintptr_t data) override { Next().AppShowHelp(command, data); }
    // When the request reaches the base default, that default calls AppShowHelp on the object it
    // was reached on, so an AppShowHelp override in this object is not consulted for it.
    void AppContextHelp(UINT id) override { Next().AppContextHelp(id); }
    void DefineFieldsCommand(DocumentRecord* document, uint32_t fieldId) override {
        Next().DefineFieldsCommand(document, fieldId);
    }
    void FieldListCommand() override { Next().FieldListCommand(); }
    void JoinCommand() override { Next().JoinCommand(); }
    void AppPreferencesCommand() override { Next().AppPreferencesCommand(); }
    void AccessPrivilegesCommand() override { Next().AccessPrivilegesCommand(); }
    void NamedItemsCommand() override { Next().NamedItemsCommand(); }
    HWND OpenDialog(HWND frame) override { return Next().OpenDialog(frame); }
    HWND OpenDataSource(HWND frame, int entry) override { return Next().OpenDataSource(frame, entry); }
    void NewDocument(HWND frame) override { Next().NewDocument(frame); }
    void SaveDocument(HWND frame) override { Next().SaveDocument(frame); }
    void SaveDocumentAs(HWND frame) override { Next().SaveDocumentAs(frame); }
    void ViewSaveAs(HWND frame) override { Next().ViewSaveAs(frame); }
    bool ScriptEngineRunning() override { return Next().ScriptEngineRunning(); }
    void RunScriptFile(const char* path) override { Next().RunScriptFile(path); }
    void ScrRaiseObjectEvent(HWND view, int event) override { Next().ScrRaiseObjectEvent(view, event); }
    void ScrRaiseAppEvent(int event, LPARAM value) override { Next().ScrRaiseAppEvent(event, value); }
    LRESULT ScrHandleIdeCommand(HWND active, UINT id) override { return Next().ScrHandleIdeCommand(active, id); }
    LRESULT ChartCommand(UINT id, LPARAM lParam) override { return Next().ChartCommand(id, lParam); }

private:
    // Not owned: the object installed earlier must outlive this one.
    CommandServices* next_ = nullptr;
    CommandServices fallback_;
};

}  // namespace app
