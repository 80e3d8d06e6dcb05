/*
 * Carries out the commands of the script editor: find and replace, new procedures, saving, text
 * import and export, export of compiled code, help, templates and settings. The text itself
 * belongs to the editor, which is reached through numbered entries fetched by position and called
 * with the common workspace and, for most of them, the document. The dialogs share one pattern:
 * the caller keeps a state structure on its stack, WM_INITDIALOG stores its address as a window
 * property, the handler works through it, and WM_DESTROY removes the property. Handlers pass the
 * work to the same functions that other callers can use without a dialog.
 */
#include "script_editor_commands.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "app_services.h"
#include "app_state.h"
#include "script_callbacks.h"
#include "dialog_kit.h"
#include "dialog_runners.h"
#include "editor_requests.h"
#include "editor_text.h"
#include "file_dialog_hook.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_commdlg.h"
#include "platform/paths.h"
#include "platform/win_controls.h"
#include "platform/win_files.h"
#include "platform/win_dialogs.h"
#include "platform/win_help.h"
#include "platform/win_user.h"
#include "preferences.h"
#include "prop_atoms.h"
#include "save_commands.h"
#include "script_document.h"
#include "script_modules.h"
#include "script_procedures.h"
#include "script_editor_frame.h"
#include "script_editor_rules.h"
#include "script_program.h"
#include "str_helpers.h"

namespace app::script {
namespace {

// Editor entries these commands call.
constexpr int kEntryNewProcedure = 16, kEntryFind = 53, kEntryHasSelection = 61, kEntrySelectedText = 62,
              kEntryWordAtCaret = 63, kEntryGetSettings = 72, kEntrySetSettings = 73, kEntryImport = 74,
              kEntryExport = 75;
// Lengths without the NUL; the buffers made from them are one byte longer.
constexpr uintptr_t kFindTextMax = 127, kSelectedTextMax = 279;
constexpr size_t kTemplateTitleBytes = 512;

template <typename Fn>
Fn Entry(int position) {
    // The caller names the signature and nothing checks it against the entry, so a wrong type goes
    // unnoticed until the call. A missing entry comes back null and has to be tested.
    return reinterpret_cast<Fn>(ScriptEditorEntry(position));
}

uint32_t Find(const DocumentRecord* doc, const std::string& what, uint32_t options) {
    auto find = Entry<uint32_t (*)(void*, const void*, const char*, uintptr_t)>(kEntryFind);
    // A missing entry counts as not found, which also ends the search loops of
    // ScrEditorReplaceAll.
    return find ? find(ScriptEditorWorkspace(), doc, what.c_str(), options) : scriptengine::kEditorNotFound;
}

void ReplaceSelection(const DocumentRecord* doc, const std::string& with) {
    if (auto put = Entry<uint32_t (*)(void*, const void*, const char*)>(kEditorEntryReplaceSelection))
        put(ScriptEditorWorkspace(), doc, with.c_str());
}

bool HasSelection(const DocumentRecord* doc) {
    auto has = Entry<uint32_t (*)(void*, const void*)>(kEntryHasSelection);
    return has && has(ScriptEditorWorkspace(), doc) == 1;
}

// The selected text (entry 62) or the word at the caret (entry 63).
std::string EditorText(const DocumentRecord* doc, int entry, uintptr_t max) {
    std::string text(max + 1, '\0');
    auto get = Entry<uint32_t (*)(void*, const void*, char*, uintptr_t)>(entry);
    if (!get || get(ScriptEditorWorkspace(), doc, text.data(), text.size()) != 0) return std::string();
    // Cuts the zero padding off; with it the string would keep its full length and never equal the
    // search text in ScrEditorReplace.
    text.resize(std::strlen(text.c_str()));
    return text;
}

// A filter string of the bundle ("Text|*.x|") as the file dialogs take it.
std::string Filter(int id) {
    std::string filter = UtilLoadText(id);
    for (char& c : filter)
        if (c == '|') c = '\0';
    // The dialogs want pairs of strings closed by an empty one. "Text|*.x|" becomes Text, NUL,
    // *.x, NUL, and the NUL added here ends the list.
    return filter + '\0';
}

// After Prepare, ofn points into the other members, so a request must stay where it is: a copy
// would still point into the first object.
struct FileRequest {
    char path[MAX_PATH] = {};
    std::string filter, title, extension;
    OPENFILENAMEA ofn{};
};

void Prepare(FileRequest& r, HWND owner, int filterId, const char* extension, const std::string& title, DWORD flags) {
    // The box opens with a pattern such as "*.QSS"; the dialog later writes the chosen path into
    // the same buffer.
    std::snprintf(r.path, sizeof r.path, "*.%s", extension);
    r.filter = Filter(filterId);
    r.title = title;
    r.extension = extension;
    r.ofn.lStructSize = sizeof r.ofn;
    r.ofn.hwndOwner = owner;
    r.ofn.lpstrFilter = r.filter.c_str();
    r.ofn.lpstrFile = r.path;
    r.ofn.nMaxFile = sizeof r.path;
    // A null title makes the dialog show its default one.
    r.ofn.lpstrTitle = r.title.empty() ? nullptr : r.title.c_str();
    r.ofn.lpstrDefExt = r.extension.c_str();
    r.ofn.Flags = flags;
}

// The replace dialog's state: the frame's document.
struct ReplaceState {
    const DocumentRecord* doc = nullptr;
};

namespace replace {
constexpr int kFindText = 100, kWithText = 110, kFindNext = 230, kReplace = 210, kReplaceAll = 240, kClose = 220;

std::string Text(HWND dialog, int id) {
    char text[kSelectedTextMax + 1] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

uint32_t Options(HWND dialog) {
    const auto checked = [&](int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; };
    // ScrFindOptions takes these by position, so the order of the ids here has to match the order
    // of its fields.
    return ScrFindOptions({checked(120), checked(130), checked(140), checked(150), checked(160), checked(170),
                           checked(180)});
}

void EnableButtons(HWND dialog) {
    const bool any = GetWindowTextLengthA(GetDlgItem(dialog, kFindText)) > 0;
    // The handler tests these enabled states before it acts, so this is also what keeps an empty
    // search text from being used.
    for (int id : {kFindNext, kReplace, kReplaceAll}) EnableWindow(GetDlgItem(dialog, id), any);
}

void Init(HWND dialog, const ReplaceState& s) {
    CheckDlgButton(dialog, 120, BST_CHECKED);
    CheckDlgButton(dialog, 190, BST_CHECKED);
    SendDlgItemMessageA(dialog, kFindText, EM_LIMITTEXT, kFindTextMax, 0);
    // The selection is preferred; without one the word at the caret is offered. Either may be
    // empty, and then the buttons start disabled.
    const std::string start = HasSelection(s.doc) ? EditorText(s.doc, kEntrySelectedText, kFindTextMax)
                                                  : EditorText(s.doc, kEntryWordAtCaret, kFindTextMax);
    SetDlgItemTextA(dialog, kFindText, start.c_str());
    EnableButtons(dialog);
}

LRESULT Handler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* s = static_cast<ReplaceState*>(GetPropA(dialog, PropName(0)));
    switch (message) {
    case WM_INITDIALOG:
        s = reinterpret_cast<ReplaceState*>(lParam);
        SetPropA(dialog, PropName(0), s);
        Init(dialog, *s);
        return TRUE;
    case WM_COMMAND: {
        // Messages can arrive before WM_INITDIALOG has stored the state, when the property still
        // reads null.
        if (!s) return 0;
        const int id = LOWORD(wParam);
        const bool enabled = IsWindowEnabled(GetDlgItem(dialog, id));
        switch (id) {
        case kFindText:
            if (HIWORD(wParam) == EN_CHANGE) EnableButtons(dialog);
            return 1;
        case kFindNext:
            if (enabled) ScrEditorFindNext(s->doc, Text(dialog, kFindText), Options(dialog));
            return 1;
        case kReplace:
            if (enabled) ScrEditorReplace(s->doc, Text(dialog, kFindText), Text(dialog, kWithText), Options(dialog));
            return 1;
        case kReplaceAll:
            if (enabled) ScrEditorReplaceAll(s->doc, Text(dialog, kFindText), Text(dialog, kWithText), Options(dialog));
            return 1;
        case IDOK:
            // Tests the find button rather than OK itself: with an empty search text OK just
            // closes the dialog, otherwise it searches once before closing.
            if (IsWindowEnabled(GetDlgItem(dialog, kFindNext)))
                ScrEditorFindNext(s->doc, Text(dialog, kFindText), Options(dialog));
            EndDialog(dialog, IDOK);
            return 1;
        case kClose:
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return 1;
        default: return 0;
        }
    }
    case WM_DESTROY: RemovePropA(dialog, PropName(0)); return 0;
    default: return DlgDefDialogProc(dialog, message, wParam, lParam);
    }
}

INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DlgRunHandler(Handler, dialog, message, wParam, lParam);
}
}  // namespace replace

struct NewProcedureState {
    DocumentRecord* doc = nullptr;
    bool function = false;
};

namespace newproc {
constexpr int kName = 101, kInDocument = 102;

LRESULT Handler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* s = static_cast<NewProcedureState*>(GetPropA(dialog, PropName(0)));
    switch (message) {
    case WM_INITDIALOG:
        s = reinterpret_cast<NewProcedureState*>(lParam);
        SetPropA(dialog, PropName(0), s);
        // The limit of 40 characters fits the 64 byte buffer read at OK, so a name is not cut
        // there.
        SendDlgItemMessageA(dialog, kName, EM_LIMITTEXT, 40, 0);
        return TRUE;
    case WM_COMMAND: {
        if (!s) return 0;
        switch (LOWORD(wParam)) {
        case IDOK: {
            char name[64] = {};
            GetDlgItemTextA(dialog, kName, name, sizeof name);
            const bool inDocument = IsDlgButtonChecked(dialog, kInDocument) == BST_CHECKED;
            EndDialog(dialog, IDOK);
            // EndDialog only marks the dialog as finished, so the state is still alive here. An
            // empty name closes the dialog without adding a procedure.
            if (*name) ScrEditorNewProcedure(s->doc, name, s->function, inDocument);
            return 1;
        }
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return 1;
        default: return 0;
        }
    }
    case WM_DESTROY: RemovePropA(dialog, PropName(0)); return 0;
    default: return DlgDefDialogProc(dialog, message, wParam, lParam);
    }
}

INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DlgRunHandler(Handler, dialog, message, wParam, lParam);
}
}  // namespace newproc

namespace options {
constexpr int kTabWidth = 120, kFirstOption = 130, kSecondOption = 150, kOk = 300;
constexpr int kSection = 8196, kFirstColourName = 8186, kTabWidthName = 8193, kFirstOptionName = 8194,
              kSecondOptionName = 8195;

// The stored settings, or the editor's own when any stored value reads 0.
scriptengine::EditorSettings Current() {
    scriptengine::EditorSettings s;
    bool complete = true;
    for (int i = 0; i < 5; ++i) {
        // Five consecutive names, 8186 to 8190, hold the colours. Zero doubles as the sign of a
        // missing value, so one colour at 0 is enough to turn to the editor's settings.
        s.colours[i] = RegGetIntById(kSection, kFirstColourName + i, 0);
        complete = complete && s.colours[i] != 0;
    }
    s.tabWidth = RegGetIntById(kSection, kTabWidthName, 0);
    s.options[0] = static_cast<uint16_t>(RegGetIntById(kSection, kFirstOptionName, 1));
    s.options[1] = static_cast<uint16_t>(RegGetIntById(kSection, kSecondOptionName, 0));
    complete = complete && s.tabWidth != 0 && s.options[0] != 0 && s.options[1] != 0;
    // If the editor has no such entry, the values read so far are used as they are.
    if (!complete)
        if (auto get = Entry<uint32_t (*)(void*, scriptengine::EditorSettings*)>(kEntryGetSettings))
            get(ScriptEditorWorkspace(), &s);
    return s;
}

void Store(const scriptengine::EditorSettings& s) {
    // Writes the same names that Current reads. The dialog has no fields for the colours, so they
    // go back as they were loaded.
    for (int i = 0; i < 5; ++i) RegWriteIntById(kSection, kFirstColourName + i, s.colours[i]);
    RegWriteIntById(kSection, kTabWidthName, s.tabWidth);
    RegWriteIntById(kSection, kFirstOptionName, s.options[0]);
    RegWriteIntById(kSection, kSecondOptionName, s.options[1]);
}

LRESULT Handler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* s = static_cast<scriptengine::EditorSettings*>(GetPropA(dialog, PropName(0)));
    switch (message) {
    case WM_INITDIALOG:
        s = reinterpret_cast<scriptengine::EditorSettings*>(lParam);
        SetPropA(dialog, PropName(0), s);
        SetDlgItemInt(dialog, kTabWidth, s->tabWidth, FALSE);
        CheckDlgButton(dialog, kFirstOption, s->options[0] ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, kSecondOption, s->options[1] ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    case WM_COMMAND: {
        if (!s) return 0;
        switch (LOWORD(wParam)) {
        case kOk:
        case IDOK: {
            BOOL read = FALSE;
            const UINT width = GetDlgItemInt(dialog, kTabWidth, &read, FALSE);
            // GetDlgItemInt clears the flag for text that is not a number. In both cases the
            // dialog stays open with the focus on the field, and the settings are still untouched.
            if (!read || !ScrTabWidthAccepted(static_cast<int>(width))) {
                ShowMessageId(kMsgTabWidthOutOfRange, MB_ICONEXCLAMATION, {kMinTabWidth, kMaxTabWidth});
                SetFocus(GetDlgItem(dialog, kTabWidth));
                return 1;
            }
            s->tabWidth = width;
            s->options[0] = IsDlgButtonChecked(dialog, kFirstOption) == BST_CHECKED ? 1 : 0;
            s->options[1] = IsDlgButtonChecked(dialog, kSecondOption) == BST_CHECKED ? 1 : 0;
            if (auto set = Entry<uint32_t (*)(void*, const scriptengine::EditorSettings*)>(kEntrySetSettings))
                set(ScriptEditorWorkspace(), s);
            // Stored even when the editor has no entry to take the settings, so a later Current
            // can still read them.
            Store(*s);
            EndDialog(dialog, IDOK);
            return 1;
        }
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return 1;
        default: return 0;
        }
    }
    case WM_DESTROY: RemovePropA(dialog, PropName(0)); return 0;
    default: return DlgDefDialogProc(dialog, message, wParam, lParam);
    }
}

INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DlgRunHandler(Handler, dialog, message, wParam, lParam);
}
}  // namespace options

struct TemplateState {
    const DocumentRecord* doc = nullptr;
    // Row i of the list box stands for element i, so the list box has to keep the order in which
    // the titles are added.
    std::vector<ScrScriptTemplate> templates;
};

namespace templates {
constexpr int kList = 105;

bool ReadTemplate(const std::string& path, std::string* text) {
    std::string host;
    if (!platform::HostPath(path.c_str(), host)) return false;
    std::ifstream in(host, std::ios::binary);
    if (!in) return false;
    // One byte beyond the limit is enough to show that a file is too long, without reading all of
    // it.
    text->assign(scriptengine::kMaxScriptFile + 1, '\0');
    in.read(text->data(), static_cast<std::streamsize>(text->size()));
    text->resize(static_cast<size_t>(in.gcount()));
    // A file shorter than the buffer sets the end and fail flags in the normal course, so only the
    // bad flag counts as a read error.
    return !in.bad() && scriptengine::CheckScriptText(*text) == scriptengine::ScriptTextCheck::kAccepted;
}

void Insert(HWND dialog, const TemplateState& s) {
    const LRESULT item = SendDlgItemMessageA(dialog, kList, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL answers a negative value without a selection; the dialog then stays open.
    if (item < 0 || static_cast<size_t>(item) >= s.templates.size()) return;
    EndDialog(dialog, IDOK);
    std::string text;
    // The dialog is already closing at this point, and a template that cannot be read or is not
    // accepted leaves the editor's selection as it was.
    if (ReadTemplate(s.templates[static_cast<size_t>(item)].path, &text)) ReplaceSelection(s.doc, text);
}

LRESULT Handler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* s = static_cast<TemplateState*>(GetPropA(dialog, PropName(0)));
    switch (message) {
    case WM_INITDIALOG:
        s = reinterpret_cast<TemplateState*>(lParam);
        SetPropA(dialog, PropName(0), s);
        for (const ScrScriptTemplate& t : s->templates)
            SendDlgItemMessageA(dialog, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.title.c_str()));
        SendDlgItemMessageA(dialog, kList, LB_SETCURSEL, 0, 0);
        // With an empty list OK is disabled, and Insert turns a double click away because no row
        // is selected.
        EnableWindow(GetDlgItem(dialog, IDOK), !s->templates.empty());
        return TRUE;
    case WM_COMMAND: {
        if (!s) return 0;
        switch (LOWORD(wParam)) {
        case kList:
            if (HIWORD(wParam) == LBN_DBLCLK) Insert(dialog, *s);
            return 1;
        case IDOK:
            if (IsWindowEnabled(GetDlgItem(dialog, IDOK))) Insert(dialog, *s);
            return 1;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return 1;
        default: return 0;
        }
    }
    case WM_DESTROY: RemovePropA(dialog, PropName(0)); return 0;
    default: return DlgDefDialogProc(dialog, message, wParam, lParam);
    }
}

INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DlgRunHandler(Handler, dialog, message, wParam, lParam);
}
}  // namespace templates

INT_PTR RunDialog(int id, HWND owner, DLGPROC proc, void* state) {
    // The state travels as the lParam of WM_INITDIALOG and is used until the dialog ends, so it
    // has to outlive this call.
    return Neighbour().dialogs->DlgBoxParam(App().resources, id, owner, proc,
                                            reinterpret_cast<LPARAM>(state));
}

}  // namespace

bool ScrEditorFindNext(const DocumentRecord* doc, const std::string& what, uint32_t options) {
    if (what.empty()) return false;
    if (Find(doc, what, options) == 0) return true;
    ShowMessageId(kMsgTextNotFound, MB_ICONINFORMATION, {});
    return false;
}

void ScrEditorReplace(const DocumentRecord* doc, const std::string& what, const std::string& with, uint32_t options) {
    if (what.empty()) return;
    if (HasSelection(doc)) {
        const std::string selected = EditorText(doc, kEntrySelectedText, kSelectedTextMax);
        const bool same = (options & kFindIgnoreCase) ? strcasecmp(selected.c_str(), what.c_str()) == 0 : selected == what;
        // Replaces the selection only when it is the search text, then moves on to the next match.
        // So a first call with something else selected merely finds, and the next one replaces.
        // With kFindIgnoreCase a selected "Foo" matches "foo".
        if (same) ReplaceSelection(doc, with);
    }
    ScrEditorFindNext(doc, what, options);
}

int ScrEditorReplaceAll(const DocumentRecord* doc, const std::string& what, const std::string& with, uint32_t options) {
    if (what.empty()) return 0;
    // Upward without going round, to the first occurrence.
    uint32_t up = (options & ~scriptengine::kFindWrap) | scriptengine::kFindUp;
    bool any = false;
    while (Find(doc, what, up) == 0) any = true;
    int replaced = 0;
    if (any) {
        // The upward loop stopped with the first occurrence selected. It is replaced now, before
        // the downward search moves past it. For "a b a" with the caret at the end, this replaces
        // the first a and the loop below the second, which gives 2.
        ReplaceSelection(doc, with);
        ++replaced;
    }
    // Derived from the upward options, so going round stays off. Otherwise replacing "a" with "aa"
    // would come back to its own insertions and never end.
    const uint32_t down = up & ~scriptengine::kFindUp;
    while (Find(doc, what, down) == 0) {
        ReplaceSelection(doc, with);
        ++replaced;
    }
    return replaced;
}

bool ScrEditorNewProcedure(DocumentRecord* doc, const std::string& name, bool function, bool inDocument) {
    // For a procedure of the document itself, the editor is first given the document's script
    // object. If that fails, the refusal is shown and no procedure is added.
    if (inDocument) {
        AScriptObject* object = ScrDocumentScriptObject(doc);
        auto give = Entry<uint32_t (*)(void*, void*, void*)>(kEditorEntryScriptObject);
        if (!object || !give || give(ScriptEditorWorkspace(), doc, object) != 0) {
            ShowMessageId(kMsgProcedureRefused, MB_ICONEXCLAMATION, {});
            return false;
        }
    }
    auto add = Entry<uint32_t (*)(void*, void*, uintptr_t, uintptr_t, const char*, uintptr_t, uintptr_t)>(
        kEntryNewProcedure);
    // Kind 2 adds a function, kind 1 a procedure without a result.
    if (!add || add(ScriptEditorWorkspace(), doc, function ? 2 : 1, 0, name.c_str(), 0, 0) != 0) {
        ShowMessageId(kMsgProcedureRefused, MB_ICONEXCLAMATION, {});
        return false;
    }
    return true;
}

std::vector<std::string> ScrEditorLines(const DocumentRecord* doc) {
    std::vector<std::string> lines;
    scriptengine::TextLineSink sink;
    sink.context = &lines;
    // Called back by the editor during the export, with the vector as its context. The length is
    // passed on, so a line needs no NUL at its end.
    sink.add = [](void* context, const char* line, size_t length) {
        static_cast<std::vector<std::string>*>(context)->emplace_back(line, length);
    };
    using ExportFn = uint32_t (*)(void*, const void*, uintptr_t, const char*, const scriptengine::TextLineSink*);
    auto exportText = Entry<ExportFn>(kEntryExport);
    // A failed export also drops the lines collected up to then, so callers get the whole text or
    // none of it.
    if (!exportText || exportText(ScriptEditorWorkspace(), doc, scriptengine::kExportToLines, "", &sink) != 0)
        lines.clear();
    return lines;
}

int ScrEditorSave(DocumentRecord* doc) {
    if (!doc || !ScriptEditorEntry(kEntryExport)) return 1;
    std::string text;
    // The last line gets its line end too: the lines "a" and "b" become "a\r\nb\r\n".
    for (const std::string& line : ScrEditorLines(doc)) text += line + "\r\n";
    if (!ScrWriteModuleText(ScrDocumentScriptObject(doc), kModuleSource, text)) return 1;
    // Marked only once the module text has been written, and before the file is saved; the result
    // is then that of the save.
    doc->flags |= kDocModified;
    return docopen::SaveToItsFile(doc);
}

UINT_PTR CALLBACK ScrFileButtonHook(HWND window, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return 0;
    const auto* ofn = reinterpret_cast<const OPENFILENAMEA*>(lParam);
    // The custom data is the number of the caption text; 0 leaves the button as it is.
    if (!ofn || !ofn->lCustData) return 0;
    // The newer dialogs hand the hook their own part; its parent is the dialog.
    HWND dialog = (ofn->Flags & OFN_EXPLORER) ? GetParent(window) : window;
    SetDlgItemTextA(dialog, IDOK, UtilLoadText(static_cast<int>(ofn->lCustData)).c_str());
    return 0;
}

namespace {
// The file dialogs of import and of the code export: their OK button
// names what happens.
void HookOkButton(FileRequest& r, int caption) {
    // Adds to the flags, so it has to run after Prepare, which sets them anew. A hook without
    // OFN_EXPLORER would bring up the old style of dialog.
    r.ofn.Flags |= OFN_ENABLEHOOK | (files::FileDlgUseNewShell() ? OFN_EXPLORER : 0);
    r.ofn.lpfnHook = ScrFileButtonHook;
    r.ofn.lCustData = caption;
}
}  // namespace

void ScrEditorImportText(HWND frame, const DocumentRecord* doc) {
    FileRequest r;
    Prepare(r, frame, kStrScriptTextFilter, "QSS", UtilLoadText(kStrImportTitle),
            OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
    HookOkButton(r, kStrImportTitle);
    if (!DlgGetOpenFileName(&r.ofn)) return;
    auto import = Entry<uint32_t (*)(void*, const void*, uintptr_t, const char*, uintptr_t)>(kEntryImport);
    // A missing entry is treated as a refused file, so the user gets the message instead of
    // silence.
    const uint32_t status = import ? import(ScriptEditorWorkspace(), doc, 0, r.path, 0) : scriptengine::kEditorFileRefused;
    if (status != 0) ShowMessageId(kMsgFileNotRead, MB_ICONSTOP, {r.path, status});
}

namespace {
constexpr int kExportWholeText = 216, kExportSelectionOnly = 217;
constexpr int kExportTemplateClassic = 26382, kExportTemplateNewer = 26383;

// The export dialog's own part: the whole text is checked as it opens; the
// choice is written back as it closes.
UINT_PTR CALLBACK ExportTextHook(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* ofn = reinterpret_cast<const OPENFILENAMEA*>(lParam);
        // The custom data is the address of the caller's bool, kept as a property because
        // WM_DESTROY does not bring the structure again.
        SetPropA(dialog, PropName(0), reinterpret_cast<HANDLE>(ofn ? ofn->lCustData : 0));
        CheckRadioButton(dialog, kExportWholeText, kExportSelectionOnly, kExportWholeText);
        return TRUE;
    }
    if (message == WM_DESTROY) {
        // The last moment at which the radio buttons still exist. It runs after a cancel as well,
        // where ScrEditorExportText returns without using the value.
        if (auto* selection = reinterpret_cast<bool*>(GetPropA(dialog, PropName(0))))
            *selection = IsDlgButtonChecked(dialog, kExportSelectionOnly) == BST_CHECKED;
        RemovePropA(dialog, PropName(0));
    }
    return 0;
}
}  // namespace

void ScrEditorExportText(HWND frame, const DocumentRecord* doc) {
    FileRequest r;
    const bool newer = files::FileDlgUseNewShell();
    Prepare(r, frame, kStrScriptTextFilter, "QSS", std::string(),
            OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE |
                (newer ? OFN_EXPLORER : 0));
    bool selection = false;
    r.ofn.hInstance = App().resources;
    // The template has to suit the dialog style chosen by OFN_EXPLORER, so both depend on the same
    // test.
    r.ofn.lpTemplateName = MAKEINTRESOURCE(newer ? kExportTemplateNewer : kExportTemplateClassic);
    r.ofn.lpfnHook = ExportTextHook;
    r.ofn.lCustData = reinterpret_cast<LPARAM>(&selection);
    if (!DlgGetSaveFileName(&r.ofn)) return;
    auto exportText = Entry<uint32_t (*)(void*, const void*, uintptr_t, const char*, void*)>(kEntryExport);
    const uintptr_t kind = selection ? scriptengine::kExportSelection : 0;
    const uint32_t status =
        exportText ? exportText(ScriptEditorWorkspace(), doc, kind, r.path, nullptr) : scriptengine::kEditorFileRefused;
    if (status != 0) ShowMessageId(kMsgFileNotWritten, MB_ICONSTOP, {r.path});
}

bool ScrExportCompiledCode(DocumentRecord* doc, const std::string& path) {
    constexpr uint32_t kChunk = 512;
    AScriptObject* wrapper = doc ? ScrDocumentScriptObject(doc) : nullptr;
    if (!wrapper) return false;
    // Created before the compile, so a path that cannot be written is reported without compiling.
    // From here on a failure deletes the file, and no partial code is left behind.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ShowMessageId(kMsgFileNotWritten, MB_ICONSTOP, {path.c_str()});
        return false;
    }
    auto compile = Entry<uint32_t (*)(void*, void*, void*, uintptr_t)>(kEditorEntryCompileObject);
    const uint32_t compiled = compile ? compile(ScriptEditorWorkspace(), doc, wrapper, kCompileAsks) : 1;
    // Two failures are kept apart: a failed compile ends without a message from this function,
    // while trouble with the module or the file shows kMsgFileNotWritten.
    bool ok = compiled == 0, failedRead = false;
    if (ok) {
        ScrModuleHandle* module = ScrOpenModule(wrapper, kModuleObjectCode, false);
        failedRead = !module;
        char chunk[kChunk];
        // Copies until a read brings nothing: 1200 bytes go as 512, 512 and 176, and the fourth
        // read returns 0. A null module skips the loop.
        for (uint32_t got = 0; module && (got = ScrReadModule(module, chunk, kChunk)) > 0;) {
            DWORD written = 0;
            // A short write, as on a full disk, can succeed with fewer bytes, so the count is
            // compared too.
            if (!WriteFile(file, chunk, got, &written, nullptr) || written != got) {
                failedRead = true;
                break;
            }
        }
        if (module) ScrCloseModule(module);
        ok = !failedRead;
    }
    // Closed before the delete below, because the file was opened without sharing and cannot be
    // deleted while it is open.
    CloseHandle(file);
    if (ok) return true;
    DeleteFileA(path.c_str());
    if (failedRead) ShowMessageId(kMsgFileNotWritten, MB_ICONSTOP, {path.c_str()});
    return false;
}

void ScrEditorExportCode(HWND frame, DocumentRecord* doc) {
    FileRequest r;
    Prepare(r, frame, kStrCodeFilter, "QSO", UtilLoadText(kStrCodeExportTitle),
            OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR);
    HookOkButton(r, kStrExportButton);
    if (!DlgGetSaveFileName(&r.ofn)) return;
    ScrExportCompiledCode(doc, ScrCompiledExportName(r.path));
}

void ScrEditorHelp(int command) {
    // Ordered like the command numbers that start at kCmdFirstHelp. An entry needs exactly one %s,
    // which takes the language code; the part after ">" names the help window to use.
    static constexpr const char* kFiles[] = {"QSLN31%s.HLP>QSIREF", "QSEN31%s.HLP>OVERVIEW", "QVSN60%s.HLP>MEMDEF"};
    const int index = command - kCmdFirstHelp;
    if (index < 0 || index >= static_cast<int>(std::size(kFiles))) return;
    char file[64];
    std::snprintf(file, sizeof file, kFiles[index], App().languageCode);
    WinHelpA(App().mainWindow, file, HELP_FINDER, 0);
}

std::vector<ScrScriptTemplate> ScrListTemplates(const std::string& folder) {
    std::vector<ScrScriptTemplate> list;
    WIN32_FIND_DATAA found{};
    // The folder must end with a backslash, since the pattern and later the file names are
    // appended directly.
    HANDLE search = FindFirstFileA((folder + "*.TPL").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return list;
    do {
        // In a do loop, continue goes to the condition, so the search still advances past a
        // directory.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::string path = folder + found.cFileName;
        std::string start;
        std::string host;
        if (platform::HostPath(path.c_str(), host)) {
            std::ifstream in(host, std::ios::binary);
            start.assign(kTemplateTitleBytes, '\0');
            in.read(start.data(), static_cast<std::streamsize>(start.size()));
            // A file that cannot be opened gives a count of 0. It is still listed, with the title
            // made from an empty start and its path.
            start.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        }
        list.push_back({path, ScrTemplateTitle(start, path)});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // The search returns files in the order of the file system, so they are sorted by path to give
    // a stable list. The comparison is by character value, which puts capitals before small
    // letters.
    std::sort(list.begin(), list.end(),
              [](const ScrScriptTemplate& a, const ScrScriptTemplate& b) { return a.path < b.path; });
    return list;
}

INT_PTR ScrTemplateDialogIn(const DocumentRecord* doc, const std::string& folder) {
    TemplateState state{doc, ScrListTemplates(folder)};
    return RunDialog(kTemplateDialog, App().mainWindow, templates::Proc, &state);
}

INT_PTR ScrTemplateDialog(const DocumentRecord* doc) {
    char folder[261] = {};
    AppGetProgramFolder(folder);
    return ScrTemplateDialogIn(doc, std::string(folder) + "SCRIPTS\\");
}

INT_PTR ScrReplaceDialog(HWND frame, const DocumentRecord* doc) {
    ReplaceState state{doc};
    return RunDialog(kReplaceDialog, frame, replace::Proc, &state);
}

INT_PTR ScrNewProcedureDialog(HWND frame, DocumentRecord* doc, bool function) {
    NewProcedureState state{doc, function};
    // The flag chooses the dialog here and, through the state, the kind of procedure added at OK,
    // so the two agree.
    return RunDialog(function ? kNewFunctionDialog : kNewSubDialog, frame, newproc::Proc, &state);
}

INT_PTR ScrEditorOptionsDialog(HWND frame) {
    // The dialog works on this copy, so a cancel leaves both the editor and the stored values
    // unchanged.
    scriptengine::EditorSettings settings = options::Current();
    return RunDialog(kOptionsDialog, frame, options::Proc, &settings);
}

}  // namespace app::script
