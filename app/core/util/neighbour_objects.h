// The design objects and styles, the assistants and the macros as the
// application core and the document code call them. The defaults answer as
// a program without those subsystems: no chart, no styles, no assistant
// dialogs, no macros (nothing queued, nothing recorded, status 0 for
// sections with nothing to write).
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_types.h"
#include "platform/win_user.h"

struct DocumentRecord;

namespace app {

struct ObjSlotData;

// Design objects and styles.
class ObjectsServices {
public:
    virtual ~ObjectsServices() = default;
    // The rich-text control library, started beside the program and
    // released at exit; false when it is missing.
    virtual bool RichTextLibLoad() { return false; }
    virtual void RichTextLibFree() {}
    // The chart engine's answer to a request record (kind 5); false when
    // there is no chart engine.
    virtual bool ChartForwardRequest(int /*kind*/, void* /*request*/) { return false; }
    virtual bool ChartIsActive(const ObjSlotData*) { return false; }
    virtual int ChartSelectionTest() { return 0; }
    // The engine's chart type of a chart object; 0 without an engine chart.
    virtual int ChartGetType(const ObjSlotData*) { return 0; }
    // A new layout (locked handle) filled from a view definition by the
    // design objects: worksheets and crosstabs get their grid and table
    // object, charts their chart; false when the program has no such
    // builder (the layout stays empty).
    virtual bool LayoutBuildGrid(HGLOBAL /*layout*/, uint16_t /*kind*/, uint16_t /*flags*/,
                                 const void* /*definition*/) {
        return false;
    }
    virtual bool LayoutBuildChart(HGLOBAL /*layout*/, const void* /*definition*/) { return false; }
    // The context menu of the current view and selection (26433: no view).
    virtual int ContextMenuResourceId() { return 26433; }
    virtual int FontMatchFace(const char* /*face*/, int /*style*/, int /*charset*/) { return 0; }
    virtual int FontAddCharsetSuffix(char* /*face*/, int charset) { return charset; }
    virtual void* StyleGetArray(int /*kind*/, DocumentRecord*, int /*create*/) { return nullptr; }
    virtual void* StyleReadRecord() { return nullptr; }
    virtual int StyleWriteSection(DocumentRecord*) { return 0; }
    // An object procedure call (slot, message, wParam, lParam).
    virtual intptr_t ObjProc(ObjSlotData*, UINT /*message*/, WPARAM, LPARAM) { return 0; }
    // A field's value for a row as a new moveable text block the caller frees
    // (memo text, or the formatted value), its length in *length; null when
    // there is none.
    virtual HGLOBAL FldGetTextHandle(uint32_t /*fieldId*/, void* /*row*/, uint32_t* length) {
        if (length) *length = 0;
        return nullptr;
    }
    // What a script reads of a field's list window: the field's whole list
    // as a new moveable block the caller frees (each item ended by a zero,
    // the block by a second zero), its length in *length; null when the
    // window is no field's list.
    virtual HGLOBAL FldObjListText(HWND /*list*/, uint32_t* length) {
        if (length) *length = 0;
        return nullptr;
    }
};

// Objects services that pass every call on to those installed before them
// (`next`, set when the layer is installed); a subsystem derives from it and
// overrides only what it adds.
class ForwardingObjectsServices : public ObjectsServices {
public:
    ObjectsServices* next = nullptr;
    bool RichTextLibLoad() override { return next->RichTextLibLoad(); }
    void RichTextLibFree() override { next->RichTextLibFree(); }
    bool ChartForwardRequest(int kind, void* request) override { return next->ChartForwardRequest(kind, request); }
    bool ChartIsActive(const ObjSlotData* object) override { return next->ChartIsActive(object); }
    int ChartSelectionTest() override { return next->ChartSelectionTest(); }
    int ChartGetType(const ObjSlotData* object) override { return next->ChartGetType(object); }
    bool LayoutBuildGrid(HGLOBAL layout, uint16_t kind, uint16_t flags, const void* definition) override {
        return next->LayoutBuildGrid(layout, kind, flags, definition);
    }
    bool LayoutBuildChart(HGLOBAL layout, const void* definition) override {
        return next->LayoutBuildChart(layout, definition);
    }
    int ContextMenuResourceId() override { return next->ContextMenuResourceId(); }
    int FontMatchFace(const char* face, int style, int charset) override {
        return next->FontMatchFace(face, style, charset);
    }
    int FontAddCharsetSuffix(char* face, int charset) override { return next->FontAddCharsetSuffix(face, charset); }
    void* StyleGetArray(int kind, DocumentRecord* doc, int create) override {
        return next->StyleGetArray(kind, doc, create);
    }
    void* StyleReadRecord() override { return next->StyleReadRecord(); }
    int StyleWriteSection(DocumentRecord* doc) override { return next->StyleWriteSection(doc); }
    intptr_t ObjProc(ObjSlotData* object, UINT message, WPARAM w, LPARAM l) override {
        return next->ObjProc(object, message, w, l);
    }
    HGLOBAL FldGetTextHandle(uint32_t fieldId, void* row, uint32_t* length) override {
        return next->FldGetTextHandle(fieldId, row, length);
    }
    HGLOBAL FldObjListText(HWND list, uint32_t* length) override { return next->FldObjListText(list, length); }
};

// Assistants.
class AssistantServices {
public:
    virtual ~AssistantServices() = default;
    virtual void JoinDialogRun() {}
    virtual void NamedFindSortDialogRun() {}
    virtual void AsstOpenSqlAssistant() {}
    // The SQL assistant on a query table whose statement could not be opened:
    // 0 when the user ran a statement and the table now holds its result,
    // else nothing changed (without the assistants: 1).
    virtual int AsstOpenSqlAssistantForTable(DocumentRecord*, uint16_t /*tableId*/, int /*connectPending*/) {
        return 1;
    }
    virtual void AsstRunFindAssistant() {}
    // Assistant query items in the current document-file record. Without
    // the assistants nothing is written and nothing can be read (status 2).
    virtual int AsstQueryItemWrite(const void* /*item*/) { return 0; }
    virtual uint32_t AsstQueryItemGetSize(const void* /*item*/) { return 0; }
    virtual int AsstQueryItemRead(void** item) {
        if (item) *item = nullptr;
        return 2;
    }
    virtual void* AsstQueryItemClone(const void* /*item*/) { return nullptr; }
    virtual void AsstQueryItemFree(void* /*item*/) {}
    // 0 when nothing was created.
    virtual int AsstRunForViewKind(DocumentRecord*, int /*kind*/) { return 0; }
    // WM_COMMAND with the control's id and window.
    virtual void DlgSendCtrlNotify(HWND window, int controlId, int notification) {
        if (window)
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(controlId, notification),
                         reinterpret_cast<LPARAM>(GetDlgItem(window, controlId)));
    }
};

// Macros.
class MacroServices {
public:
    virtual ~MacroServices() = default;
    virtual void MacPrepareOld(DocumentRecord*) {}
    virtual void MacConvertOld(DocumentRecord*, int /*macro*/) {}
    virtual void MacUpdateReferences(DocumentRecord*) {}
    virtual int MacRecorderState() { return 0; }
    virtual void MacUpdateSavedRows(DocumentRecord*, const void* /*oldRow*/, uint16_t /*table*/) {}
    // Names of the macros without a function key into a combo; its count.
    virtual int MacroArrayFillComboBox(const void* /*array*/, HWND combo, int /*filter*/) {
        return combo ? static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0)) : 0;
    }
    virtual void* MacNewArray() { return nullptr; }
    virtual int MacProcessRunQueue(HWND) { return 0; }
    virtual void MacQueueRun(DocumentRecord*, int /*macro*/, void*) {}
    // Queues a macro the document runs of itself (not asked for by the
    // user): it runs as start-up code does, its outside steps gated.
    virtual void MacQueueDocumentCode(DocumentRecord*, int /*macro*/) {}
    // The document's start-up macro (an index for MacQueueRun); -1 for none.
    virtual int MacStartupIndex(DocumentRecord*) { return -1; }
    virtual bool MacRecorderIsRecording() { return false; }
    virtual void* MacRecorderGetTarget() { return nullptr; }
    virtual void MacRecorderStart() {}
    virtual void MacRecorderStop() {}
    virtual void MacRecorderAddStep(int /*kind*/, const void* /*value*/, const char* /*text*/) {}
    // The next keystroke report (kind 24) is a virtual key, not a character.
    virtual void MacRecorderSetVirtualKey() {}
    virtual int MacroReadRecord(DocumentRecord*, void* /*record*/, int /*type*/) { return 0; }
    virtual int MacroWriteSection(DocumentRecord*) { return 0; }
    virtual void MacRunForView(int /*macro*/) {}
    // The view-macro command (5956): the user picks a macro of the current
    // view's document and it runs for the view; false when nothing ran.
    virtual bool MacRunViewMacro() { return false; }
    // The Macros dialog (command 1210) on the document's macros, macro n
    // opened for editing at once (-1 none); its result, 0 when not shown.
    virtual int MacOpenMacrosDialog(DocumentRecord*, int /*n*/) { return 0; }
    // The Dial command (1040): dials the field in edit or a typed number; 0.
    virtual int MacDialCommand() { return 0; }
    // Whether a step of the document's macros refers to a thing: mode 1 a
    // view by name (the text), 2 a custom menu by name, 3 a macro by number,
    // 8 a named find by number. 0 without macros.
    virtual int MacFindReferences(DocumentRecord*, int /*mode*/, const char* /*name*/, int /*number*/) { return 0; }
    // View steps of the document's macros that switch to the view named
    // `oldName` switch to `newName` instead.
    virtual void MacRenameViewReferences(DocumentRecord*, const char* /*oldName*/, const char* /*newName*/) {}
    // Entry `index` of the document's macro list (name, function key 0-12
    // and flags); false past the end.
    virtual bool MacListEntry(DocumentRecord*, int /*index*/, std::string* /*name*/, int* /*functionKey*/,
                              uint16_t* /*flags*/) {
        return false;
    }
    // Rewrites the field references of a text (mode 1 through the remap
    // links of the document, 2 ids to names, 3 ids to the values of the
    // record `key`); the number
    // converted, negative on the first failure. 0 without macros.
    virtual int MacConvertFieldRefs(DocumentRecord*, std::string* /*text*/, const void* /*key*/, int /*mode*/) {
        return 0;
    }
    // The field ids the document's macro steps store follow the links of
    // `source` (the schema they were written against): Set targets,
    // formulas, sorts, older finds and the field references of step texts.
    virtual void MacRemapFieldIds(DocumentRecord*, const DocumentRecord* /*source*/) {}
    // After the document's fields changed: what the macro steps store is
    // checked against the fields now (a Set step's target that went names
    // none, formulas take their fields' types, a text's reference to a
    // field that went names none).
    virtual void MacCleanAfterRemap(DocumentRecord*) {}
    // The connections of the document's Import and Export steps as the
    // file names them: mode 0 before a save (places in the connection list,
    // which grows by the steps' own), 1 after it (places dropped), 2 after a
    // load (places become connections).
    virtual void MacMapStepConnections(DocumentRecord*, int /*mode*/) {}
    virtual int SendKeyReadRecord(DocumentRecord*) { return 0; }
    virtual int SendKeyWriteSection(DocumentRecord*) { return 0; }
};

}  // namespace app
