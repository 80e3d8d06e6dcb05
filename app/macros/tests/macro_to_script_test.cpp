// Macros converted to script text, against a document described by a fake.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "macro_to_script.h"

namespace {

using namespace macros;

// FakeSource::FormulaText reads the byte at this offset as its key, so the value has to match the
// head that MacFormulaFromCode puts before the code. With a wrong offset the formula cases would
// look up some other byte and miss their text.
constexpr size_t kFormulaHead = 22;  // a formula block's head before its code

// Answers the converter's questions from public maps and lists, which a test can fill before
// converting. Each test makes its own instance, so formulas and finds registered in one test don't
// reach another.
class FakeSource : public ScriptTextSource {
public:
    // "Phone No" holds a space on purpose: the dial case expects it escaped in the script, as
    // Phone~ No.
    std::map<uint32_t, std::string> fields = {{0x10001, "Name"}, {0x10002, "Phone No"}, {0x10003, "Amount"}};
    // The set-step test relies on 1 being a text field and 4 a number field. 0x10002 is left out,
    // so FieldType answers 0 for it.
    std::map<uint32_t, int> types = {{0x10001, 1}, {0x10003, 4}};
    std::map<uint8_t, std::string> formulas;  // by the first code byte (steps copy their formulas)
    std::map<int, ScriptFindText> finds;
    std::vector<ScriptSortKey> sortKeys;
    // The number decides the form of the call as well as the name: 8001 is expected as a bare
    // DoIt, while 0 and 1 come out as RunVellomarMacro("First") and RunVellomarMacro("Next").
    std::map<int, std::string> names = {{0, "First"}, {1, "Next"}, {8001, "DoIt"}};

    // Only flags 1 adds the file prefix. Fill steps expect PEOPLE.Name, while set and dial steps
    // expect the bare name. An unknown field gives an empty string.
    std::string FieldName(uint32_t field, int flags) override {
        auto it = fields.find(field);
        if (it == fields.end()) return std::string();
        return flags == 1 ? "PEOPLE." + it->second : it->second;
    }
    int FieldType(uint32_t field) override {
        auto it = types.find(field);
        return it == types.end() ? 0 : it->second;
    }
    // The pointer is to the start of the formula block, head included, so at least kFormulaHead +
    // 1 bytes must be readable. A code byte nobody registered gives nullopt, which the run test
    // uses for its formula without text.
    std::optional<std::string> FormulaText(const uint8_t* formula) override {
        auto it = formulas.find(formula[kFormulaHead]);
        if (it == formulas.end()) return std::nullopt;
        return it->second;
    }
    // No finds are registered by default, so a named find gets nullopt here and the step is
    // expected to become a plain Refresh.
    std::optional<ScriptFindText> FindText(int find) override {
        auto it = finds.find(find);
        if (it == finds.end()) return std::nullopt;
        return it->second;
    }
    // Ignores the expression list and returns the same keys for any step. They are empty unless a
    // test fills them, and a sort step without keys falls back to the sort menu command.
    std::vector<ScriptSortKey> SortKeys(const ExpressionList*) override { return sortKeys; }
    // The last page case expects this number written into the script as a literal.
    int PageCount() override { return 7; }
    // Checks with count first because names[n] alone would insert an empty entry for an unknown
    // number.
    std::string MacroName(int n) override { return names.count(n) ? names[n] : std::string(); }
    std::vector<std::string> FieldNames() override { return {"Name", "City"}; }
};

MacStep Step(int16_t type, uint16_t option = 0, uint32_t value = 0) {
    MacStep s(type);
    s.option = option;
    s.value = value;
    return s;
}

// A null option leaves optionText as the step was built; an empty string would overwrite it.
MacStep WithText(MacStep s, const char* value, const char* option = nullptr) {
    s.valueText = value;
    if (option) s.optionText = option;
    return s;
}

// Starts fresh counters on every call, so variable numbers run on through the steps of one macro
// but start over with the next Convert.
std::string Convert(std::vector<MacStep> steps, FakeSource& source) {
    Macro30 macro;
    for (auto& s : steps) macro.steps.push_back(std::move(s));
    ScriptVariableCounters counters;
    return MacroToScript(macro, source, counters);
}

// A formula the fake knows by its text.
FormulaPtr Formula(FakeSource& source, const std::string& text) {
    // The first byte is the lookup key and follows the map size: the first formula gets 1, the
    // second 2. Keys stay distinct for 256 formulas as long as none is erased; after that the byte
    // wraps round and would overwrite earlier texts. The other three bytes are filler to the fake.
    const uint8_t code[4] = {static_cast<uint8_t>(source.formulas.size() + 1), 2, 3, 4};
    source.formulas[code[0]] = text;
    return MacFormulaFromCode(code, sizeof code);
}

// Left open after the bracket; each case adds the command name and the closing ")\n".
const std::string kMenu = "CurrentApplication.ApplicationWindow.DoMenuCommand(";

TEST(MacroToScript, EachStepKindWritesItsLines) {
    FakeSource source;
    // A path with a folder is split at its last backslash into file name and folder, giving
    // "SALES.VLM", "C:\DATA". The bare SALES.VLM in the table goes to the open menu command
    // instead.
    MacStep openNamed = WithText(Step(kStepOpen), "C:\\DATA\\SALES.VLM");
    MacStep fill = Step(kStepEnterFieldData, 0, 0x10001);
    fill.optionText = "Smith";
    MacStep fillFormula = Step(kStepEnterFieldData, 0, 0x10003);
    fillFormula.optionText = "Amount * 2";
    // With extra set to 1 the option text is written as an expression, Amount * 2, without quotes;
    // the fill step above leaves it alone and gets "Smith" in quotes.
    fillFormula.extra = 1;
    MacStep newReport = Step(kStepNew);
    newReport.extra = 32;
    MacStep newUnknown = Step(kStepNew);
    newUnknown.extra = 3;
    // An empty expected text means the step must add nothing to the script, not even a blank line.
    // The text cases also fix the escaping: quotes are doubled, so say "hi" becomes "say ""hi""",
    // and the trailing \r of the send-keys text is dropped.
    const struct {
        const char* what;
        MacStep step;
        std::string text;
    } cases[] = {
        {"browse", Step(kStepBrowse), "CurrentWindow.Browse\n"},
        {"close", Step(kStepClose), "CurrentWindow.Close\n"},
        {"close discarding", Step(kStepClose, 1), kMenu + "IDM_CLOSEANDDISC)\n"},
        {"delete record", Step(kStepDelete, 0), "CurrentWindow.DeleteRecord\n"},
        {"delete found set", Step(kStepDelete, 1), "CurrentWindow.DeleteFoundSet\n"},
        {"delete file", WithText(Step(kStepDelete, 2), "OLD.DBF"), "CurrentWindow.DeleteFile \"OLD.DBF\", FALSE\n"},
        {"delete other", Step(kStepDelete, 3), ""},
        {"dial", Step(kStepDial, 0, 0x10002), "PhoneNumber = CurrentView.body.Phone~ No.text\nVellomarDial(PhoneNumber)\n"},
        {"copy", Step(kStepEdit, 1), kMenu + "IDM_COPY)\n"},
        {"select all", Step(kStepEdit, 4), "CurrentWindow.SelectAll\n"},
        {"edit other", Step(kStepEdit, 5), ""},
        {"enter", Step(kStepEnter), "SendKeys \"{ENTER}\", True\n"},
        {"exit", Step(kStepExit), "CurrentApplication.Quit\n"},
        {"find again", Step(kStepFind, 520), kMenu + "IDM_FINDAGAIN)\n"},
        {"find all", Step(kStepFind, 530), "CurrentDocument.Window.FindAll\n"},
        {"named find without a find", Step(kStepFind, 500), "CurrentDocument.Window.Refresh\n"},
        {"record number", Step(kStepRecords, 540, 42), "CurrentWindow.CurrentRecord = 42\n"},
        {"records 530", Step(kStepRecords, 530), ""},
        {"duplicate record", Step(kStepRecords, 590), "CurrentWindow.DuplicateRecord\n"},
        {"view", WithText(Step(kStepView, 650), "2nd View"), "Set CurrentWindow.ActiveView = CurrentDocument.~2nd~ View\n"},
        {"hide view", WithText(Step(kStepView, 670), "Form1"),
         "Dim vView as Variant\nSet vView = CurrentWindow.ActiveView\nSet CurrentWindow.ActiveView = "
         "CurrentDocument.Form1\nCurrentView.visible = False\nSet CurrentWindow.ActiveView = vView\n"},
        {"mail", Step(kStepMail), kMenu + "IDM_SENDMAIL)\n'Recording of mail options not supported in this release\n"},
        {"menu switch", Step(kStepMenuSwitch), "'Menu Switch not available in QuarnScript\n"},
        {"open by menu", WithText(Step(kStepOpen), "SALES.VLM"), kMenu + "IDM_OPEN)\n"},
        {"open by path", openNamed, "CurrentApplication.OpenDocument \"SALES.VLM\", \"C:\\DATA\"\n"},
        {"save as", Step(kStepSave, 1), kMenu + "IDM_SAVEAS)\n"},
        {"zoom 75", Step(kStepZoom, 5), "CurrentWindow.Zoom(75)\n"},
        {"zoom out", Step(kStepZoom, 2), kMenu + "IDM_ZOOMOUT)\n"},
        {"zoom 8", Step(kStepZoom, 8), ""},
        {"sort without keys", Step(kStepSort), kMenu + "IDM_SORT)\n"},
        {"first page", Step(kStepPage, 500), "CurrentView.CurrentPageNum = 1\n"},
        {"last page", Step(kStepPage, 510), "CurrentView.CurrentPageNum = 7\n"},
        {"next page", Step(kStepPage, 530), "CurrentView.CurrentPageNum = CurrentView.CurrentPageNum + 1\n"},
        {"page number", Step(kStepPage, 540, 3), "CurrentView.CurrentPageNum = 3\n"},
        {"tab", Step(kStepTab, 0, 4), "CurrentWindow.TabTo 4\n"},
        {"old find", Step(kStepOldFind), ""},
        {"send keys", WithText(Step(kStepSendKeys), "ab{(}\r"), "SendKeys \"ab{(}\", True\n\n"},
        {"send keys with a quote", WithText(Step(kStepSendKeys), "say \"hi\""), "SendKeys \"say \"\"hi\"\"\", True\n\n"},
        {"fill a value", std::move(fill), "CurrentWindow.FillField \"PEOPLE.Name\",\"Smith\"\n"},
        {"fill a formula", std::move(fillFormula), "CurrentWindow.FillField \"PEOPLE.Amount\",Amount * 2\n"},
        {"new report", std::move(newReport), kMenu + "IDM_NEWREPORT)\n"},
        {"new of an unknown kind", std::move(newUnknown), ""},
        {"empty", MacStep(), ""},
    };
    // Converts each step as a macro of its own, so a failure names a single case. The table is
    // const, so push_back copies the step, and the copy has to carry its formula or message data
    // with it.
    for (const auto& c : cases) {
        std::vector<MacStep> steps;
        steps.push_back(c.step);
        EXPECT_EQ(Convert(std::move(steps), source), c.text) << c.what;
    }
}

// The two halves are ordered differently in value and option. In the value the first half is the
// then-macro and the second the else-macro, with 0xFFFF for none; in the option the first half is
// the else-action and the second the then-action.
TEST(MacroToScript, RunStepsCallProceduresAndMacros) {
    FakeSource source;
    MacStep procedure = Step(kStepRun);
    procedure.SetValueHalves(8001, 0xFFFF);
    MacStep macro = Step(kStepRun);
    macro.SetValueHalves(1, 0xFFFF);
    MacStep conditional = Step(kStepRun);
    conditional.SetValueHalves(1, 0xFFFF);
    // Else-action stop, then-action run and return: with macro 1 as the then-macro this gives Then
    // RunVellomarMacro("Next") Else Exit Sub.
    conditional.SetOptionHalves(kRunStop, kRunAndReturn);
    conditional.formula = Formula(source, "Name = 'Smith'");
    MacStep bothMacros = Step(kStepRun);
    bothMacros.SetValueHalves(8001, 0);
    bothMacros.SetOptionHalves(kRunNoReturn, kRunNoReturn);
    bothMacros.formula = Formula(source, "Amount > 5");
    MacStep noElseMacro = Step(kStepRun);
    noElseMacro.SetValueHalves(0, 0xFFFF);
    // Both actions ask for a run, but the else-macro is 0xFFFF, so the Else part is left out
    // altogether.
    noElseMacro.SetOptionHalves(kRunNoReturn, kRunNoReturn);
    noElseMacro.formula = Formula(source, "Amount > 5");
    MacStep unreadable = Step(kStepRun);
    unreadable.SetValueHalves(0, 0xFFFF);
    unreadable.SetOptionHalves(0, kRunStop);
    // Built without the Formula helper, which would register a text. The helper has handed out
    // only 1 to 3 here, so 99 finds nothing and the whole step becomes the error comment.
    const uint8_t code[2] = {99, 9};
    unreadable.formula = MacFormulaFromCode(code, sizeof code);
    // Has the same halves as the step above but no formula at all: the stop action is then ignored
    // and macro 0 is called unconditionally.
    MacStep thenWithoutFormula = Step(kStepRun);
    thenWithoutFormula.SetValueHalves(0, 0xFFFF);
    thenWithoutFormula.SetOptionHalves(0, kRunStop);
    const struct {
        const char* what;
        MacStep step;
        const char* text;
    } cases[] = {
        {"procedure", std::move(procedure), "DoIt\n"},
        {"macro", std::move(macro), "RunVellomarMacro(\"Next\")\n"},
        {"then call, else stop", std::move(conditional), "If Name = \"Smith\" Then RunVellomarMacro(\"Next\") Else Exit Sub\n"},
        {"both run", std::move(bothMacros), "If Amount > 5 Then DoIt Else RunVellomarMacro(\"First\")\n"},
        {"no else macro", std::move(noElseMacro), "If Amount > 5 Then RunVellomarMacro(\"First\")\n"},
        {"formula without text", std::move(unreadable), "'Error processing expression\n"},
        {"then-action without formula", std::move(thenWithoutFormula), "RunVellomarMacro(\"First\")\n"},
    };
    for (const auto& c : cases) {
        std::vector<MacStep> steps;
        steps.push_back(c.step);
        EXPECT_EQ(Convert(std::move(steps), source), c.text) << c.what;
    }
}

// Both branches of the generated script must carry the same value, so the quote handling is
// checked in the SetText call and in the Body assignment.
TEST(MacroToScript, SetStepsDropTheQuotesOfTextValuesOnly) {
    FakeSource source;
    const struct {
        uint32_t field;
        const char* formula;
        const char* value;
    } cases[] = {
        {0x10001, "'abc'", "abc"},      // a text field
        {0x10003, "'abc'", "'abc'"},    // a number field keeps the formula as it is
        {0x10001, "Upper(City)", "Upper(City)"},
    };
    for (const auto& c : cases) {
        std::vector<MacStep> steps;
        steps.push_back(Step(kStepSet, 0, c.field));
        // Registers a new key for every case, so the two cases sharing the text 'abc' still have
        // separate formulas.
        steps.back().formula = Formula(source, c.formula);
        const std::string field = source.fields[c.field];
        const std::string expected = "if CurrentView.Type = $VlmWorkSheet then\nCurrentView.SetText \"" +
                                     std::string(c.value) + "\",\"" + field + "\"\nelse\nCurrentView.Body." + field +
                                     ".Text = \"" + c.value + "\"\nend if\n";
        EXPECT_EQ(Convert(std::move(steps), source), expected) << c.formula;
    }
}

TEST(MacroToScript, MessageStepsCommentWhatScriptsCannotShow) {
    FakeSource source;
    // The value text is the title and the option text the message, which the script writes in the
    // opposite order: MessageBox "Hello",0,"Title". The casts are needed because brace
    // initialisation refuses to narrow an int to int16_t.
    auto message = [](const char* b1, int m1, const char* b2, int m2) {
        MacStep s = WithText(Step(kStepMessage), "Title", "Hello");
        s.message = std::make_unique<MacMessageData>(MacMessageData{b1, b2, static_cast<int16_t>(m1), static_cast<int16_t>(m2)});
        return s;
    };
    // The number is 0 for one button and 1 for two: only the case with both captions, Go and Stop,
    // expects box1.
    const std::string box0 = "MessageBox \"Hello\",0,\"Title\"\n";
    const std::string box1 = "MessageBox \"Hello\",1,\"Title\"\n";
    // Expected when a captioned button runs a macro. In the case without captions macro 1 is set
    // too, yet only the note about the assumed OK button follows.
    const std::string notAll =
        "'Not all macro message options are available in QuarnScript,\n'please see QuarnScript help for details.\n";
    const struct {
        const char* what;
        MacStep step;
        std::string text;
    } cases[] = {
        {"no buttons data", WithText(Step(kStepMessage), "Title", "Hello"), box0},
        {"OK does nothing", message("OK", kMessageDoNothing, "", kNoMacro), box0},
        {"a button stops", message("Go", kMessageDoNothing, "Stop", kMessageStopMacro), box1},
        {"a button runs a macro", message("Run", 1, "", kNoMacro), box0 + notAll},
        {"no captions", message("", 1, "", kNoMacro),
         box0 + "'At least one button has to be present in QuarnScript; OK assumed.\n"},
    };
    for (const auto& c : cases) {
        std::vector<MacStep> steps;
        steps.push_back(c.step);
        EXPECT_EQ(Convert(std::move(steps), source), c.text) << c.what;
    }
}

TEST(MacroToScript, NamedFindsAndSortsNumberTheirVariablesAcrossOneConversion) {
    FakeSource source;
    ScriptFindText byName;
    // The last member picks the joining call: false writes And, true writes Or. City inside the
    // formula is expected in quotes, doubled because the condition is itself a quoted string.
    byName.conditions = {{"Name", "='Smith'", false}, {"City", "=@Upper(City)", true}};
    ScriptFindText dups;
    dups.extra = ScriptFindExtra::kDuplicates;
    dups.duplicateMode = 2;
    dups.fields = {"Name"};
    // The third member means ascending. The fourth keeps the file name, so the keys come out as
    // "Name" ascending and "ORDERS.Total" descending. This sort is written after the find, as a
    // separate variable.
    dups.sort = std::vector<ScriptSortKey>{{"PEOPLE", "Name", true, false}, {"ORDERS", "Total", false, true}};
    ScriptFindText top;
    top.extra = ScriptFindExtra::kTopLowest;
    top.fields = {"Amount"};
    top.count = 10;
    top.topKind = 4;
    source.finds = {{1, byName}, {2, dups}, {3, top}};
    std::vector<MacStep> steps;
    // Find 1 runs twice because a repeat must declare a new variable, fFind2, instead of reusing
    // fFind1. Duplicate and top finds count separately, so both start at 1 in between.
    for (uint16_t find : {1, 2, 1, 3}) {
        steps.push_back(Step(kStepFind));
        steps.back().SetOptionHalves(kFindRunNamed, find);
    }
    EXPECT_EQ(Convert(std::move(steps), source),
              "Dim fFind1 as new Find\n"
              "fFind1.And \"Name\", \"='Smith'\"\n"
              "fFind1.Or \"City\", \"=@Upper(\"\"City\"\")\"\n"
              "CurrentWindow.FindSort fFind1\n\n"
              "Dim fDups1 as new Findduplicate\n"
              "fDups1.Excludefirst =True\n"
              "fDups1.Add \"Name\"\n"
              "CurrentWindow.FindSort fDups1\n\n"
              "Dim sSort as new Sort\n"
              "sSort.Add \"Name\", QrnSortAscending\n"
              "sSort.Add \"ORDERS.Total\", QrnSortDescending\n"
              "CurrentWindow.FindSort sSort\n\n"
              "Dim fFind2 as new Find\n"
              "fFind2.And \"Name\", \"='Smith'\"\n"
              "fFind2.Or \"City\", \"=@Upper(\"\"City\"\")\"\n"
              "CurrentWindow.FindSort fFind2\n\n"
              "Dim fTopl1 as new FindTopLowest(Amount,10,VlmFindLowestPercent)\n"
              "CurrentWindow.FindSort fTopl1\n\n");

    // The counters carry on from one conversion to the next of a recording.
    ScriptVariableCounters counters;
    // A counter holds the next number to use, not how many were used: 3 gives fFind3. Sorts differ
    // only at the start, where the first is plain sSort; 2 gives sSort2.
    counters.finds = 3;
    counters.sorts = 2;
    // rfind with position 0 can match only at the start, so this checks the first line and leaves
    // the rest open.
    EXPECT_EQ(MacScriptFind(byName, source, counters).rfind("Dim fFind3 as new Find\n", 0), 0u);
    // Called directly, an empty key list still declares and runs a sort, unlike a sort step
    // without keys.
    EXPECT_EQ(MacScriptSort({}, counters), "Dim sSort2 as new Sort\nCurrentWindow.FindSort sSort2\n\n");
}

}  // namespace
