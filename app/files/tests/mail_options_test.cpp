// The mail send options: the flags word OK builds, the save types offered,
// and the dialog run headless with scripted clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "core_fixture.h"
#include "files_services.h"
#include "mail_options.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"

namespace {

using files::MailOptionsState;
using platform::DialogStep;

// Checks the mail send options at two levels: the plain functions that build the flags word and
// the mask of offered save types, and the whole dialog driven by a script. The dialog tests
// register their steps with AnswerDialog before they call MailOptionsDialog, since that call plays
// them and returns the resulting flags word. What a Run step sees lands in locals captured by
// reference and is compared after the dialog has closed.
struct ResultCase {
    const char* what;
    uint32_t entry;
    MailOptionsState state;
    uint32_t expected;
};

TEST(MailOptionsFlags, ResultWord) {
    // In the expected words 0x4000 of the high half marks an attachment, 0x8000 the second form,
    // and its low bits hold the save type. In the low half 0x2 goes with the attachment, 0x8 with
    // the body choice, and 0x4 is set in each case. Attached, first form, type 4 therefore gives
    // 0x4004 above 0x4 | 0x2, which is 0x40040006.
    const ResultCase cases[] = {
        {"no attachment: high word 0 whatever the rest shows", 0x80030040, {false, true, true, true, 3}, 0x4 | 0x8},
        {"attached, first form, type chosen", 0, {true, false, true, false, 4}, 0x40040006},
        {"attached, second form", 0, {true, true, true, false, 1}, 0xC0010006},
        {"type box unchecked: type 5", 0, {true, false, false, false, 4}, 0x40050006},
        {"no selection: type 5", 0, {true, true, true, false, 0}, 0xC0050006},
        {"bit 5 kept, bit 6 dropped, body still enters", 0x60, {false, false, false, true, 0}, 0x2C},
    };
    for (const ResultCase& c : cases) EXPECT_EQ(files::MailOptionsResult(c.entry, c.state), c.expected) << c.what;
}

TEST(MailOptionsFlags, SaveTypeMask) {
    const MailOptionsState firstForm{true, false, false, false, 0};
    const MailOptionsState secondForm{true, true, false, false, 0};
    const MailOptionsState none{false, true, false, false, 0};
    // The two-types rule: types 1 and 4 for the first form, 1 to 4 otherwise.
    EXPECT_EQ(files::MailSaveTypeMask(0x20, firstForm, true, false), 211u);
    // Bit n of the mask offers type n: 211 is binary 11010011 and has types 1 and 4, while 223
    // adds 4 and 8 for types 2 and 3. Under entry bit 5 joined tables or a lacking record state
    // take nothing away.
    EXPECT_EQ(files::MailSaveTypeMask(0x20, secondForm, true, true), 223u);
    EXPECT_EQ(files::MailSaveTypeMask(0x20, none, false, false), 223u);
    // Otherwise type 3 needs a record state, type 2 the second form without joined tables.
    EXPECT_EQ(files::MailSaveTypeMask(0, secondForm, true, false), 223u);
    // Without a record state the 8 of type 3 goes, 223 - 8 = 215; joined tables in the next check
    // take 4 and 8, leaving 211.
    EXPECT_EQ(files::MailSaveTypeMask(0, secondForm, false, false), 215u);
    EXPECT_EQ(files::MailSaveTypeMask(0, secondForm, true, true), 211u);
    EXPECT_EQ(files::MailSaveTypeMask(0, firstForm, true, false), 211u);
    EXPECT_EQ(files::MailSaveTypeMask(0, none, true, false), 211u);
}

class MailOptionsDialog : public CoreTest {
protected:
    // The save types the list offers, by their string ids.
    static std::vector<int> Offered(HWND dialog) {
        std::vector<int> ids;
        // A failed count is CB_ERR, which is -1, so the loop does not run and the result is empty.
        const LRESULT n = SendDlgItemMessageA(dialog, files::kMailOptSaveTypeList, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i)
            ids.push_back(static_cast<int>(
                SendDlgItemMessageA(dialog, files::kMailOptSaveTypeList, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
        return ids;
    }
};

TEST_F(MailOptionsDialog, AttachmentFormChangesTheOfferedTypes) {
    std::vector<int> first, second;
    // Starts as true so that the check below also fails if the script step does not run.
    bool bodyEnabled = true;
    platform::AnswerDialog(IDD_MAIL_OPTIONS,
                           {DialogStep::Check(files::kMailOptAttach, BST_CHECKED),
                            DialogStep::Run([&](HWND d) {
                                first = Offered(d);
                                bodyEnabled = IsWindowEnabled(GetDlgItem(d, files::kMailOptViewInBody));
                            }),
                            DialogStep::Press(files::kMailOptSecondForm),
                            DialogStep::Run([&](HWND d) { second = Offered(d); }),
                            DialogStep::Select(files::kMailOptSaveTypeList, 2), DialogStep::Press(IDOK)});
    // Bit 5 with the body choice barred (bit 6) and checked (bit 3), type box checked (bit 1).
    const uint32_t flags = files::MailOptionsDialog(0x20 | 0x40 | 0x8 | 0x2);
    EXPECT_EQ(first, (std::vector<int>{IDS_MAIL_SAVE_TYPE_1, IDS_MAIL_SAVE_TYPE_4}));
    EXPECT_EQ(second, (std::vector<int>{IDS_MAIL_SAVE_TYPE_1, IDS_MAIL_SAVE_TYPE_2, IDS_MAIL_SAVE_TYPE_3,
                                        IDS_MAIL_SAVE_TYPE_4}));
    EXPECT_FALSE(bodyEnabled);
    // The high word is 0x8000 | 0x4000 | 3, because Select counts from zero and index 2 is the
    // third type. The low word is 0x20 | 0x8 | 0x4 | 0x2: bit 6 is dropped, and the checked body
    // choice counts although its box is disabled.
    EXPECT_EQ(flags, 0xC003002Eu);
}

TEST_F(MailOptionsDialog, UnofferedPreselectionYieldsTypeFiveAndCancelKeepsTheFlags) {
    // Zero would be a valid index, so the expected -1 (CB_ERR, nothing selected) proves that the
    // step ran.
    int selection = 0;
    platform::AnswerDialog(IDD_MAIL_OPTIONS,
                           {DialogStep::Check(files::kMailOptAttach, BST_CHECKED), DialogStep::Run([&](HWND d) {
                                selection = static_cast<int>(
                                    SendDlgItemMessageA(d, files::kMailOptSaveTypeList, CB_GETCURSEL, 0, 0));
                            }),
                            DialogStep::Press(IDOK)});
    // Type 2 preselected, first form: not offered, so no selection.
    EXPECT_EQ(files::MailOptionsDialog(0x00020002), 0x40050006u);
    EXPECT_EQ(selection, -1);

    platform::AnswerDialog(IDD_MAIL_OPTIONS, {DialogStep::Check(files::kMailOptAttach, BST_CHECKED),
                                              DialogStep::Press(IDCANCEL)});
    // Cancel returns the entry word unchanged, although the attachment box was checked before.
    EXPECT_EQ(files::MailOptionsDialog(0x00040008), 0x00040008u);
}

TEST_F(MailOptionsDialog, UncheckedAttachmentDisablesItsChoices) {
    bool formEnabled = true, listEnabled = true;
    platform::AnswerDialog(IDD_MAIL_OPTIONS, {DialogStep::Run([&](HWND d) {
                                                  formEnabled = IsWindowEnabled(GetDlgItem(d, files::kMailOptSecondForm));
                                                  listEnabled =
                                                      IsWindowEnabled(GetDlgItem(d, files::kMailOptSaveTypeList));
                                              }),
                                              DialogStep::Press(IDOK)});
    // The entry word carries the second form and type 4 but not 0x4000, so the box starts
    // unchecked; OK then clears the high word and bit 1 and leaves 0x4.
    EXPECT_EQ(files::MailOptionsDialog(0x80040002), 0x4u);
    EXPECT_FALSE(formEnabled);
    EXPECT_FALSE(listEnabled);
}

}  // namespace
