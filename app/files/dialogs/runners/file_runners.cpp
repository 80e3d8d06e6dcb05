// The runner family of the program's file dialogs and the common save hook.
#include "file_runners.h"

#include <cstdio>
#include <cctype>
#include <cstring>

#include "app_state.h"
#include "error_report.h"
#include "dialog_runners.h"
#include "file_dialog_classic.h"
#include "file_dialog_folder.h"
#include "file_dialog_helpers.h"
#include "list_controls.h"
#include "file_dialog_hook.h"
#include "platform/win_user.h"
#include "message_box.h"
#include "preferences.h"
#include "prop_atoms.h"
#include "common_dialogs.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace files {
namespace {

constexpr uint32_t kAnyUsage = 0xFF;  // the type record keeps no usage word: every dialog may offer it
constexpr uint32_t kPreferredTypeDefault = 7;
constexpr int kFieldTypeMemo = 4;
constexpr int kFieldTypePicture = 6;
constexpr DWORD kTemplateFlags = OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
constexpr UINT kHelpSaveDialogs = 333333;
constexpr UINT kHelpSaveDefault = 32739;

// "label|patterns|" of a driver's filter text, cut after its first pair.
std::string FirstPair(const char* text) {
    // Null counts as empty text. The cut falls just after the second bar: "dBASE (*.dbf)|*.dbf|"
    // has bars at 13 and 19, so 20 characters come back; with fewer than two bars the result is
    // empty.
    const std::string all = text ? text : "";
    const size_t first = all.find('|');
    const size_t second = first == std::string::npos ? std::string::npos : all.find('|', first + 1);
    return second == std::string::npos ? std::string() : all.substr(0, second + 1);
}

bool Supports(const DataSourceTypeRecord& type, int fieldType) {
    const TypeCapability& cap = type.capabilities[fieldType];
    return cap.storable != 0 || cap.maxLength != 0;
}

// "VLM;VMT" as the filter pair "label (*.vlm;*.vmt)|*.vlm;*.vmt|".
std::string Description(const std::string& label, const std::string& extensions) {
    std::string patterns;
    size_t from = 0;
    // A last piece without a semicolon ends at the end of the text. For "VLM;VMT" from goes 0, 4,
    // 8, and 8 is past the size 7, so the loop stops. Empty pieces add nothing.
    while (from <= extensions.size()) {
        size_t end = extensions.find(';', from);
        if (end == std::string::npos) end = extensions.size();
        std::string one = extensions.substr(from, end - from);
        // tolower is undefined for negative values, which a plain char above 127 can be, hence the
        // cast first.
        for (char& c : one) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!one.empty()) patterns += (patterns.empty() ? "*." : ";*.") + one;
        from = end + 1;
    }
    return label + " (" + patterns + ")|" + patterns + "|";
}

LPCSTR TemplateName(int id) { return MAKEINTRESOURCE(id); }

// A name without any dot gets ".dbf" (saving a new dBASE table).
void AddDbfExtension(char* name, DWORD size) {
    if (!name || std::strchr(name, '.')) return;
    const size_t length = std::strlen(name);
    // The 5 counts the four characters and the NUL, which memcpy brings along: in a 261-byte
    // buffer a name of up to 256 characters is extended, a longer one stays as it is.
    if (length + 5 <= size) std::memcpy(name + length, ".dbf", 5);
}

}  // namespace

FileDlgListContext FileDlgEngineListContext(bool saving, int preselectType) {
    FileDlgListContext context;
    const app::EngineLink& link = app::Engine();
    // Facts are added in the engine's table order with none skipped, so a position in this list is
    // also the index in the type table. Without a table the list stays empty.
    for (uint32_t i = 0; link.types && i < link.typeCount; ++i) {
        const DataSourceTypeRecord& type = link.types[i];
        FileDlgTypeFacts facts;
        facts.code = type.typeCode;
        facts.usage = kAnyUsage;
        facts.filter = FirstPair(saving && type.saveFilter ? type.saveFilter : type.openFilter);
        facts.memoFields = Supports(type, kFieldTypeMemo);
        facts.pictureFields = Supports(type, kFieldTypePicture);
        context.types.push_back(facts);
    }
    context.order = FileTypeOrder();
    context.preferredCode = app::GetPreference(IDS_PREF_PREFERRED_TYPE, kPreferredTypeDefault);
    context.preselectType = preselectType;
    context.allTypesFilter = app::UtilLoadText(IDS_FDLG_ALL_TYPES);
    context.documentText = app::UtilLoadText(IDS_DOCUMENT_EXTENSIONS);
    context.reportText = app::UtilLoadText(IDS_LOCATE_REPORT_EXTENSIONS);
    context.companionText = app::UtilLoadText(IDS_LOCATE_OTHER_EXTENSIONS);
    return context;
}

FileTypeItem FileDocumentTypeItem() {
    FileTypeItem item;
    item.extensions = "VLM;VMT;VEW";
    item.displayText = app::UtilLoadText(IDS_DOCUMENT_EXTENSIONS);
    item.description = Description(app::UtilLoadText(IDS_OPEN_DOCUMENT_TYPES), item.extensions);
    return item;
}

FileTypeItem FileCompanionTypeItem() {
    FileTypeItem item;
    item.extensions = "MLM";
    item.displayText = app::UtilLoadText(IDS_LOCATE_OTHER_EXTENSIONS);
    item.description = Description(app::UtilLoadText(IDS_LOCATE_OTHER_TYPES), item.extensions);
    return item;
}

BOOL FileRunDialog(const FileRunnerShape& shape, FileRunRequest& request, int title) {
    // The record, the list and the title text are locals that the OPENFILENAMEA only points into,
    // so they have to live until the modal call returns. lCustData carries the record's address
    // into the dialog, and the results are copied to the request before the record goes.
    FileDlgRecord record;
    record.flags = request.flags | shape.listFlags;
    record.location = request.location;
    record.connection = request.connection;
    record.typeTable = app::Engine().types;
    record.typeTableSize = app::Engine().typeCount;
    const int preselectType = request.location ? request.location->tableSpec.typeIndex : -1;
    const FileDlgTypeList list =
        FileDlgBuildFilterList(record.flags, request.extraTypes, FileDlgEngineListContext(shape.saving, preselectType));
    // With nothing to preselect the run ends before a dialog opens, and the caller sees the same
    // FALSE as for a cancel.
    if (list.preselect < 0) return FALSE;
    record.typeList = list.entries;
    record.typeCount = list.typeCount;
    // Only the address is kept, so extraTypes must not change while the dialog is up.
    record.fileTypes = &request.extraTypes;

    const int titleId = title ? title : shape.title;
    const std::string titleText = titleId ? app::UtilLoadText(titleId) : std::string();
    OPENFILENAMEA& ofn = record.ofn;
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = request.owner ? request.owner : app::AppGetOwnerWindow();
    ofn.hInstance = app::App().resources;
    ofn.lpstrFilter = list.filter.c_str();
    ofn.nFilterIndex = static_cast<DWORD>(list.preselect);
    ofn.lpstrFile = request.name;
    ofn.nMaxFile = request.nameSize;
    ofn.lpstrTitle = titleText.empty() ? nullptr : titleText.c_str();
    ofn.lCustData = reinterpret_cast<LPARAM>(&record);
    ofn.lpfnHook = shape.saveHook ? &FileSaveHookProc : &FileDlgHookProc;
    if (FileDlgUseNewShell()) {
        ofn.Flags = shape.dialogFlags | shape.explorerAdds;
        ofn.lpTemplateName = TemplateName(shape.explorerTemplate);
    } else {
        // The classic templates are not in the language bundle: the classic
        // dialog runs with the hook alone.
        ofn.Flags = (shape.dialogFlags | shape.classicAdds) & ~static_cast<DWORD>(OFN_ENABLETEMPLATE);
    }
    // The hook bit is forced in both styles, the template bit only in the Explorer style. A
    // save-table run gives 0x864 | 0x80000 = 0x80864, where both bits are already set; the classic
    // one gives 0x866 without 0x40, so 0x826.
    ofn.Flags |= kTemplateFlags & (FileDlgUseNewShell() ? kTemplateFlags : OFN_ENABLEHOOK);
    FileDlgInitFolder(record);
    const BOOL chosen = shape.saving ? DlgGetSaveFileName(&ofn) : DlgGetOpenFileName(&ofn);
    // After a cancel or a failure, connection, typeIndex and extraTypeIndex keep what the caller
    // put in.
    if (chosen) {
        request.connection = record.connection;
        // Back to a position from 0: filter 2 is entry 1. An index of 0 becomes the list's size,
        // which fails both range tests below and so picks no entry.
        const size_t at = ofn.nFilterIndex >= 1 ? ofn.nFilterIndex - 1 : list.entries.size();
        if (at < list.entries.size() && (list.entries[at].kind == kTypeDataSource || list.entries[at].kind == kTypeQueryFile))
            request.typeIndex = list.entries[at].value;
        if (at < list.entries.size() && list.entries[at].kind == kTypeFileEntry)
            request.extraTypeIndex = list.entries[at].value;
        // A table named in the location outranks the filter: its own type replaces the one picked
        // from the list.
        if (request.location && request.location->tableSpec.table) request.typeIndex = request.location->tableSpec.typeIndex;
    }
    return chosen;
}

BOOL FileSaveTableDialog(FileRunRequest& request) {
    // The entry goes behind the caller's own types, so their positions, which extraTypeIndex
    // reports, do not shift.
    if (request.flags & kDlgCompanionType) request.extraTypes.push_back(FileCompanionTypeItem());
    if (request.flags & kDlgAddDbfExtension) AddDbfExtension(request.name, request.nameSize);
    const int title = (request.flags & kDlgAddDbfExtension) ? kTitleSaveTableNew : 0;
    return FileRunDialog(kSaveTableRunner, request, title);
}

BOOL FileOpenViewFileDialog(FileRunRequest& request) {
    const BOOL chosen = FileRunDialog(kOpenViewFileRunner, request);
    // The common dialogs return FALSE for a cancel and for a failure alike; an extended error of 0
    // singles out the cancel.
    if (!chosen && app::CdlgExtendedError() == 0 && GlobalFindAtomA(kShortcutsAtom))
        SetPropA(app::App().mainWindow, app::PropName(kPropAbortAutomation), app::PropValue(1));
    return chosen;
}

BOOL FileSaveObjectDialog(FileRunRequest& request) { return FileRunDialog(kSaveObjectRunner, request); }

BOOL FileSaveCopyDialog(FileRunRequest& request) { return FileRunDialog(kSaveCopyRunner, request); }

LRESULT CALLBACK FileCheckSubclassProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    // Any state but checked, the indeterminate one included, is kept as 0. The message still goes
    // on below, so the box itself changes too.
    if (message == BM_SETCHECK)
        SetPropA(box, app::PropName(kPropCheckState), app::PropValue(wParam == BST_CHECKED ? 1 : 0));
    auto previous = reinterpret_cast<WNDPROC>(GetPropA(box, app::PropName(kPropPreviousProc)));
    return previous ? CallWindowProcA(previous, box, message, wParam, lParam) : 0;
}

void FileCheckSubclassInstall(HWND box) {
    // Property 27 doubles as the installed mark. A second install would store this procedure as
    // its own predecessor, and each message would then call itself without end.
    if (!box || GetPropA(box, app::PropName(kPropPreviousProc))) return;
    // Stored before the switch, so that the first message to the new procedure already finds where
    // to go on.
    SetPropA(box, app::PropName(kPropPreviousProc), reinterpret_cast<HANDLE>(GetWindowLongPtrA(box, GWLP_WNDPROC)));
    SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FileCheckSubclassProc));
}

void FileCheckSubclassRemove(HWND box) {
    if (!box) return;
    // The old procedure goes back in before its property is removed; in the other order a message
    // in between would be answered 0.
    if (HANDLE previous = GetPropA(box, app::PropName(kPropPreviousProc)))
        SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    RemovePropA(box, app::PropName(kPropPreviousProc));
    RemovePropA(box, app::PropName(kPropCheckState));
}

DWORD FileSaveHelpContextForCaption(const std::string& caption) {
    // An empty caption is ruled out first, as it would equal a text that loaded empty.
    for (int title : {IDS_FDLG_SAVE_COPY_TITLE, IDS_STARTUP_NEW_CAPTION})
        if (!caption.empty() && caption == app::UtilLoadText(title)) return kHelpSaveDialogs;
    return kHelpSaveDefault;
}

UINT_PTR CALLBACK FileSaveHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!FileDlgUseNewShell()) {
        if (message != kMsgHelpContext) return FileDlgHookProc(window, message, wParam, lParam);
        char caption[256] = {};
        GetWindowTextA(window, caption, sizeof caption);
        SetWindowLongPtrA(window, DWLP_MSGRESULT, static_cast<LONG_PTR>(FileSaveHelpContextForCaption(caption)));
        return 1;
    }
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(CDN_FILEOK)) {
        // In the Explorer style window is the child dialog made from the template, and the record
        // belongs to the frame, its parent.
        FileDlgRecord* record = FileDlgRecordOf(GetParent(window));
        // A nested save dialog accepted the name already: this one passes.
        if (record && record->acceptState == 2) {
            // The step from 2 to 1 spends the pass; later accepts meet the test below, which also
            // returns 0 but leaves the 1 in place.
            record->acceptState = 1;
            return 0;
        }
        // Returning 0 lets the accept stand without the shared hook's step. Only state 0, or a
        // missing record, goes on to that hook.
        if (record && record->acceptState != 0) return 0;
    }
    return FileDlgHookProc(window, message, wParam, lParam);
}

void FileDlgInstallKitCalls() { FileDlgClassicCalls().drawListItem = &DlgDrawListItem; }

}  // namespace files
