// The Password and Database pages of the preferences dialog over a document
// whose dBASE tables are open through the real engine and dBASE plug-in;
// the files interface (asking for a password again, the stored form) is a
// recording fake.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app_state.h"
#include "dialog_kit.h"
#include "document_records.h"
#include "driver_interface.h"
#include "engine_fixture.h"
#include "message_box.h"
#include "neighbours.h"
#include "password_mask.h"
#include "platform/afx/afxwin.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "prefs_dialog.h"
#include "prefs_table_pages.h"
#include "private_set.h"
#include "qengine.h"
#include "rec_pos.h"
#include "schema.h"
#include "sort_list.h"
#include "table_helpers.h"
#include "table_open.h"
#include "VLMRES_ids.h"
#include "view_context.h"
#include "view_data_state.h"
#include "vlmrexpr.h"

namespace {

using platform::DialogStep;
using namespace docopen_test;
namespace fs = std::filesystem;

// Indexes into the dialog state's pages array when a view is present. Without a view the array is
// laid out differently, so these hold only after MakeDocument has set the current view.
constexpr int kSort = 1, kPassword = 2, kDatabase = 3;

// Asks nothing: the answer to "type it again" is set by the test.
class FakeFiles : public app::FilesServices {
public:
    bool confirm = true;
    std::vector<std::string> asked;
    // Encodes with the same function and mask as Stored, so what reaches the engine can be
    // compared byte for byte. The buffer comes from the program's own allocator, as the caller
    // receives it as a raw pointer.
    uint8_t* AccessEncodePassword(const char* text) override {
        auto* out = static_cast<uint8_t*>(app::MemAllocZeroed(kPasswordStoredSize));
        PasswordStoredForm(text, kPasswordMaskDefault, out);
        return out;
    }
    // Records the text before answering, so a test can check both that the question came and which
    // password it was about.
    bool PasswordDialogVerify(const char* expected) override {
        asked.push_back(expected);
        return confirm;
    }
};

// The current layout's main table, as the views would answer it.
class FakeViews : public app::ViewsServices {
public:
    // Table 1 counts as the main table, which is why changes to its sort return kPrefsRefreshView
    // while the same changes to table 2 return 1.
    uint16_t mainTable = 1;
    uint16_t LayoutMainTable(HGLOBAL) override { return mainTable; }
};

// The stored form starts with a length byte, followed by the encoded characters. For "design" byte
// 0 is 6 and bytes 1 to 6 hold the text, which is how the document password checks take it apart.
std::vector<uint8_t> Stored(const char* text) {
    std::vector<uint8_t> v(kPasswordStoredSize);
    PasswordStoredForm(text, kPasswordMaskDefault, v.data());
    return v;
}

class PrefsTablePages : public OpenThroughEngine {
protected:
    void SetUp() override {
        OpenThroughEngine::SetUp();
        // A skip or fatal assertion in the base SetUp returns only from that function, so it has
        // to be tested here before the rest is set up.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        ASSERT_NE(app::App().mainWindow, nullptr);
        // Starts from a copy of the installed services, so that only files and views are replaced
        // and the other services stay as the base fixture left them.
        app::Neighbours n = app::Neighbour();
        n.files = &files_;
        n.views = &views_;
        app::InstallNeighbours(n);
    }
    void TearDown() override {
        // The view's state goes first, while the document it was created for still exists. The
        // current view is then cleared before the document is destroyed, so that it does not keep
        // a pointer to a freed record.
        foundsets::ViewDataStateRelease(&standIn_);
        foundsets::SetPrivateTablesFree(nullptr);
        app::CurrentView() = app::CurrentViewContext{};
        if (doc_) DocCloseAndDestroy(doc_);
        CWnd::DeleteTempMap();
        OpenThroughEngine::TearDown();
    }
    // A document over data/a/ORDERS.DBF (table 1) and data/b/ORDERS.DBF
    // (table 2), both open, as the current view's document.
    void MakeDocument() {
        doc_ = schema::DocCreate("prefs", 0);
        ASSERT_NE(doc_, nullptr);
        // One append is enough for two tables, as the new document already comes with its first;
        // the loop below fills both.
        schema::DocAppendTable(doc_);
        const char* folders[2] = {"/a/ORDERS.DBF", "/b/ORDERS.DBF"};
        for (uint16_t i = 1; i <= 2; ++i) {
            TableRecord* t = schema::DocGetTable(doc_, i);
            std::snprintf(t->fileName, sizeof t->fileName, "%s", (data + folders[i - 1]).c_str());
            // Both files are called ORDERS.DBF, so the display names ORDERS1 and ORDERS2 are what
            // tells the tables apart in the page's lists. ChooseSortTable searches for exactly
            // these names.
            std::snprintf(t->displayName, sizeof t->displayName, "ORDERS%d", i);
            t->dataSourceType = kTypeCodeDbase3;
            OpenContext context;
            context.documentPath = data + "/a/PREFS.VLM";
            uint32_t access = 0;
            int differs = 0;
            ASSERT_EQ(DocOpenDocTable(doc_, i, &access, &differs, context, 0), 0) << i;
        }
        // Only the address of standIn_ matters: it serves as a non-null handle for view and
        // layout. The same address is the key under which a test creates the view's data state and
        // TearDown releases it.
        app::CurrentView().view = &standIn_;
        app::CurrentView().layout = &standIn_;
        app::CurrentView().document = doc_;
    }
    TableRecord* Table(uint16_t i) const { return schema::DocGetTable(doc_, i); }
    std::vector<uint8_t> EnginePassword(uint16_t i, SlotWord which) const {
        // The engine gets a buffer of the full password size, but only the first
        // kPasswordStoredSize bytes are returned, so that the result has the same length as
        // Stored's. Selector 2 reads the password set through the write password edit.
        uint8_t value[kTablePasswordMax] = {};
        // The engine takes the buffer's address as an integer word, hence the cast of a pointer to
        // SlotWord.
        EXPECT_EQ(XGetPassword(Table(i)->engineTable, which, reinterpret_cast<SlotWord>(value)), 0);
        return std::vector<uint8_t>(value, value + kPasswordStoredSize);
    }
    static HWND Page(int index) { return app::PrefsCurrentState()->pages[index]; }
    // The child window now shown inside a page, as opposed to the page itself. Any index other
    // than kPassword gives the database page's child.
    static HWND Shown(int index) {
        app::PrefsDialogState* s = app::PrefsCurrentState();
        return index == kPassword ? s->passwordPage.shown : s->databasePage.shown;
    }
    // As the user typing into an edit.
    static void Type(HWND page, int edit, const char* text) {
        // Setting the text from code leaves the edit's modified flag clear, so the flag is set by
        // hand afterwards. The change notification comes last, when the page can already see both
        // the new text and the flag.
        HWND control = ::GetDlgItem(page, edit);
        ::SetWindowTextA(control, text);
        ::SendMessageA(control, EM_SETMODIFY, TRUE, 0);
        ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(edit, EN_CHANGE), reinterpret_cast<LPARAM>(control));
    }
    // CheckDlgButton changes the mark without notifying the parent, so the click is sent
    // separately. The mark must be set first because the page's handler may read it.
    static void Click(HWND page, int id, bool on) {
        ::CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
        ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(page, id)));
    }
    // CB_SETCURSEL does not send CBN_SELCHANGE, so without the second message the page would go on
    // showing the previous table. The index is a zero-based row: 1 picks the second table listed.
    static void ChooseTable(HWND page, int index) {
        HWND combo = ::GetDlgItem(page, app::kPrefsTableCombo);
        ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(app::kPrefsTableCombo, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(combo));
    }
    static bool On(HWND page, int id) { return ::IsDlgButtonChecked(page, id) == BST_CHECKED; }
    static bool Enabled(HWND page, int id) { return ::IsWindowEnabled(::GetDlgItem(page, id)); }
    // Returns at most 63 characters, which is ample for the short passwords used here.
    static std::string Text(HWND page, int id) {
        char text[64] = {};
        ::GetDlgItemTextA(page, id, text, sizeof text);
        return text;
    }
    // Queues the steps, then runs the dialog to its end. The result is IDCANCEL after Cancel, 1
    // after a plain OK, and kPrefsRefreshView when OK also calls for the view to be redrawn. Steps
    // may capture the caller's locals by reference, as they run before this returns.
    uint16_t Run(std::vector<DialogStep> steps) {
        platform::AnswerDialog(app::kPrefsTemplate, std::move(steps));
        app::PrefsViewSettings settings;
        uint16_t options = 0;
        return app::DlgPreferencesRun(&settings, &options);
    }

    // The installed services point at these two fakes, so each test's SetUp has to install its own
    // pair.
    FakeFiles files_;
    FakeViews views_;
    DocumentRecord* doc_ = nullptr;
    int standIn_ = 0;
};

TEST_F(PrefsTablePages, WithAViewThePageListHoldsTheTablePagesAndThePrivilegesDialogStartsOnPassword) {
    MakeDocument();
    std::vector<std::string> labels;
    // The starting values of these results differ from the expected ones, so a step that did not
    // run makes the test fail.
    int shownFirst = -1;
    bool privilegesEnabled = true;
    ::SetPropA(app::App().mainWindow, "FSPrivsActive", reinterpret_cast<HANDLE>(1));
    // The property set on the main window is what makes the dialog open on the Password page with
    // its Privileges button disabled. It is removed after the run so that it does not affect later
    // dialogs on the same window.
    EXPECT_EQ(Run({DialogStep::Run([&](HWND d) {
                       char text[256];
                       for (int i = 0; i < 5; ++i) {
                           ::SendDlgItemMessageA(d, app::kPrefsPageList, LB_GETTEXT, static_cast<WPARAM>(i),
                                                 reinterpret_cast<LPARAM>(text));
                           labels.push_back(text);
                       }
                       shownFirst = app::PrefsCurrentState()->currentPage;
                       privilegesEnabled = Enabled(Page(kPassword), app::kPrefsPrivilegesButton);
                   }),
                   DialogStep::Press(IDCANCEL)}),
              IDCANCEL);
    ::RemovePropA(app::App().mainWindow, "FSPrivsActive");
    // The list order matches the page indexes: entry 2 is the Password page, the one expected to
    // be shown first.
    EXPECT_EQ(labels, (std::vector<std::string>{app::UtilLoadText(754), app::UtilLoadText(666), app::UtilLoadText(667),
                                                app::UtilLoadText(753), app::UtilLoadText(752)}));
    EXPECT_EQ(shownFirst, kPassword);
    EXPECT_FALSE(privilegesEnabled);
}

TEST_F(PrefsTablePages, OkStoresAConfirmedWritePasswordAndTheDocumentPasswordCancelLeavesThem) {
    MakeDocument();
    // A table without a password reads back as all zero bytes, length byte included.
    const std::vector<uint8_t> none(kPasswordStoredSize, 0);
    // Cancel after typing: nothing reaches the tables or the document.
    EXPECT_EQ(Run({DialogStep::Run([&](HWND) { Type(Page(kPassword), app::kPrefsWritePasswordEdit, "secret"); }),
                   DialogStep::Press(IDCANCEL)}),
              IDCANCEL);
    EXPECT_EQ(EnginePassword(1, 2), none);
    EXPECT_EQ(doc_->passwordLength, 0);

    bool checkedByTyping = false;
    EXPECT_EQ(Run({DialogStep::Run([&](HWND) {
                       Type(Page(kPassword), app::kPrefsWritePasswordEdit, "secret");
                       // Nothing clicks the check box in this step; typing into the edit alone has
                       // to turn it on.
                       checkedByTyping = On(Page(kPassword), app::kPrefsWriteCheck);
                   }),
                   DialogStep::Press(IDOK)}),
              1);
    EXPECT_TRUE(checkedByTyping);
    EXPECT_EQ(files_.asked, std::vector<std::string>{"secret"});
    // Table 1 is the one chosen when the page opens, so the password goes there and table 2 must
    // stay without one.
    EXPECT_EQ(EnginePassword(1, 2), Stored("secret"));
    EXPECT_EQ(EnginePassword(2, 2), none);

    // The edit shows a stand-in for the stored password, never its text.
    std::string shown;
    EXPECT_EQ(Run({DialogStep::Run([&](HWND) {
                       shown = Text(Page(kPassword), app::kPrefsWritePasswordEdit);
                       Type(Page(kPassword), app::kPrefsDocPasswordEdit, "design");
                   }),
                   DialogStep::Press(IDOK)}),
              1);
    // Eight blanks appear although "secret" has six characters, so the edit does not give away the
    // length either.
    EXPECT_EQ(shown, "        ");
    ASSERT_EQ(doc_->passwordLength, 6);
    const std::vector<uint8_t> design = Stored("design");
    // The document keeps length and characters apart: 6 goes to passwordLength, and bytes 1 to 6
    // of the stored form go to password without the length byte.
    EXPECT_EQ(std::vector<uint8_t>(doc_->password, doc_->password + 6),
              std::vector<uint8_t>(design.begin() + 1, design.begin() + 7));
    EXPECT_NE(doc_->changedFlags & 1, 0);
    // The blanks in the write password edit were not modified in this run, so OK must not take
    // them for a new password.
    EXPECT_EQ(EnginePassword(1, 2), Stored("secret"));
}

TEST_F(PrefsTablePages, AnUnconfirmedPasswordRefusesOkAndKeepsTheEdit) {
    MakeDocument();
    // With the repeat refused, OK must leave the dialog open. The later steps therefore act on the
    // same dialog, and the final Cancel is what ends the run.
    files_.confirm = false;
    bool stillOpen = false, focusOnEdit = false;
    std::string after;
    EXPECT_EQ(Run({DialogStep::Run([&](HWND) { Type(Page(kPassword), app::kPrefsWritePasswordEdit, "secret"); }),
                   DialogStep::Press(IDOK), DialogStep::Run([&](HWND d) {
                       stillOpen = ::IsWindow(d);
                       // Messages still queued after the refused OK are handled first, so that the
                       // focus is read once it has settled.
                       platform::PumpPendingMessages();
                       focusOnEdit = ::GetFocus() == ::GetDlgItem(Page(kPassword), app::kPrefsWritePasswordEdit);
                       after = Text(Page(kPassword), app::kPrefsWritePasswordEdit);
                   }),
                   DialogStep::Press(IDCANCEL)}),
              IDCANCEL);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(focusOnEdit);
    // The edit keeps the focus but loses its text, so the password has to be typed anew.
    EXPECT_EQ(after, "");
    EXPECT_EQ(files_.asked.size(), 1u);
    EXPECT_EQ(EnginePassword(1, 2), std::vector<uint8_t>(kPasswordStoredSize, 0));
}

TEST_F(PrefsTablePages, ReadProtectionFollowsWriteProtectionAndAnEmptyReadPasswordIsMarked) {
    MakeDocument();
    // The flags start at the opposite of what is expected, so that a check the step never reached
    // cannot pass.
    struct Seen {
        bool readEnabledWithoutWrite = true, readEnabledWithWrite = false, readOffAfterUncheck = false;
        bool readEnabledAfterUncheck = true;
        uint8_t readLength = 0;
    } seen;
    EXPECT_EQ(Run({DialogStep::Run([&](HWND) {
                       HWND p = Page(kPassword);
                       // 191 checked over an empty edit, no stored password: 192 stays off.
                       Click(p, app::kPrefsWriteCheck, true);
                       // A checked write box is not enough by itself: read protection becomes
                       // available only once there is a write password.
                       seen.readEnabledWithoutWrite = Enabled(p, app::kPrefsReadCheck);
                       Type(p, app::kPrefsWritePasswordEdit, "secret");
                       Click(p, app::kPrefsWriteCheck, true);
                       seen.readEnabledWithWrite = Enabled(p, app::kPrefsReadCheck) &&
                                                   Enabled(p, app::kPrefsReadPasswordEdit);
                       Click(p, app::kPrefsReadCheck, true);
                       // The chosen table's settings are kept when another is chosen.
                       ChooseTable(p, 1);
                       // Choosing the second table saves the first one's controls into entries[0].
                       // The read box was checked with nothing typed, so the length byte carries
                       // the empty-password mark instead of a count.
                       seen.readLength = app::PrefsCurrentState()->passwordPage.entries[0].readPassword[0];
                       Click(p, app::kPrefsWriteCheck, false);
                       seen.readOffAfterUncheck = !On(p, app::kPrefsReadCheck);
                       seen.readEnabledAfterUncheck = Enabled(p, app::kPrefsReadCheck) ||
                                                      Enabled(p, app::kPrefsReadPasswordEdit);
                   }),
                   DialogStep::Press(IDCANCEL)}),
              IDCANCEL);
    EXPECT_FALSE(seen.readEnabledWithoutWrite);
    EXPECT_TRUE(seen.readEnabledWithWrite);
    EXPECT_EQ(seen.readLength, app::kPrefsEmptyPasswordMark);
    EXPECT_TRUE(seen.readOffAfterUncheck);
    EXPECT_FALSE(seen.readEnabledAfterUncheck);
}

TEST_F(PrefsTablePages, OneOkAppliesThePasswordsOfTwoTables) {
    MakeDocument();
    EXPECT_EQ(Run({DialogStep::Run([&](HWND) {
                       HWND p = Page(kPassword);
                       Type(p, app::kPrefsWritePasswordEdit, "first");
                       // Choosing the other table confirms the changed edit first.
                       ASSERT_EQ(app::PrefsCheckPassword(&app::PrefsCurrentState()->passwordPage), 1);
                       ChooseTable(p, 1);
                       // The second table has no password, so its edit must come up empty and not
                       // carry over the text typed for the first.
                       EXPECT_EQ(Text(p, app::kPrefsWritePasswordEdit), "");
                       Type(p, app::kPrefsWritePasswordEdit, "second");
                   }),
                   DialogStep::Press(IDOK)}),
              1);
    // Both passwords arrive with one OK, which shows that the page keeps an entry for each table
    // and does not apply just the table on display.
    EXPECT_EQ(EnginePassword(1, 2), Stored("first"));
    EXPECT_EQ(EnginePassword(2, 2), Stored("second"));
}

TEST_F(PrefsTablePages, WithoutPasswordCapableTablesThePasswordControlsAreEmptyAndDisabled) {
    MakeDocument();
    // Only the recorded type changes; the tables stay open in the engine as dBASE. The page must
    // therefore go by dataSourceType when it decides whether passwords are possible.
    for (uint16_t i = 1; i <= 2; ++i) Table(i)->dataSourceType = kTypeCodeDelimitedText;
    bool anyEnabled = true, anyChecked = true;
    EXPECT_EQ(Run({DialogStep::Run([&](HWND) {
                       HWND p = Page(kPassword);
                       // Both flags are true until this step clears them, so the test fails if the
                       // step is never run. From here on one enabled or checked control on either
                       // table turns them back on.
                       anyEnabled = anyChecked = false;
                       for (int table : {0, 1}) {
                           ChooseTable(p, table);
                           for (int id : {app::kPrefsReadCheck, app::kPrefsWriteCheck, app::kPrefsReadPasswordEdit,
                                          app::kPrefsWritePasswordEdit})
                               anyEnabled = anyEnabled || Enabled(p, id);
                           anyChecked = anyChecked || On(p, app::kPrefsReadCheck) || On(p, app::kPrefsWriteCheck);
                       }
                   }),
                   DialogStep::Press(IDOK)}),
              1);
    EXPECT_FALSE(anyEnabled);
    EXPECT_FALSE(anyChecked);
}

TEST_F(PrefsTablePages, TheDocumentPasswordIsOnlyForThoseWhoMayChangeTheDesign) {
    MakeDocument();
    app::Neighbours n = app::Neighbour();
    // Reports a design password whenever the document has one, and the design as locked
    // throughout. That is the combination under which the document password may not be edited.
    class Locked : public app::PrivilegeServices {
    public:
        bool HasDesignPassword(DocumentRecord* d) override { return d && d->passwordLength; }
        bool DesignUnlocked(DocumentRecord*) override { return false; }
    } locked;
    n.privileges = &locked;
    app::InstallNeighbours(n);
    const std::vector<uint8_t> design = Stored("design");
    // Puts the password straight into the document in its split form, length first and characters
    // after, as if it had been set in an earlier run.
    doc_->passwordLength = design[0];
    std::memcpy(doc_->password, design.data() + 1, 16);
    bool editable = true;
    EXPECT_EQ(Run({DialogStep::Run([&](HWND) {
                       HWND p = Page(kPassword);
                       editable = Enabled(p, app::kPrefsDocPasswordEdit) || Enabled(p, app::kPrefsDocPasswordCheck);
                       // The message reaches the page even though the box is disabled, so this
                       // also checks that OK itself leaves the password alone and does not rely on
                       // the control being out of reach.
                       Click(p, app::kPrefsDocPasswordCheck, false);
                   }),
                   DialogStep::Press(IDOK)}),
              1);
    EXPECT_FALSE(editable);
    EXPECT_EQ(doc_->passwordLength, design[0]);
    EXPECT_EQ(doc_->accessFlags & 1u, 0u);
}

TEST_F(PrefsTablePages, TheDatabasePagesSharedFlagReachesTheTableAndItsAlias) {
    MakeDocument();
    // Table 2 is an alias of table 1.
    Table(1)->tableFlags = 0x0100;
    // The same flag on both records is what ties them together here; the page then lists one entry
    // and has to update both.
    Table(2)->tableFlags = 0x0100;
    bool subPageShown = false, sharedShown = true;
    size_t comboItems = 0;
    EXPECT_EQ(Run({DialogStep::Run([&](HWND) {
                       HWND sub = Shown(kDatabase);
                       // The shown child has to lie inside the Database page and contain the
                       // compact button, which identifies it as the child meant for this kind of
                       // table.
                       subPageShown = sub && ::IsChild(Page(kDatabase), sub) && ::GetDlgItem(sub, app::kPrefsCompactButton);
                       comboItems = static_cast<size_t>(
                           ::SendDlgItemMessageA(Page(kDatabase), app::kPrefsTableCombo, CB_GETCOUNT, 0, 0));
                       sharedShown = On(sub, app::kPrefsSharedCheck);
                       Click(sub, app::kPrefsSharedCheck, true);
                   }),
                   DialogStep::Press(IDOK)}),
              1);
    EXPECT_TRUE(subPageShown);
    EXPECT_EQ(comboItems, 1u);  // the alias is listed under its head
    EXPECT_FALSE(sharedShown);
    // OK adds bit 0 and keeps the alias flag: 0x0100 becomes 0x0101 in both records.
    EXPECT_EQ(Table(1)->tableFlags, 0x0101);
    EXPECT_EQ(Table(2)->tableFlags, 0x0101);
    EXPECT_NE(doc_->changedFlags & 1, 0);
}

TEST_F(PrefsTablePages, CompactionRequestedOnTheDatabasePageRunsAtOkAndAsksForARedraw) {
    MakeDocument();
    // The count is read again after the compaction.
    Table(1)->recordCount = -7;
    bool offered = false, disabledAfter = false;
    EXPECT_EQ(Run({DialogStep::Run([&](HWND) {
                       HWND sub = Shown(kDatabase);
                       offered = Enabled(sub, app::kPrefsCompactButton);
                       ::SendMessageA(sub, WM_COMMAND, MAKEWPARAM(app::kPrefsCompactButton, BN_CLICKED),
                                      reinterpret_cast<LPARAM>(::GetDlgItem(sub, app::kPrefsCompactButton)));
                       // The click only notes the request and disables the button, which prevents
                       // a second request; the work waits for OK.
                       disabledAfter = !Enabled(sub, app::kPrefsCompactButton);
                   }),
                   DialogStep::Press(IDOK)}),
              app::kPrefsRefreshView);
    EXPECT_TRUE(offered);
    EXPECT_TRUE(disabledAfter);
    EXPECT_EQ(Table(1)->recordCount, 3);
}

// The Sort order page as the user works it: the table chosen in 101, a
// field of list 102 moved over by 111, or the keys cleared by 110.
void ChooseSortTable(HWND page, uint16_t table) {
    // Looks the table up by display name, so it does not depend on the order of the list. If no
    // row matches, nothing is selected and the page stays on its current table.
    HWND combo = ::GetDlgItem(page, IDC_SORT_TABLE);
    for (LRESULT i = 0, n = ::SendMessageA(combo, CB_GETCOUNT, 0, 0); i < n; ++i) {
        char name[64] = {};
        ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name));
        if (std::string(name) != "ORDERS" + std::to_string(table)) continue;
        ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_SORT_TABLE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    }
}
void AddFirstField(HWND page) {
    // The selection notice goes out before the Add click, so that the page knows a field is
    // chosen. Row 0 is the table's first field, which the tests check as MakeFieldId(table, 1).
    HWND list = ::GetDlgItem(page, IDC_SORT_OFFERED);
    ::SendMessageA(list, LB_SETCURSEL, 0, 0);
    ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_SORT_OFFERED, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_SORT_ADD, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(page, IDC_SORT_ADD)));
}
void ClearKeys(HWND page) {
    ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_SORT_CLEAR, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(page, IDC_SORT_CLEAR)));
}

// Every file of a folder with its bytes and its time.
struct FileState {
    std::string bytes;
    fs::file_time_type time;
    // Compares bytes and time together, so a file rewritten with identical contents still counts
    // as touched.
    bool operator==(const FileState&) const = default;
};
// Keyed by file name, so two snapshots compare equal whatever order the directory is read in, and
// a file added or removed makes them differ.
std::map<std::string, FileState> Folder(const std::string& path) {
    std::map<std::string, FileState> files;
    for (const auto& entry : fs::directory_iterator(path)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] = {std::string(std::istreambuf_iterator<char>(in), {}),
                                                   fs::last_write_time(entry.path())};
    }
    return files;
}

// The runs build on one another through the same document: each begins with the sorts that the one
// before left behind, so their order matters.
TEST_F(PrefsTablePages, TheSortPageSetsDefaultSortsAndOnlyTheMainTablesChangeAsksForARedraw) {
    MakeDocument();
    // A key on the main table: its sort, compiled keys and index, and a redraw.
    EXPECT_EQ(Run({DialogStep::Run([&](HWND) { AddFirstField(Page(kSort)); }), DialogStep::Press(IDOK)}),
              app::kPrefsRefreshView);
    ASSERT_NE(Table(1)->defaultSort, nullptr);
    EXPECT_EQ(sorts::SortListKeyCount(Table(1)->defaultSort), 1u);
    EXPECT_EQ(sorts::SortListKeyField(Table(1)->defaultSort, 0), MakeFieldId(1, 1));
    ASSERT_NE(Table(1)->sortKeys, nullptr);
    // The recorded size must agree with the size computed from the compiled keys themselves.
    EXPECT_EQ(Table(1)->sortKeysSize, exprSizeS(Table(1)->sortKeys));
    EXPECT_NE(Table(1)->sortIndex, 0);
    EXPECT_EQ(Table(2)->defaultSort, nullptr);
    // The pointer and the index number are kept to show that later runs leave the very same
    // objects in place, not equal ones made anew.
    const ExpressionList* mainSort = Table(1)->defaultSort;
    const int32_t mainIndex = Table(1)->sortIndex;

    // Nothing changed: no index is deleted or built, no file touched.
    const auto before = Folder(data + "/a");
    // Lets the clock move past the file system's time step; otherwise a rewrite right after the
    // snapshot could carry the same time and go unnoticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Run({DialogStep::Press(IDOK)}), 1);
    EXPECT_EQ(Folder(data + "/a"), before);
    EXPECT_EQ(Table(1)->defaultSort, mainSort);
    EXPECT_EQ(Table(1)->sortIndex, mainIndex);

    // Another table's sort: set, with no redraw; the main table's stays.
    EXPECT_EQ(Run({DialogStep::Run([&](HWND) { ChooseSortTable(Page(kSort), 2); }),
                   DialogStep::Run([&](HWND) { AddFirstField(Page(kSort)); }), DialogStep::Press(IDOK)}),
              1);
    ASSERT_NE(Table(2)->defaultSort, nullptr);
    EXPECT_EQ(sorts::SortListKeyField(Table(2)->defaultSort, 0), MakeFieldId(2, 1));
    EXPECT_NE(Table(2)->sortIndex, 0);
    EXPECT_EQ(Table(1)->defaultSort, mainSort);
    EXPECT_EQ(Table(1)->sortIndex, mainIndex);

    // Cancel after clearing keeps the sort.
    EXPECT_EQ(Run({DialogStep::Run([&](HWND) { ClearKeys(Page(kSort)); }), DialogStep::Press(IDCANCEL)}), IDCANCEL);
    EXPECT_EQ(Table(1)->defaultSort, mainSort);

    // The main table's sort emptied: it goes with its keys and index.
    EXPECT_EQ(Run({DialogStep::Run([&](HWND) { ClearKeys(Page(kSort)); }), DialogStep::Press(IDOK)}),
              app::kPrefsRefreshView);
    EXPECT_EQ(Table(1)->defaultSort, nullptr);
    EXPECT_EQ(Table(1)->sortKeys, nullptr);
    EXPECT_EQ(Table(1)->sortKeysSize, 0u);
    EXPECT_EQ(Table(1)->sortIndex, 0);
    // Emptying the main table's sort must not reach the sort set for table 2.
    EXPECT_NE(Table(2)->defaultSort, nullptr);

    // Another table's sort emptied: no redraw.
    EXPECT_EQ(Run({DialogStep::Run([&](HWND) { ChooseSortTable(Page(kSort), 2); }),
                   DialogStep::Run([&](HWND) { ClearKeys(Page(kSort)); }), DialogStep::Press(IDOK)}),
              1);
    EXPECT_EQ(Table(2)->defaultSort, nullptr);
    EXPECT_EQ(Table(2)->sortIndex, 0);
}

TEST_F(PrefsTablePages, TheDialogWorksOnTheViewsPrivateTablesAndAMainSortChangeMarksTheViewForARefresh) {
    MakeDocument();
    // Puts in place the functions for private table sets; TearDown takes the free function out
    // again after the view's state has been released.
    tables::InstallPrivateTableSets();
    // Created under the same address that MakeDocument gave the current view, which is how the
    // dialog's changes can find their way to this state.
    foundsets::ViewDataState* state = foundsets::ViewDataStateCreate(&standIn_, doc_, 1, 0);
    ASSERT_NE(state, nullptr);
    // A new sort of the main table: the view makes its records again.
    state->flags = 0;
    EXPECT_EQ(Run({DialogStep::Run([&](HWND) { AddFirstField(Page(kSort)); }), DialogStep::Press(IDOK)}),
              app::kPrefsRefreshView);
    EXPECT_EQ(state->flags & foundsets::kStateRefresh, foundsets::kStateRefresh);
    // Cleared again, so that a refresh bit found after the next run can only come from that run,
    // which changes nothing.
    state->flags = 0;
    EXPECT_EQ(Run({DialogStep::Press(IDOK)}), 1);
    EXPECT_EQ(state->flags & foundsets::kStateRefresh, 0);

    // A view with a private set: its tables while the dialog runs, the
    // document's own afterwards.
    TableRecord* own = Table(1);
    // The document's record positions must be there before the private set is made from the view's
    // state.
    ASSERT_NE(app::DocLayoutRecPosFor(doc_), nullptr);
    ASSERT_EQ(tables::PrivateSetMake(state, nullptr), 0);
    const auto* set = static_cast<const tables::PrivateTableSet*>(state->privateTables);
    ASSERT_NE(set, nullptr);
    const TableRecord* during = nullptr;
    // Reads the document's first table from inside the dialog, the one moment when the private
    // copy should stand in its place.
    EXPECT_EQ(Run({DialogStep::Run([&](HWND) { during = doc_->tables[0]; }), DialogStep::Press(IDCANCEL)}), IDCANCEL);
    EXPECT_EQ(during, set->copy);
    // The document's own record must be back after Cancel too, not just after OK.
    EXPECT_EQ(doc_->tables[0], own);
}

}  // namespace
