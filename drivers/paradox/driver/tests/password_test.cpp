// The password prompt answered through the platform's scripted dialogs, the
// stored password form, the short table name, and protected tables pxlib
// wrote opened through the prompt.
#include <gtest/gtest.h>
#include <stdlib.h>

extern "C" {
#include <paradox.h>
}

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "password_mask.h"
#include "platform/display.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "px_driver_state.h"
#include "px_fixture.h"
#include "px_password.h"
#include "px_slots.h"
#include "px_table.h"
#include "px_values.h"
#include "pxlib_keyed.h"

using namespace lqpdx;
using platform::DialogStep;

namespace {

// Runs each test on a fresh driver state and its own folder, with a headless display and scripted
// answers in place of a user. Answer sets the script, Open then triggers the prompt, and Ids
// proves that the opened table is readable.
class PxPassword : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
    }
    void SetUp() override {
        // Settings go to the test's own folder, so a mask written by one test does not reach the
        // next.
        setenv("VELLOMAR_CONFIG_DIR", folder_.path().c_str(), 1);
        PxResetDriverForTests();
        // Loaded after the reset, since the handle is kept in the driver state that the reset
        // renews.
        Driver().language = LoadLibraryA("LQPXEN.DLL");
        ASSERT_NE(Driver().language, nullptr);
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        // Must come before the reset below, while the driver state still holds the module handle.
        FreeLibrary(Driver().language);
        PxGivePassword(nullptr);
        PxResetDriverForTests();
    }
    // Scripts one reply to the password dialog: the text is entered first, then the button is
    // pressed, so a cancel can carry a typed password as well.
    static void Answer(const std::string& typed, int button = IDOK) {
        platform::AnswerDialog(kPasswordDialog, {DialogStep::SetText(kPasswordEdit, typed), DialogStep::Press(button)});
    }
    int Open(const std::string& stem, TableHandle** h) {
        SlotWord block[2] = {0, 0};
        return OpenTable(0, (stem + ".DB").c_str(), h, block, nullptr);
    }
    // Every record's ID through the slots.
    static std::vector<int> Ids(TableHandle* h) {
        std::vector<uint8_t> space(h->recordSize * 64);
        // Goes in as the room for records and comes back as the number read, which bounds the loop
        // below.
        int32_t count = 64;
        EXPECT_EQ(ReadFirst(h, 0, &count, static_cast<SlotWord>(space.size()), reinterpret_cast<RecordBuffer*>(space.data())), 0);
        std::vector<int> ids;
        const uint8_t* p = space.data();
        for (int32_t i = 0; i < count; ++i) {
            uint32_t used, offset;
            // Each record starts with its total length, which leads to the next one, and has the
            // offset of its first value at byte 8. The ID arrives as a double although the table
            // stores it as a 4-byte long.
            std::memcpy(&used, p, 4);
            std::memcpy(&offset, p + 8, 4);
            double v;
            std::memcpy(&v, p + offset, 8);
            ids.push_back(static_cast<int>(v));
            p += used;
        }
        return ids;
    }
    // Writes twelve keyed records of 12 bytes, in rising ID order. Record 3 holds ID 30 and V 3,
    // so the two columns cannot be mistaken for each other.
    void WriteProtected(const std::string& name, const std::string& password) {
        std::vector<std::string> records;
        for (int i = 1; i <= 12; ++i) {
            std::string r(4 + 8, '\0');
            PutLongField(i * 10, reinterpret_cast<uint8_t*>(r.data()));
            PutNumberField(i, reinterpret_cast<uint8_t*>(r.data()) + 4);
            records.push_back(r);
        }
        ASSERT_TRUE(WriteKeyedTable(folder_.File(name), {{"ID", pxfLong, 4}, {"V", pxfNumber, 8}}, 1, records, true, true,
                                    password));
    }

    PxTempFolder folder_;
};

TEST_F(PxPassword, PromptKeepsFifteenCharactersOrCancels) {
    PxTableHandle t;
    std::snprintf(t.head.tableName, sizeof t.head.tableName, "%s", "/data/PEOPLE.DB");
    std::string shownName, shownPrompt;
    // The steps run in order while the prompt is open, so the labels are read before anything is
    // typed. The lambda writes to locals by reference, which works because the prompt returns
    // before they go out of scope.
    platform::AnswerDialog(kPasswordDialog, {DialogStep::Run([&](HWND d) {
                                                 char text[128];
                                                 GetDlgItemTextA(d, kPasswordTableName, text, sizeof text);
                                                 shownName = text;
                                                 GetDlgItemTextA(d, kPasswordPromptText, text, sizeof text);
                                                 shownPrompt = text;
                                             }),
                                             DialogStep::SetText(kPasswordEdit, "ABCDEFGHIJKLMNOP"),
                                             DialogStep::Press(IDOK)});
    ASSERT_EQ(PromptTablePassword(&t), 0);
    // Sixteen characters were typed and the last one, P, is dropped without an error.
    EXPECT_STREQ(t.typedPassword, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(shownName, "/data/PEOPLE");
    EXPECT_EQ(shownPrompt, "Enter the Paradox password of this table:");

    Answer("other", IDCANCEL);
    EXPECT_EQ(PromptTablePassword(&t), -999);
    EXPECT_STREQ(t.typedPassword, "ABCDEFGHIJKLMNO");  // unchanged

    platform::RefuseDialog(kPasswordDialog);
    EXPECT_EQ(PromptTablePassword(&t), -1000);

    // Lifts the refusal set above before a new answer is scripted.
    platform::ClearDialogAnswers();
    Answer("Secret");
    uint8_t stored[kStoredPasswordSize];
    // This variant hands back the stored form instead of the typed text. It matches the form of
    // SECRET because letter case is folded before masking.
    ASSERT_EQ(PromptPasswordForCheck(&t, stored), 0);
    uint8_t expected[kStoredPasswordSize];
    PasswordStoredForm("SECRET", expected);
    EXPECT_EQ(PasswordsEqual(stored, expected), 1);
}

TEST_F(PxPassword, StoredFormsCompareWithoutCase) {
    uint8_t a[kStoredPasswordSize], b[kStoredPasswordSize];
    PasswordStoredForm("swordFish", a);
    PasswordStoredForm("SWORDfish", b);
    // The first byte holds the length, 9 here, and the masked characters follow, in upper case.
    EXPECT_EQ(a[0], 9);
    EXPECT_EQ(a[1], static_cast<uint8_t>('S' ^ kPasswordMaskDefault));
    EXPECT_EQ(PasswordsEqual(a, b), 1);
    // The first variant differs only in its last letter and the second is one letter shorter, so
    // both the characters and the length must count in the comparison.
    PasswordStoredForm("swordfist", b);
    EXPECT_EQ(PasswordsEqual(a, b), 0);
    PasswordStoredForm("swordfis", b);
    EXPECT_EQ(PasswordsEqual(a, b), 0);
    PasswordStoredForm("ABCDEFGHIJKLMNOPQRS", b);
    // Nineteen characters are cut to 16, one more than the prompt or the engine password takes.
    EXPECT_EQ(b[0], 16);
    // The mask is a setting with the shared default.
    SettingsOpen();
    SettingsWriteNumber(kPasswordMaskSetting, 0x3C);
    // The changed mask applies from the next call on: 'A' is 0x41, and 0x41 ^ 0x3C gives 0x7D.
    PasswordStoredForm("a", b);
    EXPECT_EQ(b[1], static_cast<uint8_t>('A' ^ 0x3C));
}

TEST_F(PxPassword, ShortTableNames) {
    // The limit of 32 counts the path as passed in, with its .DB, although the extension is not
    // shown. The second path has 29 characters without it and 32 with it, so it stays whole.
    // Longer paths keep the drive, the last folder and the name. A path without a drive starts
    // with a backslash, and one without a folder can even grow: C: plus 30 letters is shown with
    // 37 characters.
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"C:\\DATA\\PEOPLE.DB", "C:\\DATA\\PEOPLE"},
        {"C:\\ABCDEFGHIJ\\KLMNOPQR\\PEOPLE.DB", "C:\\ABCDEFGHIJ\\KLMNOPQR\\PEOPLE"},  // 32 characters
        {"C:\\ABCDEFGHIJ\\KLMNOPQRS\\PEOPLE.DB", "C:\\...\\KLMNOPQRS\\PEOPLE"},       // 33
        {"/home/someone/projects/accounts/PEOPLE.DB", "\\...\\accounts\\PEOPLE"},
        {"C:PEOPLEPEOPLEPEOPLEPEOPLEPEOPLE.DB", "C:\\...\\PEOPLEPEOPLEPEOPLEPEOPLEPEOPLE"},
        {"PEOPLE", "PEOPLE"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShortTableName(c.path), c.shown) << c.path;
}

TEST_F(PxPassword, EnginePasswordLength) {
    EXPECT_EQ(PxGivePassword("ABCDEFGHIJKLMNO"), 0);
    EXPECT_EQ(PxEnginePassword(), "ABCDEFGHIJKLMNO");
    // Too long a password is refused here, not cut as in the prompt, and the one given before
    // stays in force.
    EXPECT_EQ(PxGivePassword("ABCDEFGHIJKLMNOP"), -4);
    EXPECT_EQ(PxEnginePassword(), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(PxGivePassword(""), 0);
    EXPECT_EQ(PxEnginePassword(), "");
}

// A protected table opens after the right password is typed, is refused
// after a wrong one and after a cancel; what was typed serves that table
// only, so the next protected table asks again.
TEST_F(PxPassword, ProtectedTablesOpenThroughThePrompt) {
    WriteProtected("SECRET", "swordfish");
    WriteProtected("OTHER", "swordfish");
    TableHandle* h = nullptr;
    Answer("wrong");
    EXPECT_EQ(Open(folder_.File("SECRET"), &h), -18);
    EXPECT_EQ(platform::DialogsShown().size(), 1u);
    // Clearing also empties the list of shown dialogs, so the counts below start again from zero.
    platform::ClearDialogAnswers();
    Answer("x", IDCANCEL);
    EXPECT_EQ(Open(folder_.File("SECRET"), &h), -999);
    platform::ClearDialogAnswers();

    // One scripted answer serves every prompt until it is cleared; it answers for SECRET here and
    // for OTHER further down.
    Answer("swordfish");
    ASSERT_EQ(Open(folder_.File("SECRET"), &h), 0);
    std::vector<int> want;
    for (int i = 1; i <= 12; ++i) want.push_back(i * 10);
    EXPECT_EQ(Ids(h), want);
    TableHandle* again = nullptr;
    ASSERT_EQ(Open(folder_.File("SECRET"), &again), 0);  // the open handle serves it
    EXPECT_EQ(again, h);
    TableHandle* other = nullptr;
    ASSERT_EQ(Open(folder_.File("OTHER"), &other), 0);
    EXPECT_EQ(platform::DialogsShown().size(), 2u);
    EXPECT_EQ(Ids(other), want);
    EXPECT_EQ(CloseTable(other), 0);
    // Both opens returned the same handle, yet each needs its own close.
    EXPECT_EQ(CloseTable(again), 0);
    EXPECT_EQ(CloseTable(h), 0);

    // The engine password opens without a prompt; without a .PX the table
    // is refused as unkeyed.
    platform::ClearDialogAnswers();
    ASSERT_EQ(PxGivePassword("swordfish"), 0);
    ASSERT_EQ(Open(folder_.File("OTHER"), &h), 0);
    EXPECT_TRUE(platform::DialogsShown().empty());
    EXPECT_EQ(CloseTable(h), 0);
    PxGivePassword(nullptr);
    std::remove(folder_.File("OTHER.PX").c_str());
    // No engine password is set and no answer is scripted, yet the status is the one for the
    // missing key, not one about the password.
    EXPECT_EQ(Open(folder_.File("OTHER"), &h), -3003);
}

// A keyed copy of a protected table asks for the source's password once,
// before it reads a record: a wrong one or a cancel makes no file. The copy
// keeps the protection and opens under the typed password without asking
// again; the engine password serves without a prompt.
TEST_F(PxPassword, KeyedCopiesOfProtectedTablesAskForThePasswordOnce) {
    WriteProtected("SECRET", "swordfish");
    // Taken before any copy, so a refused copy that left even a partial file would show up as a
    // new name.
    const std::set<std::string> before = folder_.Names();
    TableHandle* h = nullptr;
    const auto copy = [&](const char* target) {
        SlotWord block[2] = {0, 0};
        return CreateKeyTable(folder_.File("SECRET.DB").c_str(), folder_.File(target).c_str(), &h, 0, block, 0);
    };
    const struct {
        const char* typed;
        int button;
        // A wrong password gives -6 here, while opening a table with one gives -18. The second row
        // types the right password but cancels, so the button decides.
        int status;
    } refusals[] = {{"wrong", IDOK, -6}, {"swordfish", IDCANCEL, -999}};
    for (const auto& c : refusals) {
        // Needed in each round, or the dialog count would include the round before.
        platform::ClearDialogAnswers();
        Answer(c.typed, c.button);
        EXPECT_EQ(copy("KEYED"), c.status) << c.typed;
        EXPECT_EQ(platform::DialogsShown().size(), 1u) << c.typed;
        EXPECT_EQ(folder_.Names(), before) << c.typed;
    }

    platform::ClearDialogAnswers();
    Answer("swordfish");
    ASSERT_EQ(copy("KEYED"), 0);
    // The copy comes back as an open handle, so this single prompt covered both reading the source
    // and opening the result.
    EXPECT_EQ(platform::DialogsShown().size(), 1u);
    std::vector<int> keys;
    for (int i = 1; i <= 12; ++i) keys.push_back(i);
    // The first field of the copy runs from 1 to 12, not from 10 to 120 like the ID of the source.
    EXPECT_EQ(Ids(h), keys);
    // The copy must be closed before the wrong password is tried, because a table that is already
    // open is served without asking.
    EXPECT_EQ(CloseTable(h), 0);

    platform::ClearDialogAnswers();
    Answer("wrong");
    EXPECT_EQ(Open(folder_.File("KEYED"), &h), -18);
    platform::ClearDialogAnswers();
    PxGivePassword("swordfish");
    ASSERT_EQ(copy("KEYED2"), 0);
    EXPECT_EQ(Ids(h), keys);
    EXPECT_EQ(CloseTable(h), 0);
    EXPECT_TRUE(platform::DialogsShown().empty());
}

}  // namespace
