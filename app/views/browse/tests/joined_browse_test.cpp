// The join dialog over a browsed view of PEOPLE.DBF with a second instance
// of the same file beside it: after ID is joined to ID and OK, a row of the
// view reaches the joined instance's NAME of the same person; instances
// added in the dialog, the view's mode while it runs, and the assistants'
// version of it.
#include <cstring>
#include <string>
#include <vector>

#include "app_state.h"
#include "browse_fixture.h"
#include "dialog_kit.h"
#include "join_canvas.h"
#include "join_dialog.h"
#include "neighbours.h"
#include "platform/win_dialogs.h"
#include "query_items.h"
#include "table_helpers.h"
#include "view_helpers.h"
#include "view_modes.h"
#include "VLMRES_ids.h"

namespace {

using namespace browse_test;
using platform::DialogStep;

constexpr uint16_t kInstance = 2;

class JoinedBrowseTest : public BrowseTest {
protected:
    void CopyTables() override {
        BrowseTest::CopyTables();
        fs::copy_file(folder_ + "/PEOPLE.DBF", data_ + "/PEOPLE2.DBF");
    }
    void AttachTables() override {
        const std::string path = data_ + "/PEOPLE2.DBF";
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        ASSERT_EQ(XOpenTable(dbaseType_, 0, path.c_str(), &h, &block), 0);
        TableRecord* t = schema::DocAppendTable(doc_);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->tableId, kInstance);
        ASSERT_EQ(docopen::TblAttach(doc_, kInstance, path.c_str(), h, static_cast<uint32_t>(dbaseType_), nullptr,
                                     nullptr, nullptr, {}, 0),
                  1);
    }
    void SetUp() override {
        BrowseTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        DlgInstallJoinCanvasClass(&JoinCanvasRegisterClass);
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
    }
    void TearDown() override {
        DlgInstallJoinCanvasClass(nullptr);
        BrowseTest::TearDown();
    }
    // The text of a field of the row's records (empty without a value).
    static std::string Text(app::RecPosBuffer* row, uint32_t field) {
        const uint8_t* v = row ? editing::RowGetFieldValue(field, row) : nullptr;
        if (!v || (v[0] & 0x80)) return {};
        return std::string(reinterpret_cast<const char*>(v + 1));
    }
    // The user picks the first field (ID) of a table's box.
    static DialogStep ChooseId(uint16_t table) {
        return DialogStep::Run([=](HWND dialog) {
            HWND canvas = GetDlgItem(dialog, kJoinDlgCanvas);
            HWND box = GetDlgItem(canvas, table);
            SendMessageA(box, LB_SETCURSEL, 0, 0);
            SendMessageA(canvas, WM_COMMAND, MAKEWPARAM(table, LBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
        });
    }
    static DialogStep Pump() {
        return DialogStep::Run([](HWND) {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        });
    }
};

TEST_F(JoinedBrowseTest, AfterOkARowReachesTheJoinedInstancesRecordOfTheSamePerson) {
    platform::AnswerDialog(IDD_JOIN_DIALOG, {Pump(), ChooseId(kPeople), ChooseId(kInstance), Pump(),
                                             DialogStep::Press(kJoinDlgJoinFields), Pump(),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(JoinDialogRun(doc_, kPeople), 1);
    ASSERT_EQ(doc_->joinCount, 1);
    uint32_t a = 0, b = 0;
    ASSERT_EQ(joins::JoinGetFieldPair(doc_, 1, 1, &a, &b), 0);
    EXPECT_EQ(FieldIdIndex(a), FieldIdIndex(Id("ID"))) << "ID joined to ID";
    EXPECT_EQ(FieldIdIndex(b), FieldIdIndex(Id("ID")));
    const uint32_t name = Id("NAME");
    const uint32_t joinedName = MakeFieldId(kInstance, FieldIdIndex(name));
    for (int person : {1, 7, 23}) {
        app::RecPosBuffer* row = RowOf(person);
        ASSERT_NE(row, nullptr);
        const std::string own = Text(row, name);
        EXPECT_FALSE(own.empty()) << person;
        EXPECT_EQ(Text(row, joinedName), own) << "person " << person;
        app::RecPosFree(row);
    }
    // The browsed row too.
    EXPECT_EQ(Text(browse::CurrentRow(), joinedName), Text(browse::CurrentRow(), name));
    EXPECT_FALSE(Text(browse::CurrentRow(), joinedName).empty());
}

// A join of AGE to the instance's ID kept with OK: every person's row
// reaches the record sqlite3's join over the same rows finds (none for the
// ages no ID has).
TEST_F(JoinedBrowseTest, AJoinKeptWithOkReachesTheRecordsSqliteJoins) {
    const auto chooseAge = DialogStep::Run([](HWND dialog) {
        HWND canvas = GetDlgItem(dialog, kJoinDlgCanvas);
        HWND box = GetDlgItem(canvas, kPeople);
        SendMessageA(box, LB_SETCURSEL, 3, 0);
        SendMessageA(canvas, WM_COMMAND, MAKEWPARAM(kPeople, LBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    });
    platform::AnswerDialog(IDD_JOIN_DIALOG, {Pump(), chooseAge, ChooseId(kInstance), Pump(),
                                             DialogStep::Press(kJoinDlgJoinFields), Pump(), DialogStep::Press(IDOK)});
    ASSERT_EQ(JoinDialogRun(doc_, kPeople), 1);
    uint32_t a = 0, b = 0;
    ASSERT_EQ(joins::JoinGetFieldPair(doc_, 1, 1, &a, &b), 0);
    ASSERT_EQ(a, Id("AGE"));
    const uint32_t joinedId = MakeFieldId(kInstance, FieldIdIndex(Id("ID")));
    ASSERT_EQ(b, joinedId);
    const std::vector<int> expected =
        Sqlite("SELECT IFNULL(b.ID, 0) FROM people a LEFT JOIN people b ON b.ID = a.AGE ORDER BY a.ID");
    ASSERT_EQ(expected.size(), static_cast<size_t>(kPeopleCount));
    std::vector<int> reached;
    int matched = 0;
    for (int person = 1; person <= kPeopleCount; ++person) {
        app::RecPosBuffer* row = RowOf(person);
        ASSERT_NE(row, nullptr);
        const uint8_t* v = editing::RowGetFieldValue(joinedId, row);
        double d = 0;
        if (v && !(v[0] & 0x80)) std::memcpy(&d, v + 1, sizeof d);
        reached.push_back(static_cast<int>(d));
        matched += d != 0;
        app::RecPosFree(row);
    }
    EXPECT_EQ(reached, expected);
    EXPECT_GT(matched, 0);
    EXPECT_LT(matched, kPeopleCount) << "some ages match no ID";
}

// Another instance of a table opens as its source does: the stored
// passwords and the saved query input are copied (a copy, not the same
// item). Cancel takes the instance away again.
TEST_F(JoinedBrowseTest, AnotherInstanceTakesTheSourcesPasswordsAndSavedQuery) {
    TableRecord* people = schema::DocGetTable(doc_, kPeople);
    const char secret[] = "kept-secret";
    people->storedPasswordLength[1] = sizeof secret - 1;
    std::memcpy(people->storedPasswords[1], secret, sizeof secret - 1);
    people->queryItem = new AsstRankingItem();
    uint16_t made = 0;
    std::string password;
    const AsstQueryItem* item = nullptr;
    uint16_t kind = 0;
    const auto focusPeople = DialogStep::Run([](HWND dialog) {
        HWND box = GetDlgItem(GetDlgItem(dialog, kJoinDlgCanvas), kPeople);
        SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 2));
        SendMessageA(box, WM_LBUTTONUP, 0, MAKELPARAM(5, 2));
    });
    const auto note = DialogStep::Run([&](HWND) {
        made = doc_->tableCount;
        const TableRecord* t = schema::DocGetTable(doc_, made);
        password.assign(reinterpret_cast<const char*>(t->storedPasswords[1]), t->storedPasswordLength[1]);
        item = t->queryItem;
        kind = item ? item->GetKind() : 0;
    });
    platform::AnswerDialog(IDD_JOIN_DIALOG, {Pump(), focusPeople, Pump(), DialogStep::Press(kJoinDlgAddInstance),
                                             Pump(), note, DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(JoinDialogRun(doc_, kPeople), 0);
    EXPECT_EQ(made, 3) << "the instance came as the third table";
    EXPECT_EQ(password, std::string(secret));
    EXPECT_NE(item, nullptr);
    EXPECT_NE(item, people->queryItem) << "a copy of its own";
    EXPECT_EQ(kind, kItemRanking);
    EXPECT_EQ(doc_->tableCount, 2) << "Cancel took it away";
}

// A table added in the dialog and joined: after OK the rows have room for
// it, and a row reaches its record of the same person.
TEST_F(JoinedBrowseTest, AnInstanceAddedAndJoinedInTheDialogIsReachedAfterOk) {
    const auto focusPeople = DialogStep::Run([](HWND dialog) {
        HWND box = GetDlgItem(GetDlgItem(dialog, kJoinDlgCanvas), kPeople);
        SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 2));
        SendMessageA(box, WM_LBUTTONUP, 0, MAKELPARAM(5, 2));
    });
    // The user clicks away from the join just made (no join selected, no
    // field chosen in the instance) before choosing in the added table.
    const auto clearSecond = DialogStep::Run([](HWND dialog) {
        HWND canvas = GetDlgItem(dialog, kJoinDlgCanvas);
        SendMessageA(canvas, kJcSelectJoin, 0, 0);
        SendMessageA(GetDlgItem(canvas, kInstance), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    });
    constexpr uint16_t kAdded = 3;
    platform::AnswerDialog(IDD_JOIN_DIALOG,
                           {Pump(), focusPeople, Pump(), DialogStep::Press(kJoinDlgAddInstance), Pump(),
                            ChooseId(kPeople), ChooseId(kInstance), Pump(), DialogStep::Press(kJoinDlgJoinFields),
                            Pump(), clearSecond, ChooseId(kAdded), ChooseId(kPeople), Pump(),
                            DialogStep::Press(kJoinDlgJoinFields), Pump(), DialogStep::Press(IDOK)});
    ASSERT_EQ(JoinDialogRun(doc_, kPeople), 1);
    ASSERT_EQ(doc_->tableCount, kAdded);
    ASSERT_EQ(doc_->joinCount, 2);
    const uint32_t name = Id("NAME");
    const uint32_t addedName = MakeFieldId(kAdded, FieldIdIndex(name));
    for (int person : {1, 23}) {
        app::RecPosBuffer* row = RowOf(person);
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(Text(row, name).empty()) << person;
        EXPECT_EQ(Text(row, addedName), Text(row, name)) << "person " << person;
        app::RecPosFree(row);
    }
    EXPECT_EQ(Text(browse::CurrentRow(), addedName), Text(browse::CurrentRow(), name));
}

// The assistants' dialog tells its assistant of another instance added;
// the table stays in the scratch document for the assistant to keep or drop.
TEST_F(JoinedBrowseTest, TheAssistantsDialogTellsOfAnInstanceAdded) {
    static std::vector<uint16_t> added;
    added.clear();
    JoinSetAssistantContext({nullptr, nullptr, [](void*, uint16_t table) { added.push_back(table); }, false, {}});
    const auto focusPeople = DialogStep::Run([](HWND dialog) {
        HWND box = GetDlgItem(GetDlgItem(dialog, kJoinDlgCanvas), kPeople);
        SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 2));
        SendMessageA(box, WM_LBUTTONUP, 0, MAKELPARAM(5, 2));
    });
    platform::AnswerDialog(kJoinAssistantTemplate,
                           {Pump(), focusPeople, Pump(), DialogStep::Press(kJoinDlgAddInstance), Pump(),
                            DialogStep::Run([](HWND d) { SendMessageA(d, WM_COMMAND, kJoinDlgClose, 0); })});
    JoinSetContext(doc_, kPeople);
    EXPECT_EQ(app::Neighbour().dialogs->DlgBoxParam(app::App().resources, kJoinAssistantTemplate, nullptr, JoinDlgProc,
                                                   kJoinAssistantTemplate),
              0);
    JoinSetAssistantContext({});
    EXPECT_EQ(added, (std::vector<uint16_t>{3}));
    EXPECT_EQ(doc_->tableCount, 3);
}

// The dialog runs over a browsed view: a view in design is switched to
// browse for the run and back to design afterwards, after OK as after
// Cancel; one in browse stays in browse.
TEST_F(JoinedBrowseTest, AViewInDesignIsBrowsedWhileTheDialogRunsAndReturnsToDesign) {
    const struct {
        bool design;
        int button;
    } cases[] = {{true, IDCANCEL}, {true, IDOK}, {false, IDCANCEL}};
    for (const auto& c : cases) {
        if (c.design) {
            ASSERT_EQ(app::ViewSwitchMode(app::kModeDesign, false), 1);
        }
        ASSERT_EQ((view_->mode & app::kModeDesign) != 0, c.design);
        uint32_t during = 0;
        platform::AnswerDialog(IDD_JOIN_DIALOG, {Pump(), DialogStep::Run([&](HWND) { during = view_->mode; }),
                                                 DialogStep::Press(c.button)});
        JoinDialogRun(doc_, kPeople);
        EXPECT_TRUE(app::ModeIsBrowse(during)) << std::hex << during << " button " << c.button;
        EXPECT_EQ((view_->mode & app::kModeDesign) != 0, c.design) << std::hex << view_->mode << " button " << c.button;
        if (c.design) {
            ASSERT_EQ(app::ViewSwitchMode(app::kModeData, false), 1);
        }
    }
    EXPECT_NE(browse::CurrentRow(), nullptr) << "browsing works again after the runs";
}

}  // namespace
