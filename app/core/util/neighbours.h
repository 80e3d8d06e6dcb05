// The application core's view of its neighbouring subsystems: one interface
// per subsystem with the operations the core calls. Each is installed once
// at start-up by the subsystem that implements it; until then the default
// answers as a program without that subsystem would (no view state, no
// selection, no script engine, nothing active in place). Tests install
// recording fakes.
#pragma once

#include <cstdint>
#include <string>

#include "neighbour_grids.h"
#include "neighbour_objects.h"
#include "neighbour_records.h"
#include "neighbour_rows.h"
#include "platform/win_dialogs.h"
#include "platform/win_types.h"
#include "platform/win_user.h"

struct DocumentRecord;
struct IStorage;
struct ExpressionList;
class APrivileges;
namespace vorlo {
struct ProcedureTable;
}
namespace files {
struct MailMessage;
}
namespace schemaops {
struct FieldMappingRequest;
}

namespace app {

struct ModalState;

// Views and design surface.
class ViewsServices : public ViewRowServices {
public:
    virtual ~ViewsServices() = default;
    // The moveable handle of the window's ViewInstance, or null.
    virtual HGLOBAL ViewGetWindowState(HWND) { return nullptr; }
    // Fields of a locked ViewInstance the core reads.
    virtual DocumentRecord* ViewDocument(const void* /*view*/) { return nullptr; }
    virtual HGLOBAL ViewLayoutHandle(const void* /*view*/) { return nullptr; }
    virtual uint32_t ViewFlags(const void* /*view*/) { return 0; }
    // The document behind a locked LayoutRecord.
    virtual DocumentRecord* LayoutDocument(const void* /*layout*/) { return nullptr; }
    // The document's view list (AHandleList of layout handles), or null.
    virtual void* DocumentViewList(DocumentRecord*) { return nullptr; }
    virtual void DrawResetGdiCache() {}
    // Ends the menu help shown in the main window's caption.
    virtual void EndMenuHelp() {}
    // Clears the changed flag of every view of the document (the single
    // view in single-view mode) after it was loaded or saved.
    virtual void ClearViewsChanged(DocumentRecord*) {}
    // Off defers the view window's redrawing; on ends that and invalidates
    // the view. Whether its redrawing is deferred now.
    virtual void ViewSetRedraw(HWND /*viewWindow*/, bool /*on*/) {}
    virtual bool ViewRedrawDeferred(HWND /*viewWindow*/) { return false; }
    // The view's progress stop flag (a long operation of the view ends at
    // its next step while it is set).
    virtual void ViewSetProgressStop(HWND /*viewWindow*/, bool /*stop*/) {}
    // The mode word of a locked ViewInstance (0x01 design, 0x04 find
    // request, 0x40 preview) and the kind word of a locked LayoutRecord
    // (16 form, 32 report, 64 labels, 272 form letter, 2048 worksheet, 6144
    // crosstab, 16416 chart, 32784 envelope).
    virtual uint32_t ViewModeWord(const void* /*view*/) { return 0; }
    virtual uint32_t LayoutKindWord(const void* /*layout*/) { return 0; }
    // Design surface of the current view: whether a drawing tool is
    // active, how many objects are selected, and the help context of the
    // selection (by the selected object and the view kind; 0 for none).
    virtual bool DesignToolActive() { return false; }
    // The number of the control tool chosen in design mode; 0xFFFF while
    // another drawing tool (or none) is chosen.
    virtual uint16_t DesignCurrentControlTool() { return 0xFFFF; }
    virtual int DesignSelectedCount() { return 0; }
    virtual int DesignSelectionHelpId() { return 0; }
    // Whether a design selection is under way (settings changes wait).
    virtual bool DesignSelectionActive() { return false; }
    // Whether a chart object is selected in the current view.
    virtual bool ChartObjectSelected() { return false; }
    // The program's colour palette (null until the views made it).
    virtual HPALETTE ProgramPalette() { return nullptr; }
    // Every field reference of every object of a layout, part by part, as
    // the objects' procedures answer them: visit(reference index, field id,
    // user) for each. Without views a layout shows no fields.
    using FieldRefVisitor = void (*)(uint32_t referenceIndex, uint32_t fieldId, void* user);
    virtual void LayoutVisitFieldRefs(const void* /*layout*/, FieldRefVisitor, void* /*user*/) {}
    // The k-th object (1-based) of a depth-first walk of a layout's object
    // tree as the 32-bit reference the document keeps; 0 when there is none.
    virtual uint32_t LayoutObjectAt(HGLOBAL /*layout*/, uint32_t /*k*/) { return 0; }
    // The inverse: the number k of an object reference in that walk; 0 when
    // the layout has no such object.
    virtual uint32_t LayoutObjectNumber(HGLOBAL /*layout*/, uint32_t /*object*/) { return 0; }
};

// Worksheet and crosstab grids.
class GridServices : public GridRowServices {
public:
    virtual ~GridServices() = default;
    // A grid window becomes the drawing window; returns the result.
    virtual int ViewSetDrawWindow(HWND) { return 0; }
    // Shows the hourglass again while the wait cursor is raised.
    virtual void WaitCursorReshow() { SetCursor(LoadCursorA(nullptr, IDC_WAIT)); }
    // Hands a view pane's message to the grid of the worksheet or crosstab
    // layout it shows: nonzero when the grid took it (its answer in
    // *result); 0 when the layout has no grid.
    virtual int ViewGridHandleMessage(HWND /*pane*/, UINT /*message*/, WPARAM, LPARAM, LRESULT* /*result*/) {
        return 0;
    }
    // Ends the in-cell edit of the grid a view pane shows: the value is
    // stored (nothing when cancelled). 0 when the value was refused and
    // the edit stays; 1 otherwise, also without a grid or an edit.
    virtual int GridEndCellEdit(HWND /*pane*/, int /*cancel*/) { return 1; }
    // Whether the grid a view pane shows would run `command` now (paste:
    // the clipboard offers text and the grid has a current cell); 0
    // without a grid.
    virtual int GridQueryCommand(HWND /*pane*/, UINT /*command*/) { return 0; }
    // Deletes the found set of the worksheet a view pane shows through its
    // grid, asking first unless `noQuestion`: 1 when deleted, 0 when not;
    // -1 when the pane shows no worksheet grid (the view deletes it).
    virtual int GridDeleteFound(HWND /*pane*/, int /*noQuestion*/) { return -1; }
    // Record `number` (from 1) of the worksheet a view pane shows becomes
    // its grid's first row shown and current row: 1, or 0 when there is no
    // such record; -1 when the pane shows no worksheet grid.
    virtual int GridGotoRow(HWND /*pane*/, int32_t /*number*/) { return -1; }
    // Before the view's record is refreshed, the in-cell edit of the grid
    // a view pane shows ends, storing its text: 0 when the value was
    // refused (the edit stays), 1 otherwise, also without a grid or edit.
    virtual int GridRefreshRecord(HWND /*pane*/, int /*key*/) { return 1; }
    // Takes the columns, widths, captions and formats of the grids shown in
    // a document's views into the layouts they show, which count as changed
    // where they differ; called before the document is written.
    virtual void GridStoreShownGrids(DocumentRecord*) {}
};

// Dialog kit and shared dialogs.
class DialogKitServices {
public:
    virtual ~DialogKitServices() = default;
    // Runs a dialog of the language bundle modally inside the modal-state
    // bracket; the dialog result (-1 when it cannot be shown).
    virtual INT_PTR DlgBoxParam(HINSTANCE, int templateId, HWND owner, DLGPROC, LPARAM);
    // Centres a dialog over a window (the desktop for null).
    virtual void CenterDialog(HWND dialog, HWND over);
    // Whether an encoded password matches the document's design password.
    virtual bool PasswordCheckDesign(DocumentRecord*, const uint8_t* /*encoded17*/) { return false; }
    // The modal dialog that edits a users-and-privileges working copy; its
    // end code (-1 when it cannot be shown).
    virtual INT_PTR PrivilegesDialog(HWND /*owner*/, ::APrivileges* /*list*/, LPARAM /*arg*/) { return -1; }
    // The progress dialog behind the engine's host services 2 to 6. Without
    // a progress dialog (OffersProgress false) those services stay empty.
    virtual bool OffersProgress() const { return false; }
    // One step; nonzero when the user asked to stop.
    virtual int DlgProgressStep() { return 0; }
    // The number of ticks the coming phase will take.
    virtual void DlgProgressSetRange(int32_t /*ticks*/) {}
    // Step amount and phase code 1 to 18 (the phase text).
    virtual void DlgProgressSetPhase(int32_t /*step*/, int32_t /*phase*/) {}
    // Opens the dialog for that many phases (nested opens stack); closes it.
    virtual void DlgProgressOpen(int32_t /*phases*/) {}
    virtual void DlgProgressClose() {}
    // The status bar's height, 0 when it is hidden or missing.
    virtual int StatusBarGetHeight() { return 0; }
    // Whether the status bar is shown; showing or hiding it (the main
    // window's layout follows).
    virtual bool StatusBarShown() { return false; }
    virtual void StatusBarSetShown(bool /*shown*/) {}
    // Ends the command help shown in the main window's caption.
    virtual int StatusCaptionHelpClear() { return 1; }
    // The caption help of a command (1 when painted), of an icon-bar hint
    // (cleared after a while) and the help id of a menu selection.
    virtual int StatusShowCommandHelp(int /*commandId*/, const char* /*text*/) { return 0; }
    virtual void StatusShowHelpTimed(int /*commandId*/, const char* /*text*/) {}
    virtual int StatusMenuHelpId(UINT /*item*/, UINT /*flags*/, HMENU /*menu*/) { return 0; }
    // The status bar follows a change of the system colours.
    virtual void StatusBarSysColorChange() {}
    // Whether the MDI client may cycle to the next document window
    // (WM_MDINEXT). Without the dialog kit: not while a modal dialog has
    // disabled the client's frame.
    virtual bool AllowMdiNext(HWND client);
    // Whether the program is busy with work the user waits for (a progress
    // under way); the main window shows the wait cursor meanwhile.
    virtual bool AppIsBusy() { return false; }
    // The splash dialog's procedure (template 32722); null without a splash.
    virtual DLGPROC SplashDialogProc() { return nullptr; }
    // Runs the About box modally; its result (-1 without the dialog kit).
    virtual INT_PTR AboutDialogRun() { return -1; }
    // The display-format dialog on a format (room for 1032 bytes, in and out)
    // and the value kinds it must suit (in and out); IDOK when the user
    // accepted, -1 without the dialog kit.
    virtual INT_PTR FmtFormatDialog(uint8_t* /*format*/, uint16_t* /*kindMask*/) { return -1; }
    // A field-list dialog (the sort dialog: template 32714, mode 1) on a
    // table's fields with a start value; IDOK with the chosen expression
    // list in *chosen (the caller frees it), -1 without the dialog kit.
    virtual INT_PTR FldListDialogRun(int /*templateId*/, int /*mode*/, uint16_t /*table*/,
                                     const ExpressionList* /*start*/, ExpressionList** /*chosen*/) {
        return -1;
    }
    // The key question of a new table of a keyed type whose fields name no
    // key, over the names of its `count` fields: 0 cancelled, 1 key fields
    // chosen (chosen[i] nonzero for each), 2 an automatic numbering key
    // field wanted; -1 without the dialog kit.
    virtual int TableKeyDialog(const char* /*table*/, const char* const* /*fields*/, int /*count*/,
                               uint8_t* /*chosen*/) {
        return -1;
    }
    // The save options of a data-source type (by its index), with the login
    // they need: the dBASE types' and the Paradox type's. 1 when they were
    // asked, 0 without the dialog kit.
    virtual int SaveOptionsRun(int /*typeIndex*/) { return 0; }
    virtual int ParadoxSaveOptions(int /*typeIndex*/) { return 0; }
    // Set while DlgDefDialogProc runs default processing.
    bool defaultProcessing = false;
};

// Property panels.
class PropertyPanelServices {
public:
    virtual ~PropertyPanelServices() = default;
    virtual void PbxTrackSelection(int /*what*/, int /*force*/) {}
    virtual void PbxPrepareLocaleData() {}
    virtual void LocaleFillCountryTexts(void* /*entry*/, uint16_t /*locale*/, uint16_t /*language*/) {}
    // Nonzero when the Propbox took the message.
    virtual int PbxFilterMessage(MSG*) { return 0; }
    virtual void PbxSetBubbleHelp(bool /*on*/) {}
    virtual int PbxTargetCommandId() { return 0; }
    virtual int PbxTargetTextCommandId() { return 0; }
    virtual HWND PbxGetWindow() { return nullptr; }
    virtual void PropboxEnablePanel(bool /*enable*/) {}
    virtual void PbxShutdown() {}
    // The status bar's font pane: marks the Propbox as opened from the
    // status bar, then opens it when closed, else refreshes it.
    virtual void PbxOpenFromStatusBar() {}
    // Opens the Propbox on the current target, showing panel `firstPanel`
    // first when it is not 0; closes it; brings it up to date.
    virtual void PbxOpen(unsigned /*firstPanel*/) {}
    virtual void PbxClose() {}
    virtual void PbxRefresh() {}
    // Loads the panel library ahead of its first use (a document window
    // was created); 1 when it is loaded.
    virtual int PbxLoadLibrary() { return 0; }
    // A layout was read: the font choices, which carry the document's face
    // numbers, are made again.
    virtual void PbxFillFontList() {}
    // The dialog that binds a check group just drawn to a field and its
    // choices; true when the user confirmed it. Without the dialog the
    // group stays plain.
    virtual bool CheckGroupDefine(void* /*layout*/, void* /*groupSlot*/) { return false; }
};

// Script host, object model and OLE.
struct OleInPlaceFrameRecord {
    bool active = false;
    void* object = nullptr;      // the active object
    int deactivating = 0;        // nesting of deactivations under way
    bool deactivationPending = false;
};

class ScriptHostServices {
public:
    virtual ~ScriptHostServices() = default;
    virtual void ModalStateSave(ModalState*, int /*templateId*/, HWND /*parent*/) {}
    virtual void ModalStateRestore(ModalState*) {}
    // An event of the application's script object (mail: 50004 new mail,
    // 50005 mail read, 50006 mail sent); nothing without the script host.
    virtual void ScrRaiseApplicationEvent(int /*event*/) {}
    // A layout is being freed: its view's script wrapper lets go of it.
    virtual void ScrLayoutGoing(HGLOBAL /*layout*/) {}
    virtual void OleSetBusy(int /*on*/) {}
    // The document's script storage "SCRIPT": handed over from the file's
    // root as the document is read, written into the new file's root as it
    // is saved. False: not taken (without the script host the document
    // code keeps the storage as read and writes it back unchanged).
    virtual bool ScriptStorageLoad(DocumentRecord*, IStorage* /*root*/) { return false; }
    virtual bool ScriptStorageSave(DocumentRecord*, IStorage* /*root*/, int* /*status*/) { return false; }
    // The window's in-place frame record (created on first use); null
    // without the OLE subsystem.
    virtual OleInPlaceFrameRecord* InPlaceFrameRecord(HWND) { return nullptr; }
    // The in-place object's UIDeactivate; 0 on success.
    virtual long ObjectUIDeactivate(void* /*object*/) { return 0; }
    virtual bool ContainerRefusesDeactivation(HWND) { return false; }
    virtual bool SiteWantsDeferredDeactivation(void* /*object*/) { return false; }
    virtual void ObjectInPlaceDeactivate(void* /*object*/) {}
    // The server application's item for a document, or null.
    virtual void* ServerItemOf(DocumentRecord*) { return nullptr; }
    // The exchange block the groupware's document-exchange side gave a
    // server item (a global block of at least 330 bytes), or null.
    virtual HGLOBAL ServerItemExchangeBlock(void* /*serverItem*/) { return nullptr; }
    virtual uint32_t DocumentOleFlags(DocumentRecord*) { return 0; }
    // Saving an embedded document (flag 0x10) into its container, and
    // telling the server item that its document was saved to its file.
    virtual void SaveIntoContainer(DocumentRecord*) {}
    virtual void ServerItemSaved(DocumentRecord*) {}
    // Whether the item's container document is shown in an in-place frame.
    virtual bool ContainerShownInPlace(void* /*serverItem*/) { return false; }
    virtual void* ItemParent(void* /*item*/) { return nullptr; }
    virtual void* ItemDocumentObject(void* /*item*/) { return nullptr; }
    virtual intptr_t ForwardToDocumentObject(void* /*documentObject*/, intptr_t /*request*/) { return 0; }
    // Whether a window is one of the open script dialogs (the frame leaves
    // their focus alone), and telling them that the frame lost the focus.
    virtual bool IsScriptDialog(HWND) { return false; }
    // A document file was opened and its start-up steps were not skipped
    // (the script host asks about its scripts now).
    virtual void DocumentOpened(DocumentRecord*) {}
    // The views' script members (ViewRowServices) land here: whether a
    // view's window has script handlers, the view switched, whether a design
    // object handles an event, an event queued, an event run at once (with
    // no object key: the current view window's).
    virtual bool ViewHasScriptHandlers(const void* /*view*/) { return false; }
    virtual void ScrViewSwitched(HWND /*window*/) {}
    virtual bool ScrObjectHasHandler(uint32_t /*objectKey*/, int /*event*/) { return false; }
    virtual void ScrQueueEvent(uint32_t /*objectKey*/, int /*event*/, int /*argCount*/, const void* /*args*/) {}
    virtual int ScrCallEvent(void* /*scriptObject*/, uint32_t /*objectKey*/, int /*event*/, int /*argCount*/,
                             const void* /*args*/) {
        return 0;
    }
    // A script event of a view window (55505: a record was inserted into `argument`'s table).
    virtual int ScrRaiseViewEvent(HWND /*view*/, int /*event*/, intptr_t /*argument*/) { return 0; }
    // A view of the document took a new name (views taken over from another
    // document): scripts naming it by its old name follow.
    virtual void ScrRenameObject(DocumentRecord*, const char* /*oldName*/, const char* /*newName*/) {}
    // A design object's script name as the Propbox renames it: whom `name`
    // belongs to among the object's script siblings (-1 the object has no
    // script wrapper with a name map, 0 nobody or the object itself, 1
    // another object), and the rename itself (0 done; 1, 2, 3 the script
    // side's refusals: messages 32743, 32744 and 32745).
    virtual int ScrObjectNameOwner(const void* /*object*/, const char* /*name*/) { return -1; }
    virtual int ScrRenameDesignObject(void* /*object*/, const char* /*newName*/) { return 1; }
    virtual void ScriptDialogsFrameKillFocus() {}
    // OLE commands of a view in browse mode. Each answers false when it did
    // not run (a program without the OLE subsystem): the insert-object
    // dialog (4212), an item command (4214), a verb of the in-place item
    // (commands 7000-7099) and the view rendered for a copy (4203 without a
    // field in edit).
    virtual bool OleInsertObjectDialog() { return false; }
    // The OLE control-insertion dialog; with no target it edits the
    // program's list of available controls. False when it did not run.
    virtual bool OleInsertControlRun(void* /*target*/) { return false; }
    virtual bool OleItemCommand(UINT /*command*/) { return false; }
    virtual bool OleDoVerb(void* /*item*/, int /*verb*/) { return false; }
    virtual bool OleRenderViewCopy(DocumentRecord*, bool /*cut*/, uint32_t /*flags*/) { return false; }
    // A send-keys text played into the focused window by the script
    // engine's key player: 0, 5 unreadable, -1 without the script engine.
    virtual int ScrPlaySendKeys(const char* /*text*/) { return -1; }
    // Opens the script editor on the document and adds the text as the
    // procedure `name` of its script (one of that name is replaced); an
    // empty name puts the text into the editor at its caret. 0 when done,
    // -1 without the script host or editor.
    virtual int ScrEditorTakeText(DocumentRecord*, const char* /*name*/, const char* /*text*/) { return -1; }
    // Tells the script editor that recording starts (its answer) or ends
    // for the document; 0 without the script host.
    virtual int ScrEditorRecording(DocumentRecord*, bool /*starts*/) { return 0; }
};

// Files, import/export, mail and publishing.
class FilesServices {
public:
    virtual ~FilesServices() = default;
    // The entered password's 17-byte stored form in a pool block (the caller
    // wipes and frees it), or null.
    virtual uint8_t* PasswordDialogGetEncoded() { return nullptr; }
    // The 17-byte stored form of a typed password in a pool block (the
    // caller wipes and frees it with MemFree), or null.
    virtual uint8_t* AccessEncodePassword(const char* /*text*/) { return nullptr; }
    // Asks the user to type the password again; false on a mismatch (the
    // files subsystem shows message 32943) or without that subsystem.
    virtual bool PasswordDialogVerify(const char* /*expected*/) { return false; }
    // The table file-name check behind the engine's host service 0: the
    // name is trimmed in place; 0 or -5500 to -5507. Without the files
    // subsystem (OffersTableNameCheck false) the service stays empty.
    virtual bool OffersTableNameCheck() const { return false; }
    virtual int TblCheckFileName(char* /*name*/, int /*ignored*/, int /*typeIndex*/) { return 0; }
    // The inbox: 1033 polls (timer 44, the status bar's mail pane) and
    // answers whether new mail waits; any other id reads the mail and
    // answers the mail component's result. 0 without the files subsystem.
    virtual int MailCheckInbox(int /*messageId*/) { return 0; }
    // Sets up a new document made over a data file; without the files
    // subsystem it is named after the data file with ".VLM", in its folder.
    virtual void FileSetupDataDocument(DocumentRecord*, const char* path, int hasConnection, int typeIndex);
    // The data-source type of a path: -1 a document file, else the index in
    // the engine's type table, -2 when no type takes it. Without the files
    // subsystem: the document extensions of string 162, else the first type
    // that lists the file's extension.
    virtual int DataSourceTypeOfPath(const char* path);
    // 0 when a table was picked again; `record` is the file dialog's record
    // (files::FileDlgRecord) whose location names the table to replace and
    // receives the picked one, open. Without the files subsystem nothing is
    // offered and the opener does not ask.
    virtual bool OffersTableRelocation() const { return false; }
    virtual int FileRelocateTableDialog(void* /*record*/) { return 1; }
    virtual int DocInfoGetFlowEntry(DocumentRecord*) { return 0; }
    // The groupware client's procedure table and the client's kind value
    // read when it started; null and 0 while the client is not loaded.
    virtual const vorlo::ProcedureTable* GroupwareProcedureTable() { return nullptr; }
    virtual int GroupwareClientKind() { return 0; }
    // The flow-list block of the exchange record of a document's server
    // item (a global block), or null when the item has no exchange record
    // or the record no flow list.
    virtual HGLOBAL DocInfoFlowListBlock(void* /*serverItem*/) { return nullptr; }
    virtual void* DocInfoNew() { return nullptr; }
    // The document properties dialog over the document; 0 when it did not
    // run (a program without the files subsystem).
    virtual int DocInfoDialog(DocumentRecord*) { return 0; }
    virtual int DocRoutingHasNextStep(DocumentRecord*) { return 0; }
    virtual int DocRoutingNotStarted(DocumentRecord*) { return 0; }
    virtual int ExDocInfoRead(void* /*rootStorage*/, DocumentRecord*) { return 0; }
    virtual int ExDocInfoWriteSection(void* /*rootStorage*/, DocumentRecord*) { return 0; }
    // The main frame's answer, 0 when nothing was opened.
    virtual intptr_t FileOpenDescribed(const char* /*path*/, void* /*buffers*/, HWND /*owner*/) { return 0; }
    // The INFO stream's text in a block the caller frees, or null.
    virtual char* FileReadInfoText(const char* /*path*/) { return nullptr; }
    virtual int FileSplitDataSourcePath(int /*type*/, const char* /*path*/, char* /*category*/,
                                        char* /*name*/) {
        return 0;
    }
    virtual int ImportKldForm(const char* /*form*/) { return 0; }
    // The field-mapping dialog over the request's map (purpose flags: 0x36
    // import, 0x41 views of another document, 0x8B schema refresh): 1 when
    // the user confirmed and the map holds the chosen pairs, 0 when the user
    // cancelled or the dialog did not start (a program without it).
    virtual int FileRunFieldMapping(DocumentRecord* /*source*/, DocumentRecord* /*target*/, int /*purpose*/,
                                    schemaops::FieldMappingRequest* /*request*/) {
        return 0;
    }
    // Mail records of Mail steps, stored in the current document-file
    // record. Without the files subsystem (OffersMailRecords false) a macro
    // keeps a Mail step's stored bytes as they are.
    virtual bool OffersMailRecords() const { return false; }
    virtual files::MailMessage* MailNewMessage() { return nullptr; }
    virtual void MailDeleteMessage(files::MailMessage*) {}
    virtual void MailParamsCopy(files::MailMessage* /*target*/, const files::MailMessage* /*source*/) {}
    virtual uint32_t MailParamsSize(const files::MailMessage*) { return 4; }
    virtual int MailParamsWrite(const files::MailMessage*) { return -1; }
    // 0 with *out null for a stored size of 0; on a failure *out holds what
    // was read (MailDeleteMessage frees it).
    virtual int MailParamsRead(files::MailMessage** out) {
        *out = nullptr;
        return -1;
    }
    virtual int MailParamsReadOld(files::MailMessage** out) {
        *out = nullptr;
        return -1;
    }
    // Carries a schema change through the field references of the record's
    // texts: each reference follows the remap link it has in `source`.
    virtual int MailParamsRemap(DocumentRecord* /*source*/, files::MailMessage*) { return 0; }
    // Binds the Internet component; non-zero when it can be used.
    virtual int InternetLibraryBinder() { return 0; }
    // The Internet commands (0 when done, 31 when the component is not
    // there or the user cancelled) and the component let go at the main
    // frame's destroy.
    virtual int NetOpenDocument() { return 31; }
    virtual int NetSaveDocument() { return 31; }
    virtual int NetPublishView() { return 31; }
    virtual void NetOptions() {}
    // The current view stored at an "ftp://" or "http://" location for a
    // script (0 when stored, 31 without the component or for another
    // address); the user name and password go with it when either is given.
    virtual int InternetSaveView(const char* /*address*/, const char* /*user*/, const char* /*password*/) { return 31; }
    virtual void NetShutdown() {}
    virtual void MailSendView(int /*command*/) {}
    // A Mail step's send: its options word and message (null: the dialogs
    // ask); the mail status, or 0 without the files subsystem.
    virtual int MailSendMessage(uint32_t* /*flags*/, files::MailMessage* /*message*/) { return 0; }
    // A Mail step's settings made in the mail dialogs without sending: the
    // options word and message take them; 1 when the user confirmed.
    virtual int MailDefineMessage(uint32_t* /*flags*/, files::MailMessage* /*message*/) { return 0; }
    // Commands 1616 and 1617: copying a groupware database into a new local
    // one, and making a new one (the files subsystem's dialogs; nothing
    // without it).
    virtual int VorloCopyDatabaseCommand() { return 0; }
    virtual uint16_t VorloNewDatabaseCommand() { return 0; }
    // The groupware database chooser on a Replicate step's options and its
    // two databases (which it may change); the options chosen, 0 when
    // cancelled or without the files subsystem.
    virtual uint16_t VorloChooseDatabase(uint16_t /*options*/, uint16_t /*show*/, std::string* /*first*/,
                                         std::string* /*second*/) {
        return 0;
    }
    // The groupware's document-exchange side over a served document: a
    // pushed exchange block taken in, a note written (request 1: a new one,
    // its 16-byte block returned; 0: the exchange's own note), the chosen
    // flow entry's 20-byte block; and letting the client go (the main
    // frame's destroy). Nothing without the files subsystem.
    virtual void GroupwareSetDocInfo(DocumentRecord*, HGLOBAL /*block*/) {}
    virtual HGLOBAL GroupwareNoteData(DocumentRecord*, int /*request*/) { return nullptr; }
    virtual HGLOBAL GroupwareDocActionData(DocumentRecord*) { return nullptr; }
    virtual void DocInfoGroupwareUnbind() {}
    // Restarts the mail poll's timer; whether new mail waits.
    virtual int MailTimerRestart() { return 0; }
    // Lets the mail component go (the main frame's destroy).
    virtual void MailShutdown() {}
    virtual void RemoveEarlierTemporaryFiles() {}
    // The spelling check and find-and-replace over the current view's texts
    // (scope 1 browse, 2 design); false when they did not run (a program
    // without them).
    virtual bool SpellRunCheck(int /*scope*/) { return false; }
    virtual bool TextFindReplace(int /*scope*/) { return false; }
};

// Users and privileges of a document (the schema group of the document
// subsystem, built beside this core).
class PrivilegeServices {
public:
    virtual ~PrivilegeServices() = default;
    virtual bool HasPrivileges(DocumentRecord* d);
    // Whether the current user has the design right; may report.
    virtual bool UserHasDesignRight(DocumentRecord*, bool /*report*/) { return false; }
    // Design password and unlock state of a document.
    virtual bool HasDesignPassword(DocumentRecord*) { return false; }
    virtual bool DesignUnlocked(DocumentRecord*) { return false; }
    virtual void SetDesignUnlocked(DocumentRecord*) {}
    // Whether the current user may see the view of that name.
    virtual bool UserMayViewLayout(DocumentRecord*, const char* /*viewName*/) { return true; }
};

struct Neighbours {
    ViewsServices* views;
    GridServices* grids;
    DialogKitServices* dialogs;
    PropertyPanelServices* panels;
    ScriptHostServices* script;
    FilesServices* files;
    PrivilegeServices* privileges;
    RecordsServices* records = nullptr;
    ObjectsServices* objects = nullptr;
    AssistantServices* assistants = nullptr;
    MacroServices* macros = nullptr;
};

// The installed interfaces (the defaults until something is installed).
Neighbours& Neighbour();
// Installs the non-null members of `n`; null members go back to the default.
void InstallNeighbours(const Neighbours& n);

}  // namespace app
