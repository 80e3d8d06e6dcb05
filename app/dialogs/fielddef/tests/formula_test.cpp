// The formula editor: alone in the formula dialog and as the calculated
// field's page of the field definition dialog.
#include "fielddef_fixture.h"
#include "formulas.h"
#include "option_pages.h"
#include "page_text.h"
#include "platform/win_controls.h"

using namespace fdtest;
using platform::DialogStep;

namespace {

// The page inside a dialog: the child window that holds the formula edit.
HWND PageOf(HWND dialog) {
    // Looks at direct children of the dialog and takes the one that itself has control 274, so the
    // dialog's other controls are passed over. Null means that no page has been created.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetDlgItem(child, 274)) return child;
    return nullptr;
}

std::string EditText(HWND page) {
    char text[512] = {};
    GetDlgItemTextA(page, 274, text, sizeof text);
    return text;
}

// The change notification is sent by hand because the page checks the text in answer to it, and a
// multiline edit does not send one for text set by a message.
void TypeFormula(HWND page, const char* text) {
    SetDlgItemTextA(page, 274, text);
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(274, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(page, 274)));
}

class FormulaTest : public FieldDefTest {
protected:
    // Adds a calculated field "Double" (Age * 2) to the document, locked or not.
    uint32_t AddCalculated(bool locked) {
        TableRecord* calc = schema::DocGetTable(doc, kTableCalculated);
        // Calculated fields live in a table of their own, so the id returned below is the first of
        // kTableCalculated and not a fourth field of table 1.
        SetFields(calc, {{"Double", 0, 0, -1}});
        uint8_t* formula = nullptr;
        // Compiled against table 1, where Age is found.
        EXPECT_EQ(schema::FormulaCompile("Age * 2", doc, 1, 0, &formula), 0);
        calc->fields[0].formula = formula;
        calc->fields[0].optionFlags = static_cast<uint16_t>(0x0002 | (locked ? kFieldLocked : 0));
        return MakeFieldId(kTableCalculated, 1);
    }
};

}  // namespace

TEST_F(FormulaTest, OkIsEnabledExactlyWhileTheTextCompiles) {
    struct Case {
        const char* text;
        bool compiles;
    };
    // Besides broken syntax, the list has a well-formed text naming a field that does not exist,
    // which must be refused, and a comparison, which is accepted as a formula.
    const Case cases[] = {
        {"", false}, {"1 +", false}, {"1 + 2", true}, {"Age * 2", true}, {"Nowhere * 2", false}, {"(Age", false},
        {"Age > 3", true},
    };
    // Results are gathered while the dialog is open and compared after it has closed, by position
    // in cases.
    std::vector<std::pair<std::string, bool>> seen;
    bool startsDisabled = true;
    platform::AnswerDialog(26393, {Do([&](HWND d) {
                                       HWND page = PageOf(d);
                                       // An ASSERT inside a step leaves that step alone; the next
                                       // step still cancels the dialog, so the run does not hang
                                       // on it.
                                       ASSERT_NE(page, nullptr);
                                       startsDisabled = !IsWindowEnabled(GetDlgItem(page, IDOK));
                                       for (const Case& c : cases) {
                                           // One page takes the texts in turn, so the button must
                                           // go off again after a good text as well as come on.
                                           TypeFormula(page, c.text);
                                           seen.emplace_back(c.text, IsWindowEnabled(GetDlgItem(page, IDOK)) != FALSE);
                                       }
                                   }),
                                   DialogStep::Run([](HWND d) { SendMessageA(d, WM_COMMAND, IDCANCEL, 0); })});
    uint8_t* formula = nullptr;
    // A cancelled dialog returns 0 and leaves the slot null, although compiling texts were typed.
    EXPECT_EQ(FormulaDlgRun(nullptr, doc, &formula, nullptr), 0);
    EXPECT_EQ(formula, nullptr);
    EXPECT_TRUE(startsDisabled);
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].second, cases[i].compiles) << seen[i].first;
}

TEST_F(FormulaTest, OkStoresTheCompiledFormulaInTheSlot) {
    platform::AnswerDialog(26393, {Do([&](HWND d) {
                                       HWND page = PageOf(d);
                                       TypeFormula(page, "Age + 1");
                                       // OK is a button of the page, so the command goes to the
                                       // page and not to the dialog around it.
                                       SendMessageA(page, WM_COMMAND, IDOK, 0);
                                   })});
    uint8_t* formula = nullptr;
    ASSERT_EQ(FormulaDlgRun(nullptr, doc, &formula, nullptr), 1);
    ASSERT_NE(formula, nullptr);
    char text[128] = {};
    // Room for the terminator is kept back from the size that is offered.
    uint32_t room = sizeof text - 1;
    // Turning the compiled formula back into text shows that the slot holds the formula typed and
    // not merely something non-null.
    ASSERT_EQ(schema::FldFormulaText(FormulaCode(formula), doc, 1, 0, &room, text), 0);
    EXPECT_STREQ(text, "Age + 1");
    // The slot's formula belongs to the caller, who frees it.
    schema::FormulaFree(formula);
}

TEST_F(FormulaTest, FindModeGetsTheFormulaBuiltFromItsTextWhenItFitsItsBuffer) {
    struct Case {
        const char* text;     // the condition's text the dialog starts from
        const char* typed;    // null: cancelled
        uint32_t size;
        bool built;
        const char* after;
    };
    // The last two rows mark the limit of a 10-byte buffer: "Age * 1000" has 10 characters and
    // needs 11 bytes with its terminator, while "Age * 100" has 9 and fits exactly.
    const Case cases[] = {
        {"Age + 1", "Age * 3", 64, true, "Age * 3"},
        {"", "Age > 3", 64, true, "Age > 3"},
        {"(Age", "Age", 64, true, "Age"},            // a text that does not compile starts empty
        {"Age + 1", nullptr, 64, false, "Age + 1"},  // cancelled
        {"Age", "Age * 1000", 10, false, "Age"},     // does not fit whole: left as it was
        {"Age", "Age * 100", 10, true, "Age * 100"},
    };
    for (const Case& c : cases) {
        // Tells a dialog that did not open from one that opened on an empty text.
        std::string shown = "<not opened>";
        const char* typed = c.typed;
        platform::AnswerDialog(26393, {Do([&shown, typed](HWND d) {
                                           HWND page = PageOf(d);
                                           ASSERT_NE(page, nullptr);
                                           shown = EditText(page);
                                           if (typed) {
                                               TypeFormula(page, typed);
                                               SendMessageA(page, WM_COMMAND, IDOK, 0);
                                           } else {
                                               SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
                                           }
                                       })});
        std::vector<char> text(c.size, '\0');
        std::snprintf(text.data(), text.size(), "%s", c.text);
        EXPECT_EQ(EditFormulaTextInBuffer(doc, 1, text.data(), c.size), c.built) << c.text;
        EXPECT_STREQ(text.data(), c.after) << c.text;
        // A text that does not compile is not shown, so "(Age" opens as an empty edit; the other
        // texts appear as they were.
        EXPECT_EQ(shown, std::string(c.text) == "(Age" ? "" : c.text) << "the dialog opens on the text";
    }
}

TEST_F(FormulaTest, DoubleClickingAFunctionInsertsItsArgumentsWithTheCaretAfterTheParenthesis) {
    const auto* settings = static_cast<const ExpressionSettingsRecord*>(app::EngineStarted().exprSettings);
    struct Seen {
        std::string name, text;
        DWORD caret = 0;
        uint32_t count = 0;
    };
    std::vector<Seen> seen;
    platform::AnswerDialog(26393, {Do([&](HWND d) {
        HWND page = PageOf(d);
        HWND list = GetDlgItem(page, 273);
        const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
        // Guards against an empty or barely filled list, for which the search below would find
        // nothing to test.
        ASSERT_GT(n, 20);
        // One function of each argument count 0, 1, 2 and 3.
        for (uint32_t wanted : {0u, 1u, 2u, 3u}) {
            for (int i = 0; i < n; ++i) {
                // The item data packs two numbers: the low 16 bits hold the argument count and the
                // high 16 the index into functionNames. For example, 0x00050002 is function 5 with
                // two arguments.
                const LPARAM data = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
                if ((static_cast<uint32_t>(data) & 0xFFFF) != wanted) continue;
                // Emptied first, so that the text read afterwards is the insertion alone.
                TypeFormula(page, "");
                SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
                // Selecting by message does not notify the parent, so the double click is sent as
                // the list box would send it.
                SendMessageA(page, WM_COMMAND, MAKEWPARAM(273, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
                Seen s;
                s.name = settings->functionNames[(static_cast<uint32_t>(data) >> 16) & 0xFFFF];
                s.text = EditText(page);
                DWORD start = 0, end = 0;
                // With nothing selected, start and end are the same position, so start is enough
                // as the caret.
                SendDlgItemMessageA(page, 274, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
                s.caret = start;
                s.count = wanted;
                seen.push_back(s);
                break;
            }
        }
    }),
                                   DialogStep::Run([](HWND d) { SendMessageA(d, WM_COMMAND, IDCANCEL, 0); })});
    uint8_t* formula = nullptr;
    FormulaDlgRun(nullptr, doc, &formula, nullptr);
    // One entry for each count from 0 to 3; fewer would mean that the list has no function with
    // some count.
    ASSERT_EQ(seen.size(), 4u);
    for (const Seen& s : seen) {
        // The insertion starts with a space. For a function named Xyz with two arguments the text
        // is " Xyz(,)" and the caret is at 5, just after the parenthesis; with no arguments it is
        // " Xyz()" and the caret is at its end, 6.
        const std::string opening = " " + s.name + "(";
        // The count is unsigned, so taking 1 from 0 would wrap to a huge length; below two
        // arguments there is no separator at all.
        const std::string separators = s.count >= 2 ? std::string(s.count - 1, ',') : "";
        EXPECT_EQ(s.text, opening + separators + ")") << s.count;
        const size_t caret = s.count == 0 ? s.text.size() : opening.size();
        EXPECT_EQ(s.caret, caret) << s.name;
    }
}

TEST_F(FormulaTest, ChoosingAFunctionShowsItsSyntaxWithTheListSeparator) {
    std::string syntax;
    platform::AnswerDialog(26393, {Do([&](HWND d) {
        HWND page = PageOf(d);
        HWND list = GetDlgItem(page, 273);
        const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            // A function of two arguments is picked because its syntax must contain a separator,
            // which the comma check below relies on.
            if ((static_cast<uint32_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)) & 0xFFFF) != 2) continue;
            SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
            SendMessageA(page, WM_COMMAND, MAKEWPARAM(273, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
            break;
        }
        char text[256] = {};
        // Control 277 shows the syntax. It is read while the dialog is still open.
        GetDlgItemTextA(page, 277, text, sizeof text);
        syntax = text;
    }),
                                   DialogStep::Run([](HWND d) { SendMessageA(d, WM_COMMAND, IDCANCEL, 0); })});
    uint8_t* formula = nullptr;
    FormulaDlgRun(nullptr, doc, &formula, nullptr);
    EXPECT_NE(syntax.find('('), std::string::npos) << syntax;
    EXPECT_NE(syntax.find(','), std::string::npos) << syntax;
    // A tilde must not reach the user; the comma stands between the arguments instead.
    EXPECT_EQ(syntax.find('~'), std::string::npos) << syntax;
}

TEST_F(FormulaTest, ACalculatedRowTakesTheFormulaTypedOnItsPage) {
    const uint32_t result = Define({Do([&](HWND d) {
                                        HWND grid = GridOf(d);
                                        // The last row of the grid is the one for a new field, and
                                        // typing a name there starts it.
                                        const int last = static_cast<int>(FakeGridOf(grid)->rows.size()) - 1;
                                        ASSERT_TRUE(GridType(grid, last, 0, "Total"));
                                        HWND combo = GetDlgItem(d, 105);
                                        const std::string calc = "Calculation";
                                        // Starting at -1 searches the list from its first item. A
                                        // missing entry gives a negative index, which the ASSERT
                                        // catches before it is used as a selection.
                                        const LRESULT index = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                                           reinterpret_cast<LPARAM>(calc.c_str()));
                                        ASSERT_GE(index, 0);
                                        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
                                        // Setting the selection by message raises no notification,
                                        // so the change of type is announced by hand; the formula
                                        // page appears in answer to it.
                                        SendMessageA(d, WM_COMMAND, MAKEWPARAM(105, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
                                        HWND page = PageOf(d);
                                        ASSERT_NE(page, nullptr);
                                        EXPECT_TRUE(IsWindowVisible(page));
                                        TypeFormula(page, "Age * 3");
                                        // Leaving the new row before OK makes Name's row the
                                        // current one, so the result expected below is the id of
                                        // Name and not that of the new field.
                                        ASSERT_TRUE(GridMoveTo(grid, 0, 0));
                                    }),
                                    DialogStep::Press(IDOK)});
    EXPECT_EQ(result, MakeFieldId(1, 1));
    ASSERT_EQ(records.applied, 1);
    // Snapshot puts calculated fields after the ordinary ones, so the new field is last as long as
    // the document has no variables. The ASSERT above matters, since back() on an empty list is
    // undefined.
    const FieldSeen& added = records.appliedCopy.back();
    EXPECT_EQ(added.id, MakeFieldId(kTableCalculated, 1));
    EXPECT_EQ(added.name, "Total");
    EXPECT_TRUE(added.formula);
}

TEST_F(FormulaTest, ALockedCalculatedFieldSaysSoOnceAndKeepsItsFormula) {
    const uint32_t calc = AddCalculated(true);
    // Two attempts are made on the locked field, by typing and by inserting from the list, and one
    // message must cover both.
    int messages = 0;
    std::string after;
    bool readOnly = false;
    Define({Do([&](HWND d) {
                SendMessageA(d, WM_COMMAND, 125, 0);  // show the options
                HWND page = PageOf(d);
                ASSERT_NE(page, nullptr);
                // The text set here must not stay: afterwards the edit has to show "Age * 2" again
                // and be read-only.
                TypeFormula(page, "Age * 5");
                // Then an insertion from the field list.
                HWND fields = GetDlgItem(page, 271);
                SendMessageA(fields, LB_SETCURSEL, 0, 0);
                SendMessageA(page, WM_COMMAND, MAKEWPARAM(271, LBN_DBLCLK), reinterpret_cast<LPARAM>(fields));
            }),
            Do([&](HWND d) {
                HWND page = PageOf(d);
                // Counted in a second step, once the first has returned and the page has dealt
                // with both attempts.
                messages = static_cast<int>(std::count(shown.begin(), shown.end(), 55648));
                after = EditText(page);
                readOnly = (GetWindowLongA(GetDlgItem(page, 274), GWL_STYLE) & ES_READONLY) != 0;
            }),
            DialogStep::Press(IDOK)},
           calc);
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(after, "Age * 2");
    EXPECT_TRUE(readOnly);
    // The refusal does not block the dialog: OK still applies the definitions.
    ASSERT_EQ(records.applied, 1);
}

// Leaving the row of a calculated field whose formula now refers to itself
// (through Gross or directly) warns once, naming the field; a formula
// already in the cycle, or one that breaks it, does not. A formula in a
// cycle reaches OK marked so, that the apply stays quiet.
TEST_F(FormulaTest, LeavingTheRowOfAFormulaThatClosesACycleWarnsOnce) {
    struct Case {
        // What Net held before the edit. Gross is "Net + 1" throughout, so a Net that uses Gross
        // is a cycle.
        const char* netWas;
        const char* typed;
        int warnings;
        bool marked;
    };
    // In the first row Net becomes "Gross * 2" while Gross needs Net, which closes a cycle; in the
    // second Net names itself. The third was a cycle already, so it is marked without a warning,
    // and the fourth breaks the cycle and is neither.
    const Case cases[] = {
        {"Age * 2", "Gross * 2", 1, true},   {"Age * 2", "Net + Age", 1, true}, {"Gross * 2", "Gross * 3", 0, true},
        {"Gross * 2", "Age * 3", 0, false}, {"Age * 2", "Age * 3", 0, false},
    };
    TableRecord* calc = schema::DocGetTable(doc, kTableCalculated);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.netWas) + " -> " + c.typed);
        // The contents left by the case before are released before SetFields lays out new fields.
        // On the first pass the table may have no field array, hence the null test.
        for (uint16_t i = 0; calc->fields && i < calc->fieldCount; ++i) schema::FldFreeContents(&calc->fields[i]);
        SetFields(calc, {{"Net", 0, 0, -1}, {"Gross", 0, 0, -1}});
        // Net may refer to Gross although Gross has no formula yet, because SetFields has already
        // created both names.
        for (auto [i, text] : {std::pair{0, c.netWas}, std::pair{1, "Net + 1"}}) {
            ASSERT_EQ(schema::FormulaCompile(text, doc, 1, 0, &calc->fields[i].formula), 0) << text;
            calc->fields[i].optionFlags = 0x0002;
        }
        const uint32_t net = MakeFieldId(kTableCalculated, 1);
        // Both lists are cleared together, since they are read below by a shared index.
        shown.clear();
        shownArgs.clear();
        std::vector<std::string> warned;
        Define({Do([&](HWND d) {
                    SendMessageA(d, WM_COMMAND, 125, 0);  // show the options
                    HWND page = PageOf(d);
                    ASSERT_NE(page, nullptr);
                    TypeFormula(page, c.typed);
                    // Moving to another row is what sets off the check, so the warnings are
                    // gathered right after it and before OK.
                    ASSERT_TRUE(GridMoveTo(GridOf(d), 0, 0));
                    for (size_t k = 0; k < shown.size(); ++k)
                        if (shown[k] == fields::kMsgFormulaCycle) warned.push_back(shownArgs[k]);
                }),
                DialogStep::Press(IDOK)},
               net);
        // Builds a list of as many "Net" as warnings are expected, so one warning must carry
        // exactly that name and none must leave the list empty.
        EXPECT_EQ(warned, std::vector<std::string>(c.warnings, "Net"));
        // Counted again after the dialog has closed, so a second warning raised by OK would show
        // up here.
        EXPECT_EQ(std::count(shown.begin(), shown.end(), fields::kMsgFormulaCycle), c.warnings) << "OK adds none";
        // The applied count runs on over the cases, and the position of c in the array gives the
        // total: the third case, at index 2, expects 3. This needs c to be a reference into cases
        // and not a copy.
        ASSERT_EQ(records.applied, static_cast<int>(&c - cases) + 1);
        EXPECT_EQ(records.appliedOptions[net].cycleMark, c.marked);
    }
}
