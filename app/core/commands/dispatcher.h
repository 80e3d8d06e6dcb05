// The central command dispatcher: every command of the program passes
// here. Disabled commands are dropped, the frame's own commands run, view
// commands go to the active document child (recorded when the macro
// recorder runs), and the rest goes to the MDI frame's default procedure.
#pragma once

#include <cstdint>
#include <string>

#include "command_path.h"
#include "platform/win_help.h"
#include "platform/win_types.h"

struct DocumentRecord;

namespace app {

// Commands the dispatcher knows by number.
inline constexpr UINT kCmdPrintNoDialogQuick = 941;
inline constexpr UINT kCmdCloseAndDisconnect = 942;
inline constexpr UINT kCmdNewFromTemplate = 1001;
inline constexpr UINT kCmdNewDocument = 1002;
inline constexpr UINT kCmdSave = 1003;
inline constexpr UINT kCmdSaveAs = 1004;
inline constexpr UINT kCmdViewSaveAs = 1037;
inline constexpr UINT kCmdOpen = 1005;
inline constexpr UINT kCmdJoins = 1008;
inline constexpr UINT kCmdDefineFields = 1009;
inline constexpr UINT kCmdFieldList = 4342;
inline constexpr UINT kCmdPrint = 1011;
inline constexpr UINT kCmdPrintSetup = 1012;
inline constexpr UINT kCmdExit = 1013;
inline constexpr UINT kCmdCloseView = 1014;
inline constexpr UINT kCmdPrintAgain = 1016;
inline constexpr UINT kCmdPrintQuiet = 1017;
inline constexpr UINT kCmdMacroRecording = 1020;
inline constexpr UINT kCmdDocumentProperties = 1015;
inline constexpr UINT kCmdMailView = 1030;
inline constexpr UINT kCmdMailInboxFirst = 1032;
inline constexpr UINT kCmdMailInboxLast = 1033;
// Opens a data source or template by the template catalogue's entry
// number (the command's notification code).
inline constexpr UINT kCmdOpenDataSource = 1034;
inline constexpr UINT kCmdRouteNext = 1035;
// Copy a groupware database into a new local one; make a new one.
inline constexpr UINT kCmdGroupwareCopy = 1616;
inline constexpr UINT kCmdGroupwareNew = 1617;
inline constexpr UINT kCmdRecentFirst = 1050;
// The Internet component: publish the view, open, save the document, options.
inline constexpr UINT kCmdNetPublish = 1061;
inline constexpr UINT kCmdNetOpen = 1062;
inline constexpr UINT kCmdNetSave = 1063;
inline constexpr UINT kCmdNetOptions = 1064;
inline constexpr UINT kCmdRecentLast = 1059;
inline constexpr UINT kCmdMacros = 1210;
inline constexpr UINT kCmdDial = 1040;
inline constexpr UINT kCmdClickThenPropbox = 1539;
// The active view's rulers on and off (either id).
inline constexpr UINT kCmdRulers = 1330;
inline constexpr UINT kCmdRulersToo = 4347;
// Layout > Selection > Style...: the style list of the view's design surface.
inline constexpr UINT kCmdSelectionStyle = 856;
inline constexpr UINT kCmdPropbox = 1540;
// The Propbox window, and the Propbox opened on the target's own panel or
// on its text panel.
inline constexpr UINT kCmdPropboxWindow = 1504;
inline constexpr UINT kCmdPropboxTarget = 4346;
inline constexpr UINT kCmdPropboxText = 5547;
inline constexpr UINT kCmdDrawingBar = 1543;
inline constexpr UINT kCmdStatusBar = 1529, kCmdButtonBar = 1530, kCmdIconBar = 1538;
inline constexpr UINT kCmdDrawingBarToo = 1544;
inline constexpr UINT kCmdStartupDialog = 1550;
inline constexpr UINT kCmdCompanionFirst = 1630;
inline constexpr UINT kCmdCompanionLast = 1638;
inline constexpr UINT kCmdCascade = 1901;
inline constexpr UINT kCmdHelpFinder = 1995;
inline constexpr UINT kCmdHelpIndex = 1996;
inline constexpr UINT kCmdHelpOnHelp = 1997;
inline constexpr UINT kCmdAbout = 1999;
inline constexpr UINT kCmdDisplaySettings = 5545;
inline constexpr UINT kCmdAccessPrivileges = 1029;
inline constexpr UINT kCmdNamedItems = 5548;
inline constexpr UINT kCmdContextHelp = 2007;
inline constexpr UINT kCmdSqlAssistant = 2010;
inline constexpr UINT kCmdNamedFindsAndSorts = 2012;
inline constexpr UINT kCmdTileVertical = 2015;
inline constexpr UINT kCmdTileHorizontal = 2016;
inline constexpr UINT kCmdEscapeChild = 3408;
// Print preview on or off (either id); 4349 is what the view is sent.
inline constexpr UINT kCmdPreview = 4324;
inline constexpr UINT kCmdPreviewToo = 4340;
inline constexpr UINT kCmdPageView = 4349;
inline constexpr UINT kCmdFindAssistant = 4445;
inline constexpr UINT kCmdHelpKey = 5958;

// Script event raised after a command when the pending bit is set.
inline constexpr int kEventAfterCommand = 55500;
inline constexpr uint32_t kPendingEventAfterCommand = 0x01;
// The process-wide pending-event word.
uint32_t& PendingScriptEvents();

// Services the dispatcher calls on other subsystems; each answers as a
// program without that subsystem until it is installed.
class CommandServices {
public:
    virtual ~CommandServices() = default;
    // Printing of the child's view with the print flags (0 dialog, 1 none,
    // 2 quiet).
    virtual void PrintView(HWND /*child*/, int /*flags*/) {}
    virtual void AppShowStartupDialog(HWND /*frame*/) {}
    // The start-up dialog reduced to its template panel.
    virtual void StartupNewDlgShow(HWND /*owner*/) {}
    // The print set-up dialog; true when the user changed the set-up.
    virtual bool PrintSetupDialog(HWND /*owner*/) { return false; }
    // The macro dialog (shown when recording starts).
    virtual void MacroDialog(HWND /*owner*/) {}
    // Disconnects the engine's connections beyond the first `keep`.
    virtual void CloseExtraConnections(int /*keep*/) {}
    // Help: the command (HELP_*) and its data.
    virtual void AppShowHelp(UINT /*command*/, uintptr_t /*data*/) {}
    // Help for the active window (command 2007 and F1), with the context
    // the command carries; without a help module, that context's topic.
    virtual void AppContextHelp(UINT id) { AppShowHelp(HELP_CONTEXT, id); }
    virtual void DefineFieldsCommand(DocumentRecord*, uint32_t /*fieldId*/) {}
    // View > Field List: shows or hides the current view's field picker.
    virtual void FieldListCommand() {}
    // File > Joins...: the join dialog of the current document and view.
    virtual void JoinCommand() {}
    // View > Display Settings…: the preferences dialog.
    virtual void AppPreferencesCommand() {}
    // File > Access Privileges…: the users dialog.
    virtual void AccessPrivilegesCommand() {}
    // Layout > Named Items…: the document's custom menu sets.
    virtual void NamedItemsCommand() {}
    // The open dialog (no path): the opened child or null.
    virtual HWND OpenDialog(HWND /*frame*/) { return nullptr; }
    // The open dialog started on a template catalogue entry's file (1034).
    virtual HWND OpenDataSource(HWND /*frame*/, int /*entry*/) { return nullptr; }
    virtual void NewDocument(HWND /*frame*/) {}
    // File > Save and Save As of the current document.
    virtual void SaveDocument(HWND /*frame*/) {}
    virtual void SaveDocumentAs(HWND /*frame*/) {}
    // The view's Save As (command 1037): the view written as HTML, RTF or text.
    virtual void ViewSaveAs(HWND /*frame*/) {}
    virtual bool ScriptEngineRunning() { return false; }
    // Runs a script file of the program folder (commands 2017 to 2019, 2022).
    virtual void RunScriptFile(const char* /*path*/) {}
    virtual void ScrRaiseObjectEvent(HWND /*view*/, int /*event*/) {}
    // An event of the application's scripts the main frame raises (50000
    // closing, 50007 broadcast, 30002 a view timer whose id is the value).
    virtual void ScrRaiseAppEvent(int /*event*/, LPARAM /*value*/) {}
    // Script-editor commands (1279..1449) and chart commands (10000..10031).
    virtual LRESULT ScrHandleIdeCommand(HWND /*active*/, UINT /*id*/) { return 0; }
    virtual LRESULT ChartCommand(UINT /*id*/, LPARAM) { return 0; }
};
CommandServices& CommandNeighbours();
// Installs the services (not owned; null restores the default).
void InstallCommandServices(CommandServices* services);

// The help file of help on help.
inline constexpr char kHelpOnHelpFile[] = "WINHELP.HLP";

// Runs one command; the command's result (the child's answer for forwarded
// commands), 0 otherwise. handled is false when the command went to no one
// and the frame's default procedure should have it.
LRESULT FrameDispatchCommand(HWND frame, UINT id, LPARAM lParam, UINT code, bool* handled);

// The program's command path: the dispatcher, the enabling functions and
// the document opener.
class ProgramCommandPath : public CommandPath {
public:
    using Opener = HWND (*)(const char* path, UINT flags);
    explicit ProgramCommandPath(Opener opener) : opener_(opener) {}
    bool DispatchCommand(HWND frame, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool IsCommandEnabled(UINT id) override;
    bool IsCommandAvailable(UINT id) override;
    void PreparePopupMenu(HMENU menu) override;
    bool IsCommandChecked(UINT id) override;
    bool CurrentViewInFindMode() override;
    bool PopupHasAvailable(HMENU popup) override;
    HWND OpenDocumentFile(const char* path, UINT flags) override;
    void RaiseAppScriptEvent(int event, LPARAM value) override;
private:
    Opener opener_;
};

}  // namespace app
