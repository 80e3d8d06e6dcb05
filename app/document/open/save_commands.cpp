// File > Save and File > Save As of the current document.
#include "save_commands.h"

#include <cstdio>
#include <cstring>

#include "app_state.h"
#include "child_window.h"
#include "message_box.h"
#include "dialog_runners.h"
#include "document_io.h"
#include "file_dialog_helpers.h"
#include "file_pickers.h"
#include "file_type_list.h"
#include "neighbours.h"
#include "open_dialog.h"
#include "open_document.h"
#include "outside_components.h"
#include "platform/win_gdi.h"
#include "preferences.h"
#include "save_as.h"
#include "save_as_tables.h"
#include "util_misc.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace docopen {
namespace {

// The document save dialog's type-list flags: documents first, memo
// export types, names completed to the chosen type's extension.
constexpr uint32_t kSaveDocumentFlags = 0x34000000;

// The flag of a document embedded in a container's file.
constexpr uint32_t kDocEmbedded = 0x10;
constexpr int kSaveCancelled = 6;

bool Embedded(const DocumentRecord* doc) { return doc->flags & kDocEmbedded; }

// The document of the current view, when a layout is current too.
DocumentRecord* CurrentDocument() {
    const app::CurrentViewContext& view = app::CurrentView();
    return view.layout ? view.document : nullptr;
}

// What the file now holds is no longer a change.
void MarkSaved(DocumentRecord* doc) {
    doc->changedFlags = 0;
    doc->calcTableChanged = 0;
}

}  // namespace

int FileSaveDocument() {
    DocumentRecord* doc = CurrentDocument();
    if (!doc) return 0;
    if (!Embedded(doc)) {
        // A field still in edit (typed text, a drawing on a picture's pad)
        // goes into the record first, or the commit would leave it out.
        app::ViewsServices* views = app::Neighbour().views;
        void* view = app::CurrentView().view;
        if (views && view && views->ViewHasPendingEdit(view) && !views->ViewRefreshRecord(view)) return 0;
        uint16_t committed = 0;
        if (!app::Neighbour().records->RowCommit(&committed)) return 0;  // the records said why
    }
    return SaveToItsFile(doc);
}

int SaveToItsFile(DocumentRecord* doc) {
    if (Embedded(doc)) {
        app::Neighbour().script->SaveIntoContainer(doc);
        return 0;
    }
    // A file the document neither came from nor wrote (another document's,
    // or one made since it opened) is never replaced unasked: the user
    // names the file, and the save-as dialog asks before replacing.
    if (!DocMayWriteItsFile(doc)) {
        app::ShowMessageId(IDS_MSG_SAVE_WOULD_REPLACE, MB_OK | MB_ICONEXCLAMATION, {app::MsgArg(doc->name)});
        return SaveUnderChosenPath(app::App().mainWindow, doc);
    }
    const int result = docio::SaveDocument(doc, nullptr, nullptr);
    if (result != 0) return result;  // the failure was shown
    MarkSaved(doc);
    DocClaimFile(doc);
    // A document saved for the first time (one made over a table) is a
    // recent file from now on, not from its next opening.
    app::AppAddRecentFile(doc->name);
    app::Neighbour().script->ServerItemSaved(doc);
    return 0;
}

std::string FileSaveDocumentDialog(HWND owner, const char* currentPath) {
    std::string filter = FilterEntry(app::UtilLoadText(IDS_OPEN_DOCUMENT_TYPES), "VLM");
    filter += '\0';
    // No longer than a document's path may be.
    char file[sizeof DocumentRecord::name] = {};
    // A report, view or template is offered as a document of the same name.
    std::snprintf(file, sizeof file, "%s", files::FileDocExtToVlm(currentPath ? currentPath : "").c_str());
    OPENFILENAMEA ofn = DlgFileRequest(owner, filter.c_str(), file, sizeof file, nullptr,
                                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST);
    ofn.lpstrDefExt = "vlm";
    return RunFilePicker(ofn, IDD_FDLG_SAVE_DOCUMENT, kSaveDocumentFlags, true) ? std::string(file) : std::string();
}

int FileSaveDocumentAs(HWND frame) {
    DocumentRecord* doc = CurrentDocument();
    return doc ? FileSaveAsDialog(frame, doc, nullptr, 0) : 0;
}

int SaveUnderChosenPath(HWND owner, DocumentRecord* doc) {
    const std::string chosen = FileSaveDocumentDialog(owner, doc->name);
    if (chosen.empty()) return kSaveCancelled;
    return SaveFileUnderPath(doc, chosen);
}

namespace {

// The document is known by its new path from now on: its windows, the
// recent files and the menus show it.
void NoteSavedUnderNewPath(DocumentRecord* doc) {
    MarkSaved(doc);
    DocClaimFile(doc);
    // The document's windows are captioned with its new file name.
    for (const OpenDocument& open : OpenDocuments())
        if (open.document == doc && open.window) app::WndSetTextIfChanged(open.window, app::DocWindowTitle(open.window).c_str());
    app::AppAddRecentFile(doc->name);
    app::AppQueueMenuRefresh(0, 0);
    if (HWND view = app::CurrentView().window) InvalidateRect(view, nullptr, TRUE);
}

// The Save As dialog: the chosen path ("" when cancelled) and whether the
// user asked for copies of the tables.
std::string RunSaveAsDialog(HWND owner, const DocumentRecord* doc, uint16_t* kind) {
    std::string filter = FilterEntry(app::UtilLoadText(IDS_OPEN_DOCUMENT_TYPES), "VLM");
    filter += '\0';
    char file[sizeof DocumentRecord::name] = {};
    // A report, view or template is offered as a document of the same name;
    // a document made over a table offers the name made for it.
    std::snprintf(file, sizeof file, "%s", files::FileDocExtToVlm(doc->name).c_str());
    const std::string title = app::UtilLoadText(IDS_SAVE_AS_TITLE);
    OPENFILENAMEA ofn = DlgFileRequest(owner, filter.c_str(), file, sizeof file, title.c_str(),
                                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST);
    ofn.lpstrDefExt = "vlm";
    return RunFilePicker(ofn, IDD_FDLG_SAVE_AS, kSaveDocumentFlags, true, nullptr, {}, kind) ? std::string(file)
                                                                                            : std::string();
}

}  // namespace

int SaveFileUnderPath(DocumentRecord* doc, const std::string& chosen) {
    if (Embedded(doc)) {
        app::Neighbour().script->SaveIntoContainer(doc);
        return 0;
    }
    // Another window's document: its own saves would replace this one's.
    if (OtherOpenDocumentAt(doc, chosen.c_str())) {
        app::ShowMessageId(IDS_MSG_SAVE_OPEN_ELSEWHERE, MB_OK | MB_ICONEXCLAMATION, {app::MsgArg(chosen.c_str())});
        return kSaveCancelled;
    }
    const int result = SaveAsDocumentOnly(doc, chosen, 0);
    if (result != 0) return result;  // the document stays where it was saved last; the failure was shown
    NoteSavedUnderNewPath(doc);
    return 0;
}

int FileSaveAsDialog(HWND owner, DocumentRecord* doc, const char* target, uint32_t options) {
    uint16_t kind = (options & 0xF) == kSaveAsFileOnly ? kSaveKindFileOnly : kSaveKindWithTables;
    const bool interactive = !target && !options;
    std::string chosen = target ? target : "";
    if (interactive) {
        chosen = RunSaveAsDialog(owner, doc, &kind);
        if (chosen.empty()) {
            SaveAsDialogFailed();
            return kSaveCancelled;
        }
    }
    if (chosen.empty()) return kSaveCancelled;
    // An embedded document goes into its container, whatever was chosen.
    if (kind == kSaveKindFileOnly || Embedded(doc)) {
        if (!interactive) return SaveAsDocumentOnly(doc, chosen, options);
        if (SaveAsRefusedOverItself(doc, chosen)) return kSaveCancelled;
        return SaveFileUnderPath(doc, chosen);
    }
    if (OtherOpenDocumentAt(doc, chosen.c_str())) {
        app::ShowMessageId(IDS_MSG_SAVE_OPEN_ELSEWHERE, MB_OK | MB_ICONEXCLAMATION, {app::MsgArg(chosen.c_str())});
        return kSaveCancelled;
    }
    if (!interactive) {
        if (!SaveAsWithTables(doc, chosen, options)) return kSaveCancelled;
    } else {
        // Each table is asked for: where it goes and how, or that it stays.
        if (SaveAsRefusedOverItself(doc, chosen)) return kSaveCancelled;
        std::vector<SaveAsPlacement> placements;
        const TablePlaceQuestion ask = [&](uint16_t tableId, const std::string& proposed) {
            return AskTablePlace(owner, doc, tableId, proposed);
        };
        if (!SaveAsChooseTablePlaces(doc, chosen, ask, &placements)) return kSaveCancelled;
        if (!SaveAsWithPlacements(doc, chosen, options, placements)) return kSaveCancelled;
    }
    if (std::string(doc->name) == chosen) NoteSavedUnderNewPath(doc);
    return 0;
}

int SaveBeforeClose(DocumentRecord* doc, bool saveAs) {
    return saveAs ? SaveUnderChosenPath(app::App().mainWindow, doc) : SaveToItsFile(doc);
}

}  // namespace docopen
