/*
 * Runs the modal dialog that lists the built-in and document menu sets and lets the user create,
 * copy, edit and delete them. MenuSetsDialogRun puts its state in a static pointer, the handler
 * finds it there, and each button works on the selected name. The editor gets a set of its own to
 * work on, which goes into the document after IDOK and is freed on cancel. Stores take effect at
 * once, and the state's `changed` flag remembers them until the dialog closes.
 */
#include "menu_sets_dialog.h"

#include <memory>
#include <string>

#include "app_services.h"
#include "app_state.h"
#include "dialog_classes.h"
#include "dialog_kit.h"
#include "forwarding_services.h"
#include "document_records.h"
#include "menu_editor.h"
#include "menu_set_rules.h"
#include "menu_set_store.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace app {

namespace {

// Null stands for the regular editor, MenuEditorRun; RunEditor makes that choice on each call, so
// a replacement takes effect at once.
MenuSetEditorRunner& Editor() {
    static MenuSetEditorRunner runner = nullptr;
    return runner;
}

struct MenuSetsState {
    DocumentRecord* document = nullptr;
    std::string builtIn1;
    std::string builtIn2;
    bool changed = false;
};

// The dialog is started with parameter 0, so this pointer is how the handler reaches its state. It
// is valid only while MenuSetsDialogRun is on the stack.
MenuSetsState*& CurrentState() {
    static MenuSetsState* state = nullptr;
    return state;
}

std::string SelectedName(HWND dialog, int* index = nullptr) {
    HWND list = GetDlgItem(dialog, kMenuSetsList);
    const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (index) *index = static_cast<int>(at);
    // With no selection LB_GETCURSEL gives LB_ERR, which is -1; `index` then holds -1 and the name
    // is empty. Callers test the index to tell this apart from a real row.
    if (at < 0) return {};
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0);
    // One more byte than the reported length, because LB_GETTEXT also writes the terminator. The
    // length may be larger than the real text, so the string is cut at the terminator afterwards.
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

void UpdateButtons(HWND dialog, const MenuSetsState& s) {
    int index = -1;
    const std::string name = SelectedName(dialog, &index);
    const MenuSetButtons b = MenuSetButtonStates(index >= 0, name, s.builtIn1, s.builtIn2);
    EnableWindow(GetDlgItem(dialog, kMenuSetsCopy), b.copy);
    EnableWindow(GetDlgItem(dialog, kMenuSetsEdit), b.edit);
    EnableWindow(GetDlgItem(dialog, kMenuSetsDelete), b.edit);
}

void AddAndSelect(HWND dialog, const std::string& name) {
    const LRESULT at =
        SendDlgItemMessageA(dialog, kMenuSetsList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    if (at >= 0) SendDlgItemMessageA(dialog, kMenuSetsList, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

int RunEditor(MenuSetsState& s, AMenuList* set, const std::string& name, int mode, const AMenuList* stored) {
    MenuSetEditorRunner runner = Editor() ? Editor() : &MenuEditorRun;
    return runner(DocNewNameMap(s.document), set, name, mode, stored);
}

// New and Copy: the editor on a new set under the free default name.
void EditNewSet(HWND dialog, MenuSetsState& s, std::unique_ptr<AMenuList> set, int mode) {
    // The free name is sought among the document's sets only; the built-in names are not looked
    // at.
    const std::string name = MenuSetDefaultName(DocMenuMap(s.document), UtilLoadText(kStringMenuSetDefaultName));
    set->SetName(name);
    if (RunEditor(s, set.get(), name, mode, nullptr) != IDOK) return;
    // The name is copied out first because the store takes the set over and may delete it.
    const std::string stored = set->Name();
    MenuSetStoreNew(s.document, set.release());
    AddAndSelect(dialog, stored);
    s.changed = true;
    UpdateButtons(dialog, s);
}

void OnCopy(HWND dialog, MenuSetsState& s) {
    const AMenuList* source = MenuSetSource(s.document, SelectedName(dialog), s.builtIn1, s.builtIn2);
    // The copy constructor gives the editor its own set, so the source, which may be a built-in
    // one, is not the object being edited.
    if (source) EditNewSet(dialog, s, std::make_unique<AMenuList>(*source), kMenuEditCopy);
}

void OnEdit(HWND dialog, MenuSetsState& s) {
    // A double click in the list also leads here, and it does so for built-in sets too. The
    // button's state, kept current by UpdateButtons, is what stops those from being edited.
    if (!IsWindowEnabled(GetDlgItem(dialog, kMenuSetsEdit))) return;
    int index = -1;
    const std::string oldName = SelectedName(dialog, &index);
    MenuMap* map = DocMenuMap(s.document);
    auto found = map ? map->find(oldName) : MenuMap::iterator{};
    // Without a map `found` is an empty iterator that must not be compared, so `map` is tested
    // first.
    if (!map || found == map->end()) return;
    auto copy = std::make_unique<AMenuList>(*found->second);
    // The stored set goes along as `stored`, so that the editor's name check can accept the set's
    // own unchanged name. Cancelling drops the copy and leaves the stored set as it was.
    if (RunEditor(s, copy.get(), oldName, kMenuEditExisting, found->second) != IDOK) return;
    const std::string newName = copy->Name();
    // This call deletes the set `found` points to and erases its entry, so neither may be used
    // from here on.
    MenuSetStoreEdited(s.document, oldName, copy.release());
    s.changed = true;
    if (newName != oldName) {
        // A list box row cannot be renamed in place, so it is removed and the new name added. With
        // an unchanged name the row and its selection stay.
        SendDlgItemMessageA(dialog, kMenuSetsList, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
        AddAndSelect(dialog, newName);
    }
    UpdateButtons(dialog, s);
}

void OnDelete(HWND dialog, MenuSetsState& s) {
    if (ShowMessageId(kMsgMenuSetDelete, MB_YESNO | MB_ICONQUESTION, {}) == IDNO) return;
    int index = -1;
    const std::string name = SelectedName(dialog, &index);
    // Views that showed the deleted set fall back to the first built-in set. The row is removed
    // only when the document really had the set, which keeps list and map in step.
    if (index < 0 || !MenuSetDelete(s.document, name, s.builtIn1)) return;
    HWND list = GetDlgItem(dialog, kMenuSetsList);
    const LRESULT left = SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    // LB_DELETESTRING returns the number of rows left. Deleting index 3 of four rows leaves 3, so
    // row 2 is selected; an index below the count stays and now names the following row.
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index < left ? index : left - 1), 0);
    s.changed = true;
    UpdateButtons(dialog, s);
}

void FillNames(HWND dialog, const MenuSetsState& s) {
    HWND list = GetDlgItem(dialog, kMenuSetsList);
    // The list keeps the order the names are added in.
    for (MenuMap* map : {MenuEnsureStandardMap(), DocMenuMap(s.document)})
        if (map)
            for (const auto& entry : *map)
                SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.first.c_str()));
    SendMessageA(list, LB_SETCURSEL, 0, 0);
}

LRESULT MenuSetsHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    MenuSetsState* s = CurrentState();
    if (!s) return DlgDefDialogProc(dialog, message, wParam, lParam);
    switch (message) {
    case WM_INITDIALOG:
        // The built-in names must be loaded before UpdateButtons runs, since it compares the
        // selection with them.
        s->builtIn1 = UtilLoadText(kStringDefaultMenuSet);
        s->builtIn2 = UtilLoadText(kStringSecondMenuSet);
        FillNames(dialog, *s);
        UpdateButtons(dialog, *s);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kMenuSetsNew: EditNewSet(dialog, *s, std::unique_ptr<AMenuList>(MenuSetNewSet()), kMenuEditNew); return TRUE;
        case kMenuSetsCopy: OnCopy(dialog, *s); return TRUE;
        case kMenuSetsEdit: OnEdit(dialog, *s); return TRUE;
        case kMenuSetsDelete: OnDelete(dialog, *s); return TRUE;
        case kMenuSetsList:
            if (HIWORD(wParam) == LBN_SELCHANGE) UpdateButtons(dialog, *s);
            else if (HIWORD(wParam) == LBN_DBLCLK) OnEdit(dialog, *s);
            return TRUE;
        case IDOK:
            // The sets were already stored as each action was accepted, so OK has only the
            // document's change mark left to set.
            if (s->changed && s->document) s->document->changedFlags |= 0x02;
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        default: return DlgDefDialogProc(dialog, message, wParam, lParam);
        }
    case DLGM_GETHELPCONTEXT: return kMenuSetsDialog;
    default: return DlgDefDialogProc(dialog, message, wParam, lParam);
    }
}

INT_PTR CALLBACK MenuSetsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DlgRunHandler(MenuSetsHandler, dialog, message, wParam, lParam);
}

}  // namespace

// Returns the runner that was in place, so that a caller can put it back later; null restores the
// regular editor.
MenuSetEditorRunner MenuSetInstallEditor(MenuSetEditorRunner runner) {
    MenuSetEditorRunner previous = Editor();
    Editor() = runner;
    return previous;
}

int MenuSetsDialogRun(DocumentRecord* document) {
    MenuSetsState state;
    state.document = document;
    MenuSetsState* outer = CurrentState();
    // Set before the dialog is created, because WM_INITDIALOG already needs it. The outer pointer
    // is put back afterwards, so a nested run does not leave the first dialog with a dead state.
    CurrentState() = &state;
    const INT_PTR result = Neighbour().dialogs->DlgBoxParam(App().resources, kMenuSetsDialog, AppGetOwnerWindow(),
                                                            MenuSetsProc, 0);
    CurrentState() = outer;
    // Any result other than IDOK, including a dialog that could not be created, counts as
    // cancelled.
    return result == IDOK ? IDOK : IDCANCEL;
}

int DlgRunNamedItemList() { return MenuSetsDialogRun(CurrentView().document); }

namespace {

// Command 5548 of the main window.
class NamedItemsCommands : public ForwardingCommandServices {
public:
    void NamedItemsCommand() override {
        // The dialog works on the current view's document, so the command does nothing when there
        // is none.
        if (CurrentView().document) DlgRunNamedItemList();
    }
};

}  // namespace

void InstallNamedItemsCommand() {
    // The static pointer makes repeated calls harmless: a second object in the chain is never
    // installed. The one object is not deleted here and stays for the life of the program.
    static NamedItemsCommands* installed = nullptr;
    if (installed) return;
    installed = new NamedItemsCommands();
    installed->InstallInFront();
}

}  // namespace app
