// The users dialog through the platform's scripted answers over a document
// record and the document's own users model: the default users, deleting,
// and the checks OK makes before the list is stored.
#include "core_fixture.h"

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "dialog_classes.h"
#include "dialog_kit.h"
#include "document_records.h"
#include "handle_list.h"
#include "platform/afx/afxwin.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "neighbours.h"
#include "privileges.h"
#include "user_editor.h"
#include "users_dialog.h"
#include "view_context.h"

using platform::DialogStep;

namespace {

// The stored form the fixture's lists use; asking again answers `confirm`.
class FakeFiles : public app::FilesServices {
public:
    bool confirm = true;
    // Each password text the dialog wants confirmed, in order of asking. A test reads from it both
    // which passwords were asked about and which never got that far.
    std::vector<std::string> asked;
    // Gives byte 0 the length and the bytes after it the characters XORed with 0xA5: "c3" becomes
    // 02 C6 96. The block comes zeroed, so the bytes past the text stay 0.
    uint8_t* AccessEncodePassword(const char* text) override {
        auto* out = static_cast<uint8_t*>(app::MemAllocZeroed(kStoredPasswordSize));
        const std::string t(text);
        out[0] = static_cast<uint8_t>(t.size());
        for (size_t i = 0; i < t.size() && i < 16; ++i) out[1 + i] = static_cast<uint8_t>(t[i] ^ 0xA5);
        return out;
    }
    bool PasswordDialogVerify(const char* expected) override {
        asked.push_back(expected);
        return confirm;
    }
};

// One row of a list for Store. The password is given here as plain text, and Store turns it into
// the stored form.
struct User {
    const char* name;
    uint32_t rights;
    const char* password;  // null: none
};

// Fixture for the dialog over doc_. A test fills doc_ with Store or leaves it without a list,
// scripts the answers with AnswerDialog, and then calls DlgPrivilegesRun. The answers must be
// registered first, because the call returns only when the dialog has ended.
class UsersDialog : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        AfxSetResourceHandle(app::App().resources);
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        MakeMainWindow();
        // The tests pass null to DlgPrivilegesRun, so the current view is what leads the dialog to
        // doc_.
        app::CurrentView().document = &doc_;
    }
    void TearDown() override {
        // Whatever list doc_ holds by now is freed here, be it the one from Store or one the
        // dialog put there. With no list this deletes null, which does nothing.
        delete DocPrivileges(&doc_);
        doc_.privileges = nullptr;
        // doc_ goes away with the fixture, so the global view must not keep pointing at it.
        app::CurrentView() = app::CurrentViewContext{};
        CWnd::DeleteTempMap();
        AfxSetResourceHandle(nullptr);
        CoreTest::TearDown();
    }
    // The document's stored list, opened by someone with every right;
    // passwords in their stored form.
    APrivileges* Store(const std::vector<User>& users) {
        // The list belongs to doc_ from here on and TearDown deletes it. The returned pointer is
        // for changing flags, entries or the current user before the dialog runs.
        auto* list = new APrivileges(&doc_);
        list->flags = kPrivFullRights;
        for (const User& u : users) {
            auto* e = new AUserEntry(u.name);
            e->rights = u.rights;
            // For a null password the block is skipped and the entry stays as its constructor made
            // it.
            if (u.password) {
                e->passwordLength = static_cast<uint8_t>(std::string(u.password).size());
                // This must be the same XOR as in FakeFiles, or a password typed in the editor
                // would not match a stored one. "b2" gives C7 97 in both places.
                for (uint8_t i = 0; i < e->passwordLength; ++i) e->password[i] = static_cast<uint8_t>(u.password[i] ^ 0xA5);
            }
            list->entries.push_back(e);
        }
        doc_.privileges = list;
        return list;
    }
    // Reads the names from the list box itself, in the order shown, so a test can compare what the
    // user sees with what Stored finds in the document.
    static std::vector<std::string> Names(HWND dialog) {
        std::vector<std::string> names;
        const LRESULT n = ::SendDlgItemMessageA(dialog, app::kUsersList, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            // LB_GETTEXT is told no buffer size, so a name in these tests must stay below 128
            // characters.
            char text[128] = {};
            ::SendDlgItemMessageA(dialog, app::kUsersList, LB_GETTEXT, static_cast<WPARAM>(i),
                                  reinterpret_cast<LPARAM>(text));
            names.push_back(text);
        }
        return names;
    }
    // A document without a list gives an empty vector, just as a list without entries would. Tests
    // that need to tell the two apart look at doc_.privileges.
    static std::vector<std::string> Stored(const DocumentRecord& doc) {
        std::vector<std::string> names;
        if (const APrivileges* list = DocPrivileges(&doc))
            for (const AUserEntry* e : list->entries) names.push_back(e->GetName());
        return names;
    }
    // Makes `items` the whole selection of the multiple-selection list: index -1 with FALSE first
    // clears every row. LB_SETSEL sent by a program raises no LBN_SELCHANGE, so the notification
    // is sent by hand at the end; without it the dialog would not learn of the new selection and
    // its buttons would keep their old state.
    static void Choose(HWND dialog, std::vector<int> items) {
        HWND list = ::GetDlgItem(dialog, app::kUsersList);
        ::SendMessageA(list, LB_SETSEL, FALSE, -1);
        for (int i : items) ::SendMessageA(list, LB_SETSEL, TRUE, i);
        ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(app::kUsersList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }
    // Presses the button and no more. The question that follows is answered by the script for
    // IDD_MSGBOX_YESNO, which the test has to register itself.
    static DialogStep Delete() { return DialogStep::Press(app::kUsersDelete); }
    // The ids of the recorded messages in the order they came, which lets a test check the order
    // of the questions as well.
    std::vector<int> Shown() const {
        std::vector<int> ids;
        for (const ShownMessage& m : shown) ids.push_back(m.id);
        return ids;
    }

    // Starts zeroed: no list, no tables, and changedFlags 0, so a test can take a flag that is
    // still 0 as proof that nothing was stored.
    DocumentRecord doc_{};
};

// The users dialog's New, Copy and Edit through the real user editor. Each
// run of the editor takes the next of `runs`, which must end it.
class UserEditor : public UsersDialog {
protected:
    void SetUp() override {
        UsersDialog::SetUp();
        DlgInstallKit();
        // Connects the dialog's New, Copy and Edit to the real editor; TearDown takes the runner
        // out again.
        DlgInstallPrivilegesRunner(&app::PrivRunUserEditor);
        // Works on a copy of the current set, so that replacing `files` leaves the other services
        // as they were.
        app::Neighbours n = app::Neighbour();
        n.files = &files_;
        app::InstallNeighbours(n);
        // Refusals show a box with OK. Answering both kinds here lets a run go on after a refusal.
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {DialogStep::Press(IDOK)});
        // One script serves every opening of the editor, and run_ picks the next entry of runs_.
        // An opening beyond the last entry fails at the check instead of reading past the end.
        platform::AnswerDialog(app::kUserEditorTemplate, {DialogStep::Run([this](HWND d) {
                                   ASSERT_LT(run_, runs_.size());
                                   runs_[run_++](d);
                               })});
    }
    void TearDown() override {
        DlgInstallPrivilegesRunner(nullptr);
        // The tables test points doc_ at an array local to its body, which is gone by now. The
        // pointer and count are cleared before the base class works with doc_.
        doc_.tables = nullptr;
        doc_.tableCount = 0;
        UsersDialog::TearDown();
    }
    // A control of the editor or of one of its pages.
    static HWND Item(HWND editor, int id) {
        // GetDlgItem looks at direct children only, while many controls sit on a page that is
        // itself a child of the editor. So the editor is tried first and then each child in turn;
        // null means the control is in neither place.
        if (HWND own = ::GetDlgItem(editor, id)) return own;
        for (HWND page = ::GetWindow(editor, GW_CHILD); page; page = ::GetWindow(page, GW_HWNDNEXT))
            if (HWND inner = ::GetDlgItem(page, id)) return inner;
        return nullptr;
    }
    // Replaces the whole text at once, so typing into the password field also removes the mask
    // shown there.
    static void Type(HWND editor, int id, const char* text) { ::SetWindowTextA(Item(editor, id), text); }
    static void Click(HWND editor, int id) {
        // BM_CLICK toggles a check box and also notifies its parent, as a real click does. Setting
        // the check state alone would not run the handlers the tests are after.
        HWND button = Item(editor, id);
        ::SendMessageA(button, BM_CLICK, 0, 0);
    }
    // SendMessage returns after the handler has run, so a test can look at the editor's state on
    // the next line.
    static void Ok(HWND editor) { ::SendMessageA(editor, WM_COMMAND, IDOK, 0); }
    static bool Checked(HWND editor, int id) { return ::SendMessageA(Item(editor, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    // The stored form without its length byte, for comparing with Password: "c3" gives C6 96.
    static std::vector<uint8_t> Form(const char* text) {
        std::vector<uint8_t> v;
        for (const char* c = text; *c; ++c) v.push_back(static_cast<uint8_t>(*c ^ 0xA5));
        return v;
    }
    static std::vector<uint8_t> Password(const AUserEntry& e) {
        // Cut at passwordLength, so that bytes behind the password do not enter the comparison.
        return std::vector<uint8_t>(e.password, e.password + e.passwordLength);
    }
    // Looks the list up in doc_ at each call and so sees the list as the dialog left it. There
    // must be a list with more than i entries.
    const AUserEntry& StoredEntry(size_t i) const { return *DocPrivileges(&doc_)->entries[i]; }
    void Users(std::vector<DialogStep> steps) { platform::AnswerDialog(app::kUsersTemplate, std::move(steps)); }

    FakeFiles files_;
    // Filled in the test body, after SetUp has registered the script; the script reads it when an
    // editor opens, not before.
    std::vector<std::function<void(HWND)>> runs_;
    size_t run_ = 0;
};

// Three openings of the editor in one run of the dialog. New users go to the end, so Ann stays at
// index 0 and Bob at 1 while Cid and the copy become 2 and 3.
TEST_F(UserEditor, NewCopyAndEditAreStoredWithPasswordsInTheirStoredForm) {
    Store({{"Ann", 0x06, "a1"}, {"Bob", 0x02, "b2"}});
    std::string newName, newMask, bobMask;
    runs_ = {
        [&](HWND d) {  // New: the suggested name, a password and the design right
            char text[80] = {};
            ::GetWindowTextA(Item(d, app::kUserName), text, sizeof text);
            newName = text;
            ::GetWindowTextA(Item(d, app::kUserPassword), text, sizeof text);
            newMask = text;
            Type(d, app::kUserName, "Cid");
            Type(d, app::kUserPassword, "c3");
            Click(d, app::kUserDesign);
            Ok(d);
        },
        [&](HWND d) {  // Copy of Ann: its own password
            Type(d, app::kUserPassword, "x9");
            Ok(d);
        },
        [&](HWND d) {  // Edit Bob: renamed, the shown password left as it is
            char text[80] = {};
            ::GetWindowTextA(Item(d, app::kUserPassword), text, sizeof text);
            bobMask = text;
            Type(d, app::kUserName, "Robert");
            Ok(d);
        },
    };
    Users({DialogStep::Press(app::kUsersNew), DialogStep::Run([&](HWND d) { Choose(d, {0}); }),
           DialogStep::Press(app::kUsersCopy), DialogStep::Run([&](HWND d) { Choose(d, {1}); }),
           DialogStep::Press(app::kUsersEdit), DialogStep::Press(IDOK)});
    EXPECT_EQ(app::DlgPrivilegesRun(nullptr), IDOK);
    EXPECT_EQ(run_, 3u);
    EXPECT_EQ(newName, "User 3");
    EXPECT_EQ(newMask, "");
    // The mask has eight characters although "b2" has two, so it does not show the length. Left
    // untouched it must not be taken for a new password, which the check of entry 1 below
    // confirms.
    EXPECT_EQ(bobMask, "????????");
    EXPECT_EQ(Stored(doc_), (std::vector<std::string>{"Ann", "Robert", "Cid", "Copy of Ann"}));
    // Bob is missing here: his password was not changed, so nothing was asked again.
    EXPECT_EQ(files_.asked, (std::vector<std::string>{"c3", "x9"}));
    EXPECT_EQ(Password(StoredEntry(1)), Form("b2"));
    EXPECT_EQ(Password(StoredEntry(2)), Form("c3"));
    EXPECT_EQ(Password(StoredEntry(3)), Form("x9"));
    EXPECT_EQ(StoredEntry(2).rights, kRightDesign);
    // The copy takes over Ann's rights, while the new user above has just the one that was
    // clicked.
    EXPECT_EQ(StoredEntry(3).rights, 0x06u);
    EXPECT_NE(doc_.changedFlags & 1, 0);
}

// Three refused attempts in the same open editor, then Cancel. Each attempt mends the fault before
// it, so the checks are met one after another: name, password, confirmation.
TEST_F(UserEditor, ATakenNameOrPasswordOrARefusedConfirmationKeepsTheEditorOpenAndCancelUndoesTheNewUser) {
    Store({{"Ann", 0x06, "a1"}, {"Bob", 0x02, "b2"}});
    std::vector<bool> openAfter;
    std::vector<int> messagesAfter;
    runs_ = {[&](HWND d) {
        const auto tryOk = [&] {
            Ok(d);
            // A window without a permanent CWnd gives null here and counts as closed, as does one
            // whose m_bEnded is set.
            const auto* editor = dynamic_cast<ASuperDialog*>(CWnd::FromHandlePermanent(d));
            openAfter.push_back(editor && !editor->m_bEnded);
            messagesAfter.push_back(shown.empty() ? 0 : shown.back().id);
        };
        Type(d, app::kUserName, "ann");  // names differ only by case
        tryOk();
        Type(d, app::kUserName, "Cid");
        // The name is free now, so OK gets as far as the password, which is Bob's.
        Type(d, app::kUserPassword, "b2");
        tryOk();
        // Without clearing, the third attempt would find the password message of the second one
        // again. The expected 0 says that a refused confirmation shows no message of its own.
        shown.clear();
        files_.confirm = false;
        Type(d, app::kUserPassword, "c3");
        tryOk();
        ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
    }};
    Users({DialogStep::Press(app::kUsersNew), DialogStep::Press(IDOK)});
    EXPECT_EQ(app::DlgPrivilegesRun(nullptr), IDOK);
    EXPECT_EQ(openAfter, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(messagesAfter, (std::vector<int>{IDS_USERS_NAME_TAKEN, IDS_USERS_PASSWORD_TAKEN, 0}));
    // The confirmation comes last: the two attempts refused for name and password never asked for
    // it.
    EXPECT_EQ(files_.asked, (std::vector<std::string>{"c3"}));
    EXPECT_EQ(Stored(doc_), (std::vector<std::string>{"Ann", "Bob"}));
    // The cancelled user leaves no trace, so the OK that ends the users dialog finds nothing to
    // store.
    EXPECT_EQ(doc_.changedFlags, 0);
}

TEST_F(UserEditor, TheTablesAndRightsPagesWriteTheEntrysRefusedTablesAndRights) {
    TableRecord first{}, second{};
    std::snprintf(first.displayName, sizeof first.displayName, "%s", "Orders");
    std::snprintf(second.displayName, sizeof second.displayName, "%s", "Staff");
    TableRecord* tables[] = {&first, &second};
    doc_.tables = tables;
    doc_.tableCount = 2;
    APrivileges* list = Store({{"Ann", 0x06, "a1"}, {"Bob", 0x06, "b2"}});
    // The set names the refused tables, so the page shows the opposite: Staff has no check mark
    // and Orders has one.
    list->entries[1]->restrictions = {"Staff"};
    std::vector<bool> shownChecks;
    bool firstEnabledAfter = true, firstCheckedAfter = true;
    runs_ = {[&](HWND d) {
        HWND tablesList = Item(d, app::kUserTableList);
        ASSERT_NE(tablesList, nullptr);
        const auto checked = [&](int i) {
            // The state image index sits in bits 12 to 15 of the item state: 1 is an empty box, 2
            // a checked one. 0x2000 >> 12 gives 2.
            return ((::SendMessageA(tablesList, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_STATEIMAGEMASK) >> 12) ==
                    2);
        };
        shownChecks = {checked(0), checked(1), Checked(d, app::kUserDesign), Checked(d, app::kUserFirst)};
        // Orders refused, Staff allowed again; rights compared at login.
        for (int i : {0, 1}) {
            LVITEMA item{};
            item.stateMask = LVIS_STATEIMAGEMASK;
            item.state = INDEXTOSTATEIMAGEMASK(i == 0 ? 1 : 2);
            ::SendMessageA(tablesList, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        }
        Click(d, app::kUserCompared);
        Click(d, app::kUserDesign);  // off: the first-user right goes with it
        firstEnabledAfter = ::IsWindowEnabled(Item(d, app::kUserFirst));
        firstCheckedAfter = Checked(d, app::kUserFirst);
        Ok(d);
    }};
    Users({DialogStep::Run([&](HWND d) { Choose(d, {1}); }), DialogStep::Press(app::kUsersEdit),
           DialogStep::Press(IDOK)});
    EXPECT_EQ(app::DlgPrivilegesRun(nullptr), IDOK);
    EXPECT_EQ(shownChecks, (std::vector<bool>{true, false, true, true}));
    EXPECT_FALSE(firstEnabledAfter);
    EXPECT_FALSE(firstCheckedAfter);
    EXPECT_EQ(StoredEntry(1).restrictions, (std::set<std::string>{"Orders"}));
    // Bob began with 0x06. Turning design off cleared the first-user right too, so just the newly
    // clicked right is left.
    EXPECT_EQ(StoredEntry(1).rights, kRightCompared);
}

// Layouts as the views hand them out: a name and a kind word in a block.
struct FakeLayout {
    // Stands at the start of each global block, where FakeViews reads it through an untyped
    // pointer.
    char name[32];
    uint32_t kind;
};

class FakeViews : public app::ViewsServices {
public:
    const char* LayoutName(const void* layout) override { return static_cast<const FakeLayout*>(layout)->name; }
    uint32_t LayoutKindWord(const void* layout) override { return static_cast<const FakeLayout*>(layout)->kind; }
};

TEST(UserViewIsHidden, TheHiddenKindBitOrTheFollowingFlagByteKeepsAViewOffThePage) {
    // Two bits hide a view: 0x2000 in the low word, and 0x10 in the byte above that word, which is
    // 0x100000 in the whole value. The other rows set neighbouring bits: 0x10 << 8 is 0x1000 and
    // 0x20 << 16 is 0x200000, and both stay visible.
    const struct {
        uint32_t kind;
        bool hidden;
    } cases[] = {{0x0010, false}, {0x0800 | 0x1000, false}, {0x2010, true}, {0x10u << 16 | 0x0020, true},
                 {0x20u << 16 | 0x0010, false}, {0x0010u << 8, false}};
    for (const auto& c : cases) EXPECT_EQ(app::UserViewIsHidden(c.kind), c.hidden) << std::hex << c.kind;
}

TEST_F(UserEditor, TheViewsPageListsTheShownViewsAndWritesTheEntrysRefusedViews) {
    FakeViews views;
    app::Neighbours n = app::Neighbour();
    n.views = &views;
    app::InstallNeighbours(n);
    // Secret carries 0x2000 and is hidden. It stands between the others so that rows on the page
    // and positions in this array differ.
    const FakeLayout layouts[] = {{"Customers", 0x0010}, {"Secret", 0x2010}, {"Orders", 0x0020}, {"Letters", 0x0110}};
    std::vector<HGLOBAL> blocks;
    app::AHandleList* list = app::HandleListCreate(10);
    for (const FakeLayout& l : layouts) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof l);
        ASSERT_NE(block, nullptr);
        *static_cast<FakeLayout*>(GlobalLock(block)) = l;
        GlobalUnlock(block);
        blocks.push_back(block);
        // The list takes the block's handle as a 32-bit value, not the address from GlobalLock, so
        // the block is unlocked before it goes in.
        app::HandleListAddTail(list, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block)));
    }
    doc_.viewList = list;
    APrivileges* stored = Store({{"Ann", 0x06, "a1"}, {"Bob", 0x06, "b2"}});
    // Refused views by name. Secret is among them although the page will not show it, to see
    // whether the editor keeps a refusal it cannot display.
    stored->entries[1]->second = {"Orders", "Secret"};
    std::vector<std::string> shownNames;
    std::vector<bool> shownChecks;
    std::string label;
    runs_ = {[&](HWND d) {
        char text[64] = {};
        ::SendDlgItemMessageA(d, app::kUserPageList, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
        label = text;
        HWND viewsList = Item(d, app::kUserViewList);
        ASSERT_NE(viewsList, nullptr);
        const LRESULT count = ::SendMessageA(viewsList, LVM_GETITEMCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char name[64] = {};
            LVITEMA item{};
            item.iSubItem = 0;
            item.pszText = name;
            item.cchTextMax = sizeof name;
            ::SendMessageA(viewsList, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            shownNames.push_back(name);
            shownChecks.push_back((::SendMessageA(viewsList, LVM_GETITEMSTATE, static_cast<WPARAM>(i),
                                                  LVIS_STATEIMAGEMASK) >> 12) == 2);
        }
        // Customers refused, Orders allowed again, Letters left as it was.
        for (int i : {0, 1}) {
            // The index counts rows of the page: row 1 is Orders, the third layout, because Secret
            // has no row.
            LVITEMA item{};
            item.stateMask = LVIS_STATEIMAGEMASK;
            item.state = INDEXTOSTATEIMAGEMASK(i == 0 ? 1 : 2);
            ::SendMessageA(viewsList, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        }
        Ok(d);
    }};
    Users({DialogStep::Run([&](HWND d) { Choose(d, {1}); }), DialogStep::Press(app::kUsersEdit),
           DialogStep::Press(IDOK)});
    EXPECT_EQ(app::DlgPrivilegesRun(nullptr), IDOK);
    EXPECT_EQ(label, app::UtilLoadText(IDS_USER_PAGE_VIEWS));
    EXPECT_EQ(shownNames, (std::vector<std::string>{"Customers", "Orders", "Letters"}));
    EXPECT_EQ(shownChecks, (std::vector<bool>{true, false, true}));
    // The hidden view's refusal is not on the page and stays.
    EXPECT_EQ(StoredEntry(1).second, (std::set<std::string>{"Customers", "Secret"}));
    EXPECT_TRUE(StoredEntry(0).second.empty());
    // doc_ outlives this body, so it lets go of the list before the list is destroyed. The blocks
    // are freed separately afterwards.
    doc_.viewList = nullptr;
    app::HandleListDestroy(list);
    for (HGLOBAL b : blocks) GlobalFree(b);
}

TEST_F(UserEditor, ChoosingAnotherUserAfterTypingATakenNameReturnsToTheUserBeingEdited) {
    Store({{"Ann", 0x06, "a1"}, {"Bob", 0x02, "b2"}, {"Cid", 0x00, "c3"}});
    std::string nameAfter, nameAfterSwitch;
    runs_ = {[&](HWND d) {
        // The name field is a combo box of the users in list order: 0 Ann, 1 Bob, 2 Cid.
        // CB_SETCURSEL puts the chosen name into the edit and sends no notification. So each
        // switch below puts the typed text back and sends CBN_SELCHANGE itself, to look like a
        // user's choice.
        HWND combo = Item(d, app::kUserName);
        Type(d, app::kUserName, "Cid");
        ::SendMessageA(combo, CB_SETCURSEL, 2, 0);
        ::SetWindowTextA(combo, "Cid");  // the edit still holds the typed name
        ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(app::kUserName, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        char text[80] = {};
        ::GetWindowTextA(combo, text, sizeof text);
        nameAfter = text;
        // A name of its own: the choice goes through to Ann.
        Type(d, app::kUserName, "Bert");
        ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
        ::SetWindowTextA(combo, "Bert");
        ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(app::kUserName, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        ::GetWindowTextA(combo, text, sizeof text);
        nameAfterSwitch = text;
        Ok(d);
    }};
    Users({DialogStep::Run([&](HWND d) { Choose(d, {1}); }), DialogStep::Press(app::kUsersEdit),
           DialogStep::Press(IDOK)});
    EXPECT_EQ(app::DlgPrivilegesRun(nullptr), IDOK);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().id, IDS_USERS_NAME_TAKEN);
    EXPECT_EQ(nameAfter, "Bob");
    EXPECT_EQ(nameAfterSwitch, "Ann");
    // Bob was renamed when the choice moved on to Ann, and the OK after that left Ann as she was.
    EXPECT_EQ(Stored(doc_), (std::vector<std::string>{"Ann", "Bert", "Cid"}));
}

TEST_F(UsersDialog, WithoutAListTheFourDefaultsAreShownAndAnUnchangedOkStoresNothing) {
    std::vector<std::string> names;
    bool editEnabled = true;
    platform::AnswerDialog(app::kUsersTemplate, {DialogStep::Run([&](HWND d) {
                                                     names = Names(d);
                                                     editEnabled = ::IsWindowEnabled(::GetDlgItem(d, app::kUsersEdit));
                                                 }),
                                                 DialogStep::Press(IDOK)});
    EXPECT_EQ(app::DlgPrivilegesRun(nullptr), IDOK);
    EXPECT_EQ(names, (std::vector<std::string>{app::UtilLoadText(33635), app::UtilLoadText(33636),
                                               app::UtilLoadText(33637), app::UtilLoadText(33638)}));
    EXPECT_FALSE(editEnabled);  // nothing chosen yet
    // The defaults live in the dialog alone: an OK without a change does not turn them into a list
    // of the document.
    EXPECT_EQ(doc_.privileges, nullptr);
    EXPECT_EQ(doc_.changedFlags, 0);
    // The property marks a running dialog and has to be gone afterwards, or the next call would be
    // turned away.
    EXPECT_EQ(::GetPropA(app::App().mainWindow, "FSPrivsActive"), nullptr);
}

TEST_F(UsersDialog, DeletingTheSecondAndFourthOfFiveKeepsTheOthersWithTheirOwnEntries) {
    Store({{"Ann", 0x06, "a1"}, {"Bob", 0x02, "b2"}, {"Cid", 0x00, "c3"}, {"Dan", 0x00, "d4"}, {"Eve", 0x10, "e5"}});
    std::vector<std::string> after;
    // Both start as the opposite of what is expected, so a step that never ran would fail the
    // test.
    bool editAfterTwo = true, deleteAfterTwo = false;
    platform::AnswerDialog(IDD_MSGBOX_YESNO, {DialogStep::Press(IDYES)});
    platform::AnswerDialog(app::kUsersTemplate, {DialogStep::Run([&](HWND d) {
                                                     Choose(d, {1, 3});
                                                     editAfterTwo = ::IsWindowEnabled(::GetDlgItem(d, app::kUsersEdit));
                                                     deleteAfterTwo = ::IsWindowEnabled(::GetDlgItem(d, app::kUsersDelete));
                                                 }),
                                                 Delete(), DialogStep::Run([&](HWND d) { after = Names(d); }),
                                                 DialogStep::Press(IDOK)});
    EXPECT_EQ(app::DlgPrivilegesRun(nullptr), IDOK);
    EXPECT_FALSE(editAfterTwo);
    EXPECT_TRUE(deleteAfterTwo);
    EXPECT_EQ(after, (std::vector<std::string>{"Ann", "Cid", "Eve"}));
    EXPECT_EQ(Stored(doc_), (std::vector<std::string>{"Ann", "Cid", "Eve"}));
    // Eve moved from index 4 to 2 and still has her 0x10, so entries went with their names.
    // Removing Bob shifts Dan from 3 to 2, which a deletion by index has to allow for.
    EXPECT_EQ(DocPrivileges(&doc_)->entries[2]->rights, 0x10u);
    EXPECT_NE(doc_.changedFlags & 1, 0);
}

TEST_F(UsersDialog, AListWithAUserNameTwiceIsShownWholeAndMendedByDeletingOne) {
    // Names compare without case: a document may come with both.
    Store({{"Ann", 0x06, "a1"}, {"ANN", 0x02, "b2"}, {"Cid", 0x00, "c3"}});
    std::vector<std::string> before, after;
    platform::AnswerDialog(IDD_MSGBOX_YESNO, {DialogStep::Press(IDYES)});
    platform::AnswerDialog(app::kUsersTemplate, {DialogStep::Run([&](HWND d) {
                                                     before = Names(d);
                                                     Choose(d, {1});
                                                 }),
                                                 Delete(), DialogStep::Run([&](HWND d) { after = Names(d); }),
                                                 DialogStep::Press(IDOK)});
    EXPECT_EQ(app::DlgPrivilegesRun(nullptr), IDOK);
    EXPECT_EQ(before, (std::vector<std::string>{"Ann", "ANN", "Cid"}));
    EXPECT_EQ(after, (std::vector<std::string>{"Ann", "Cid"}));
    EXPECT_EQ(Stored(doc_), (std::vector<std::string>{"Ann", "Cid"}));
    // 0x06 is the right of the first Ann. A deletion that searched by name without case could have
    // taken her instead of the chosen ANN.
    EXPECT_EQ(DocPrivileges(&doc_)->entries[0]->rights, 0x06u);
}

TEST_F(UsersDialog, DeletingEveryUserRemovesTheDocumentsList) {
    Store({{"Ann", 0x06, "a1"}, {"Bob", 0x02, "b2"}});
    platform::AnswerDialog(IDD_MSGBOX_YESNO, {DialogStep::Press(IDYES)});
    platform::AnswerDialog(app::kUsersTemplate,
                           {DialogStep::Run([&](HWND d) { Choose(d, {0, 1}); }), Delete(), DialogStep::Press(IDOK)});
    EXPECT_EQ(app::DlgPrivilegesRun(nullptr), IDOK);
    // Deleting everyone leaves no list at all rather than an empty one, and this still counts as a
    // change.
    EXPECT_EQ(doc_.privileges, nullptr);
    EXPECT_NE(doc_.changedFlags & 1, 0);
}

TEST_F(UsersDialog, NoToTheDeleteQuestionAndCancelKeepTheList) {
    Store({{"Ann", 0x06, "a1"}, {"Bob", 0x02, "b2"}});
    std::vector<std::string> after;
    platform::AnswerDialog(IDD_MSGBOX_YESNO, {DialogStep::Press(IDNO)});
    platform::AnswerDialog(app::kUsersTemplate, {DialogStep::Run([&](HWND d) { Choose(d, {0}); }), Delete(),
                                                 DialogStep::Run([&](HWND d) { after = Names(d); }),
                                                 DialogStep::Press(IDCANCEL)});
    // Two ways back in one run: No leaves the names in the dialog, and Cancel then leaves the
    // document and its flags alone.
    EXPECT_EQ(app::DlgPrivilegesRun(nullptr), IDCANCEL);
    EXPECT_EQ(after, (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(Stored(doc_), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(doc_.changedFlags, 0);
}

TEST_F(UsersDialog, YesToRemovingUsersWithoutPasswordThenAFailedRightsCheckBringsThemBack) {
    // The only designer has no password: removing him leaves nobody to
    // change the design, so OK is refused and he returns.
    Store({{"Ann", 0x00, "a1"}, {"Bob", 0x06, nullptr}, {"Cid", 0x00, "c3"}});
    std::vector<std::string> after;
    // The two questions use different boxes: this one answers the deletion of Cid, the one with
    // Cancel the removal of users without a password.
    platform::AnswerDialog(IDD_MSGBOX_YESNO, {DialogStep::Press(IDYES)});
    platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {DialogStep::Press(IDYES)});
    for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {DialogStep::Press(IDOK)});
    platform::AnswerDialog(app::kUsersTemplate,
                           {DialogStep::Run([&](HWND d) { Choose(d, {2}); }), Delete(), DialogStep::Press(IDOK),
                            DialogStep::Run([&](HWND d) { after = Names(d); }), DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(app::DlgPrivilegesRun(nullptr), IDCANCEL);
    EXPECT_EQ(Shown(), (std::vector<int>{IDS_USERS_DELETE_ASK, IDS_USERS_WITHOUT_PASSWORD, IDS_USERS_NO_DESIGNER}));
    // Bob is back but Cid is not: the failed OK undoes just its own removal, not the deletion made
    // before it.
    EXPECT_EQ(after, (std::vector<std::string>{"Ann", "Bob"}));
    // Cancel drops Cid's deletion as well, so the document still has all three.
    EXPECT_EQ(Stored(doc_), (std::vector<std::string>{"Ann", "Bob", "Cid"}));
}

TEST_F(UsersDialog, OnlyOneAtATimeAndOnlyForAUserWhoMayChangeTheDesign) {
    APrivileges* list = Store({{"Ann", 0x06, "a1"}, {"Bob", 0x00, "b2"}});
    // Store gives full rights. They are taken away here so that the rights of the current user
    // decide, and Bob with 0x00 is refused.
    list->flags = 0;
    list->SetCurrentUser(list->entries[1]);
    EXPECT_EQ(app::DlgPrivilegesRun(nullptr), 0);
    // Ann may change the design, so the next refusal can come only from the property that marks a
    // dialog as running.
    list->SetCurrentUser(list->entries[0]);
    ::SetPropA(app::App().mainWindow, "FSPrivsActive", reinterpret_cast<HANDLE>(1));
    EXPECT_EQ(app::DlgPrivilegesRun(nullptr), 0);
    ::RemovePropA(app::App().mainWindow, "FSPrivsActive");
    EXPECT_TRUE(platform::DialogsShown().empty());
}

}  // namespace
