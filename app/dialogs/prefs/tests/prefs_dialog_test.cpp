// The preferences dialog run through the platform's scripted answers, with
// the program's language bundle and a private settings folder: its pages,
// OK, Cancel and save as defaults over the preferences store.
#include "core_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dialog_kit.h"
#include "VLMRES_ids.h"
#include "document_records.h"
#include "message_box.h"
#include "platform/afx/afxwin.h"
#include "platform/win_controls.h"
#include "platform/win_files.h"
#include "platform/win_user.h"
#include "pref_values.h"
#include "prefs_dialog.h"
#include "prefs_pages.h"
#include "str_helpers.h"
#include "style_editor.h"
#include "style_stream.h"

using platform::DialogStep;

namespace {

// kDisplay is a true index into the page array, but kGeneral is only a marker that Page()
// resolves. General sits at index 1 only while no view is current.
constexpr int kDisplay = 0, kGeneral = 1;

// The status bar's visibility as the dialog kit reports it.
class StatusBarKit : public app::DialogKitServices {
public:
    bool shown = false;
    bool StatusBarShown() override { return shown; }
};

// A view's option and mode words, the rulers it was told to show and the
// option word each tool-bar sync saw.
class FakeViews : public app::ViewsServices {
public:
    uint32_t options = 0, mode = 0;
    // Each call adds an entry, so the size tells how often the rulers were set and the values tell
    // to what.
    std::vector<bool> rulers;
    std::vector<uint32_t> toolBarSyncs;
    uint32_t ViewOptionWord(const void*) override { return options; }
    void ViewSetOptionWord(void*, uint32_t word) override { options = word; }
    uint32_t ViewModeWord(const void*) override { return mode; }
    void ViewShowRulers(void*, bool show) override { rulers.push_back(show); }
    // Stores the option word as it stands at the moment of the sync rather than the flags. A sync
    // sent before ViewSetOptionWord would record the old word, so the list also proves the order
    // of the two calls.
    void ViewSyncToolbar(uint32_t flags) override {
        if (flags & app::kViewSyncToolBar) toolBarSyncs.push_back(options);
    }
};

class PrefsDialog : public CoreTest {
protected:
    // The base fixture comes first because the rest builds on it. The resource handle has to be
    // set before a dialog template is loaded, and the main window has to exist because
    // DlgPreferencesRun returns 0 without one.
    void SetUp() override {
        CoreTest::SetUp();
        AfxSetResourceHandle(app::App().resources);
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        MakeMainWindow();
        // A message box would be acknowledged, and then fail the test below.
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP, IDD_MSGBOX_YESNO})
            platform::AnswerDialog(box, {DialogStep::Key(VK_RETURN)});
    }
    // Fails the test for each dialog shown that is neither the preferences nor listed in
    // alsoShown_. This is where an unexpected message box comes to light, since its scripted
    // Return lets the run itself go on.
    void TearDown() override {
        for (const std::string& key : platform::DialogsShown()) {
            if (std::find(alsoShown_.begin(), alsoShown_.end(), key) == alsoShown_.end()) {
                EXPECT_EQ(key, "#" + std::to_string(app::kPrefsTemplate));
            }
        }
        // PrefsFolders installs an observer that captures the fixture, so it must be gone before
        // the fixture is destroyed.
        app::SetMessageObserver(nullptr);
        // EnterView stores addresses of this fixture's members here, and they must not outlive it.
        app::CurrentView() = app::CurrentViewContext{};
        // Drops the temporary CWnd wrappers MFC made for handles, so that none carries over to the
        // next test's windows.
        CWnd::DeleteTempMap();
        AfxSetResourceHandle(nullptr);
        CoreTest::TearDown();
    }
    // Stands for a current view, layout and document.
    void EnterView() {
        // Value-initialised, so each service other than the views stays null.
        app::Neighbours n{};
        n.views = &views_;
        app::InstallNeighbours(n);
        // The view and layout are plain ints because only their addresses are needed: FakeViews
        // ignores the pointer it is given. The document is a real record, since tests read its
        // option bits and the style editor fills in its styles.
        app::CurrentView().view = &viewStandIn_;
        app::CurrentView().layout = &layoutStandIn_;
        app::CurrentView().document = &doc_;
    }
    // General is the last page: with a view the table pages come before it.
    static HWND Page(int index) {
        // Valid only while the dialog is running, that is inside a scripted Run step.
        // PrefsCurrentState() is null once the dialog has ended, and this line would then
        // dereference null.
        HWND* pages = app::PrefsCurrentState()->pages;
        if (index == kGeneral) {
            // Scans the whole array and keeps the highest filled slot. With two pages, slots 0 and
            // 1 are filled and the result is 1; when table pages are added, the same call still
            // finds General behind them.
            int last = 0;
            for (int i = 0; i < app::kPrefsMaxPages; ++i)
                if (pages[i]) last = i;
            return pages[last];
        }
        return pages[index];
    }
    static void Set(int page, int id, bool on) {
        ::CheckDlgButton(Page(page), id, on ? BST_CHECKED : BST_UNCHECKED);
    }
    // Only BST_CHECKED counts, so an indeterminate box reads as not checked.
    static bool IsChecked(int page, int id) { return ::IsDlgButtonChecked(Page(page), id) == BST_CHECKED; }
    // 12345 is the fallback for a preference that was never stored, so a test expecting 12345
    // asserts that nothing was written. The signed cast lets negative values such as -9999 compare
    // directly.
    static int32_t Pref(int id) { return static_cast<int32_t>(app::GetPreference(id, 12345)); }
    // Reads the captions of the page list in list order. A failing LB_GETCOUNT gives LB_ERR, which
    // is -1, so the loop is skipped and the result is empty.
    static std::vector<std::string> Labels(HWND dialog) {
        std::vector<std::string> labels;
        const LRESULT n = ::SendDlgItemMessageA(dialog, app::kPrefsPageList, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            char text[256] = {};
            ::SendDlgItemMessageA(dialog, app::kPrefsPageList, LB_GETTEXT, static_cast<WPARAM>(i),
                                  reinterpret_cast<LPARAM>(text));
            labels.push_back(text);
        }
        return labels;
    }

    // Dialogs other than the preferences a test expects to open.
    std::vector<std::string> alsoShown_;
    FakeViews views_;
    int viewStandIn_ = 0, layoutStandIn_ = 0;
    DocumentRecord doc_{};
};

TEST_F(PrefsDialog, WithoutAViewTwoPagesSwitchByThePageList) {
    std::vector<std::string> labels;
    // Each flag starts at the opposite of the value expected later, so a scripted step that never
    // ran makes the test fail.
    bool saveShown = true, displayFirst = false, generalAfter = false, displayHidden = false;
    platform::AnswerDialog(app::kPrefsTemplate,
                           {DialogStep::Run([&](HWND d) {
                                labels = Labels(d);
                                saveShown = ::IsWindowVisible(::GetDlgItem(d, app::kPrefsSaveDefaults));
                                displayFirst = ::IsWindowVisible(Page(kDisplay)) && !::IsWindowVisible(Page(kGeneral));
                                // Slot 2 is the first one past the two pages, and it stays empty
                                // without a view.
                                EXPECT_EQ(Page(2), nullptr);
                            }),
                            DialogStep::Select(app::kPrefsPageList, 1), DialogStep::Run([&](HWND) {
                                generalAfter = ::IsWindowVisible(Page(kGeneral));
                                displayHidden = !::IsWindowVisible(Page(kDisplay));
                            }),
                            DialogStep::Press(IDCANCEL)});
    app::PrefsViewSettings settings;
    uint16_t options = 0;
    EXPECT_EQ(app::DlgPreferencesRun(&settings, &options), IDCANCEL);
    // The order matters as well as the texts: Display is listed first and General second, matching
    // the index 1 selected above.
    EXPECT_EQ(labels, (std::vector<std::string>{app::UtilLoadText(754), app::UtilLoadText(752)}));
    EXPECT_FALSE(saveShown);
    EXPECT_TRUE(displayFirst);
    EXPECT_TRUE(generalAfter);
    EXPECT_TRUE(displayHidden);
    // Both traces of a running dialog must be gone: the property on the main window and the
    // current state.
    EXPECT_EQ(::GetPropA(app::App().mainWindow, "FSPrefsActive"), nullptr);
    EXPECT_EQ(app::PrefsCurrentState(), nullptr);
}

TEST_F(PrefsDialog, OkWritesBothPagesWithoutAView) {
    // Kept positions unset; the unit word picks the third unit of the system of 280.
    const uint16_t start = app::UnitWordFromChoice(app::kUnitSystemA, 2);
    // -1 equals CB_ERR, so neither start value can pass for a real selection.
    int shownUnit = -1;
    LRESULT shownSystem = -1;
    platform::AnswerDialog(app::kPrefsTemplate,
                           {DialogStep::Run([&](HWND) {
                                shownUnit = static_cast<int>(::SendDlgItemMessageA(Page(kDisplay), 61, CB_GETCURSEL, 0, 0));
                                // The list position of a system is not its identifier. The
                                // position is looked up first, then the item data at that position
                                // gives the identifier to compare with kUnitSystemA.
                                const LRESULT at = ::SendDlgItemMessageA(Page(kDisplay), 60, CB_GETCURSEL, 0, 0);
                                shownSystem = ::SendDlgItemMessageA(Page(kDisplay), 60, CB_GETITEMDATA,
                                                                    static_cast<WPARAM>(at), 0);
                                // Checked before the change, so that setting the box below is a
                                // real change.
                                EXPECT_FALSE(IsChecked(kGeneral, 160));
                                Set(kGeneral, 160, true);
                                Set(kGeneral, 80, false);
                                Set(kDisplay, 33, false);
                                // The user picks the other system: its first unit is chosen.
                                HWND systems = ::GetDlgItem(Page(kDisplay), 60);
                                ::SendMessageA(systems, CB_SETCURSEL, at == 0 ? 1 : 0, 0);
                                ::SendMessageA(Page(kDisplay), WM_COMMAND, MAKEWPARAM(60, CBN_SELCHANGE),
                                               reinterpret_cast<LPARAM>(systems));
                                // CB_SETCURSEL sends no CBN_SELCHANGE of its own, which is why the
                                // notification is sent by hand. The page's handler must then have
                                // moved the unit from position 2 back to 0.
                                EXPECT_EQ(::SendDlgItemMessageA(Page(kDisplay), 61, CB_GETCURSEL, 0, 0), 0);
                            }),
                            DialogStep::Press(IDOK)});
    app::PrefsViewSettings settings;
    settings.unitWord = start;
    uint16_t options = 0;
    // 1 is the value of IDOK; a refused call returns 0 and Cancel returns IDCANCEL, which is 2.
    EXPECT_EQ(app::DlgPreferencesRun(&settings, &options), 1);
    EXPECT_EQ(shownSystem, app::kUnitSystemA);
    EXPECT_EQ(shownUnit, 2);
    const uint16_t first = app::UnitWordFromChoice(app::kUnitSystemB, 0);
    // The new unit goes to two places, the caller's settings and preference 352. The word is that
    // of unit 0 in the other system, not of the unit 2 the dialog started with.
    EXPECT_EQ(settings.unitWord, first);
    EXPECT_EQ(Pref(352), first);
    EXPECT_EQ(Pref(369), 100);
    EXPECT_EQ(Pref(370), 100);
    EXPECT_EQ(Pref(371), -9999);
    // The preference is the inverse of its box: clearing box 80 stores 1.
    EXPECT_EQ(Pref(354), 1);
    // The 0 proves a write, because a preference left alone would read as 12345.
    EXPECT_EQ(Pref(589), 0);
    // Without a view the option word is not the pages' to set.
    EXPECT_EQ(options, 0);
}

TEST_F(PrefsDialog, CancelWritesNothingAndLeavesTheRecords) {
    platform::AnswerDialog(app::kPrefsTemplate, {DialogStep::Run([&](HWND) {
                                                     // Changes on both pages and in the unit list, so
                                                     // that a write from either page would show up below.
                                                     Set(kGeneral, 160, true);
                                                     Set(kDisplay, 33, false);
                                                     ::SendDlgItemMessageA(Page(kDisplay), 61, CB_SETCURSEL, 3, 0);
                                                 }),
                                                 DialogStep::Press(IDCANCEL)});
    app::PrefsViewSettings settings;
    // Distinctive start words rather than zeros, so that a word cleared or rebuilt on Cancel would
    // be noticed.
    settings.unitWord = 0x1234;
    uint16_t options = 0x8402;
    EXPECT_EQ(app::DlgPreferencesRun(&settings, &options), IDCANCEL);
    EXPECT_EQ(settings.unitWord, 0x1234);
    EXPECT_EQ(options, 0x8402);
    for (int id : {352, 369, 370, 589, 354})
        EXPECT_EQ(Pref(id), 12345) << id;
}

TEST_F(PrefsDialog, OneDialogAtATimeAndOnlyWithAMainWindow) {
    // 99 is none of the possible answers, so the later 0 can only come from the nested call.
    uint16_t inner = 99;
    platform::AnswerDialog(app::kPrefsTemplate, {DialogStep::Run([&](HWND) {
                                                     app::PrefsViewSettings again;
                                                     // Called from inside the running dialog, this must
                                                     // be turned away with 0 and open nothing. The
                                                     // options pointer may be null.
                                                     inner = app::DlgPreferencesRun(&again, nullptr);
                                                 }),
                                                 DialogStep::Press(IDCANCEL)});
    app::PrefsViewSettings settings;
    // The outer dialog still ends through its own Cancel, so the refused call has not disturbed
    // it.
    EXPECT_EQ(app::DlgPreferencesRun(&settings, nullptr), IDCANCEL);
    EXPECT_EQ(inner, 0);
    ::DestroyWindow(app::App().mainWindow);
    // Destroying the window does not clear the stored handle, and the next call has to find no
    // main window at all.
    app::App().mainWindow = nullptr;
    EXPECT_EQ(app::DlgPreferencesRun(&settings, nullptr), 0);
}

TEST_F(PrefsDialog, WithAViewOkSetsTheOptionWordAndSaveAsDefaultsWritesPreferences) {
    EnterView();
    // OK: the caller's option word gets 0x8000 for an unchecked 80; 354 stays.
    platform::AnswerDialog(app::kPrefsTemplate, {DialogStep::Run([&](HWND d) {
                                                     EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(d, app::kPrefsSaveDefaults)));
                                                     Set(kGeneral, 41, true);
                                                     Set(kGeneral, 80, false);
                                                 }),
                                                 DialogStep::Press(IDOK)});
    app::PrefsViewSettings settings;
    uint16_t options = 0x0001;
    EXPECT_EQ(app::DlgPreferencesRun(&settings, &options), 1);
    // Traced from 0x0001: choosing box 41 replaces that bit with 0x0002, and the cleared box 80
    // adds 0x8000, giving 0x8002.
    EXPECT_EQ(options, 0x8002);
    // With a view, OK changes the caller's word and leaves the stored preferences alone, so both
    // still read as never written.
    EXPECT_EQ(Pref(354), 12345);
    EXPECT_EQ(Pref(352), 12345);

    // Save as defaults writes the preferences; Cancel afterwards keeps them.
    platform::AnswerDialog(app::kPrefsTemplate, {DialogStep::Run([&](HWND) {
                                                     Set(kGeneral, 80, false);
                                                     Set(kDisplay, 22, true);
                                                 }),
                                                 DialogStep::Press(app::kPrefsSaveDefaults),
                                                 DialogStep::Run([&](HWND) { Set(kGeneral, 80, true); }),
                                                 DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(app::DlgPreferencesRun(&settings, &options), IDCANCEL);
    // Holds the state at the moment of saving, with box 80 cleared. Checking the box afterwards
    // and cancelling must not turn it into 0.
    EXPECT_EQ(Pref(354), 1);
    EXPECT_EQ(Pref(584), 1);
    // The unit was not touched in this run, so the saved default is the word the dialog was given.
    EXPECT_EQ(Pref(352), settings.unitWord);
}

TEST_F(PrefsDialog, TheStylesButtonsOpenTheDocumentsStyleEditorOnlyWithAView) {
    const auto enabled = [](int page) {
        return ::IsWindowEnabled(::GetDlgItem(Page(page), app::kPrefsStylesButton)) != FALSE;
    };
    // Sends the page the notification a click would cause. The message reaches the page even when
    // the button is disabled, so the page's own handling is tested too. SendMessage returns only
    // after a modal dialog opened by it has closed.
    const auto click = [](int page) {
        HWND button = ::GetDlgItem(Page(page), app::kPrefsStylesButton);
        ::SendMessageA(Page(page), WM_COMMAND, MAKEWPARAM(app::kPrefsStylesButton, BN_CLICKED),
                       reinterpret_cast<LPARAM>(button));
    };
    // DialogsShown() names a dialog by "#" and its template number.
    const std::string editor = "#" + std::to_string(styles::kDefaultStyleEditorTemplate);
    const auto editorRuns = [&] {
        const std::vector<std::string> shown = platform::DialogsShown();
        return std::count(shown.begin(), shown.end(), editor);
    };
    std::vector<bool> states;
    platform::AnswerDialog(app::kPrefsTemplate, {DialogStep::Run([&](HWND) {
                                                     states = {enabled(kDisplay), enabled(kGeneral)};
                                                     click(kDisplay);  // disabled: the click does nothing
                                                 }),
                                                 DialogStep::Press(IDCANCEL)});
    app::PrefsViewSettings settings;
    EXPECT_EQ(app::DlgPreferencesRun(&settings, nullptr), IDCANCEL);
    EXPECT_EQ(states, (std::vector<bool>{false, false}));
    EXPECT_EQ(editorRuns(), 0);

    EnterView();
    // Without this entry TearDown would report the editor as an unexpected dialog.
    alsoShown_ = {editor};
    // One answer serves both openings below. It must be registered before the preferences run,
    // because the editor opens from within one of their steps.
    platform::AnswerDialog(static_cast<int>(styles::kDefaultStyleEditorTemplate), {DialogStep::Press(IDCANCEL)});
    bool containerEnabledAfter = false;
    platform::AnswerDialog(app::kPrefsTemplate, {DialogStep::Run([&](HWND d) {
                                                     states = {enabled(kDisplay), enabled(kGeneral)};
                                                     click(kDisplay);
                                                     click(kGeneral);
                                                     // A modal dialog disables its owner while it is
                                                     // open, so this checks that the container was
                                                     // enabled again after the second editor closed.
                                                     containerEnabledAfter = ::IsWindowEnabled(d) != FALSE;
                                                 }),
                                                 DialogStep::Press(IDCANCEL)});
    uint16_t options = 0;
    EXPECT_EQ(app::DlgPreferencesRun(&settings, &options), IDCANCEL);
    EXPECT_EQ(states, (std::vector<bool>{true, true}));
    EXPECT_EQ(editorRuns(), 2);
    EXPECT_TRUE(containerEnabledAfter);
    styles::StyleArraysFree(&doc_);  // the editor gave the document its styles
}

TEST_F(PrefsDialog, TheControlsButtonOpensTheOleControlListWithoutATarget) {
    // Records the target of each call, so the test can tell one call with null from no call at
    // all.
    struct Ole : app::ScriptHostServices {
        std::vector<void*> targets;
        bool OleInsertControlRun(void* target) override {
            targets.push_back(target);
            return true;
        }
    } ole;
    app::Neighbours n{};
    n.script = &ole;
    app::InstallNeighbours(n);
    platform::AnswerDialog(app::kPrefsTemplate, {DialogStep::Run([&](HWND) {
                                                     HWND button = ::GetDlgItem(Page(kDisplay), app::kPrefsControlsButton);
                                                     ::SendMessageA(Page(kDisplay), WM_COMMAND,
                                                                    MAKEWPARAM(app::kPrefsControlsButton, BN_CLICKED),
                                                                    reinterpret_cast<LPARAM>(button));
                                                 }),
                                                 DialogStep::Press(IDCANCEL)});
    app::PrefsViewSettings settings;
    EXPECT_EQ(app::DlgPreferencesRun(&settings, nullptr), IDCANCEL);
    // Exactly one entry: the click reached the service once, and without a view the target is
    // null.
    EXPECT_EQ(ole.targets, (std::vector<void*>{nullptr}));
}

TEST_F(PrefsDialog, WithAViewTheDisplayPageShowsAndSetsTheViewsOptionBits) {
    EnterView();
    // The mode decides whether the rulers are set directly: one call for 0x0001, none once 0x0020
    // is added, and none for 0x0002.
    struct Case {
        uint32_t mode;
        size_t rulerCalls;
    } cases[] = {{0x0001, 1}, {0x0021, 0}, {0x0002, 0}};  // design; design in grid layout; browse
    for (const Case& c : cases) {
        // The fake keeps its state between passes, and the previous OK changed the word, so
        // everything is put back for each case.
        views_.options = 0x0800 | 0x0040;
        views_.mode = c.mode;
        views_.rulers.clear();
        views_.toolBarSyncs.clear();
        bool shownGrid = false, shownRulers = true;
        platform::AnswerDialog(app::kPrefsTemplate, {DialogStep::Run([&](HWND) {
                                                         shownGrid = IsChecked(kDisplay, 63);
                                                         shownRulers = IsChecked(kDisplay, 22);
                                                         Set(kDisplay, 63, false);
                                                         Set(kDisplay, 22, true);
                                                         Set(kDisplay, 35, true);
                                                     }),
                                                     DialogStep::Press(IDOK)});
        app::PrefsViewSettings settings;
        // This is the caller's 16-bit word and is separate from the view's own 32-bit option word
        // checked below.
        uint16_t options = 0;
        EXPECT_EQ(app::DlgPreferencesRun(&settings, &options), 1);
        EXPECT_TRUE(shownGrid);
        EXPECT_FALSE(shownRulers);
        // From 0x0840, clearing box 63 removes 0x0800, boxes 22 and 35 add 0x0001 and 0x0400, and
        // the unrelated 0x0040 survives, giving 0x0441. The result is the same in all three modes.
        EXPECT_EQ(views_.options, 0x0001u | 0x0400u | 0x0040u) << c.mode;
        // An ASSERT, because rulers[0] is read next and must exist.
        ASSERT_EQ(views_.rulers.size(), c.rulerCalls) << c.mode;
        if (c.rulerCalls) {
            EXPECT_TRUE(views_.rulers[0]);
        }
        // Exactly one sync, and it saw 0x0441. A sync made before the word was set would have
        // recorded 0x0840.
        EXPECT_EQ(views_.toolBarSyncs, (std::vector<uint32_t>{0x0001u | 0x0400u | 0x0040u}))
            << "the tool bar follows the new option word";
        // The view's settings are not the stored defaults.
        EXPECT_EQ(Pref(584), 12345);
        EXPECT_EQ(Pref(585), 12345);
    }
}

TEST_F(PrefsDialog, TheCommandChangesOnlyTheGeneralPagesBitsOfTheDocumentAfterOk) {
    EnterView();
    // A document bit that none of the General page's boxes controls; it must come through OK
    // unchanged.
    constexpr uint16_t kTemporary = 0x0200;
    for (const int button : {IDCANCEL, IDOK}) {
        // Set afresh for each button, so the OK pass does not depend on what the Cancel pass left
        // behind.
        doc_.optionBits = kTemporary | 0x0001;
        bool shown41 = true, shown80 = false;
        platform::AnswerDialog(app::kPrefsTemplate, {DialogStep::Run([&](HWND) {
                                                         shown41 = IsChecked(kGeneral, 41);
                                                         shown80 = IsChecked(kGeneral, 80);
                                                         Set(kGeneral, 41, true);
                                                         Set(kGeneral, 80, false);
                                                     }),
                                                     DialogStep::Press(button)});
        // Takes no arguments: it finds the document through the current view context that
        // EnterView filled in.
        app::AppPreferencesCommand();
        EXPECT_FALSE(shown41);
        EXPECT_TRUE(shown80);
        // Starting from 0x0201, OK gives 0x8202: 0x0001 becomes 0x0002, 0x8000 is added and 0x0200
        // is kept. Cancel leaves 0x0201.
        EXPECT_EQ(doc_.optionBits, button == IDOK ? kTemporary | 0x0002 | 0x8000 : kTemporary | 0x0001) << button;
    }
}

TEST_F(PrefsDialog, WithoutAViewOkTogglesTheStatusBarOnceWhenItsBoxDiffers) {
    StatusBarKit kit;
    app::Neighbours n{};
    n.dialogs = &kit;
    app::InstallNeighbours(n);
    // Box 33 is cleared in both passes. With the bar shown this is a difference and needs one
    // toggle; with the bar hidden a toggle would wrongly bring it up.
    for (const bool shown : {true, false}) {
        kit.shown = shown;
        platform::AnswerDialog(app::kPrefsTemplate,
                               {DialogStep::Run([&](HWND) { Set(kDisplay, 33, false); }), DialogStep::Press(IDOK)});
        app::PrefsViewSettings settings;
        EXPECT_EQ(app::DlgPreferencesRun(&settings, nullptr), 1);
        int posted = 0;
        MSG msg;
        // The toggle is posted, not sent, so it is still waiting in the queue after the dialog has
        // ended. PM_REMOVE lets the loop finish and leaves no WM_COMMAND behind for the second
        // pass.
        while (::PeekMessageA(&msg, app::App().mainWindow, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            posted += LOWORD(msg.wParam) == 1529;
        EXPECT_EQ(posted, shown ? 1 : 0) << shown;
    }
}

// The folders sub-dialog, opened from the General page's button 500.
class PrefsFolders : public PrefsDialog {
protected:
    void SetUp() override {
        PrefsDialog::SetUp();
        // Message boxes are allowed here because these tests judge them by the identifiers
        // collected in messages_.
        alsoShown_ = {"#" + std::to_string(app::kPrefsFoldersTemplate), "#" + std::to_string(IDD_MSGBOX_OK),
                      "#" + std::to_string(IDD_MSGBOX_OK_HELP)};
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs&) { messages_.push_back(id); });
        // The process number in the name keeps test processes running side by side out of each
        // other's folders.
        root_ = std::filesystem::temp_directory_path() / ("prefs-folders-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "program");
        std::filesystem::create_directories(root_ / "work");
        char here[4096] = {};
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        // Remembered because leaving a folder edit can change the current folder of the whole
        // process.
        startFolder_ = here;
    }
    // Returns to the starting folder before deleting the tree, as the process may be standing
    // inside it.
    void TearDown() override {
        ASSERT_EQ(::chdir(startFolder_.c_str()), 0);
        std::filesystem::remove_all(root_);
        PrefsDialog::TearDown();
    }
    // Runs the preferences with the folders sub-dialog answered by `steps`,
    // then ends the preferences with `button`.
    uint16_t RunFolders(std::vector<DialogStep> steps, int button) {
        // The sub-dialog's answer must be in place first, since it opens while the preferences'
        // own step is still running.
        platform::AnswerDialog(app::kPrefsFoldersTemplate, std::move(steps));
        platform::AnswerDialog(app::kPrefsTemplate, {DialogStep::Run([&](HWND) {
                                                         HWND page = Page(kGeneral);
                                                         ::SendMessageA(page, WM_COMMAND,
                                                                        MAKEWPARAM(app::kPrefsFoldersButton, BN_CLICKED),
                                                                        reinterpret_cast<LPARAM>(::GetDlgItem(
                                                                            page, app::kPrefsFoldersButton)));
                                                         // The click was sent synchronously, so the
                                                         // sub-dialog has closed by now and its container
                                                         // should accept input again.
                                                         enabledAfter_ = ::IsWindowEnabled(::GetParent(page));
                                                     }),
                                                     DialogStep::Press(button)});
        app::PrefsViewSettings settings;
        return app::DlgPreferencesRun(&settings, nullptr);
    }
    // Adapts the C-style getters, which fill a buffer and return nonzero on success. A failure
    // comes back as an empty string.
    static std::string Folder(int (*get)(char*)) {
        char text[MAX_PATH + 1] = {};
        return get(text) ? text : "";
    }
    // Moving the focus makes the edit that loses it send EN_KILLFOCUS, the moment at which the
    // folder check is expected.
    static void MoveFocus(HWND dialog, int to) { ::SetFocus(::GetDlgItem(dialog, to)); }

    std::vector<int> messages_;
    std::filesystem::path root_;
    std::string startFolder_;
    bool enabledAfter_ = false;
};

TEST_F(PrefsFolders, OkHandsBothFoldersToThePageWhichWritesThemOnlyWhenApplied) {
    const std::string program = (root_ / "program").string(), work = (root_ / "work").string();
    std::string shownProgram, shownWork;
    bool containerDisabled = false;
    // Used for two runs. The steps capture the locals by reference, so the second run overwrites
    // the texts seen in the first, and those must be checked before it starts.
    const std::vector<DialogStep> edit = {
        DialogStep::Run([&](HWND d) {
            char text[MAX_PATH + 1] = {};
            ::GetDlgItemTextA(d, app::kFoldersProgramEdit, text, sizeof text);
            shownProgram = text;
            ::GetDlgItemTextA(d, app::kFoldersWorkEdit, text, sizeof text);
            shownWork = text;
            // Two parents up from the sub-dialog is the preferences container, which must not take
            // input meanwhile.
            containerDisabled = !::IsWindowEnabled(::GetParent(::GetParent(d)));
        }),
        DialogStep::SetText(app::kFoldersProgramEdit, program), DialogStep::SetText(app::kFoldersWorkEdit, work),
        DialogStep::Press(IDOK)};
    const std::string programBefore = Folder(app::AppGetProgramFolder), workBefore = Folder(app::FileGetWorkDirectory);
    // Cancel of the preferences: the sub-dialog's OK reached the page only.
    EXPECT_EQ(RunFolders(edit, IDCANCEL), IDCANCEL);
    EXPECT_EQ(shownProgram, programBefore);
    EXPECT_EQ(shownWork, workBefore);
    EXPECT_TRUE(containerDisabled);
    EXPECT_TRUE(enabledAfter_);
    EXPECT_EQ(Folder(app::AppGetProgramFolder), programBefore);
    EXPECT_EQ(Folder(app::FileGetWorkDirectory), workBefore);
    // OK of the preferences writes both (each given its trailing separator).
    EXPECT_EQ(RunFolders(edit, IDOK), 1);
    // The two setters end a path differently: the program folder gets a backslash and the work
    // folder a slash.
    EXPECT_EQ(Folder(app::AppGetProgramFolder), program + "\\");
    EXPECT_EQ(Folder(app::FileGetWorkDirectory), work + "/");
    // The sub-dialog's Cancel leaves the page's texts as they were.
    const std::vector<DialogStep> abandon = {DialogStep::SetText(app::kFoldersWorkEdit, program),
                                             DialogStep::Press(IDCANCEL)};
    // The preferences end with OK, so the page does write its folders. The work folder stays the
    // same only because the abandoned text never reached the page.
    EXPECT_EQ(RunFolders(abandon, IDOK), 1);
    EXPECT_EQ(Folder(app::FileGetWorkDirectory), work + "/");
    EXPECT_TRUE(messages_.empty());
}

TEST_F(PrefsFolders, AMissingFolderIsReportedWhenItsEditLosesTheFocusAndTakesItBack) {
    // SetUp creates only "program" and "work", so this path does not exist.
    const std::string missing = (root_ / "missing").string();
    HWND focusAfter = nullptr, workEdit = nullptr;
    std::vector<int> afterLeaving, afterOk;
    const std::vector<DialogStep> steps = {
        DialogStep::SetText(app::kFoldersWorkEdit, missing + "/"), DialogStep::Run([&](HWND d) {
            workEdit = ::GetDlgItem(d, app::kFoldersWorkEdit);
            // The work edit must hold the focus before it can lose it; the second move triggers
            // the check.
            MoveFocus(d, app::kFoldersWorkEdit);
            MoveFocus(d, app::kFoldersProgramEdit);
            focusAfter = ::GetFocus();
            // A copy of the list at this point, so that the message caused by OK can be told apart
            // from the one caused by leaving the edit.
            afterLeaving = messages_;
            // OK with the focus in the bad edit keeps the dialog open.
            ::SendMessageA(d, WM_COMMAND, IDOK, 0);
            afterOk = messages_;
            EXPECT_TRUE(::IsWindow(d));
        }),
        DialogStep::Press(IDCANCEL)};
    EXPECT_EQ(RunFolders(steps, IDCANCEL), IDCANCEL);
    EXPECT_EQ(afterLeaving, std::vector<int>{-9846});
    // The focus was sent to the program edit but must end up back in the edit with the bad text.
    EXPECT_EQ(focusAfter, workEdit);
    // One message for leaving the edit and one more for OK.
    EXPECT_EQ(afterOk, (std::vector<int>{-9846, -9846}));
}

TEST_F(PrefsFolders, CancelWithABadTextInTheFocusedEditShowsNothing) {
    const std::string missing = (root_ / "missing").string();
    const std::vector<DialogStep> steps = {
        DialogStep::SetText(app::kFoldersProgramEdit, missing), DialogStep::Run([&](HWND d) {
            MoveFocus(d, app::kFoldersProgramEdit);
            // A click on Cancel takes the focus first.
            MoveFocus(d, IDCANCEL);
        }),
        DialogStep::Press(IDCANCEL)};
    EXPECT_EQ(RunFolders(steps, IDCANCEL), IDCANCEL);
    // The text names a missing folder, yet moving the focus to the Cancel button must not report
    // it; otherwise the user could not leave without a message.
    EXPECT_TRUE(messages_.empty());
}

TEST_F(PrefsFolders, AMountPointRootKeepsItsSlashAndBecomesTheCurrentFolder) {
    // The expectation holds only where the root counts as a fixed drive, so other machines skip
    // the test.
    if (::GetDriveTypeA("/") != DRIVE_FIXED) GTEST_SKIP() << "the root here is not a fixed drive";
    const std::vector<DialogStep> steps = {DialogStep::SetText(app::kFoldersProgramEdit, "/"),
                                           DialogStep::Run([&](HWND d) {
                                               MoveFocus(d, app::kFoldersProgramEdit);
                                               MoveFocus(d, app::kFoldersWorkEdit);
                                           }),
                                           DialogStep::Press(IDCANCEL)};
    // Both dialogs are cancelled, so the change of current folder seen below comes from leaving
    // the edit and not from an OK.
    EXPECT_EQ(RunFolders(steps, IDCANCEL), IDCANCEL);
    char here[4096] = {};
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    // A lone slash is also the trailing separator. Cutting it off would leave an empty path, so
    // reaching "/" shows that it was kept.
    EXPECT_STREQ(here, "/");
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
