// The find assistant over python3-dbf tables through the real engine: the
// finds it builds from condition panels select the records sqlite3's WHERE
// selects; stored under a name they come back into the panels; refusals and
// nothing found leave the document's finds as they were.
#include <functional>
#include <string>
#include <vector>

#include "dialog_kit.h"
#include "find_assistant.h"
#include "find_fixture.h"
#include "named_find_dialog.h"
#include "query_items.h"

namespace {

using namespace finds;
using namespace findtest;
using asst::AFindAssistantDlg;
using asst::AsstFindConditionPanel;
using platform::DialogStep;

// Operators of the condition panels: text "begins with" (no item of the
// tables begins with another one), number "is greater than".
constexpr int kTextIs = 33;
// One case uses this operator, with the single value toy, and expects the rows of ITEM = 'toy'.
// kTextIs gives those rows too, but there the result rests on no item beginning with another one.
constexpr int kTextEquals = 8;
constexpr int kNumberGreater = 4;

// The view of the fixture that answers the nothing-found question.
class AnsweringView : public FindModeView {
public:
    // The answer to message 33008. On No the assistant is expected to close with nothing found, on
    // Yes to stay open for another try.
    int answer = IDNO;
    int keepEdit = IDYES;  // the answer to the first change of a generated statement
    // The base class runs first and its result is dropped: Told() searches the messages kept
    // there, while the answer the assistant gets is chosen here by id. Other ids than these two
    // get IDOK.
    int ShowMessage(int id, UINT style, const char* text) override {
        FindModeView::ShowMessage(id, style, text);
        if (id == asst::kMsgEditGeneratedText) return keepEdit;
        return id == 33008 ? answer : IDOK;
    }
    void ViewPrepareBrowse() override {}
};

// Runs finds as the view would: the records selected, or 33008.
class RecordingHost : public asst::FindAssistantHost {
public:
    // Must be set before a find is run, since calling an empty std::function throws; SetUp does
    // it.
    std::function<Ids(uint16_t)> select;
    // Indexes in the order they were run, kNoFind included. Nothing clears the list within a test,
    // so an empty one proves that no run has happened since the test began.
    std::vector<uint16_t> runs;
    // The result of the last run that had a find. A run with kNoFind, or no run at all, leaves the
    // earlier records here, so a test that loops over cases has to clear it.
    Ids found;
    // kNoFind stands for every record and returns before select, which needs a stored find to look
    // up. Otherwise an empty result becomes 33008, the code on which the assistant asks whether to
    // go on, and 0 means records were found.
    int RunFind(uint16_t index) override {
        runs.push_back(index);
        if (index == kNoFind) return 0;
        found = select(index);
        return found.empty() ? 33008 : 0;
    }
    void PrepareView() override {}
};

// One condition panel's content. A comma in values separates alternatives: "toy,book" is expected
// to match ITEM IN ('toy', 'book'). orConnective joins the condition to the one before it, so it
// has no meaning on the first. The strings are borrowed and must live until State() returns.
struct Condition {
    const char* field;
    int op;
    const char* values;
    bool orConnective = false;
};

// The assistant runs modally inside Run(), so a test queues its steps with AnswerDialog beforehand
// and looks at the outcome afterwards. Lambdas given to DialogStep::Run execute while the dialog
// is open; they may capture the test's locals by reference because Run() returns before those go
// out of scope.
class FindAssistant : public FindMode {
protected:
    void SetUp() override {
        FindMode::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone, so it has
        // to be tested here before anything is built on the tables.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        AfxSetResourceHandle(app::App().resources);
        // Copies just the FindModeView part of the base fixture's view, leaving answer and
        // keepEdit at their defaults. It is a copy made once: later changes to view_ do not reach
        // view, the one installed as the service on the next line.
        static_cast<FindModeView&>(view) = view_;
        InstallServices(&view);
        // The engine find is looked up at the time of the run, so a find whose engineFind was
        // replaced by an edit runs in its new form. The index must name an existing record, as the
        // result of FindAt is dereferenced unchecked.
        host.select = [this](uint16_t index) { return RunFind(FindAt(doc_, index)->engineFind, kOrdersTable); };
    }

    void TearDown() override {
        AfxSetResourceHandle(nullptr);
        FindMode::TearDown();
    }

    // Valid only while the assistant is open, that is inside a dialog step: Running() is
    // dereferenced without a check. Steps that ask whether the dialog is still there call
    // Running() themselves.
    static AFindAssistantDlg& Dialog() { return *AFindAssistantDlg::Running(); }

    // The conditions stated panel after panel, each further one added with
    // the previous panel's Add button.
    void State(const std::vector<Condition>& conditions) {
        // The ASSERTs below return from State() and not from the step that called it, so after a
        // failure the script still goes on to its next step. The loop expects a dialog with a
        // single condition panel, as a new find has.
        AFindAssistantDlg& d = Dialog();
        for (size_t i = 0; i < conditions.size(); ++i) {
            if (i > 0) SendMessageA(d.Conditions()[i - 1]->m_hWnd, WM_COMMAND, asst::kCondAdd, 0);
            // Guards the index on the next line: had Add been refused, panel i would not exist.
            ASSERT_EQ(d.Conditions().size(), i + 1);
            AsstFindConditionPanel* panel = d.Conditions()[i];
            // False when the field is not offered, for instance because a condition of the same
            // AND group already uses it.
            ASSERT_TRUE(panel->ChooseField(Id(kOrdersTable, conditions[i].field))) << conditions[i].field;
            ASSERT_TRUE(panel->ChooseOperator(conditions[i].op));
            panel->SetValues(conditions[i].values);
            // Set after the field, so while ChooseField runs the panel still counts as joined by
            // AND. A condition on the same field as its predecessor would therefore be refused
            // above, even with orConnective true.
            panel->SetOr(conditions[i].orConnective);
        }
    }
    // The kind chosen in the first panel as the user chooses it.
    static void ChooseKind(int type) {
        HWND panel = Dialog().TypePanel()->m_hWnd;
        HWND kinds = GetDlgItem(panel, asst::kFindTypeList);
        const LRESULT count = SendMessageA(kinds, LB_GETCOUNT, 0, 0);
        LRESULT row = 0;
        while (row < count && SendMessageA(kinds, LB_GETITEMDATA, static_cast<WPARAM>(row), 0) != type) ++row;
        // row equals count when no entry carries the kind as its item data; the selection below
        // would then be meaningless.
        ASSERT_LT(row, count) << "kind " << type << " is not offered";
        SendMessageA(kinds, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
        // A list box sends LBN_SELCHANGE for the user's choice but not for LB_SETCURSEL, so the
        // notification is sent by hand; without it the panel would not learn of the new kind.
        SendMessageA(panel, WM_COMMAND, MAKEWPARAM(asst::kFindTypeList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(kinds));
    }
    // The statement typed into the SQL panel, shown first.
    static void TypeStatement(const std::string& text) {
        AFindAssistantDlg& d = Dialog();
        d.SelectPanel(d.IndexOfPanel(d.SqlPanel()));
        HWND edit = GetDlgItem(d.SqlPanel()->m_hWnd, asst::kFindSqlText);
        // The range 0 to -1 selects the whole text, so the replacement takes the place of the old
        // statement instead of being inserted into it. EM_REPLACESEL raises EN_CHANGE as typing
        // does, whereas WM_SETTEXT raises none on a multi-line edit; the question about changing a
        // generated statement depends on the change being noticed.
        SendMessageA(edit, EM_SETSEL, 0, -1);
        SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // Leaves the name panel's save box alone: the tests rely on the text being enough for the find
    // to be stored under it.
    static void Name(const std::string& name) {
        HWND panel = Dialog().NamePanel()->m_hWnd;
        SetDlgItemTextA(panel, asst::kFindNameText, name.c_str());
    }
    // With run false the find is only defined, which needs a name; with run true it goes to
    // host.RunFind as well. A non-empty name opens the stored find of that name. Blocks until the
    // dialog closes, so the steps must be queued before the call.
    int Run(bool run, const std::string& name = {}) {
        asst::FindAssistantStart start;
        start.run = run;
        start.name = name;
        return asst::AsstRunFindAssistant(nullptr, start, host);
    }
    // A find typed into the view in find mode (the view this fixture
    // installed), performed.
    uint16_t Typed(const std::vector<Request>& requests) {
        // The two view fields are reset after the requests are turned into a find, so the
        // assistant later opens over a view that is no longer in find mode.
        const uint16_t n = TypeFind(requests);
        view.findMode = false;
        view.findModeFind = kNoFind;
        return n;
    }
    // Counts the records something still refers to. Indexes start at 1 and run to findCount
    // inclusive; a slot without a record or with a reference count of 0 is passed over. Comparing
    // the count before and after a run shows a leaked or a lost reference.
    uint16_t HeldFinds() const {
        uint16_t held = 0;
        for (uint16_t i = 1; i <= doc_->findCount; ++i)
            if (const FindRecord* f = FindAt(doc_, i); f && f->refCount) ++held;
        return held;
    }
    // Looks through all messages since the list was last cleared, so a loop over cases clears
    // view.messages first.
    bool Told(int id) const {
        for (const auto& m : view.messages)
            if (m.first == id) return true;
        return false;
    }

    // The view the services use, distinct from view_ of the base fixture; messages and found set
    // are to be set and read here.
    AnsweringView view;
    RecordingHost host;
};

TEST_F(FindAssistant, ConditionsJoinedByAndOrOrSelectSqlitesRows) {
    struct Case {
        std::vector<Condition> conditions;
        const char* where;
    };
    // The third case carries an apostrophe: it is typed into the panel as it is and doubled only
    // in the SQL literal for sqlite3, so a value pasted unescaped into an engine statement would
    // show up here.
    const std::vector<Case> cases = {
        {{{"ITEM", kTextIs, "toy,book"}, {"AMOUNT", kNumberGreater, "300"}},
         "ITEM IN ('toy', 'book') AND AMOUNT > 300"},
        {{{"ITEM", kTextIs, "toy"}, {"AMOUNT", kNumberGreater, "450", true}}, "ITEM = 'toy' OR AMOUNT > 450"},
        {{{"ITEM", kTextIs, "o'clock"}}, "ITEM = 'o''clock'"},
        {{{"ITEM", kTextEquals, "toy"}}, "ITEM = 'toy'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        host.found.clear();
        // Both flags start at the opposite of what is expected, so a step that never ran fails the
        // test instead of passing it.
        bool okBeforeValues = true, okAfter = false;
        platform::AnswerDialog(asst::kTemplateFindAssistant,
                               {DialogStep::Run([&](HWND dialog) {
                                    AsstFindConditionPanel* first = Dialog().Conditions()[0];
                                    first->ChooseField(Id(kOrdersTable, "ITEM"));
                                    okBeforeValues = IsWindowEnabled(GetDlgItem(dialog, IDOK));
                                    // Chooses ITEM in the first panel a second time, which must be
                                    // accepted: a panel's own field does not count as taken.
                                    State(c.conditions);
                                    okAfter = IsWindowEnabled(GetDlgItem(dialog, IDOK));
                                }),
                                DialogStep::Press(IDOK)});
        // Taken before the run to compare with afterwards. RecordingHost adds no reference for the
        // find it runs, so the count must come out unchanged.
        const uint16_t before = HeldFinds();
        EXPECT_EQ(Run(true), IDOK);
        EXPECT_FALSE(okBeforeValues) << "a condition without values keeps OK off";
        EXPECT_TRUE(okAfter);
        const Ids want = Sqlite(std::string("SELECT ORDNO FROM orders WHERE ") + c.where);
        // An empty expectation would prove nothing, since host.found was cleared at the start of
        // the case and would equal it even without a run.
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(host.found, want);
        EXPECT_EQ(HeldFinds(), before) << "an unnamed find run here is held by the view alone";
    }
}

TEST_F(FindAssistant, ANamedFindComesBackIntoThePanelsAndKeepsOrDropsItsName) {
    std::string described;
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                State({{"ITEM", kTextIs, "toy"}, {"AMOUNT", kNumberGreater, "300", true}});
                                Name("Toys or dear");
                                // The name panel is brought to the front before its description is
                                // read, so the text is the one for the conditions just stated.
                                Dialog().SelectPanel(Dialog().IndexOfPanel(Dialog().NamePanel()));
                                char text[256] = {};
                                GetDlgItemTextA(Dialog().NamePanel()->m_hWnd, asst::kFindNameDescription, text,
                                                sizeof text);
                                described = text;
                            }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(Run(false), IDOK);
    EXPECT_TRUE(host.runs.empty()) << "only defined";
    // The name panel reads the find back, one condition a line.
    const size_t second = described.find("\r\nOR ");
    EXPECT_NE(described.find("ITEM begins with \"toy\""), std::string::npos) << described;
    EXPECT_NE(second, std::string::npos) << described;
    EXPECT_NE(described.find("AMOUNT is greater than \"300\"", second), std::string::npos) << described;
    const uint16_t named = FindLookupByName(doc_, "Toys or dear");
    ASSERT_NE(named, kNoFind);
    // A single reference shows that the assistant keeps none of its own after closing.
    EXPECT_EQ(FindAt(doc_, named)->refCount, 1) << "its name holds it";
    EXPECT_EQ(FindAt(doc_, named)->kind, asst::kKindAssistant);
    EXPECT_EQ(RunFind(FindAt(doc_, named)->engineFind, kOrdersTable),
              Sqlite("SELECT ORDNO FROM orders WHERE ITEM = 'toy' OR AMOUNT > 300"));

    // Opened on the name: the panels as they were; the value changed, the
    // name kept: the same find, held once, finding what the change says.
    std::vector<std::string> shown;
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                // One line for each panel: 1 for the field AMOUNT or 0 for
                                // another, the operator, the values, and " or" when joined by OR.
                                // AMOUNT > 300 after an OR thus reads "1 4 300 or".
                                for (AsstFindConditionPanel* p : Dialog().Conditions())
                                    shown.push_back(std::to_string(p->FieldId() == Id(kOrdersTable, "AMOUNT")) +
                                                    " " + std::to_string(p->Operator()) + " " + p->Values() +
                                                    (p->IsOr() ? " or" : ""));
                                shown.push_back(Dialog().NamePanel()->Name());
                                shown.push_back(Dialog().TypePanel()->ChosenNamedFind());
                                // Changes the second condition from 300 to 450 and leaves the
                                // rest, so the find that comes out must be toy OR AMOUNT > 450.
                                Dialog().Conditions()[1]->SetValues("450");
                            }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(Run(false, "Toys or dear"), IDOK);
    EXPECT_EQ(shown, (std::vector<std::string>{"0 33 toy", "1 4 300 or", "Toys or dear", "Toys or dear"}));
    // The same index as before: the edit is stored into the existing record, so whatever refers to
    // the find by index keeps working.
    EXPECT_EQ(FindLookupByName(doc_, "Toys or dear"), named);
    EXPECT_EQ(FindAt(doc_, named)->refCount, 1);
    EXPECT_EQ(RunFind(FindAt(doc_, named)->engineFind, kOrdersTable),
              Sqlite("SELECT ORDNO FROM orders WHERE ITEM = 'toy' OR AMOUNT > 450"));

    // Its name taken away: the document's reference goes with it.
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                CheckDlgButton(Dialog().NamePanel()->m_hWnd, asst::kFindNameSave, BST_UNCHECKED);
                            }),
                            DialogStep::Press(IDOK)});
    // The find still runs, now unnamed. Since the host takes no reference, the count falls to 0
    // once the name's reference is gone.
    ASSERT_EQ(Run(true, "Toys or dear"), IDOK);
    EXPECT_EQ(FindLookupByName(doc_, "Toys or dear"), kNoFind);
    EXPECT_EQ(HeldFinds(), 0);
}

TEST_F(FindAssistant, RefusalsAndNothingFoundLeaveTheFindsAsTheyWere) {
    const uint16_t other = Typed({{{kOrdersTable, "ITEM", "book"}}});
    // The stored find keeps the index it was typed under; the cases below use that to tell whether
    // "Books" was touched.
    ASSERT_EQ(FindStoreNamed(other, "Books", false), other);
    const uint16_t current = Typed({{{kOrdersTable, "ITEM", "toy"}}});
    ASSERT_NE(current, other);
    // Makes the view look as if the toy find had been performed: it has a found set, names the
    // find behind it and holds a reference of its own. HeldFinds() is read after this, so that
    // reference is part of the expected count.
    view.hasFoundSet = true;
    view.foundSetFind = current;
    FindAddRef(doc_, current);
    // Kept as a pointer because the check below is about identity: the view's find must have its
    // own engine find back, not an equal copy.
    EngineFind* const currentFind = FindAt(doc_, current)->engineFind;
    const Ids toys = RunFind(currentFind, kOrdersTable);
    const uint16_t held = HeldFinds();

    struct Case {
        const char* what;
        bool run;
        std::string name, values;
        int answer;
        int told;
        bool stays;
    };
    // The first two cases are refused for their name, before any find is run, so their values play
    // no part. In the last two "nothing" selects no record, and the answer to 33008 decides
    // whether the dialog stays.
    const std::vector<Case> cases = {
        {"only defined, no name", false, "", "tool", IDNO, asst::kMsgFindNeedsName, true},
        {"another find's name", false, "Books", "tool", IDNO, -9847, true},
        {"nothing found, Yes", true, "", "nothing", IDYES, 33008, true},
        {"nothing found, No", true, "", "nothing", IDNO, 33008, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.messages.clear();
        view.answer = c.answer;
        bool stayed = false;
        bool nameShown = false;
        platform::AnswerDialog(asst::kTemplateFindAssistant,
                               {DialogStep::Run([&](HWND) {
                                    State({{"ITEM", kTextIs, c.values.c_str()}});
                                    if (!c.name.empty()) Name(c.name);
                                }),
                                DialogStep::Press(IDOK),
                                DialogStep::Run([&](HWND dialog) {
                                    // In the last case OK closes the dialog, so both the window
                                    // and Running() are asked before Dialog() is used.
                                    stayed = IsWindow(dialog) && AFindAssistantDlg::Running();
                                    if (stayed)
                                        nameShown =
                                            Dialog().GetPanel(Dialog().GetCurrentIndex()) == Dialog().NamePanel();
                                }),
                                DialogStep::Press(IDCANCEL)});
        // The result is not compared, as the cases end differently: where the dialog stays, the
        // queued Cancel ends it, otherwise OK has already done so.
        Run(c.run);
        EXPECT_TRUE(Told(c.told));
        EXPECT_EQ(stayed, c.stays);
        if (c.told == -9847) {
            EXPECT_TRUE(nameShown) << "the name panel is shown";
        }
        EXPECT_EQ(FindLookupByName(doc_, "Books"), other);
        EXPECT_EQ(FindAt(doc_, current)->engineFind, currentFind) << "the view's find is put back";
        EXPECT_EQ(RunFind(FindAt(doc_, current)->engineFind, kOrdersTable), toys);
        EXPECT_EQ(HeldFinds(), held);
        // A dialog that closed early leaves its remaining steps queued, and they would be played
        // into the next case's dialog. Clearing the queue calls for the message box answer to be
        // set again.
        platform::ClearDialogAnswers();
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Key(VK_RETURN)});
    }
}

// Starts from toy OR AMOUNT > 200 AND book. With the first condition gone, AMOUNT has nothing
// before it to be joined to, so its OR must go too, while the AND before book remains.
TEST_F(FindAssistant, RemovingTheFirstOfThreeConditionsMakesTheSecondTheFirst) {
    std::vector<std::string> after;
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND dialog) {
                                State({{"ITEM", kTextIs, "toy"},
                                       {"AMOUNT", kNumberGreater, "200", true},
                                       {"ITEM", kTextIs, "book"}});
                                // The remove command is sent to the dialog and names no condition,
                                // so the one to be removed is first made the current panel.
                                Dialog().SelectPanel(Dialog().IndexOfPanel(Dialog().Conditions()[0]));
                                SendMessageA(dialog, WM_COMMAND, asst::kFindRemoveCondition, 0);
                                for (AsstFindConditionPanel* p : Dialog().Conditions())
                                    after.push_back(std::to_string(p->Number()) + " " +
                                                    std::to_string(p->FieldId() == Id(kOrdersTable, "AMOUNT")) +
                                                    " " + std::to_string(p->Operator()) + " " + p->Values() +
                                                    (p->IsOr() ? " or" : ""));
                                after.push_back(std::to_string(Dialog().IndexOfPanel(Dialog().Conditions()[0])));
                            }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(Run(true), IDOK);
    // "1 1 4 200" is condition number 1, on AMOUNT, operator 4, value 200, without " or"; "2 0 33
    // book" is number 2 on ITEM. The final "1" is the panel index of the first condition, which
    // leaves index 0 to the panel before it.
    EXPECT_EQ(after, (std::vector<std::string>{"1 1 4 200", "2 0 33 book", "1"}));
    EXPECT_EQ(host.found, Sqlite("SELECT ORDNO FROM orders WHERE AMOUNT > 200 AND ITEM = 'book'"));
}

// A condition does not repeat a field of its AND group; after an OR the
// group starts anew.
TEST_F(FindAssistant, AFurtherConditionIsNotOfferedTheFieldsOfItsAndGroup) {
    std::vector<bool> offered;
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                State({{"ITEM", kTextIs, "toy"}, {"AMOUNT", kNumberGreater, "300", true}});
                                // The third panel is added by hand and not through State(),
                                // because the answers of ChooseField are what is tested. It is
                                // joined by AND, so its group is AMOUNT and itself.
                                SendMessageA(Dialog().Conditions()[1]->m_hWnd, WM_COMMAND, asst::kCondAdd, 0);
                                AsstFindConditionPanel* third = Dialog().Conditions()[2];
                                offered.push_back(third->ChooseField(Id(kOrdersTable, "ITEM")));
                                offered.push_back(third->ChooseField(Id(kOrdersTable, "AMOUNT")));
                            }),
                            DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(Run(true), IDCANCEL);
    EXPECT_EQ(offered, (std::vector<bool>{true, false})) << "ITEM lies before the OR, AMOUNT in the group";
    EXPECT_TRUE(host.runs.empty());
}

TEST_F(FindAssistant, AllRecordsRunsTheViewOverEveryRecordAndStoresNothing) {
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) { ChooseKind(asst::kFindTypeAllRecords); }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(Run(false), IDOK);
    // All records goes to the host as kNoFind even though start.run is false, and the missing name
    // is not refused: with no find to define, running the view is all there is to do.
    EXPECT_EQ(host.runs, std::vector<uint16_t>{kNoFind});
    EXPECT_EQ(HeldFinds(), 0);
}

TEST_F(FindAssistant, AnSqlStatementFromTheConditionsOrTypedSelectsSqlitesRows) {
    // Written from the conditions: the statement the panel shows finds what
    // sqlite3 finds for it.
    std::string generated;
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                ChooseKind(asst::kFindTypeSql);
                                State({{"ITEM", kTextIs, "toy,book"}, {"AMOUNT", kNumberGreater, "450", true}});
                                // The SQL panel is shown before its text is read, so the statement
                                // covers the conditions stated after the kind was chosen.
                                Dialog().SelectPanel(Dialog().IndexOfPanel(Dialog().SqlPanel()));
                                generated = Dialog().SqlPanel()->Text();
                            }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(Run(true), IDOK);
    const size_t where = generated.find("WHERE");
    ASSERT_NE(where, std::string::npos) << generated;
    // Only the WHERE part is taken over; the SELECT list is replaced, as the comparison needs
    // ORDNO values.
    std::string condition = generated.substr(where);
    for (char& c : condition)
        if (c == '\r' || c == '\n') c = ' ';
    const Ids want = Sqlite("SELECT ORDNO FROM orders " + condition);
    EXPECT_FALSE(want.empty()) << condition;
    EXPECT_EQ(host.found, want) << generated;
    // The check above shows that engine and sqlite3 agree on the generated statement; this one
    // shows that the statement says what the panels said. A wrongly generated condition could pass
    // the first alone.
    EXPECT_EQ(want, Sqlite("SELECT ORDNO FROM orders WHERE ITEM IN ('toy', 'book') OR AMOUNT > 450"));

    // Typed by hand and named: the statement comes back as typed.
    const std::string typed = "SELECT *\r\nFROM orders\r\nWHERE AMOUNT > 300 AND ITEM <> 'toy'";
    platform::AnswerDialog(asst::kTemplateFindAssistant, {DialogStep::Run([&](HWND) {
                                                              ChooseKind(asst::kFindTypeSql);
                                                              TypeStatement(typed);
                                                              Name("Dear, no toys");
                                                          }),
                                                          DialogStep::Press(IDOK)});
    ASSERT_EQ(Run(true), IDOK);
    EXPECT_EQ(host.found, Sqlite("SELECT ORDNO FROM orders WHERE AMOUNT > 300 AND ITEM <> 'toy'"));
    const uint16_t named = FindLookupByName(doc_, "Dear, no toys");
    ASSERT_NE(named, kNoFind);
    std::string shown;
    bool byHand = false, okOn = false;
    int kind = -1;
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND dialog) {
                                // On failure this leaves the step early; shown stays empty and
                                // kind stays -1, so the checks after the run fail as well instead
                                // of a null panel being used.
                                ASSERT_NE(Dialog().SqlPanel(), nullptr);
                                shown = Dialog().SqlPanel()->Text();
                                byHand = Dialog().SqlPanel()->Edited();
                                kind = Dialog().TypePanel()->ChosenType();
                                okOn = IsWindowEnabled(GetDlgItem(dialog, IDOK));
                            }),
                            DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(Run(false, "Dear, no toys"), IDCANCEL);
    EXPECT_EQ(shown, typed);
    EXPECT_EQ(kind, asst::kFindTypeSql);
    EXPECT_TRUE(byHand);
    EXPECT_TRUE(okOn) << "a statement typed by hand stands for the conditions";
}

TEST_F(FindAssistant, AStatementThatIsNoFindIsRefusedAndAChangeDeclinedIsUndone) {
    const uint16_t before = HeldFinds();
    // The first statement is well formed but names a column the table lacks, the second is broken
    // SQL; both must end in the same message.
    for (const char* statement : {"SELECT * FROM orders WHERE NOSUCH = 1", "SELECT FROM WHERE"}) {
        SCOPED_TRACE(statement);
        view.messages.clear();
        bool stayed = false;
        platform::AnswerDialog(asst::kTemplateFindAssistant,
                               {DialogStep::Run([&](HWND) {
                                    ChooseKind(asst::kFindTypeSql);
                                    TypeStatement(statement);
                                }),
                                DialogStep::Press(IDOK), DialogStep::Run([&](HWND) { stayed = true; }),
                                DialogStep::Press(IDCANCEL)});
        EXPECT_EQ(Run(true), IDCANCEL);
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(Told(asst::kMsgNotAFind));
        // host.runs is not cleared between the two statements, so this holds for the first as well
        // as the second.
        EXPECT_TRUE(host.runs.empty());
        EXPECT_EQ(HeldFinds(), before);
    }

    // A change declined: the generated statement is back, and OK follows
    // the conditions.
    view.keepEdit = IDNO;
    std::string after, generated;
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                ChooseKind(asst::kFindTypeSql);
                                State({{"AMOUNT", kNumberGreater, "450"}});
                                // Replacing the generated text brings up the question, answered No
                                // within this call, so the text read on the next line is already
                                // the restored one.
                                TypeStatement("SELECT * FROM orders");
                                after = Dialog().SqlPanel()->Text();
                                generated = Dialog().GeneratedSqlText();
                            }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(Run(true), IDOK);
    EXPECT_EQ(after, generated);
    EXPECT_EQ(host.found, Sqlite("SELECT ORDNO FROM orders WHERE AMOUNT > 450"));
}

TEST_F(FindAssistant, AFormulaFindsSqlitesRowsAndComesBackByName) {
    // Empty or broken, the formula keeps OK off; a true formula finds what
    // sqlite3's WHERE finds, stored under a name.
    const std::string formula = "AMOUNT > 200 and AMOUNT * 2 < 1500";
    // One entry for each text tried below: empty, cut off after the operator, an unknown field,
    // and the valid formula. The valid one comes last and so is in the panel when OK is pressed.
    std::vector<bool> okOn;
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND dialog) {
                                ChooseKind(asst::kFindTypeFormula);
                                ASSERT_NE(Dialog().FormulaPanel(), nullptr);
                                for (const char* text : {"", "AMOUNT >", "NOSUCH > 1", formula.c_str()}) {
                                    Dialog().FormulaPanel()->SetText(text);
                                    okOn.push_back(IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE);
                                }
                                Name("Middling");
                            }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(Run(true), IDOK);
    EXPECT_EQ(okOn, (std::vector<bool>{false, false, false, true}));
    const Ids want = Sqlite("SELECT ORDNO FROM orders WHERE AMOUNT > 200 AND AMOUNT * 2 < 1500");
    EXPECT_FALSE(want.empty());
    // Shows that the formula really leaves records out: AMOUNT * 2 < 1500 means below 750, so the
    // matches lie between 200 and 750. A formula taken as true for every record would fail here.
    EXPECT_LT(want.size(), Sqlite("SELECT ORDNO FROM orders").size());
    EXPECT_EQ(host.found, want);
    const uint16_t named = FindLookupByName(doc_, "Middling");
    ASSERT_NE(named, kNoFind);
    EXPECT_EQ(RunFind(FindAt(doc_, named)->engineFind, kOrdersTable), want);

    // Reopened by name: the kind and the formula are back, and OK is on.
    std::string shown;
    int kind = -1;
    bool reopenedOk = false;
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND dialog) {
                                ASSERT_NE(Dialog().FormulaPanel(), nullptr);
                                shown = Dialog().FormulaPanel()->Text();
                                kind = Dialog().TypePanel()->ChosenType();
                                reopenedOk = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
                            }),
                            DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(Run(false, "Middling"), IDCANCEL);
    EXPECT_EQ(kind, asst::kFindTypeFormula);
    EXPECT_TRUE(reopenedOk);
    // The formula is not compared letter for letter with what was typed; it is enough that it
    // names the field and compiles again below.
    EXPECT_NE(shown.find("AMOUNT"), std::string::npos) << shown;
    // Starts as null and is freed only if the compiler set it, so a failed compilation does not
    // lead to freeing a stray pointer.
    uint8_t* again = nullptr;
    EXPECT_EQ(schema::FormulaCompile(shown.c_str(), doc_, kOrdersTable, 0, &again), 0) << shown;
    if (again) schema::FormulaFree(again);
}

TEST_F(FindAssistant, AFormulaThatIsNoFindIsRefusedAndNothingChanges) {
    const uint16_t before = HeldFinds();
    bool stayed = false;
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND dialog) {
                                ChooseKind(asst::kFindTypeFormula);
                                Dialog().FormulaPanel()->SetText("AMOUNT >");
                                // The broken formula keeps the OK button disabled, so the command
                                // is sent straight to the dialog; this reaches the check made on
                                // OK itself, not just the greyed button.
                                SendMessageA(dialog, WM_COMMAND, IDOK, 0);
                                stayed = AFindAssistantDlg::Running() != nullptr;
                            }),
                            DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(Run(true), IDCANCEL);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(Told(asst::kMsgNotAFind));
    EXPECT_TRUE(host.runs.empty());
    EXPECT_EQ(HeldFinds(), before);
}

TEST_F(FindAssistant, ALongNameIsKeptToSixtyThreeCharacters) {
    // Seven characters over the limit: the lookup below uses the first 63, and comparing the
    // stored name as well makes sure that the record holds the cut name.
    const std::string typed(70, 'n');
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                State({{"AMOUNT", kNumberGreater, "300"}});
                                Name(typed);
                            }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(Run(false), IDOK);
    const uint16_t named = FindLookupByName(doc_, typed.substr(0, 63).c_str());
    ASSERT_NE(named, kNoFind);
    EXPECT_EQ(std::string(FindAt(doc_, named)->name), typed.substr(0, 63));
}

TEST_F(FindAssistant, ANameThatNamesNoStoredFindStartsANewFind) {
    size_t conditions = 0;
    // Starts as "?", so the empty name expected below proves that the step ran and read the panel.
    std::string name = "?";
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                conditions = Dialog().Conditions().size();
                                name = Dialog().NamePanel()->Name();
                            }),
                            DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(Run(false, "Gone"), IDCANCEL);
    EXPECT_TRUE(Told(asst::kMsgNoStoredFind));
    // One condition panel and no name are what a new find opens with; "Gone" is not carried over
    // as the new find's name.
    EXPECT_EQ(conditions, 1u);
    EXPECT_EQ(name, "");
    EXPECT_EQ(HeldFinds(), 0);
}

// Edit Find in the named find dialog on a find the assistant made: the
// assistant opens on it, and the change made there is what the find keeps
// under its name; New answered with the assistant defines another one.
TEST_F(FindAssistant, TheNamedFindDialogEditsAndMakesFindsInTheAssistant) {
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                State({{"AMOUNT", kNumberGreater, "300"}});
                                Name("Dear");
                            }),
                            DialogStep::Press(IDOK)});
    ASSERT_EQ(Run(false), IDOK);
    const uint16_t named = FindLookupByName(doc_, "Dear");
    ASSERT_NE(named, kNoFind);

    // Only the permission check and the tool bar refresh are replaced. RunFindAssistant stays the
    // base class's, so the named find dialog opens the real assistant.
    class OpenHost : public asst::NamedFindHost {
    public:
        bool MayOpen() override { return true; }
        void Refreshed() override {}
    } namedHost;
    std::string loaded;
    // Queued before the named find dialog is run, because the assistant opens from within that
    // dialog's first step. The template id decides which dialog a script belongs to.
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                loaded = Dialog().Conditions()[0]->Values();
                                Dialog().Conditions()[0]->SetValues("450");
                            }),
                            DialogStep::Press(IDOK)});
    platform::AnswerDialog(asst::kTemplateNamedFinds, {DialogStep::Run([&](HWND d) {
                                                           // Selects entry 0, which is "Dear": it is the one
                                                           // stored find, and the view has no current find that
                                                           // would be listed ahead of it.
                                                           SendMessageA(GetDlgItem(d, asst::kNamedFindList),
                                                                        LB_SETSEL, TRUE, 0);
                                                           SendMessageA(d, WM_COMMAND, asst::kNamedFindEdit, 0);
                                                       }),
                                                       DialogStep::Press(IDOK)});
    EXPECT_EQ(asst::NamedFindDialogRun(nullptr, namedHost), 1);
    EXPECT_EQ(loaded, "300");
    // Still one held find: the edit replaced the content of "Dear" and neither added a record nor
    // left an extra reference.
    EXPECT_EQ(HeldFinds(), 1);
    EXPECT_EQ(FindLookupByName(doc_, "Dear"), named);
    EXPECT_EQ(FindAt(doc_, named)->refCount, 1);
    EXPECT_EQ(RunFind(FindAt(doc_, named)->engineFind, kOrdersTable),
              Sqlite("SELECT ORDNO FROM orders WHERE AMOUNT > 450"));

    // New, answered with the assistant: a second named find defined there
    // is listed by the dialog.
    constexpr int kThreeButtons = 32715, kAssistantAnswer = 102;
    constexpr int kNumberLess = 2;
    // Three dialogs nest here: New in the named find dialog opens the question, and its answer
    // opens the assistant. All three scripts must be queued before NamedFindDialogRun.
    platform::AnswerDialog(kThreeButtons, {DialogStep::Press(kAssistantAnswer)});
    platform::AnswerDialog(asst::kTemplateFindAssistant,
                           {DialogStep::Run([&](HWND) {
                                State({{"AMOUNT", kNumberLess, "100"}});
                                Name("Cheap");
                            }),
                            DialogStep::Press(IDOK)});
    std::vector<std::string> listed;
    platform::AnswerDialog(asst::kTemplateNamedFinds,
                           {DialogStep::Press(asst::kNamedFindNew), DialogStep::Run([&](HWND d) {
                                HWND list = GetDlgItem(d, asst::kNamedFindList);
                                for (LRESULT i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
                                    // LB_GETTEXT does not know the buffer's size; 80 bytes take a
                                    // find name of at most 63 characters with its terminator.
                                    char text[80] = {};
                                    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i),
                                                 reinterpret_cast<LPARAM>(text));
                                    listed.push_back(text);
                                }
                            }),
                            DialogStep::Press(IDOK)});
    EXPECT_EQ(asst::NamedFindDialogRun(nullptr, namedHost), 1);
    EXPECT_EQ(listed, (std::vector<std::string>{"Dear", "Cheap"}));
    const uint16_t cheap = FindLookupByName(doc_, "Cheap");
    ASSERT_NE(cheap, kNoFind);
    const Ids cheapOnes = Sqlite("SELECT ORDNO FROM orders WHERE AMOUNT < 100");
    EXPECT_FALSE(cheapOnes.empty());
    EXPECT_EQ(RunFind(FindAt(doc_, cheap)->engineFind, kOrdersTable), cheapOnes);
}

}  // namespace
