// The application core's view of its neighbouring subsystems: one interface
// per subsystem with the operations the core calls. Each is installed once
// at start-up by the subsystem that implements it; until then the default
// answers as a program without that subsystem would (no view state, no
// selection, no script engine, nothing active in place). Tests install
// recording fakes.
#pragma once

#include <cstdint>

#include "platform/win_dialogs.h"
#include "platform/win_types.h"

struct DocumentRecord;
class APrivileges;

namespace app {

struct ModalState;

// Views and design surface.
class ViewsServices {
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
};

// Worksheet and crosstab grids.
class GridServices {
public:
    virtual ~GridServices() = default;
    // A grid window becomes the drawing window; returns the result.
    virtual int ViewSetDrawWindow(HWND) { return 0; }
    // Shows the hourglass again while the wait cursor is raised.
    virtual void WaitCursorReshow() { SetCursor(LoadCursorA(nullptr, IDC_WAIT)); }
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
    // Set while DlgDefDialogProc runs default processing.
    bool defaultProcessing = false;
};

// Property panels.
class PropertyPanelServices {
public:
    virtual ~PropertyPanelServices() = default;
    virtual void PbxTrackSelection(int /*what*/, int /*force*/) {}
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
    virtual void OleSetBusy(int /*on*/) {}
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
    virtual uint32_t DocumentOleFlags(DocumentRecord*) { return 0; }
    // Whether the item's container document is shown in an in-place frame.
    virtual bool ContainerShownInPlace(void* /*serverItem*/) { return false; }
    virtual void* ItemParent(void* /*item*/) { return nullptr; }
    virtual void* ItemDocumentObject(void* /*item*/) { return nullptr; }
    virtual intptr_t ForwardToDocumentObject(void* /*documentObject*/, intptr_t /*request*/) { return 0; }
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
};

struct Neighbours {
    ViewsServices* views;
    GridServices* grids;
    DialogKitServices* dialogs;
    PropertyPanelServices* panels;
    ScriptHostServices* script;
    FilesServices* files;
    PrivilegeServices* privileges;
};

// The installed interfaces (the defaults until something is installed).
Neighbours& Neighbour();
// Installs the non-null members of `n`; null members go back to the default.
void InstallNeighbours(const Neighbours& n);

}  // namespace app
