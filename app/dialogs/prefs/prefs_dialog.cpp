/*
 * Runs the preferences dialog from the menu command to the write-back into the document. The
 * command gathers the unit and option words, and DlgPreferencesRun puts them into a state record
 * on its stack, publishes that record for the time of the modal loop and shows the container
 * dialog. Container, pages and PrefsApply all work on this one record. OK and save as defaults
 * both pass through PrefsApply, which checks the password, sends the command to each page window
 * and then applies the sort orders. The result tells the container whether to close and the
 * command whether to merge option bits.
 */
#include "prefs_dialog.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app_state.h"
#include "dialog_classes.h"
#include "document_records.h"
#include "forwarding_services.h"
#include "message_box.h"
#include "platform/win_user.h"
#include "neighbours.h"
#include "prefs_pages.h"
#include "prefs_sort_page.h"
#include "prefs_table_pages.h"
#include "private_set.h"
#include "preferences.h"
#include "pref_values.h"
#include "tab_box.h"
#include "users_dialog.h"
#include "view_data_state.h"
#include "view_context.h"

namespace app {

namespace {

constexpr char kPrefsActiveProp[] = "FSPrefsActive";
constexpr int kFirstPageMargin = 10, kTopPageMargin = 15;
// The document option bits the General page sets: 0-1, 10 and 15.
constexpr uint16_t kPrefsOptionBits = 0x0003 | 0x0400 | 0x8000;

// Non-null only while DlgPreferencesRun has its dialog open. It returns a reference so that the
// same function can set and clear it.
PrefsDialogState*& CurrentState() {
    static PrefsDialogState* state = nullptr;
    return state;
}

// The container: creates the pages, switches them by the page list, and
// runs the apply step for OK and save as defaults.
class PrefsSuperDialog : public ASuperDialog {
public:
    // The state is borrowed and must outlive the dialog, whose destructor still clears the page
    // handles in it.
    PrefsSuperDialog(PrefsDialogState* state, CWnd* parent) : ASuperDialog(kPrefsTemplate, parent), state_(state) {}
    ~PrefsSuperDialog() override { DestroyPages(); }

    BOOL OnInitDialog() override {
        if (!state_) {
            EndModal(0);
            return TRUE;
        }
        HWND list = ::GetDlgItem(m_hWnd, kPrefsPageList);
        // Without a view only the pages that are not tied to one.
        struct Made {
            int label;
            UINT templateId;
            std::unique_ptr<PrefsPage> page;
        };
        // The order of these entries is the order in the page list: Display, Sort, Password,
        // Database, General.
        std::vector<Made> made;
        made.push_back({754, kPrefsDisplayTemplate, std::make_unique<PrefsDisplayPage>(this, state_)});
        state_->databasePage.kind = 0;
        state_->passwordPage.kind = 1;
        // Each table page state gets pointers to both states, itself included, so either page can
        // reach the other's data.
        for (PrefsTablePageState* s : {&state_->databasePage, &state_->passwordPage}) {
            s->passwordState = &state_->passwordPage;
            s->databaseState = &state_->databasePage;
        }
        if (PrefsHaveView()) {
            made.push_back({666, kPrefsSortTemplate, std::make_unique<PrefsSortPage>(this, state_)});
            made.push_back({667, kPrefsPasswordTemplate,
                            std::make_unique<PrefsTablePage>(this, state_, kPrefsPasswordTemplate,
                                                             &state_->passwordPage, 1)});
            made.push_back({753, kPrefsDatabaseTemplate,
                            std::make_unique<PrefsTablePage>(this, state_, kPrefsDatabaseTemplate,
                                                             &state_->databasePage, 0)});
        }
        made.push_back({752, kPrefsGeneralTemplate, std::make_unique<PrefsGeneralPage>(this, state_)});
        int slot = 0, first = 0;
        for (Made& m : made) {
            // A page whose window cannot be created takes no slot, so list line, window handle and
            // page object keep the same index.
            if (!m.page->Create(m.templateId, this)) continue;
            const std::string text = UtilLoadText(m.label).substr(0, 255);
            ::SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(slot), reinterpret_cast<LPARAM>(text.c_str()));
            state_->pages[slot] = m.page->m_hWnd;
            // Opened from the privileges dialog: the Password page first.
            if (m.templateId == kPrefsPasswordTemplate && ::GetPropA(App().mainWindow, "FSPrivsActive")) first = slot;
            // Ownership passes to the dialog here; pages that were skipped above are deleted with
            // the local vector.
            pages_[static_cast<size_t>(slot)] = std::move(m.page);
            ++slot;
        }
        const BOOL result = ASuperDialog::OnInitDialog();
        PlacePages();
        // All pages lie in the same place, so all are hidden before the first one is shown.
        for (int i = 0; i < slot; ++i) ::ShowWindow(state_->pages[i], SW_HIDE);
        state_->currentPage = first;
        if (state_->pages[first]) ::ShowWindow(state_->pages[first], SW_SHOW);
        ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(first), 0);
        // Without a view the functions in pref_values.cpp write the stored defaults on OK already,
        // so a separate button has nothing to add.
        if (!PrefsHaveView()) {
            ::EnableWindow(::GetDlgItem(m_hWnd, kPrefsSaveDefaults), FALSE);
            ::ShowWindow(::GetDlgItem(m_hWnd, kPrefsSaveDefaults), SW_HIDE);
        }
        return result;
    }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == kPrefsPageList && code == TBXN_SELCHANGE) {
            SwitchPage();
            return TRUE;
        }
        // A button click carries the control's handle in lParam; a menu or accelerator command has
        // 0 there and goes to the base class.
        if (id == kPrefsSaveDefaults && lParam) {
            // The result is ignored, so the dialog stays open after saving defaults.
            PrefsApply(kPrefsSaveDefaults);
            return TRUE;
        }
        return ASuperDialog::OnCommand(wParam, lParam);
    }

    void OnOK() override {
        // A result of 0, as after a refused password, keeps the dialog open; any other value
        // becomes the modal result.
        if (const int result = PrefsApply(IDOK)) EndModal(result);
    }

private:
    // Each page at the frame's left + 10, top + 15, no larger than the frame.
    void PlacePages() {
        HWND frame = ::GetDlgItem(m_hWnd, IDC_PAGEFRAME);
        if (!frame) return;
        RECT place{};
        ::GetWindowRect(frame, &place);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
        const int x = place.left + kFirstPageMargin, y = place.top + kTopPageMargin;
        for (HWND page : state_->pages) {
            if (!page) continue;
            RECT own{};
            ::GetClientRect(page, &own);
            // The page keeps its own width unless the frame is too narrow. With a frame from 100
            // to 500, x is 110 and the width at most 500 - 110 - 2 = 388.
            const int width = std::min<int>(own.right, place.right - x - 2);
            const int height = std::min<int>(own.bottom, place.bottom - y - 2);
            ::SetWindowPos(page, nullptr, x, y, width, height, SWP_NOACTIVATE | SWP_NOZORDER);
        }
    }

    void SwitchPage() {
        const LRESULT at = ::SendDlgItemMessageA(m_hWnd, kPrefsPageList, LB_GETCURSEL, 0, 0);
        // No selection (-1), an index outside the array, the page already showing and an empty
        // slot all leave things as they are. The range tests must precede the array access.
        if (at < 0 || at >= kPrefsMaxPages || at == state_->currentPage || !state_->pages[at]) return;
        ::ShowWindow(state_->pages[state_->currentPage], SW_HIDE);
        // The old page is hidden through this index, so it changes only after that.
        state_->currentPage = static_cast<int32_t>(at);
        ::ShowWindow(state_->pages[at], SW_SHOW);
        ::SetFocus(::GetDlgItem(m_hWnd, kPrefsPageList));
    }

    void DestroyPages() {
        for (size_t i = 0; i < pages_.size(); ++i) {
            // The window goes before its C++ object, and the handle in the state is cleared so
            // that PrefsApply cannot send to a destroyed page.
            if (pages_[i] && pages_[i]->m_hWnd) pages_[i]->DestroyWindow();
            pages_[i].reset();
            if (state_) state_->pages[i] = nullptr;
        }
    }

    PrefsDialogState* state_;
    std::array<std::unique_ptr<PrefsPage>, kPrefsMaxPages> pages_;
};

// Command 5545 of the main window.
class PrefsCommands : public ForwardingCommandServices {
public:
    // The app:: qualifier selects the free function; without it the method would call itself.
    void AppPreferencesCommand() override { app::AppPreferencesCommand(); }
    void AccessPrivilegesCommand() override { DlgPrivilegesRun(AppGetOwnerWindow()); }
};

}  // namespace

PrefsDialogState* PrefsCurrentState() { return CurrentState(); }

bool PrefsHaveView() {
    const CurrentViewContext& c = CurrentView();
    // All three are required, because callers go on to use the document and layout without testing
    // them again.
    return c.view && c.layout && c.document;
}

uint16_t DlgPreferencesRun(PrefsViewSettings* viewSettings, uint16_t* optionWord) {
    HWND main = App().mainWindow;
    // The window property marks an open dialog, so a second call while it runs returns 0 at once.
    // Every later path has to reach the removal at the end, or the dialog could not be opened
    // again.
    if (!main || ::GetPropA(main, kPrefsActiveProp)) return 0;
    ::SetPropA(main, kPrefsActiveProp, reinterpret_cast<HANDLE>(1));
    PrefsDialogState state;
    state.viewSettings = viewSettings;
    state.optionWord = optionWord;
    DocumentRecord* doc = PrefsHaveView() ? CurrentView().document : nullptr;
    if (doc) {
        state.mainTable = Neighbour().views->LayoutMainTable(CurrentView().layoutHandle);
        if (ExpressionList** sorts = PrefsCopyDefaultSorts(doc)) {
            state.sortRequest.mode = kFieldListPerTable;
            // Falls back to table 1 when the layout names no main table.
            state.sortRequest.table = state.mainTable ? state.mainTable : 1;
            state.sortRequest.setCount = static_cast<int16_t>(doc->tableCount);
            state.sortRequest.sets = sorts;
        }
        // The pages work on the view's own tables where it keeps a private set.
        tables::ViewSwapTableSet(foundsets::CurrentDataState(), 1);
    }
    CurrentState() = &state;
    {
        // The inner block destroys the dialog, and with it the pages, while the published state,
        // the sort copies and the swapped table set are still in place.
        PrefsSuperDialog dialog(&state, CWnd::FromHandle(AppGetOwnerWindow()));
        state.result = static_cast<uint16_t>(dialog.DoModal() & 0xFFFF);
    }
    CurrentState() = nullptr;
    // Copies that did not become a table's default sort.
    if (doc) {
        PrefsFreeSortCopies(state.sortRequest.sets, doc->tableCount);
        // Pairs with the earlier call with 1 and runs under the same condition, so the two calls
        // stay balanced.
        tables::ViewSwapTableSet(foundsets::CurrentDataState(), 2);
    }
    ::RemovePropA(main, kPrefsActiveProp);
    return state.result;
}

// Returns 0 to keep the dialog open, 1 to close it, or kPrefsRefreshView to close it with the view
// marked for a refresh.
int PrefsApply(int commandId) {
    PrefsDialogState* state = CurrentState();
    if (!state || (commandId != IDOK && commandId != kPrefsSaveDefaults)) return 1;
    // Checked before anything is sent to the pages, so a refusal leaves the option word and the
    // preferences as they were.
    if (PrefsHaveView() && !PrefsCheckPassword(&state->passwordPage)) return 0;
    // ApplyGeneralOptions only adds bits; without this reset an earlier save as defaults would
    // leave its bits in the word.
    if (state->optionWord) *state->optionWord = 0;
    // Sent, not posted: every page has handled the command before the sort orders are applied
    // below.
    for (HWND page : state->pages)
        if (page) ::SendMessageA(page, WM_COMMAND, static_cast<WPARAM>(commandId), 0);
    if (commandId == kPrefsSaveDefaults) return 0;
    if (PrefsHaveView() && PrefsApplyDefaultSorts(CurrentView().document, state->sortRequest.sets, state->mainTable))
        state->refreshView = true;
    if (!state->refreshView) return 1;
    // The view makes its found set again, sorted anew, and redraws.
    if (foundsets::ViewDataState* data = PrefsHaveView() ? foundsets::CurrentDataState() : nullptr)
        data->flags |= foundsets::kStateRefresh;
    return kPrefsRefreshView;
}

void AppPreferencesCommand() {
    // The unit word starts from the stored default; the option word from
    // the current document's, else from the stored defaults.
    PrefsViewSettings settings;
    // The record starts from preference 352, the one ApplyUnitWord writes for defaults.
    settings.unitWord = static_cast<uint16_t>(GetPreference(352, 0));
    DocumentRecord* doc = PrefsHaveView() ? CurrentView().document : nullptr;
    uint16_t options = 0;
    if (doc) {
        options = doc->optionBits;
    } else {
        // Rebuilds the word from the preferences ApplyGeneralOptions writes: 353 = 1, 839 = 1 and
        // 354 = 0 give 0x0401.
        options = static_cast<uint16_t>(GetPreference(353, 1) & 3);
        if (GetPreference(839, 1)) options |= 0x0400;
        if (GetPreference(354, 0)) options |= 0x8000;
    }
    const uint16_t result = DlgPreferencesRun(&settings, &options);
    // Without a document there is nothing to merge into. Otherwise document bits 0x0804 and
    // options 0x0401 combine to 0x0C05, since 0x0804 lies outside the page's mask 0x8403.
    if (!doc || result == 0 || result == IDCANCEL) return;
    // Only the bits the General page owns change; the document's others stay.
    doc->optionBits = static_cast<uint16_t>((doc->optionBits & ~kPrefsOptionBits) | (options & kPrefsOptionBits));
}

void InstallPreferencesCommand() {
    static PrefsCommands* installed = nullptr;
    // Later calls do nothing, so the handler is put in front only once. The object is never
    // deleted and serves until the program ends.
    if (installed) return;
    installed = new PrefsCommands();
    installed->InstallInFront();
}

}  // namespace app
