#include "define_fields.h"

#include "dispatcher.h"
#include "field_picker.h"
#include "display_order.h"
#include "layout_helpers.h"
#include "view_activate.h"
#include "view_helpers.h"
#include "view_modes.h"
#include "forwarding_services.h"
#include "loop_services.h"
#include "message_box.h"
#include "neighbour_records.h"
#include "neighbours.h"
#include "platform/win_user.h"
#include "rec_pos.h"
#include "schema.h"
#include "schema_fields.h"
#include "view_context.h"

namespace {

// The table a run given none shows: the given field's, else the main table
// of the current view when it shows this document, else the first.
uint16_t TableToShow(const FieldDefArgs& args) {
    const uint32_t given = args.fieldId ? *args.fieldId : 0;
    if (schema::FieldIdIsOrdinary(given)) return FieldIdTable(given);
    const DocumentRecord* shown = args.live ? args.live : args.document;
    const uint16_t viewTable = app::CurrentView().document == shown ? app::CurrentMainTable() : 0;
    // An alias shows its group's first table, the one the table list offers.
    if (viewTable >= 1 && viewTable <= args.document->tableCount) return schemaops::AliasGroupBase(args.document, viewTable);
    return 1;
}

// The define-fields command on top of whatever command services were there:
// Define Fields is answered here, every other request goes on.
class FieldDefCommands : public app::ForwardingCommandServices {
public:
    void DefineFieldsCommand(DocumentRecord* doc, uint32_t fieldId) override {
        DefineFieldsFor(doc, fieldId, 0, 0);
    }
    void FieldListCommand() override { FldPickerCommand(); }
};

// The idle turn that shows the field picker again (its reshow flag).
class FieldPickerLoop : public app::ForwardingLoopServices {
public:
    using ForwardingLoopServices::ForwardingLoopServices;
    void FieldPickerShow() override { FldPickerCreate(1); }
};

// Commands of the view window and of the shared view controls.
constexpr UINT kCmdViewAfterCancel = 4324;
constexpr UINT kCmdRefreshViewControls = 1540;
// The layout flag telling that its objects were notified once.
constexpr uint32_t kLayoutObjectsNotified = 0x08;

}  // namespace

uint32_t FieldDefDialogRun(FieldDefArgs* args) {
    if (!args || !args->document) return 0;
    app::Neighbour().records->DocPropagateAliasLocks(args->document);
    if (!(args->mode & kFieldDefNewTable) && args->tableId == 0) args->tableId = TableToShow(*args);
    HWND owner = app::AppGetOwnerWindow();
    AFieldDefMainDlg dialog(args, owner ? CWnd::FromHandle(owner) : nullptr);
    const INT_PTR result = dialog.DoModal();
    if (result != IDOK) return 0;
    const uint32_t id = args->fieldId ? *args->fieldId : 0;
    return id ? id : kNoFieldId;
}

uint32_t DefineFieldsFor(DocumentRecord* doc, uint32_t fieldId, uint16_t tableId, uint16_t mode) {
    if (!doc) return 0;
    app::RecordsServices* records = app::Neighbour().records;
    app::ViewsServices* views = app::Neighbour().views;
    const HWND view = app::CurrentView().window;
    void* layout = app::CurrentView().layout;
    const bool notified = layout && (views->LayoutFlags(layout) & kLayoutObjectsNotified);
    const uint32_t viewMode = app::CurrentView().view ? views->ViewModeWord(app::CurrentView().view) : 0;
    // A temporary query state of the view's found set ends first.
    if (app::CurrentView().view) records->FindRestoreSavedState();
    FldClearUseMarks(doc);
    for (uint16_t t = 1; t <= doc->tableCount; ++t) records->TblLoadFieldIndexInfo(doc, t);
    DocumentRecord* copy = schema::DocCopySchema(doc, 1, 0);
    if (!copy) {
        app::FatalMessageBox(3);
        return 0;
    }
    // The copy borrows the document's views while the dialog runs, and
    // starts from the document's field order (OK hands it back).
    copy->viewList = doc->viewList;
    fields::DocSetFieldOrder(copy, fields::DocFieldOrder(doc));
    uint32_t current = fieldId;
    FieldDefArgs args;
    args.document = copy;
    args.fieldId = &current;
    args.tableId = tableId;
    args.mode = mode;
    args.live = doc;
    const uint32_t result = FieldDefDialogRun(&args);
    if (view && ::IsWindow(view)) app::ViewMakeCurrent(view);
    copy->viewList = nullptr;
    if (!result || (mode & kFieldDefPrint)) {
        schema::DocDestroy(copy, 0);
        if ((viewMode & app::kModePreview) && view && ::IsWindow(view))
            ::SendMessageA(view, WM_COMMAND, kCmdViewAfterCancel, 0);
        return 0;
    }
    // The record being browsed is committed and its rows let go before
    // the fields change under them; browsing starts again afterwards.
    const bool browsing = (viewMode & app::kModeData) && app::CurrentView().view;
    if (browsing) app::ViewEndRecordState();
    records->DocApplyFieldDefinitions(doc, copy);
    if (browsing) app::ViewPrepareBrowse();
    if (notified) app::LayoutNotifyObjectsOnce(false);
    // The shared view controls (the property panel) refresh their lists.
    FldPickerAfterDefine(doc, result);
    if (HWND controls = app::Neighbour().panels->PbxGetWindow())
        ::PostMessageA(controls, WM_COMMAND, MAKEWPARAM(kCmdRefreshViewControls, 1), 0);
    return result;
}

uint32_t DefineFieldsCommand(uint32_t fieldId, uint16_t tableId, uint16_t mode) {
    return DefineFieldsFor(app::CurrentView().document, fieldId, tableId, mode);
}

void InstallFieldDefCommands() {
    static FieldDefCommands* installed = nullptr;
    if (installed) return;
    installed = new FieldDefCommands();
    installed->InstallInFront();
    static FieldPickerLoop loop(&app::Loop());
    app::InstallLoopServices(&loop);
}
