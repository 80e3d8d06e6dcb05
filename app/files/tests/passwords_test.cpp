// Stored password forms and the password dialogs, run headless with typed
// input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "core_fixture.h"
#include "files_services.h"
#include "password_mask.h"
#include "passwords.h"
#include "platform/keyio.h"
#include "platform/win_dialogs.h"
#include "platform/win_registry.h"
#include "platform/win_user.h"
#include "preferences.h"

namespace {

using platform::DialogStep;

// Encodes passwords and drives the password dialogs with scripted input, then checks the stored
// bytes, the results and the messages shown. Encoded copies the allocated form into a vector and
// clears the original before freeing it, so tests can compare forms by value. The fixture answers
// the message boxes in advance, and a dialog test scripts its own template with AnswerDialog
// before the call that opens it.
std::vector<uint8_t> Encoded(const char* text) {
    uint8_t* p = files::AccessEncodePassword(text);
    EXPECT_NE(p, nullptr);
    std::vector<uint8_t> out(p, p + kPasswordStoredSize);
    std::memset(p, 0, kPasswordStoredSize);
    app::MemFree(p);
    return out;
}

class Passwords : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // A mismatch opens a message box; with Return scripted for it the headless run goes on by
        // itself.
        for (int t : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(t, {DialogStep::Key(VK_RETURN)});
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Key(VK_RETURN)});
    }
};

TEST_F(Passwords, StoredForm) {
    // Byte 0 is the length, 9 here, and the text follows in upper case with the mask applied. Byte
    // 10 is the first one after the text and stays a plain 0, so the mask is not applied to the
    // padding.
    const std::vector<uint8_t> a = Encoded("swordFish");
    EXPECT_EQ(a[0], 9);
    EXPECT_EQ(a[1], 'S' ^ kPasswordMaskDefault);
    EXPECT_EQ(a, Encoded("SWORDFISH"));
    EXPECT_EQ(a[10], 0);
    const std::vector<uint8_t> empty = Encoded("");
    EXPECT_EQ(empty, std::vector<uint8_t>(kPasswordStoredSize, 0));
    // Twenty letters are cut to sixteen, a to p, and the length byte counts what was kept.
    const std::vector<uint8_t> longer = Encoded("abcdefghijklmnopqrst");
    EXPECT_EQ(longer, Encoded("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(longer[0], 16);
    // The mask is the shared setting.
    ASSERT_TRUE(KeyIoWriteNumber(app::AppSettingsHandle(), HKEY_CURRENT_USER, kPasswordMaskSection,
                                 kPasswordMaskSetting, 0x3C));
    // The mask is read when a password is encoded: the new value counts at once, giving 0x41 ^
    // 0x3C = 0x7D.
    EXPECT_EQ(Encoded("a")[1], 'A' ^ 0x3C);
}

// The new-password dialog keeps 16 of 20 typed characters.
TEST_F(Passwords, NewPasswordDialogKeepsSixteenCharacters) {
    // The letters arrive one by one as WM_CHAR because an edit control's text limit holds for
    // typing, not for text set by the program.
    platform::AnswerDialog(IDD_PASSWORD_NEW, {DialogStep::Run([](HWND d) {
                                                  HWND edit = GetDlgItem(d, IDC_PASSWORD_EDIT);
                                                  for (char c : std::string("abcdefghijklmnopqrst"))
                                                      SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(c), 0);
                                              }),
                                              DialogStep::Press(IDOK)});
    files::InstallFilesServices();
    uint8_t* stored = app::Neighbour().files->PasswordDialogGetEncoded();
    ASSERT_NE(stored, nullptr);
    const std::vector<uint8_t> got(stored, stored + kPasswordStoredSize);
    app::MemFree(stored);
    EXPECT_EQ(got, Encoded("abcdefghijklmnop"));
    // Cancel gives null, so a caller has to test the pointer before reading the stored bytes.
    platform::AnswerDialog(IDD_PASSWORD_NEW, {DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(app::Neighbour().files->PasswordDialogGetEncoded(), nullptr);
}

TEST_F(Passwords, VerifyIgnoresCaseAndReportsAMismatch) {
    files::InstallFilesServices();
    app::FilesServices& f = *app::Neighbour().files;
    platform::AnswerDialog(IDD_PASSWORD_VERIFY, {DialogStep::SetText(IDC_PASSWORD_EDIT, "secret"),
                                                 DialogStep::Press(IDOK)});
    EXPECT_TRUE(f.PasswordDialogVerify("SECRET"));
    EXPECT_TRUE(shown.empty());
    // Six typed characters against seven: a matching beginning is not enough.
    platform::AnswerDialog(IDD_PASSWORD_VERIFY, {DialogStep::SetText(IDC_PASSWORD_EDIT, "secreT"),
                                                 DialogStep::Press(IDOK)});
    EXPECT_FALSE(f.PasswordDialogVerify("secrets"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, IDS_MSG_PASSWORD_MISMATCH);
    EXPECT_TRUE(shown[0].args.empty());  // the typed text is never shown
    shown.clear();
    // The right text with Cancel still fails, but quietly, since nothing was compared that the
    // user should hear about.
    platform::AnswerDialog(IDD_PASSWORD_VERIFY, {DialogStep::SetText(IDC_PASSWORD_EDIT, "secret"),
                                                 DialogStep::Press(IDCANCEL)});
    EXPECT_FALSE(f.PasswordDialogVerify("secret"));
    EXPECT_TRUE(shown.empty());
}

// The option dialog's check box starts as the user last left it; its state
// is remembered and handed back only on a match.
TEST_F(Passwords, OptionDialogRemembersItsBoxOnAMatchOnly) {
    constexpr int kRemembered = 375;
    files::InstallFilesServices();
    ASSERT_TRUE(app::PrefSetInt(kRemembered, 1));
    // Static, so that the lambda below can reach it without a capture; the assignment after it
    // resets it if the test runs again in the same process.
    static int shownChecked = -1;
    shownChecked = -1;
    // The box's state is read before it is unticked; the other way round the test would see its
    // own change.
    const auto untick = DialogStep::Run([](HWND d) {
        shownChecked = IsDlgButtonChecked(d, IDC_PASSWORD_OPTION) == BST_CHECKED ? 1 : 0;
        CheckDlgButton(d, IDC_PASSWORD_OPTION, BST_UNCHECKED);
    });
    // The 7 in optionOut is the value the caller's variable starts with, so it shows that nothing
    // was written. The matching row has to stay last: it stores 0 as the remembered state, and a
    // row after it would find the box unticked.
    struct Case {
        const char* typed;
        int button;
        int result;
        int32_t optionOut;
        DWORD remembered;
        size_t messages;
    } cases[] = {
        {"Open Sesame", IDOK, 0, 7, 1, 1},  // a mismatch: reported, nothing kept
        {"open", IDCANCEL, 0, 7, 1, 0},
        {"OPEN", IDOK, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        shown.clear();
        platform::AnswerDialog(IDD_PASSWORD_OPTION, {DialogStep::SetText(IDC_PASSWORD_EDIT, c.typed), untick,
                                                     DialogStep::Press(c.button)});
        int32_t option = 7;
        EXPECT_EQ(files::PasswordDialogWithOption("open", &option), c.result);
        EXPECT_EQ(shownChecked, 1);
        EXPECT_EQ(option, c.optionOut);
        // The fallback 9 differs from both stored states, so a preference that was lost would not
        // pass for 0 or 1.
        EXPECT_EQ(app::GetPreference(kRemembered, 9), c.remembered);
        EXPECT_EQ(shown.size(), c.messages);
    }
}

}  // namespace
