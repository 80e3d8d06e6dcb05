/*
 * Runs a spelling check from settings to closing message: it begins a walk over the view, binds
 * the engine, asks for the scope and checks the walker's texts while SpellCheckDialog puts the
 * questions. The set-up dialogs get one SpellSession as their creation parameter and edit it
 * directly. The check dialog is modeless; its procedure answers by setting the session's command,
 * which WaitForCommand watches from its own message loop. A loader must be installed beforehand,
 * and the engine is freed only after the dictionaries are closed.
 */
#include "spell_dialogs.h"

#include <algorithm>

#include "VLMRES_ids.h"
#include "dialog_controls.h"
#include "app_state.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "spell_settings.h"
#include "view_context.h"
#include "platform/win_user.h"

namespace files {

namespace {

// Controls of the check dialog.
constexpr int kWordKind = 102, kWordText = 104, kListKind = 106, kListNote = 107, kList = 108, kTyped = 109;
constexpr int kHelp = 11, kHelpCommand = 2007;
// The scope dialog's radio buttons (scopes 1 to 4) and buttons.
constexpr int kScopeFirst = 101, kScopeCheckBox = 108, kLanguageButton = 105, kUserButton = 106,
              kOptionsButton = 107;
// Ids repeat between dialogs: 102 is the word's heading in the check dialog, the language list,
// the user word box and the second scope button. Use each constant only with its own dialog.
constexpr int kLanguageCombo = 102;
constexpr int kUserWord = 102, kUserList = 103, kUserAdd = 104, kUserRemove = 105;

// A string id of 0 empties the control.
void SetText(HWND dialog, int id, int stringId) {
    char text[256] = {};
    if (stringId) app::UtilLoadString(stringId, text, sizeof text);
    SetDlgItemTextA(dialog, id, text);
}

// Reads at most `most` bytes. The buffer has one more for the terminator, and the returned length,
// which leaves the terminator out, cuts off the unused rest.
std::string ItemText(HWND dialog, int id, int most = kSpellWordBytes) {
    std::string text(static_cast<size_t>(most) + 1, '\0');
    text.resize(static_cast<size_t>(GetDlgItemTextA(dialog, id, text.data(), most + 1)));
    return text;
}

INT_PTR RunModal(int templateId, DLGPROC proc, LPARAM data) {
    return app::Neighbour().dialogs->DlgBoxParam(app::App().resources, templateId, app::AppGetOwnerWindow(), proc,
                                                 data);
}

// Stores the creation parameter at WM_INITDIALOG before reading it back, so set-up gets it too;
// earlier messages get null. Nothing checks the type: T must be what the dialog's creator passed.
template <typename T>
T* DataOf(HWND dialog, UINT message, LPARAM lparam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrA(dialog, DWLP_USER, lparam);
    return reinterpret_cast<T*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// A session's prompt for messages while no check dialog is up.
struct MessageOnly : SpellPrompt {
    // With no dialog to put the question in, the answer is cancel, not skip.
    int Ask(const SpellQuestion&, std::string*) override { return kSpellCancel; }
    void Message(int id, UINT flags) override { app::ShowMessageId(id, flags, {}); }
};

INT_PTR CALLBACK OptionsProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* s = DataOf<SpellSession>(dialog, message, lparam);
    if (message == WM_INITDIALOG) {
        // Bits 0 to 3 of the options belong to check boxes 101 to 104: the value 5 checks 101 and
        // 103.
        for (int bit = 0; bit < 4; ++bit) CheckDlgButton(dialog, 101 + bit, (s->options >> bit) & 1);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wparam) == IDOK) {
        for (int bit = 0; bit < 4; ++bit) {
            const uint32_t mask = 1u << bit;
            // Changes just the one bit, so options without a check box here keep their value.
            s->options = IsDlgButtonChecked(dialog, 101 + bit) ? (s->options | mask) : (s->options & ~mask);
        }
    }
    if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) EndDialog(dialog, LOWORD(wparam));
    return TRUE;
}

INT_PTR CALLBACK LanguageProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* s = DataOf<SpellSession>(dialog, message, lparam);
    HWND combo = GetDlgItem(dialog, kLanguageCombo);
    if (message == WM_INITDIALOG) {
        for (int id : s->languages) {
            if (!SpellLanguageNameIndex(id)) continue;
            const auto at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(SpellLanguageName(id).c_str()));
            // The language id travels with its entry because the list position says nothing about
            // it: languages without a name are left out, and a sorted list places entries itself.
            SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), id);
            if (id == s->language) SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        }
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wparam) == IDOK) {
        const auto at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
        // With nothing selected the language becomes 1.
        s->language = at < 0 ? 1 : static_cast<int>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    }
    if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) EndDialog(dialog, LOWORD(wparam));
    return TRUE;
}

INT_PTR CALLBACK UserDictionaryProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* s = DataOf<SpellSession>(dialog, message, lparam);
    HWND list = GetDlgItem(dialog, kUserList);
    // Run after each change of the list, so that Remove is enabled only while there is a word to
    // remove.
    const auto removable = [&] { EnableControls(dialog, {kUserRemove}, SendMessageA(list, LB_GETCOUNT, 0, 0) > 0); };
    if (message == WM_INITDIALOG) {
        for (const std::string& w : SpellReadUserWords(s))
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
        SendMessageA(list, LB_SETCURSEL, 0, 0);
        removable();
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wparam)) {
        case kUserAdd: {
            const std::string w = ItemText(dialog, kUserWord, 255);
            if (w.empty()) break;
            // Only noted for now: the dictionary changes on OK, while the list box shows the
            // result at once.
            SpellPendingAdd(s, w);
            // The search covers the whole list and ignores case. A word already listed is selected
            // instead of being listed twice.
            auto at = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(w.c_str()));
            if (at < 0) at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
            SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
            removable();
            break;
        }
        case kUserRemove: {
            // Negative when no word is selected, as after the selected one was deleted.
            const auto at = SendMessageA(list, LB_GETCURSEL, 0, 0);
            if (at < 0) break;
            char word[256] = {};
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(word));
            SpellPendingRemove(s, word);
            SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
            removable();
            break;
        }
        case IDOK:
            SpellApplyPendingEdits(s);
            EndDialog(dialog, IDOK);
            break;
        case IDCANCEL:
            // Both lists are emptied so that abandoned edits cannot be applied by a later OK in
            // the same session.
            s->pendingAdd.clear();
            s->pendingRemove.clear();
            EndDialog(dialog, IDCANCEL);
            break;
        default:
            break;
    }
    return TRUE;
}

// The user dictionary dialog over dictionaries opened for it alone.
void RunUserDictionaryDialog(SpellSession* s) {
    if (!SpellOpenDictionaries(s)) return;
    // Shown only if the user dictionary itself opened; the dictionaries are closed again either
    // way, and SpellRunCheck opens them anew after the scope dialog.
    if (s->userOpen) RunModal(IDD_SPELL_USER_DICTIONARY, UserDictionaryProc, reinterpret_cast<LPARAM>(s));
    SpellCloseDictionaries(s);
}

// Fits the four scope buttons to the kind of view. Design mode is tested first and wins over the
// worksheet and grid flags. The loop at the end only disables, so a button switched on by the
// field-scope flag goes off again if the walker does not offer that scope.
void ShowScopeControls(HWND dialog, const TextWalk& walk) {
    const uint32_t f = walk.flags;
    const auto show = [&](std::initializer_list<int> ids, bool on) {
        for (int id : ids) ShowWindow(GetDlgItem(dialog, id), on ? SW_SHOW : SW_HIDE);
    };
    if (f & kWalkDesignMode) {
        SetText(dialog, kScopeFirst + 1, IDS_SPELL_SCOPE_OBJECTS);
        show({kScopeFirst + 2, kScopeFirst + 3, kScopeCheckBox}, false);
    } else if (f & (kWalkWorksheet | kWalkGrid)) {
        SetText(dialog, kScopeFirst + 1, IDS_SPELL_SCOPE_ROW);
        show({kScopeFirst + 2, kScopeFirst + 3}, false);
        if (f & kWalkWorksheet) EnableControls(dialog, {kScopeFirst}, false);
    } else {
        SetText(dialog, kScopeFirst + 1, IDS_SPELL_SCOPE_RECORD);
        EnableControls(dialog, {kScopeFirst, kScopeFirst + 3}, (f & kWalkFieldScope) != 0);
    }
    // Scopes the view cannot walk are not offered.
    for (int scope = 1; scope <= 4; ++scope)
        if (!walk.Offers(scope)) EnableControls(dialog, {kScopeFirst + scope - 1}, false);
    CheckRadioButton(dialog, kScopeFirst, kScopeFirst + 3, kScopeFirst + walk.scope - 1);
}

INT_PTR CALLBACK ScopeProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* s = DataOf<SpellSession>(dialog, message, lparam);
    if (message == WM_INITDIALOG) {
        ShowScopeControls(dialog, *s->walk);
        ScopeCheckBoxFollows(dialog, kScopeCheckBox, *s->walk, s->walk->scope);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wparam);
    // A click on button 103 is scope 103 - 101 + 1 = 3; the check box adapts at once, before OK.
    if (id >= kScopeFirst && id < kScopeFirst + 4) ScopeCheckBoxFollows(dialog, kScopeCheckBox, *s->walk, id - kScopeFirst + 1);
    // The dialogs opened from here change the session themselves, so cancelling the scope dialog
    // afterwards does not take back a language or options already confirmed.
    if (id == kLanguageButton) RunModal(IDD_SPELL_LANGUAGE, LanguageProc, reinterpret_cast<LPARAM>(s));
    if (id == kOptionsButton) {
        const uint32_t kept = s->options;
        if (RunModal(IDD_SPELL_OPTIONS, OptionsProc, reinterpret_cast<LPARAM>(s)) != IDOK) s->options = kept;
    }
    if (id == kUserButton) RunUserDictionaryDialog(s);
    if (id == kHelp) SendMessageA(app::App().mainWindow, WM_COMMAND, kHelpCommand, 0);
    // The scope and the check box reach the walker only on OK; until then they live in the
    // controls.
    if (id == IDOK) {
        for (int scope = 1; scope <= 4; ++scope)
            if (IsDlgButtonChecked(dialog, kScopeFirst + scope - 1)) s->walk->scope = scope;
        const bool box = IsDlgButtonChecked(dialog, kScopeCheckBox) != 0;
        s->walk->flags = box ? (s->walk->flags | kWalkCheckBox) : (s->walk->flags & ~kWalkCheckBox);
    }
    if (id == IDOK || id == IDCANCEL) EndDialog(dialog, id);
    return TRUE;
}

INT_PTR CALLBACK DoneProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) EndDialog(dialog, IDOK);
    return message == WM_COMMAND;
}

// Holds the installed loader; null until InstallSpellEngineLoader is called, and SpellRunCheck
// then returns 0.
ComponentLoader& Loader() {
    static ComponentLoader loader = nullptr;
    return loader;
}

// Keeps the program's modal state for the run's own loop.
struct ModalRun {
    app::ModalState state;
    explicit ModalRun(int templateId) { app::AppEnterModalState(&state, templateId, app::App().mainWindow); }
    ~ModalRun() { app::AppLeaveModalState(&state); }
};

}  // namespace

void InstallSpellEngineLoader(ComponentLoader loader) { Loader() = loader; }

INT_PTR SpellScopeDialog(SpellSession* s) { return RunModal(IDD_SPELL_SCOPE, ScopeProc, reinterpret_cast<LPARAM>(s)); }

SpellCheckDialog::~SpellCheckDialog() {
    // IsWindow is asked because the window may already be gone, destroyed together with its owner.
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
}

bool SpellCheckDialog::Create(HWND owner) {
    // WM_INITDIALOG arrives inside this call, while window_ is not yet set, so Proc works with its
    // own `dialog` argument.
    window_ = CreateDialogParamA(app::App().resources, MAKEINTRESOURCE(IDD_SPELL_CHECK), owner, Proc,
                                 reinterpret_cast<LPARAM>(this));
    if (!window_) return false;
    Clear();
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    return true;
}

void SpellCheckDialog::Clear() {
    for (int id : {kWordKind, kWordText, kListKind, kListNote, kTyped}) SetDlgItemTextA(window_, id, "");
    SendDlgItemMessageA(window_, kList, LB_RESETCONTENT, 0, 0);
    // Must follow the emptying of the texts. Emptying the typed box can send EN_CHANGE, and with
    // showing_ still true from the last question Proc would answer by enabling Replace.
    EnableControls(window_, {kSpellSkip, kSpellReplaceAll, kSpellSkipAll, kSpellAdd, kSpellReplace, kTyped, kList}, false);
    showing_ = false;
}

// Fills the dialog for one word, waits for a command and returns it. A repeated word starts with
// Skip alone and the focus in the typed box; an unknown word also gets Skip all, Add and its
// suggestions, with the focus on Skip.
int SpellCheckDialog::Ask(const SpellQuestion& q, std::string* replacement) {
    Clear();
    SetText(window_, kWordKind, q.repeated ? IDS_SPELL_REPEATED : IDS_SPELL_UNKNOWN);
    SetDlgItemTextA(window_, kWordText, q.word.c_str());
    EnableControls(window_, {kSpellSkip, kTyped}, true);
    if (q.repeated) {
        EnableControls(window_, {kSpellReplaceAll, kSpellSkipAll, kSpellAdd, kSpellReplace}, false);
        SetFocus(GetDlgItem(window_, kTyped));
    } else {
        EnableControls(window_, {kSpellSkipAll, kSpellAdd}, true);
        SetText(window_, kListKind, q.suggestions.empty() ? IDS_SPELL_NO_SUGGESTIONS : IDS_SPELL_SUGGESTIONS);
        HWND list = GetDlgItem(window_, kList);
        for (const std::string& w : q.suggestions) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
        if (!q.suggestions.empty()) {
            EnableWindow(list, TRUE);
            SendMessageA(list, LB_SETCURSEL, 0, 0);
            SetDlgItemTextA(window_, kTyped, q.suggestions.front().c_str());
        }
        SetFocus(GetDlgItem(window_, kSpellSkip));
    }
    // Set only after the typed box has been filled, so that Proc does not take the first
    // suggestion for the user's typing.
    showing_ = true;
    // Choosing a suggestion (or typing) enables Change; the first one is
    // offered as it comes.
    EnableControls(window_, {kSpellReplace, kSpellReplaceAll}, !q.repeated && !q.suggestions.empty());
    // Enter skips the word until something is typed or picked; Proc then makes Replace the
    // default.
    SendMessageA(window_, DM_SETDEFID, kSpellSkip, 0);
    // Cleared right before the wait, as any value other than 0 ends the loop at once.
    session_->command = 0;
    // The typed box is read after the wait whatever the command was, so the caller must go by the
    // command to know whether *replacement counts.
    WaitForCommand();
    *replacement = ItemText(window_, kTyped);
    return session_->command;
}

void SpellCheckDialog::Message(int id, UINT flags) { app::ShowMessageId(id, flags, {}); }

void SpellCheckDialog::WaitForCommand() {
    MSG m;
    // The command is set by Proc, which runs inside IsDialogMessageA or DispatchMessageA below.
    while (session_->command == 0) {
        if (!GetMessageA(&m, nullptr, 0, 0)) {
            // Posted again for the program's outer loop; this check ends as cancelled.
            PostQuitMessage(static_cast<int>(m.wParam));
            session_->command = kSpellCancel;
            break;
        }
        if (!IsDialogMessageA(window_, &m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
}

INT_PTR CALLBACK SpellCheckDialog::Proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = DataOf<SpellCheckDialog>(dialog, message, lparam);
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_CLOSE) {
        // Closing only answers the question; the destructor destroys the window.
        if (self) self->session_->command = kSpellCancel;
        return TRUE;
    }
    if (message != WM_COMMAND || !self) return FALSE;
    const int id = LOWORD(wparam);
    const int code = HIWORD(wparam);
    switch (id) {
        case kList: {
            HWND list = GetDlgItem(dialog, kList);
            const auto at = SendMessageA(list, LB_GETCURSEL, 0, 0);
            if (at < 0) break;
            char word[kSpellWordBytes * 2] = {};
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(word));
            // Setting the text raises EN_CHANGE for the typed box, and that case below enables
            // Replace and makes it the default.
            SetDlgItemTextA(dialog, kTyped, word);
            // Selects the whole word, so that typing replaces it.
            SendDlgItemMessageA(dialog, kTyped, EM_SETSEL, 0, -1);
            if (code == LBN_DBLCLK) self->session_->command = kSpellReplace;
            break;
        }
        case kTyped:
            if (code == EN_CHANGE && self->showing_) {
                EnableControls(dialog, {kSpellReplace}, true);
                // Skip all is enabled only for an unknown word, so its state tells the two kinds
                // of question apart: for a repeated word Replace all stays off.
                if (IsWindowEnabled(GetDlgItem(dialog, kSpellSkipAll))) EnableControls(dialog, {kSpellReplaceAll}, true);
                SendMessageA(dialog, DM_SETDEFID, kSpellReplace, 0);
            }
            break;
        case kHelp:
            SendMessageA(app::App().mainWindow, WM_COMMAND, kHelpCommand, 0);
            break;
        case IDCANCEL:
        case kSpellSkip:
        case kSpellReplaceAll:
        case kSpellSkipAll:
        case kSpellAdd:
        case kSpellReplace:
            // The button ids are the command values, so they pass unchanged apart from IDCANCEL.
            // The test for BN_CLICKED keeps focus notifications from counting as answers.
            if (code == BN_CLICKED) self->session_->command = id == IDCANCEL ? kSpellCancel : id;
            break;
        default:
            return FALSE;
    }
    return TRUE;
}

int SpellRunCheck(int kind, bool* walked) {
    SpellSession s;
    MessageOnly messages;
    s.prompt = &messages;
    SpellLoadSettings(&s);
    // During the run the check box setting lives in the walker's flags, where the scope dialog
    // changes it. It is taken out of the options here and put back before they are saved.
    std::unique_ptr<TextWalk> walk = TextWalkBegin(kind, (s.options & kSpellCheckBox) ? kWalkCheckBox : 0);
    s.options &= ~kSpellCheckBox;
    // Set before the engine is tried, so the caller can tell a view with nothing to walk from a
    // check that failed or was cancelled.
    if (walked) *walked = walk != nullptr;
    if (!walk) return 0;
    s.walk = walk.get();
    HMODULE engine = Loader() ? Loader()(kSpellEngineComponent) : nullptr;
    if (!engine) return 0;
    INT_PTR result = 0;
    // A true result means that binding failed; the message is shown and the engine is still freed
    // below.
    if (SpellBindEngine(engine, &s.engine)) {
        app::ShowMessageId(IDS_MSG_SPELL_ENTRY_MISSING, MB_ICONHAND, {});
    } else {
        SpellLanguageList offered{};
        s.engine.QueryLanguages(&offered, s.mainFolder.c_str());
        // The count comes from the engine, so it is capped at the size of the id array.
        s.languages.assign(offered.ids, offered.ids + std::min<int>(offered.count, kSpellMaxLanguages));
        result = SpellScopeDialog(&s);
        if (result == IDOK && SpellOpenDictionaries(&s)) {
            // Declared before the dialog, so the dialog's window is destroyed first and the modal
            // state is left after it.
            ModalRun modal(IDD_SPELL_CHECK);
            SpellCheckDialog dialog(&s);
            if (dialog.Create(app::AppGetOwnerWindow())) {
                s.prompt = &dialog;
                s.walk->Run([&](WalkText& text) {
                    // A false result passes on the wish to stop. Otherwise the dialog is cleared,
                    // so an answered question does not stay up while the next text is checked.
                    if (!SpellCheckText(&s, &text)) return false;
                    dialog.Clear();
                    return true;
                });
                // The dialog object ends with this block; the session must not go on pointing at
                // it, as closing and saving still follow.
                s.prompt = &messages;
            }
            // Enabled while the dialog still exists, so that activation can return to the main
            // window when it goes.
            if (app::App().mainWindow) EnableWindow(app::App().mainWindow, TRUE);
        }
        // The result is the scope dialog's answer. The closing message also needs the main
        // dictionary open, so it does not appear when that failed.
        if (result == IDOK && s.mainOpen) RunModal(IDD_SPELL_DONE, DoneProc, 0);
        SpellCloseDictionaries(&s);
        // Only the options meant for storage are kept, joined by the check box as the walker now
        // has it. This also runs after a cancelled scope dialog.
        s.options = (s.options & kSpellStoredOptions) | ((s.walk->flags & kWalkCheckBox) ? kSpellCheckBox : 0);
        SpellSaveSettings(&s);
    }
    // Comes after SpellCloseDictionaries because the bound engine functions are gone once the
    // module is unloaded.
    FreeLibrary(engine);
    if (app::App().mainWindow) RedrawWindow(app::App().mainWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    return result == IDOK ? 1 : 0;
}

}  // namespace files
