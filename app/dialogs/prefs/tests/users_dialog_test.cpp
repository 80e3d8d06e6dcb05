// The users dialog through the platform's scripted answers over a document
// record and the document's own users model: the default users, deleting,
// and the checks OK makes before the list is stored.
#include "core_fixture.h"

#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "dialog_kit.h"
#include "document_records.h"
#include "platform/afx/afxwin.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "privileges.h"
#include "users_dialog.h"
#include "view_context.h"

using platform::DialogStep;

namespace {

struct User {
    const char* name;
    uint32_t rights;
    const char* password;  // null: none
};

class UsersDialog : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        AfxSetResourceHandle(app::App().resources);
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        MakeMainWindow();
        app::CurrentView().document = &doc_;
    }
    void TearDown() override {
        delete DocPrivileges(&doc_);
        doc_.privileges = nullptr;
        app::CurrentView() = app::CurrentViewContext{};
        CWnd::DeleteTempMap();
        AfxSetResourceHandle(nullptr);
        CoreTest::TearDown();
    }
    // The document's stored list, opened by someone with every right;
    // passwords in their stored form.
    APrivileges* Store(const std::vector<User>& users) {
        auto* list = new APrivileges(&doc_);
        list->flags = kPrivFullRights;
        for (const User& u : users) {
            auto* e = new AUserEntry(u.name);
            e->rights = u.rights;
            if (u.password) {
                e->passwordLength = static_cast<uint8_t>(std::string(u.password).size());
                for (uint8_t i = 0; i < e->passwordLength; ++i) e->password[i] = static_cast<uint8_t>(u.password[i] ^ 0xA5);
            }
            list->entries.push_back(e);
        }
        doc_.privileges = list;
        return list;
    }
    static std::vector<std::string> Names(HWND dialog) {
        std::vector<std::string> names;
        const LRESULT n = ::SendDlgItemMessageA(dialog, app::kUsersList, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            char text[128] = {};
            ::SendDlgItemMessageA(dialog, app::kUsersList, LB_GETTEXT, static_cast<WPARAM>(i),
                                  reinterpret_cast<LPARAM>(text));
            names.push_back(text);
        }
        return names;
    }
    static std::vector<std::string> Stored(const DocumentRecord& doc) {
        std::vector<std::string> names;
        if (const APrivileges* list = DocPrivileges(&doc))
            for (const AUserEntry* e : list->entries) names.push_back(e->GetName());
        return names;
    }
    static void Choose(HWND dialog, std::vector<int> items) {
        HWND list = ::GetDlgItem(dialog, app::kUsersList);
        ::SendMessageA(list, LB_SETSEL, FALSE, -1);
        for (int i : items) ::SendMessageA(list, LB_SETSEL, TRUE, i);
        ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(app::kUsersList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }
    static DialogStep Delete() { return DialogStep::Press(app::kUsersDelete); }
    std::vector<int> Shown() const {
        std::vector<int> ids;
        for (const ShownMessage& m : shown) ids.push_back(m.id);
        return ids;
    }

    DocumentRecord doc_{};
};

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
    EXPECT_EQ(doc_.privileges, nullptr);
    EXPECT_EQ(doc_.changedFlags, 0);
    EXPECT_EQ(::GetPropA(app::App().mainWindow, "FSPrivsActive"), nullptr);
}

TEST_F(UsersDialog, DeletingTheSecondAndFourthOfFiveKeepsTheOthersWithTheirOwnEntries) {
    Store({{"Ann", 0x06, "a1"}, {"Bob", 0x02, "b2"}, {"Cid", 0x00, "c3"}, {"Dan", 0x00, "d4"}, {"Eve", 0x10, "e5"}});
    std::vector<std::string> after;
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
    EXPECT_EQ(DocPrivileges(&doc_)->entries[2]->rights, 0x10u);
    EXPECT_NE(doc_.changedFlags & 1, 0);
}

TEST_F(UsersDialog, DeletingEveryUserRemovesTheDocumentsList) {
    Store({{"Ann", 0x06, "a1"}, {"Bob", 0x02, "b2"}});
    platform::AnswerDialog(IDD_MSGBOX_YESNO, {DialogStep::Press(IDYES)});
    platform::AnswerDialog(app::kUsersTemplate,
                           {DialogStep::Run([&](HWND d) { Choose(d, {0, 1}); }), Delete(), DialogStep::Press(IDOK)});
    EXPECT_EQ(app::DlgPrivilegesRun(nullptr), IDOK);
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
    platform::AnswerDialog(IDD_MSGBOX_YESNO, {DialogStep::Press(IDYES)});
    platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {DialogStep::Press(IDYES)});
    for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {DialogStep::Press(IDOK)});
    platform::AnswerDialog(app::kUsersTemplate,
                           {DialogStep::Run([&](HWND d) { Choose(d, {2}); }), Delete(), DialogStep::Press(IDOK),
                            DialogStep::Run([&](HWND d) { after = Names(d); }), DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(app::DlgPrivilegesRun(nullptr), IDCANCEL);
    EXPECT_EQ(Shown(), (std::vector<int>{IDS_USERS_DELETE_ASK, IDS_USERS_WITHOUT_PASSWORD, IDS_USERS_NO_DESIGNER}));
    EXPECT_EQ(after, (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(Stored(doc_), (std::vector<std::string>{"Ann", "Bob", "Cid"}));
}

TEST_F(UsersDialog, OnlyOneAtATimeAndOnlyForAUserWhoMayChangeTheDesign) {
    APrivileges* list = Store({{"Ann", 0x06, "a1"}, {"Bob", 0x00, "b2"}});
    list->flags = 0;
    list->SetCurrentUser(list->entries[1]);
    EXPECT_EQ(app::DlgPrivilegesRun(nullptr), 0);
    list->SetCurrentUser(list->entries[0]);
    ::SetPropA(app::App().mainWindow, "FSPrivsActive", reinterpret_cast<HANDLE>(1));
    EXPECT_EQ(app::DlgPrivilegesRun(nullptr), 0);
    ::RemovePropA(app::App().mainWindow, "FSPrivsActive");
    EXPECT_TRUE(platform::DialogsShown().empty());
}

}  // namespace
