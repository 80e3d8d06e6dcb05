/*
 * Turns a macro's stored steps into script source text, one step after another in stored order.
 * MacroToScript passes each step to StepText, which picks by step type and either writes fixed
 * lines or hands over to a helper for steps with options of their own. Names of macros and fields,
 * formulas and finds are looked up through the ScriptTextSource, since the steps hold only numbers
 * or parsed forms. The text gathers in a Lines object, while ScriptVariableCounters is carried by
 * reference through finds and sorts so that their declared variables get different numbers. What
 * has no script counterpart becomes an apostrophe comment in the output, a menu command or
 * nothing.
 */
#include "macro_to_script.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "macro_script_text.h"

namespace macros {
namespace {

// Ends in an open parenthesis; Lines::Menu adds the command and closes it.
constexpr const char* kMenuCommand = "CurrentApplication.ApplicationWindow.DoMenuCommand(";

// Collects the output. Add ends each line with a newline, so callers pass text without one.
class Lines {
public:
    void Add(const std::string& line) { text_ += line + "\n"; }
    void Menu(const char* command) { Add(std::string(kMenuCommand) + command + ")"); }
    // Writable access, for appending blocks from MacScriptFind and MacScriptSort that already end
    // in newlines; Add would put an extra blank line after them.
    std::string& text() { return text_; }

private:
    std::string text_;
};

// Returns the text of the first entry whose key equals the option, or null when none does; AddIf
// turns that null into no output.
const char* PickByOption(uint32_t option, std::initializer_list<std::pair<uint32_t, const char*>> table) {
    for (const auto& [key, text] : table)
        if (key == option) return text;
    return nullptr;
}

void AddIf(Lines& out, const char* line) {
    if (line) out.Add(line);
}

// The name becomes a quoted argument, so a macro called Print Bills gives RunVellomarMacro("Print
// Bills").
std::string MacroCall(const std::string& name) { return "RunVellomarMacro(" + MacScriptQuoted(name) + ")"; }

// A procedure runs by its name; a macro through the global function.
std::string RunTarget(int n, ScriptTextSource& source) {
    // Numbers from kFirstProcedure up give the bare name as a statement; lower ones are wrapped by
    // MacroCall.
    const std::string name = source.MacroName(n);
    return n >= kFirstProcedure ? name : MacroCall(name);
}

// Option2 and Value1 describe the Then side, Option1 and Value2 the Else side. The result is a
// single-line If, so both branches have to fit on the one line that is built up here.
void RunStepText(const MacStep& s, ScriptTextSource& source, Lines& out) {
    const uint16_t thenAction = s.Option2();
    const uint16_t elseAction = s.Option1();
    // The cast keeps the low 16 bits as a signed number, so a stored 65535 becomes -1 before it is
    // compared or looked up.
    const int thenMacro = static_cast<int16_t>(s.Value1());
    const int elseMacro = static_cast<int16_t>(s.Value2());
    // With no Then action or no formula the run is unconditional: the Then macro is called and the
    // Else side is ignored.
    if (thenAction == 0 || !s.formula) {
        out.Add(RunTarget(thenMacro, source));
        return;
    }
    // A formula that cannot be put into text leaves only a comment line; neither macro is called,
    // as there is no condition to decide between them.
    std::optional<std::string> condition = source.FormulaText(s.formula.get());
    if (!condition) {
        out.Add("'Error processing expression");
        return;
    }
    // In the script an apostrophe starts a comment, so text constants need double quotes: City =
    // 'Rome' becomes City = "Rome".
    for (char& c : *condition)
        if (c == '\'') c = '"';
    std::string line = "If " + *condition + " Then ";
    if (ActionRunsMacro(thenAction))
        line += RunTarget(thenMacro, source);
    else if (thenAction == kRunStop)
        line += "Exit Sub";
    // An Else part appears only if it has a macro to run or a stop; otherwise the line ends after
    // the Then part.
    if (elseMacro != kNoMacro && ActionRunsMacro(elseAction))
        line += " Else " + RunTarget(elseMacro, source);
    else if (elseAction == kRunStop)
        line += " Else Exit Sub";
    out.Add(line);
}

void MessageStepText(const MacStep& s, Lines& out) {
    const MacMessageData* m = s.message.get();
    // A button counts as shown only if it has a label, so a macro number stored for an unlabelled
    // button has no effect. Both flags are false when there is no message data, which also guards
    // the later uses of m.
    const bool firstShown = m && !m->button1.empty();
    const bool secondShown = m && !m->button2.empty();
    // One shown button that stops the macro is enough to make the middle argument 1, whichever of
    // the two it is.
    const bool stops = (firstShown && m->macro1 == kMessageStopMacro) || (secondShown && m->macro2 == kMessageStopMacro);
    auto runsMacro = [](int n) { return n != kMessageDoNothing && n != kMessageStopMacro; };
    out.Add("MessageBox " + MacScriptQuoted(s.optionText.value_or("")) + "," + (stops ? "1" : "0") + "," +
            MacScriptQuoted(s.valueText.value_or("")));
    // A shown button that starts another macro cannot be expressed by the MessageBox line, so the
    // script carries a note about it.
    if ((firstShown && runsMacro(m->macro1)) || (secondShown && runsMacro(m->macro2))) {
        out.Add("'Not all macro message options are available in QuarnScript,");
        out.Add("'please see QuarnScript help for details.");
    } else if (m && !firstShown && !secondShown) {
        out.Add("'At least one button has to be present in QuarnScript; OK assumed.");
    }
}

void ViewStepText(const MacStep& s, Lines& out) {
    const std::string switchLine = "Set CurrentWindow.ActiveView = CurrentDocument." + MacScriptIdent(s.valueText.value_or(""));
    const uint16_t option = s.Option1();
    if (option == kViewSwitch) {
        out.Add(switchLine);
    } else if (option == 660 || option == 670) {
        // Options 660 and 670 change a view that need not be the active one: the script remembers
        // the active view, switches to the target, sets its visible property and switches back.
        // The order matters, since CurrentView means the target only between the two switches.
        out.Add("Dim vView as Variant");
        out.Add("Set vView = CurrentWindow.ActiveView");
        out.Add(switchLine);
        out.Add(option == 660 ? "CurrentView.visible = True" : "CurrentView.visible = False");
        out.Add("Set CurrentWindow.ActiveView = vView");
    }
}

void SetStepText(const MacStep& s, ScriptTextSource& source, Lines& out) {
    // No formula, or one that gives no text, leaves the value empty, and the step then writes ""
    // to the field.
    std::string value = s.formula ? source.FormulaText(s.formula.get()).value_or("") : std::string();
    const int type = source.FieldType(s.value);
    // For field types 1 to 3 the outer apostrophes are dropped because MacScriptQuoted adds its
    // own quotes: 'Rome' becomes "Rome". The length check keeps a lone apostrophe from counting as
    // both ends.
    if ((type == 1 || type == 2 || type == 3) && value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        value = value.substr(1, value.size() - 2);
    const std::string field = source.FieldName(s.value, 2);
    // The kind of view is tested when the script runs, not here, so both ways of setting the field
    // are written.
    out.Add("if CurrentView.Type = $VlmWorkSheet then");
    out.Add("CurrentView.SetText " + MacScriptQuoted(value) + "," + MacScriptQuoted(field));
    out.Add("else");
    out.Add("CurrentView.Body." + field + ".Text = " + MacScriptQuoted(value));
    out.Add("end if");
}

void OpenStepText(const MacStep& s, Lines& out) {
    const std::string name = s.valueText.value_or("");
    // Splits at the last backslash: C:\Data\Sales.dat gives "Sales.dat", "C:\Data". A name without
    // a folder falls back to the menu command for opening.
    const size_t slash = name.rfind('\\');
    if (slash == std::string::npos) {
        out.Menu("IDM_OPEN");
        return;
    }
    out.Add("CurrentApplication.OpenDocument " + MacScriptQuoted(name.substr(slash + 1)) + ", " +
            MacScriptQuoted(name.substr(0, slash)));
}

void FindStepText(const MacStep& s, ScriptTextSource& source, ScriptVariableCounters& counters, Lines& out) {
    const uint16_t option = s.Option1();
    if (option == kFindRunNamed) {
        const uint16_t find = s.Option2();
        std::optional<ScriptFindText> described;
        // Numbers 0 and 65535 are not looked up. They end like a find the source cannot describe,
        // with a plain Refresh.
        if (find != 0 && find != 0xFFFF) described = source.FindText(find);
        if (!described) {
            out.Add("CurrentDocument.Window.Refresh");
            return;
        }
        // The find comes first and its sort after it, each block with its own FindSort call.
        out.text() += MacScriptFind(*described, source, counters);
        if (described->sort) out.text() += MacScriptSort(*described->sort, counters);
        return;
    }
    if (option == 510) out.Menu("IDM_FIND");
    if (option == 520) out.Menu("IDM_FINDAGAIN");
    if (option == 530) out.Add("CurrentDocument.Window.FindAll");
    if (option == 540) out.Add("CurrentDocument.Window.Refresh");
    if (option == kFindAssistant) out.Menu("IDM_FINDASSISTANT");
}

void PageStepText(const MacStep& s, ScriptTextSource& source, Lines& out) {
    const std::string numbered = "CurrentView.CurrentPageNum = ";
    switch (s.Option1()) {
    case 500: out.Add(numbered + "1"); break;
    // The page count is taken during conversion and written as a number: with 12 pages the script
    // says 12, even if the document grows later.
    case 510: out.Add(numbered + std::to_string(source.PageCount())); break;
    case 520: out.Add(numbered + "CurrentView.CurrentPageNum - 1"); break;
    case 530: out.Add(numbered + "CurrentView.CurrentPageNum + 1"); break;
    case 540: out.Add(numbered + std::to_string(s.value)); break;
    default: break;
    }
}

void NewStepText(const MacStep& s, Lines& out) {
    // The value is matched whole, not bit by bit: 272 contains the bit 16 but gives only
    // IDM_NEWLETTER. An unlisted value writes nothing.
    const char* kind = PickByOption(s.extra, {{16, "IDM_NEWFORM"},
                                              {32, "IDM_NEWREPORT"},
                                              {64, "IDM_NEWLABELS"},
                                              {272, "IDM_NEWLETTER"},
                                              {2048, "IDM_NEWWORKSHEET"},
                                              {6144, "IDM_NEWXTAB"},
                                              {16416, "IDM_NEWCHART"},
                                              {32784, "IDM_NEWENVELOPE"}});
    if (kind) out.Menu(kind);
}

// Writes the text of one step. Options without a case write nothing, and the conversion goes on
// with the next step.
void StepText(const MacStep& s, ScriptTextSource& source, ScriptVariableCounters& counters, Lines& out) {
    const uint16_t option = s.Option1();
    switch (s.type) {
    case kStepBrowse: out.Add("CurrentWindow.Browse"); break;
    case kStepClose:
        if (option)
            out.Menu("IDM_CLOSEANDDISC");
        else
            out.Add("CurrentWindow.Close");
        break;
    case kStepDelete:
        if (option == 0) out.Add("CurrentWindow.DeleteRecord");
        if (option == 1) out.Add("CurrentWindow.DeleteFoundSet");
        if (option == 2) out.Add("CurrentWindow.DeleteFile " + MacScriptQuoted(s.valueText.value_or("")) + ", FALSE");
        break;
    case kStepDial:
        out.Add("PhoneNumber = CurrentView.body." + MacScriptIdent(source.FieldName(s.value, 2)) + ".text");
        out.Add("VellomarDial(PhoneNumber)");
        break;
    case kStepReplicate: out.Menu("IDM_REPLICATE"); break;
    case kStepEdit:
        if (option == 1) out.Menu("IDM_COPY");
        if (option == 3) out.Menu("IDM_PASTELINK");
        // Options 1 and 3 were written as menu commands above and are absent from this table, so
        // no option produces two lines.
        AddIf(out, PickByOption(option, {{0, "CurrentWindow.Cut"}, {2, "CurrentWindow.Paste"}, {4, "CurrentWindow.SelectAll"}}));
        break;
    case kStepEnter: out.Add("SendKeys \"{ENTER}\", True"); break;
    case kStepExit: out.Add("CurrentApplication.Quit"); break;
    case kStepExport: out.Menu("IDM_EXPORT"); break;
    case kStepFind: FindStepText(s, source, counters, out); break;
    case kStepRecords:
        if (option == 540)
            out.Add("CurrentWindow.CurrentRecord = " + std::to_string(s.value));
        else
            AddIf(out, PickByOption(option, {{510, "CurrentWindow.NextRecord"},
                                             {520, "CurrentWindow.PrevRecord"},
                                             {550, "CurrentWindow.FirstRecord"},
                                             {560, "CurrentWindow.LastRecord"},
                                             {570, "CurrentWindow.NewRecord"},
                                             {580, "CurrentWindow.HideRecord"},
                                             {590, "CurrentWindow.DuplicateRecord"}}));
        break;
    case kStepView: ViewStepText(s, out); break;
    case kStepImport: out.Menu("IDM_IMPORT"); break;
    case kStepMail:
        out.Menu("IDM_SENDMAIL");
        out.Add("'Recording of mail options not supported in this release");
        break;
    case kStepMenuSwitch: out.Add("'Menu Switch not available in QuarnScript"); break;
    case kStepMessage: MessageStepText(s, out); break;
    case kStepSpellCheck: out.Menu("IDM_SPELLCHECK"); break;
    case kStepOpen: OpenStepText(s, out); break;
    case kStepPreview: out.Add("CurrentWindow.PrintPreview"); break;
    case kStepPrint: out.Add("CurrentWindow.Print"); break;
    case kStepRun: RunStepText(s, source, out); break;
    case kStepSave:
        if (option)
            out.Menu("IDM_SAVEAS");
        else
            out.Add("CurrentWindow.SaveChanges");
        break;
    case kStepZoom:
        if (option == 0) out.Menu("IDM_ZOOMIN");
        if (option == 2) out.Menu("IDM_ZOOMOUT");
        AddIf(out, PickByOption(option, {{1, "CurrentWindow.Zoom(100)"},
                                         {3, "CurrentWindow.Zoom(200)"},
                                         {4, "CurrentWindow.Zoom(85)"},
                                         {5, "CurrentWindow.Zoom(75)"},
                                         {6, "CurrentWindow.Zoom(50)"},
                                         {7, "CurrentWindow.Zoom(25)"}}));
        break;
    case kStepSet: SetStepText(s, source, out); break;
    case kStepSort:
        // A step with a stored list gets a scripted sort; without one the menu command is issued.
        if (s.list)
            out.text() += MacScriptSort(source.SortKeys(s.list.get()), counters);
        else
            out.Menu("IDM_SORT");
        break;
    case kStepPage: PageStepText(s, source, out); break;
    case kStepTab: out.Add("CurrentWindow.TabTo " + std::to_string(s.value)); break;
    case kStepSendKeys: {
        std::string keys = s.valueText.value_or("");
        // Removes one carriage return at the end, so that it does not land inside the quoted
        // string and break the line.
        if (!keys.empty() && keys.back() == '\r') keys.pop_back();
        out.Add("SendKeys " + MacScriptQuoted(keys) + ", True");
        out.Add("");
        break;
    }
    case kStepEnterFieldData: {
        std::string field = source.FieldName(s.value, 1);
        // Field names are cut to 255 bytes before quoting; doubled quotes can still make the
        // written text longer.
        if (field.size() > 255) field.resize(255);
        const std::string value = s.optionText.value_or("");
        // A nonzero extra writes the value unquoted, so the script evaluates it; otherwise it is a
        // string constant. Total gives Total in the first case and "Total" in the second.
        out.Add("CurrentWindow.FillField " + MacScriptQuoted(field) + "," + (s.extra ? value : MacScriptQuoted(value)));
        break;
    }
    case kStepInternetTools: out.Menu("IDM_SHOW_INTERNET_TOOLS"); break;
    case kStepNew: NewStepText(s, out); break;
    // Unknown step types are passed over without a line or an error.
    default: break;
    }
}

// Kinds other than 2, 3 and 4 count as top by number.
const char* TopLowestKind(int kind) {
    switch (kind) {
    case 2: return "VlmFindTopPercent";
    case 3: return "VlmFindLowest";
    case 4: return "VlmFindLowestPercent";
    default: return "VlmFindTop";
    }
}

}  // namespace

// Encloses the text in double quotes and doubles those inside, so 5" pipe becomes "5"" pipe". An
// empty text gives "".
std::string MacScriptQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

std::string MacScriptFind(const ScriptFindText& find, ScriptTextSource& source, ScriptVariableCounters& counters) {
    Lines out;
    // Name of the object declared most recently, which is the one handed to FindSort at the end;
    // it stays empty if nothing is declared.
    std::string last;
    if (!find.conditions.empty()) {
        last = "fFind" + std::to_string(counters.finds++);
        out.Add("Dim " + last + " as new Find");
        const std::vector<std::string> names = source.FieldNames();
        for (const ScriptFindCondition& c : find.conditions)
            out.Add(last + "." + (c.orWithPrevious ? "Or" : "And") + " " + MacScriptQuoted(c.field) + ", \"" +
                    MacScriptFindCondition(c.condition, names) + "\"");
    }
    switch (find.extra) {
    case ScriptFindExtra::kDuplicates:
    case ScriptFindExtra::kDistinct: {
        const bool duplicates = find.extra == ScriptFindExtra::kDuplicates;
        // Only the counter of the kind in use moves on, and its value before the step goes into
        // the name: a counter at 3 gives fDups3 and is left at 4.
        last = duplicates ? "fDups" + std::to_string(counters.duplicates++) : "fDist" + std::to_string(counters.distinct++);
        out.Add("Dim " + last + (duplicates ? " as new Findduplicate" : " as new Finddistinct"));
        if (duplicates && find.duplicateMode == 2) out.Add(last + ".Excludefirst =True");
        for (const std::string& field : find.fields) out.Add(last + ".Add " + MacScriptQuoted(field));
        break;
    }
    case ScriptFindExtra::kTopLowest:
        last = "fTopl" + std::to_string(counters.topLowest++);
        // The field goes in unquoted and only the first one is used: Price with count 5 and kind 3
        // gives FindTopLowest(Price,5,VlmFindLowest).
        out.Add("Dim " + last + " as new FindTopLowest(" + (find.fields.empty() ? std::string() : find.fields.front()) +
                "," + std::to_string(find.count) + "," + TopLowestKind(find.topKind) + ")");
        break;
    case ScriptFindExtra::kNone: break;
    }
    // A find with neither conditions nor an extra part gives an empty text and leaves the counters
    // as they were.
    if (last.empty()) return std::string();
    out.Add("CurrentWindow.FindSort " + last);
    out.Add("");
    return out.text();
}

std::string MacScriptSort(const std::vector<ScriptSortKey>& keys, ScriptVariableCounters& counters) {
    Lines out;
    const int number = counters.sorts++;
    // The number is left off up to 1: a counter at 1 gives sSort, at 2 sSort2.
    const std::string variable = number > 1 ? "sSort" + std::to_string(number) : "sSort";
    out.Add("Dim " + variable + " as new Sort");
    for (const ScriptSortKey& key : keys) {
        // Fields outside the first table need their table in front, as in Orders.Date; the whole
        // name is quoted as one string.
        const std::string name = key.inFirstTable ? key.field : key.table + "." + key.field;
        out.Add(variable + ".Add " + MacScriptQuoted(name) + ", " +
                (key.descending ? "QrnSortDescending" : "QrnSortAscending"));
    }
    out.Add("CurrentWindow.FindSort " + variable);
    out.Add("");
    return out.text();
}

// Returns statements without a surrounding Sub, and a run step can write Exit Sub, so the text
// belongs inside a Sub. Passing the same counters for further macros continues the numbering; a
// macro without steps gives an empty text.
std::string MacroToScript(const Macro30& macro, ScriptTextSource& source, ScriptVariableCounters& counters) {
    Lines out;
    for (const MacStep& s : macro.steps) StepText(s, source, counters, out);
    return out.text();
}

}  // namespace macros
