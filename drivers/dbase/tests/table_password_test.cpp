// Table passwords: the password value, the password block, the byte
// transform, the two slots on a table without a table password, the check of
// a stored password and the password dialog answered through the platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "LQDBF_ids.h"
#include "own_index.h"
#include "slots.h"
#include "password_dialog.h"
#include "platform/display.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "table_password.h"
#include "table_password_slots.h"
#include "write_fixture.h"

namespace {

using lqdbf::MakePasswordValue;
using lqdbf::PasswordValue;
using platform::DialogStep;

// Checks password values, the block that stores them, the byte transform and the access a password
// gives to a table. The first tests call the plain functions; the fixtures then work on real
// tables and answer the password dialog through scripted steps, which must be set up before the
// call that shows it. A caller's value travels as a pointer in word 2 of the parameter block and
// is tried before the dialog. Slot 1 is the read-only password and slot 2 the table password. Byte
// 0 of a value tells its state: 0 is unset, 255 entered but empty, otherwise the length.
TEST(PasswordValue, CaseIsIgnoredAndUnsetNeverOpens) {
    const PasswordValue secret = MakePasswordValue("Secret");
    EXPECT_EQ(secret[0], 6);
    EXPECT_NE(secret[1], 'S') << "characters are not stored as typed";
    EXPECT_TRUE(lqdbf::PasswordsEqual(secret, MakePasswordValue("SECRET")));
    EXPECT_TRUE(lqdbf::PasswordsEqual(secret, MakePasswordValue("secret")));
    EXPECT_FALSE(lqdbf::PasswordsEqual(secret, MakePasswordValue("secre")));
    EXPECT_FALSE(lqdbf::PasswordsEqual(secret, MakePasswordValue("secreT!")));
    const PasswordValue empty = MakePasswordValue(""), unset{};
    EXPECT_EQ(empty[0], 255);
    EXPECT_FALSE(lqdbf::PasswordsEqual(empty, unset));
    EXPECT_FALSE(lqdbf::PasswordOpens(unset, unset)) << "an unset password opens nothing";
    EXPECT_FALSE(lqdbf::PasswordOpens(unset, empty));
    EXPECT_TRUE(lqdbf::PasswordOpens(secret, MakePasswordValue("sEcReT")));
    // A value is 17 bytes, the length and up to 16 characters, so 20 typed characters are cut to
    // 16.
    EXPECT_EQ(MakePasswordValue(std::string(20, 'x'))[0], 16) << "at most 16 characters";
}

TEST(PasswordBlock, RoundTripsAndRejectsDamage) {
    lqdbf::TablePasswords p;
    p.table = MakePasswordValue("owner");
    p.readOnly = MakePasswordValue("reader");
    uint8_t block[lqdbf::kPasswordBlockSize];
    lqdbf::BuildPasswordBlock(p, block);
    lqdbf::TablePasswords back = lqdbf::ParsePasswordBlock(block);
    EXPECT_EQ(back.table, p.table);
    EXPECT_EQ(back.readOnly, p.readOnly);

    uint8_t damaged[lqdbf::kPasswordBlockSize];
    std::memcpy(damaged, block, sizeof block);
    // Flipping one bit is certain to change the byte. The read-only password is checked by itself
    // and must still come back.
    damaged[64 + 2] ^= 1;   // a character of the table password, its check value unchanged
    back = lqdbf::ParsePasswordBlock(damaged);
    EXPECT_EQ(back.table[0], 0) << "a value that fails its check reads as unset";
    EXPECT_EQ(back.readOnly, p.readOnly);
    std::memcpy(damaged, block, sizeof block);
    // Damage to the marker discards both passwords, whereas a failed check above cost only the one
    // value.
    damaged[0] ^= 0xFF;
    back = lqdbf::ParsePasswordBlock(damaged);
    EXPECT_EQ(back.table[0], 0) << "no marker, no passwords";
    EXPECT_EQ(back.readOnly[0], 0);
}

TEST(PasswordScrambling, EveryByteComesBackAndKeysFollowThePassword) {
    std::set<std::pair<int, int>> keys;
    for (const char* password : {"a", "b", "owner", "OWNER1", "a much longer one"}) {
        SCOPED_TRACE(password);
        const lqdbf::ScrambleKey key = lqdbf::ScrambleKeyFor(MakePasswordValue(password));
        // The range 1 to 7 leaves out 0, which stands for no transform, and 8, which would turn a
        // byte back into itself.
        EXPECT_GE(key.rotation, 1);
        EXPECT_LE(key.rotation, 7);
        const lqdbf::ScrambleKey again = lqdbf::ScrambleKeyFor(MakePasswordValue(password));
        EXPECT_EQ(again.mask, key.mask);
        EXPECT_EQ(again.rotation, key.rotation);
        keys.insert({key.mask, key.rotation});
        uint8_t bytes[256];
        for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
        lqdbf::Scramble(key, bytes, sizeof bytes);
        int same = 0;
        // Counts the bytes that the transform leaves as they were; fewer than 16 of the 256 may do
        // so.
        for (int i = 0; i < 256; ++i) same += bytes[i] == i;
        EXPECT_LT(same, 16);
        lqdbf::Unscramble(key, bytes, sizeof bytes);
        // The buffer held each byte value once, so this shows that the transform can be undone for
        // every byte under this key.
        for (int i = 0; i < 256; ++i) ASSERT_EQ(bytes[i], i);
    }
    // Different passwords can share a key, so one clash among the five is allowed.
    EXPECT_GE(keys.size(), 4u);
    EXPECT_EQ(lqdbf::ScrambleKeyFor(PasswordValue{}).rotation, 0) << "no password, no transform";
}

TEST(PasswordDisplay, PathsAndTextsAreShortenedToFit) {
    EXPECT_EQ(lqdbf::ShortPathForDisplay("C:\\data\\t.dbf"), "C:\\data\\t.dbf");
    // A long path keeps its root, the last folder and the file name; the folders between become
    // three dots. The short path above comes back unchanged.
    EXPECT_EQ(lqdbf::ShortPathForDisplay("C:\\data\\tables\\customers\\2024\\orders.dbf"), "C:\\...\\2024\\orders.dbf");
    EXPECT_EQ(lqdbf::ShortPathForDisplay("/home/someone/tables/customers/2024/orders.dbf"), "/.../2024/orders.dbf");

    std::string path(300, 'p');
    // The letters run in a cycle, so the start and the end of the path can be told apart in the
    // result.
    for (size_t i = 0; i < path.size(); ++i) path[i] = static_cast<char>('a' + i % 26);
    const auto always = [](const std::string&) { return true; };
    // The first try keeps 126 characters at both ends: 126 + 3 + 126 = 255.
    EXPECT_EQ(lqdbf::FitForDisplay(path, always), path.substr(0, 126) + "..." + path.substr(300 - 126));
    std::vector<size_t> tried;
    const std::string fitted = lqdbf::FitForDisplay(path, [&](const std::string& t) {
        tried.push_back(t.size());
        // A try has 2n + 3 characters and n falls from 126 in steps of 3, so the first to pass the
        // limit of 40 is n = 18 with 39 characters.
        return t.size() <= 40;
    });
    EXPECT_LE(fitted.size(), 40u);
    EXPECT_EQ(fitted.substr(0, 5), path.substr(0, 5));
    EXPECT_EQ(fitted.substr(fitted.size() - 5), path.substr(295));
    ASSERT_GE(tried.size(), 2u);
    EXPECT_EQ(tried[0], 255u);
    EXPECT_EQ(tried[1], 249u) << "n lowered by 3 before each try";
    EXPECT_EQ(lqdbf::FitForDisplay("abcdefghij", [](const std::string&) { return false; }), "...")
        << "the shortening ends at n = 0";
}

// Runs the dialogs on a headless display of 800 by 600, set up once for the suite. Scripted
// answers are cleared after each test, since one left over could answer a dialog of the next.
class PasswordTest : public WriteTest {
protected:
    static void SetUpTestSuite() {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
    }
    static void TearDownTestSuite() { platform::ResetWindowManager(); }
    void TearDown() override {
        platform::ClearDialogAnswers();
        WriteTest::TearDown();
    }
    static PasswordValue Get(TableHandle* h, int which) {
        PasswordValue v;
        // The fill makes bytes that GetPassword does not write visible, which matters where the
        // whole value is compared and not just its length.
        v.fill(0xEE);
        EXPECT_EQ(GetPassword(h, which, v.data()), 0);
        return v;
    }
    // A table whose own index file carries a table password (as older versions wrote it).
    TableHandle* WithStoredPasswords(const std::string& name, const char* table, const char* readOnly) {
        TableHandle* h = Create(name, 1, {Field(1, 8, 0, "NAME")});
        if (!h) return h;
        lqdbf::DbfTable* t = lqdbf::AsTable(h);
        // didxOpen creates the index file, and its header is then read, changed in two fields and
        // written back, so the other header fields keep their values. The table file is not
        // marked, so its records stay plain.
        EXPECT_EQ(lqdbf::didxOpen(t), 0);
        lqdbf::TableIndexes& ti = lqdbf::IndexesOf(t);
        EXPECT_EQ(lqdbf::ReadHeader(ti), 0);
        // A null read-only password is stored as unset, which differs from an entered empty one.
        const PasswordValue p = MakePasswordValue(table), r = readOnly ? MakePasswordValue(readOnly) : PasswordValue{};
        std::memcpy(ti.header.password, p.data(), 17);
        std::memcpy(ti.header.readOnlyPassword, r.data(), 17);
        EXPECT_EQ(lqdbf::WriteHeader(ti), 0);
        return h;
    }
};

TEST_F(PasswordTest, TableWithoutPasswordsTakesOnlyEmptyValues) {
    TableHandle* h = Create("plain.dbf", 1, {Field(1, 8, 0, "NAME")});
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Get(h, 1)[0], 0);
    EXPECT_EQ(Get(h, 2), PasswordValue{});
    uint8_t out[17];
    // Only slots 1 and 2 hold passwords here; another number gives the same status as a password
    // that may not be set.
    EXPECT_EQ(GetPassword(h, 3, out), -2008);
    const PasswordValue reader = MakePasswordValue("reader"), empty = MakePasswordValue("");
    EXPECT_EQ(SetPassword(h, 1, reader.data(), 0), -2008) << "a read-only password needs a table password";
    EXPECT_EQ(SetPassword(h, 0, empty.data(), 0), -2008);
    // An empty read-only password is accepted without a table password, and it reads back as 255
    // instead of the 0 of a slot never set.
    EXPECT_EQ(SetPassword(h, 1, empty.data(), 0), 0);
    EXPECT_EQ(Get(h, 1)[0], 255);
    const std::vector<uint8_t> before = folder_.Read("plain.dbf");
    const PasswordValue same = MakePasswordValue("");
    EXPECT_EQ(SetPassword(h, 2, same.data(), 0), 0);
    // The comparison covers the whole file, so even a rewrite that changed only the header would
    // be noticed.
    EXPECT_EQ(folder_.Read("plain.dbf"), before) << "an empty table password rewrites nothing";
    h = Reopen(h, "plain.dbf");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Get(h, 1)[0], 255) << "kept in the own index file";
}

TEST_F(PasswordTest, TheDialogGivesTheTypedValueOrCancels) {
    const std::string path = folder_.File("some table.dbf");
    std::string shown;
    platform::AnswerDialog(IDD_TABLE_PASSWORD,
                           {DialogStep::Run([&](HWND d) {
                                char text[300] = {};
                                GetDlgItemTextA(d, IDC_PASSWORD_PATH, text, sizeof text);
                                shown = text;
                            }),
                            DialogStep::SetText(IDC_PASSWORD_TEXT, "Owner"), DialogStep::Press(IDOK)});
    PasswordValue typed{};
    ASSERT_EQ(lqdbf::didxPasswordDialog(path.c_str(), &typed), 0);
    EXPECT_TRUE(lqdbf::PasswordsEqual(typed, MakePasswordValue("OWNER")));
    EXPECT_FALSE(shown.empty());
    // Only the file name is looked for, because a long folder path may be shortened on display.
    EXPECT_NE(shown.find("some table.dbf"), std::string::npos) << shown;

    platform::AnswerDialog(IDD_TABLE_PASSWORD, {DialogStep::Press(IDOK)});
    ASSERT_EQ(lqdbf::didxPasswordDialog(path.c_str(), &typed), 0);
    EXPECT_EQ(typed[0], 255) << "nothing typed is an empty entry";
    // Text is typed first to show that cancel discards it. A cancel gives -999, and a dialog that
    // could not be shown gives -1000 below.
    platform::AnswerDialog(IDD_TABLE_PASSWORD, {DialogStep::SetText(IDC_PASSWORD_TEXT, "x"), DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(lqdbf::didxPasswordDialog(path.c_str(), &typed), -999);
    platform::RefuseDialog(IDD_TABLE_PASSWORD);
    EXPECT_EQ(lqdbf::didxPasswordDialog(path.c_str(), &typed), -1000);
}

TEST_F(PasswordTest, StoredPasswordIsCheckedWithTheCallersValueThenTheDialog) {
    TableHandle* h = WithStoredPasswords("guarded.dbf", "Owner", "Reader");
    ASSERT_NE(h, nullptr);
    lqdbf::DbfTable* t = lqdbf::AsTable(h);
    // Starts as the opposite of what the first check expects, so a function that leaves it alone
    // is noticed.
    bool readOnly = true;
    const PasswordValue owner = MakePasswordValue("owner"), reader = MakePasswordValue("READER");
    EXPECT_EQ(lqdbf::didxCheckPassword(t, &owner, &readOnly), 0);
    EXPECT_FALSE(readOnly);
    EXPECT_EQ(t->passwordTransform[1], 0) << "a table not marked protected is stored plain";
    EXPECT_EQ(lqdbf::didxCheckPassword(t, &reader, &readOnly), 0);
    EXPECT_TRUE(readOnly);
    EXPECT_TRUE(platform::DialogsShown().empty()) << "a fitting value asks nothing";

    const PasswordValue wrong = MakePasswordValue("wrong");
    // The caller's value does not fit, so the dialog is asked and its answer decides. That gives
    // full access although the value passed in was wrong.
    platform::AnswerDialog(IDD_TABLE_PASSWORD, {DialogStep::SetText(IDC_PASSWORD_TEXT, "OWNER"), DialogStep::Press(IDOK)});
    EXPECT_EQ(lqdbf::didxCheckPassword(t, &wrong, &readOnly), 0);
    EXPECT_FALSE(readOnly);
    platform::AnswerDialog(IDD_TABLE_PASSWORD, {DialogStep::SetText(IDC_PASSWORD_TEXT, "nope"), DialogStep::Press(IDOK)});
    // With no value from the caller the dialog is the only source, and an answer that fits neither
    // password is refused.
    EXPECT_EQ(lqdbf::didxCheckPassword(t, nullptr, &readOnly), lqdbf::kStatusReadOnlyTable);
    platform::AnswerDialog(IDD_TABLE_PASSWORD, {DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(lqdbf::didxCheckPassword(t, nullptr, &readOnly), -999);
}

TEST_F(PasswordTest, AnUnsetReadOnlyPasswordIsNeverMet) {
    TableHandle* h = WithStoredPasswords("owneronly.dbf", "Owner", nullptr);
    ASSERT_NE(h, nullptr);
    lqdbf::DbfTable* t = lqdbf::AsTable(h);
    bool readOnly = false;
    // Neither kind of blank value may match the stored read-only password, which is unset.
    // Otherwise pressing OK on an empty dialog would open the table for reading.
    const PasswordValue unset{}, empty = MakePasswordValue("");
    platform::AnswerDialog(IDD_TABLE_PASSWORD, {DialogStep::Press(IDOK)});
    EXPECT_EQ(lqdbf::didxCheckPassword(t, &unset, &readOnly), lqdbf::kStatusReadOnlyTable);
    platform::AnswerDialog(IDD_TABLE_PASSWORD, {DialogStep::Press(IDOK)});
    EXPECT_EQ(lqdbf::didxCheckPassword(t, &empty, &readOnly), lqdbf::kStatusReadOnlyTable);
    EXPECT_FALSE(readOnly);
}

// Searches the raw bytes of a file, zero bytes included, to tell whether a text is stored plain.
// It is used both ways: not found under a password, found again after its removal.
bool Contains(const std::vector<uint8_t>& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

class ProtectedTableTest : public PasswordTest {
protected:
    // Opens with the value in word 2 of the parameter block (none: 0).
    int OpenWith(const std::string& name, const PasswordValue* value, TableHandle** h) {
        block_[2] = reinterpret_cast<SlotWord>(value ? value->data() : nullptr);
        const int r = Open(name, h);
        // Cleared so that a later Open does not pass on a pointer to a value that may no longer
        // exist.
        block_[2] = 0;
        if (r == 0) open_.push_back(*h);
        return r;
    }
    // The text has 7 + 700 * i characters, for example 2807 for i = 4, with a fill letter that
    // differs by record, so swapped or cut memos are noticed.
    std::string Long(int i) { return "note " + std::to_string(i) + " " + std::string(700 * i, 'a' + i); }
};

TEST_F(ProtectedTableTest, APasswordProtectsRecordsAndMemosUntilItIsRemoved) {
    struct Kind {
        uint32_t typeCode;
        const char* memo;
    };
    const PasswordValue owner = MakePasswordValue("Owner"), reader = MakePasswordValue("reader");
    int n = 0;
    for (const Kind k : {Kind{1, ".dbt"}, Kind{7, ".dbt"}, Kind{9, ".fpt"}}) {
        SCOPED_TRACE(k.typeCode);
        const std::string base = "p" + std::to_string(++n), name = base + ".dbf", memo = base + k.memo;
        TableHandle* h = Create(name, k.typeCode, {Field(1, 8, 0, "NAME"), Field(4, 10, 0, "NOTE")});
        ASSERT_NE(h, nullptr);
        for (int i = 1; i <= 4; ++i) ASSERT_EQ(PutMemo(h, Insert(h, {"alpha" + std::to_string(i)}), 1, Long(i)), 0);
        // Deleted before the password is set: the rewrite drops the record, so alpha3 and alpha4
        // move to numbers 2 and 3 in the checks below.
        uint32_t gone = 2;
        ASSERT_EQ(DeleteRecord(h, 1, &gone), 0);

        EXPECT_EQ(SetPassword(h, 1, reader.data(), 0), -2008) << "a read-only password needs a table password";
        ASSERT_EQ(SetPassword(h, 2, owner.data(), 0), 0);
        std::vector<uint8_t> dbf = folder_.Read(name);
        ASSERT_GT(dbf.size(), 16u);
        EXPECT_EQ(dbf[15], 'L');
        // 32 for each of the two descriptors plus 114 makes 178. Without a password the constant
        // part is 33, so the protected header is 81 bytes longer.
        EXPECT_EQ(dbf[8] | dbf[9] << 8, 32 * 2 + 114);
        EXPECT_FALSE(Contains(dbf, "alpha")) << "record bytes are transformed";
        EXPECT_FALSE(Contains(folder_.Read(memo), "note 1")) << "memo text is transformed";
        EXPECT_TRUE(lqdbf::PasswordsEqual(Get(h, 2), owner));
        // The handle keeps working: the deleted record went as in a compaction.
        EXPECT_EQ(Value(h, 1, 0), "alpha1");
        EXPECT_EQ(Value(h, 2, 0), "alpha3");
        EXPECT_EQ(Memo(h, 3, 1), Long(4));
        // The call that was refused above succeeds now that there is a table password.
        ASSERT_EQ(SetPassword(h, 1, reader.data(), 0), 0);
        EXPECT_TRUE(lqdbf::PasswordsEqual(Get(h, 1), reader));
        const std::vector<uint8_t> set = folder_.Read(name);
        ASSERT_EQ(SetPassword(h, 2, MakePasswordValue("OWNER").data(), 0), 0);
        EXPECT_EQ(folder_.Read(name), set) << "the same password again rewrites nothing";
        Close(h);

        // Full access through the caller's value: writes are transformed too.
        ASSERT_EQ(OpenWith(name, &owner, &h), 0);
        // Bit 0 of the returned flags means read-only access, so the owner's value must leave it
        // clear.
        EXPECT_EQ(block_[0] & 1, 0);
        const uint32_t added = Insert(h, {"beta"});
        ASSERT_EQ(PutMemo(h, added, 1, "fresh memo"), 0);
        // Only the name is given, so the memo of record 1 must survive the change; the next line
        // checks it.
        ASSERT_EQ(Modify(h, 1, {"gamma"}), 0);
        EXPECT_EQ(Memo(h, 1, 1), Long(1));
        Close(h);
        EXPECT_FALSE(Contains(folder_.Read(name), "beta"));
        EXPECT_FALSE(Contains(folder_.Read(memo), "fresh memo"));

        // The dialog: other letter case gives full access; wrong -6; cancel -999.
        platform::AnswerDialog(IDD_TABLE_PASSWORD, {DialogStep::SetText(IDC_PASSWORD_TEXT, "oWnEr"), DialogStep::Press(IDOK)});
        ASSERT_EQ(OpenWith(name, nullptr, &h), 0);
        EXPECT_EQ(block_[0] & 1, 0);
        EXPECT_EQ(Value(h, 1, 0), "gamma");
        EXPECT_EQ(Value(h, 4, 0), "beta");
        EXPECT_EQ(Memo(h, 4, 1), "fresh memo");
        EXPECT_EQ(Memo(h, 2, 1), Long(3));
        Close(h);
        const PasswordValue wrong = MakePasswordValue("wrong");
        platform::AnswerDialog(IDD_TABLE_PASSWORD, {DialogStep::SetText(IDC_PASSWORD_TEXT, "nope"), DialogStep::Press(IDOK)});
        // Both the caller's value and the typed one are wrong. The value passed in does not end
        // the check; the dialog is still asked first.
        EXPECT_EQ(OpenWith(name, &wrong, &h), lqdbf::kStatusReadOnlyTable);
        platform::AnswerDialog(IDD_TABLE_PASSWORD, {DialogStep::Press(IDOK)});
        EXPECT_EQ(OpenWith(name, nullptr, &h), lqdbf::kStatusReadOnlyTable) << "an empty answer opens nothing";
        platform::AnswerDialog(IDD_TABLE_PASSWORD, {DialogStep::Press(IDCANCEL)});
        EXPECT_EQ(OpenWith(name, nullptr, &h), -999);

        // The read-only password reads but does not write.
        ASSERT_EQ(OpenWith(name, &reader, &h), 0);
        EXPECT_EQ(block_[0] & 1, 1);
        EXPECT_EQ(Memo(h, 3, 1), Long(4));
        std::vector<uint8_t> b = Buffer(h, {"nope"});
        // A read-only open has to refuse the write itself, as the record buffer is a valid one.
        EXPECT_NE(InsertRecord(h, reinterpret_cast<RecordBuffer*>(b.data()), 0), 0);
        EXPECT_EQ(SetPassword(h, 2, wrong.data(), 0), lqdbf::kStatusReadOnlyTable);
        Close(h);

        // Compaction keeps the protection and every value.
        ASSERT_EQ(OpenWith(name, &owner, &h), 0);
        // Record 1 is gamma. After the compaction alpha3, alpha4 and beta are records 1 to 3,
        // which the checks after the reopen rely on.
        gone = 1;
        ASSERT_EQ(DeleteRecord(h, 1, &gone), 0);
        int32_t count = -1;
        ASSERT_EQ(RecordCount(h, &count, 0x8000), 0);
        EXPECT_EQ(count, 1) << "deletion flags are read through the transform";
        ASSERT_EQ(CompactTable(h), 0);
        EXPECT_EQ(folder_.Read(name)[15], 'L');
        Close(h);
        platform::RefuseDialog(IDD_TABLE_PASSWORD);
        EXPECT_EQ(OpenWith(name, nullptr, &h), -1000) << "no dialog could be shown";
        // Ends the refusal set above, so that it does not carry over to the opens that follow.
        platform::ClearDialogAnswers();
        ASSERT_EQ(OpenWith(name, &owner, &h), 0);
        ASSERT_EQ(RecordCount(h, &count, 0), 0);
        EXPECT_EQ(count, 3);
        EXPECT_EQ(Value(h, 1, 0), "alpha3");
        EXPECT_EQ(Memo(h, 2, 1), Long(4));
        EXPECT_EQ(Memo(h, 3, 1), "fresh memo");

        // Removing the table password stores everything plain again.
        const PasswordValue empty = MakePasswordValue("");
        // An empty value in slot 2 removes the protection: the header shrinks back to 32 * 2 + 33
        // = 97 bytes, and records and memos are written plain.
        ASSERT_EQ(SetPassword(h, 2, empty.data(), 0), 0);
        Close(h);
        dbf = folder_.Read(name);
        EXPECT_EQ(dbf[15], 0);
        EXPECT_EQ(dbf[8] | dbf[9] << 8, 32 * 2 + 33);
        EXPECT_TRUE(Contains(dbf, "alpha3"));
        EXPECT_TRUE(Contains(folder_.Read(memo), "fresh memo"));
        ASSERT_EQ(OpenWith(name, nullptr, &h), 0);
        EXPECT_EQ(Memo(h, 1, 1), Long(3));
        EXPECT_EQ(Get(h, 1)[0], 0) << "the read-only password went with the table password";
        Close(h);
    }
}

// A text field made wider comes back with spaces at its end, so values are compared without them.
std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

TEST_F(ProtectedTableTest, ARestructuredTableStaysProtected) {
    const PasswordValue owner = MakePasswordValue("Owner");
    TableHandle* h = Create("alt.dbf", 7, {Field(1, 8, 0, "NAME"), Field(4, 10, 0, "NOTE")});
    ASSERT_NE(h, nullptr);
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(PutMemo(h, Insert(h, {"alpha" + std::to_string(i)}), 1, Long(i)), 0);
    ASSERT_EQ(SetPassword(h, 2, owner.data(), 0), 0);

    // Widen a field and add one: the new table is written transformed.
    FieldDescriptor wide = Field(1, 12, 0, "NAME"), extra = Field(1, 4, 0, "EXTRA");
    wide.nativePosition = 0;
    // Position -1 marks a new field, while position 0 above names the existing NAME.
    extra.nativePosition = static_cast<uint32_t>(-1);
    const FieldDescriptor first[] = {wide, extra};
    ASSERT_EQ(AlterTable(&h, 2, first), 0);
    std::vector<uint8_t> dbf = folder_.Read("alt.dbf");
    EXPECT_EQ(dbf[15], 'L');
    // Three descriptors now: 32 * 3 + 114 = 210, so the password block was written into the new
    // header as well.
    EXPECT_EQ(dbf[8] | dbf[9] << 8, 32 * 3 + 114);
    EXPECT_FALSE(Contains(dbf, "alpha"));
    EXPECT_EQ(Trimmed(Value(h, 2, 0)), "alpha2");
    EXPECT_EQ(Memo(h, 3, 1), Long(3));
    Close(h);

    ASSERT_EQ(OpenWith("alt.dbf", &owner, &h), 0);
    EXPECT_EQ(Trimmed(Value(h, 1, 0)), "alpha1");
    EXPECT_EQ(Memo(h, 2, 1), Long(2));
    // Memo to text: the text comes from the transformed memo value.
    FieldDescriptor note = Field(1, 10, 0, "NOTE");
    note.nativePosition = 1;
    ASSERT_EQ(AlterTable(&h, 1, &note), 0);
    // The memo is cut to the width of the text field: note 3, a space and three fill letters. Text
    // taken from the memo without undoing the transform would not match.
    EXPECT_EQ(Trimmed(Value(h, 3, 1)), Long(3).substr(0, 10));
    Close(h);
    EXPECT_FALSE(Contains(folder_.Read("alt.dbf"), "note 3"));
    ASSERT_EQ(OpenWith("alt.dbf", &owner, &h), 0);
    EXPECT_EQ(Trimmed(Value(h, 3, 1)), Long(3).substr(0, 10));
    EXPECT_EQ(Trimmed(Value(h, 3, 0)), "alpha3");
    Close(h);
}

TEST_F(ProtectedTableTest, AFailureAtAnyFileOperationLeavesOneWholeTable) {
    const PasswordValue owner = MakePasswordValue("Owner");
    int failed = 0, done = 0;
    // The later numbers lie beyond the operations one password change needs, so those passes
    // succeed; the counts at the end require both outcomes.
    for (int at = 0; at < 40; ++at) {
        SCOPED_TRACE(at);
        const std::string name = "f" + std::to_string(at) + ".dbf";
        TableHandle* h = Create(name, 1, {Field(1, 8, 0, "NAME"), Field(4, 10, 0, "NOTE")});
        ASSERT_NE(h, nullptr);
        for (int i = 1; i <= 2; ++i) ASSERT_EQ(PutMemo(h, Insert(h, {"alpha" + std::to_string(i)}), 1, Long(i)), 0);
        platform::SetFileOpFaultAt(at);
        const int r = SetPassword(h, 2, owner.data(), 0);
        platform::SetFileOpFaultAt(-1);
        ++(r == 0 ? done : failed);
        // Closed before the raw file is read and before the table is opened again, so the checks
        // see what is on disk.
        Close(h);
        const bool isProtected = folder_.Read(name)[15] == 'L';
        // Stricter than for a compaction: the table may be marked as protected only if the call
        // reported success.
        EXPECT_EQ(isProtected, r == 0);
        // The mark decides how to open the table. Opened the wrong way, it would ask for a
        // password, or its text would not compare equal.
        ASSERT_EQ(OpenWith(name, isProtected ? &owner : nullptr, &h), 0);
        // No record was deleted, so the numbers are the same in the old and the rewritten table.
        for (uint32_t i = 1; i <= 2; ++i) {
            EXPECT_EQ(Value(h, i, 0), "alpha" + std::to_string(i));
            EXPECT_EQ(Memo(h, i, 1), Long(static_cast<int>(i)));
        }
        Close(h);
    }
    EXPECT_GT(failed, 5);
    EXPECT_GT(done, 0);
}

}  // namespace
