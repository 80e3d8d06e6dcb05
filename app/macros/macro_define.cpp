/*
 * Runs the editing session for one macro and builds the one-line summaries of steps.
 * MacroDefinition puts a copy of the macro list into the document, edits a single macro in work_,
 * and stores that back into the copy on request. A step is edited through the page of its type:
 * leaving a row commits the page to the step, then the next row's step is loaded. Ok keeps the
 * copy and deletes the former list; Cancel or destruction puts the former list back. The queue of
 * waiting requests moves with whichever list the document holds.
 */
#include "macro_define.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "app_state.h"
#include "calc_eval.h"
#include "find_record.h"
#include "locale_settings.h"
#include "macro_field_refs.h"
#include "macro_dialog.h"
#include "message_box.h"
#include "names.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "sort_list.h"
#include "transfer_params.h"

namespace macros {
namespace {

// Gives an empty list rather than null for a document without macros. The queue is left out on
// purpose: the constructor moves it, so that a request is not held by two lists.
AMacroArray* CopyList(const AMacroArray* list) {
    auto* copy = new AMacroArray;
    if (!list) return copy;
    for (const auto& m : list->macros) copy->macros.push_back(std::make_unique<Macro30>(*m));
    copy->procedures = list->procedures;
    copy->trusted = list->trusted;
    copy->opening = list->opening;
    return copy;
}

// The length limit is applied before trimming, so leading spaces count against it. Only spaces are
// trimmed, and a blank text becomes empty, which OkEnabled refuses.
std::string TrimmedName(const std::string& text) {
    const std::string read = text.substr(0, kMacroNameMax);
    const size_t first = read.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return read.substr(first, read.find_last_not_of(' ') - first + 1);
}

// Keys run from 0 to this number, 0 meaning that the macro has no key.
constexpr uint16_t kLastFunctionKey = 12;

bool IsEmptyStep(const MacStep& step) { return step.type == kStepEmpty; }

}  // namespace

// Also the range check that ShowStep relies on before it uses the type as an index into pages_.
bool MacStepHasPage(int16_t type) {
    return type >= 0 && type <= kLastStepType && type != kStepEnterFieldData && type != kStepInternetTools &&
           type != kStepNew;
}

std::string MacStepTypeName(int16_t type) {
    if (!MacStepHasPage(type)) return std::string();
    char name[kStepTypeNameMax + 1] = {};
    if (LoadStringA(app::App().resources, static_cast<UINT>(kStepTypeNameBase + type), name, sizeof name) <= 0)
        return std::string();
    return name;
}

// The number paired with a name is its string id, not the step type; subtract kStepTypeNameBase to
// get the type. The loop ends before kStepEnterFieldData, so later types are not offered even if
// they have a page.
std::vector<std::pair<std::string, int>> MacStepTypeChoices() {
    std::vector<std::pair<std::string, int>> choices;
    for (int16_t type = 0; type < kStepEnterFieldData; ++type) {
        std::string name = MacStepTypeName(type);
        if (!name.empty()) choices.emplace_back(std::move(name), kStepTypeNameBase + type);
    }
    std::sort(choices.begin(), choices.end());
    return choices;
}

namespace {

std::string Text(int id) {
    char text[kStepSummaryMax + 1] = {};
    return LoadStringA(app::App().resources, static_cast<UINT>(id), text, sizeof text) > 0 ? std::string(text)
                                                                                          : std::string();
}

// Option `option` of a run of options `first`, `first` + 10, ... named by
// strings `base` on; empty outside it.
std::string TenthText(uint32_t option, uint32_t first, uint32_t last, int base) {
    // With first 510 and base 8314, option 530 gives (530 - 510) / 10 = 2 and so string 8316;
    // option 535 gives nothing.
    if (option < first || option > last || (option - first) % 10 != 0) return std::string();
    return Text(base + static_cast<int>((option - first) / 10));
}

// The format string may use at most five arguments, all of them strings; those not supplied print
// as empty. The pointers may come from temporaries of the calling expression, because the result
// is copied before the call returns.
std::string Formatted(int id, std::initializer_list<const char*> args) {
    const std::string format = Text(id);
    char text[kStepSummaryMax * 4 + 1] = {};
    const auto* a = args.begin();
    auto arg = [&](size_t i) { return i < args.size() ? a[i] : ""; };
    snprintf(text, sizeof text, format.c_str(), arg(0), arg(1), arg(2), arg(3), arg(4));
    return text;
}

// A field's name, qualified when the document has more than one table.
std::string FieldName(DocumentRecord* doc, uint32_t id) {
    if (!doc) return std::string();
    char name[300] = {};
    schema::FldGetDisplayName(doc, id, name, sizeof name,
                              doc->tableCount > 1 ? schema::kNameAlwaysPrefix : schema::kNameNeverPrefix);
    return name;
}

std::string ControlText(HWND page, int id) {
    HWND control = page ? GetDlgItem(page, id) : nullptr;
    if (!control) return std::string();
    char text[256] = {};
    GetWindowTextA(control, text, sizeof text);
    return text;
}

// ownName is a reference, so this must not outlive the string given to MacStepSummary.
struct SummaryNames {
    DocumentRecord* doc;
    HWND page;
    const std::string& ownName;
};

// Macro n's name; the page's choice in `control` for one without a name.
std::string MacroName(const SummaryNames& names, int n, int control) {
    const AMacroArray* list = names.doc ? MacArray(names.doc) : nullptr;
    if (const char* name = list ? list->GetName(n) : nullptr) return name;
    // A macro not yet stored has no entry in the list, so a step that refers to its own macro gets
    // the name being typed.
    if (n == kMacroBeingDefined && !names.ownName.empty()) return names.ownName;
    return n == kNoMacro ? std::string() : ControlText(names.page, control);
}

std::string Cut(std::string text, size_t most) { return text.size() > most ? text.substr(0, most) : text; }

std::string FindSummary(const MacStep& step, const SummaryNames& names) {
    DocumentRecord* doc = names.doc;
    constexpr int kStoredFind = 8353, kFindOptions = 8354, kNoRecords = 8360, kNoRecordsMacroControl = 580;
    const uint16_t option = step.Option1();
    std::string text;
    if (option == kFindRunNamed) {
        const finds::FindRecord* find = doc ? finds::FindAt(doc, step.Option2()) : nullptr;
        // The name may fill its array without a terminator, hence the bounded length.
        text = Text(kStoredFind) + (find ? std::string(find->name, strnlen(find->name, sizeof find->name)) : "");
    } else if (option == 590) {
        // 590 follows the same numbering as the options below, (590 - 510) / 10 = 8, but 550 to
        // 580 have no text, so it is handled apart from the run up to 540.
        text = Text(kFindOptions + 8);
    } else {
        text = TenthText(option, 510, 540, kFindOptions);
    }
    // The low half of extra is a signed macro number; the cast keeps a negative value negative for
    // the comparison with kNoMacro.
    const int noRecords = static_cast<int16_t>(step.extra & 0xFFFF);
    if (noRecords != kNoMacro)
        text += Formatted(kNoRecords, {MacroName(names, noRecords, kNoRecordsMacroControl).c_str()});
    return text;
}

std::string RunSummary(const MacStep& step, const SummaryNames& names) {
    constexpr int kComesBack = 8331, kIfThen = 8332, kIfThenElse = 8333, kMore = 9983;
    constexpr int kMacroControl = 500, kThenMacroControl = 620, kElseMacroControl = 510;
    const int first = static_cast<int16_t>(step.Value1()), second = static_cast<int16_t>(step.Value2());
    // Without a condition the step just runs its first macro, and bit 0 of the option adds the
    // comes-back text.
    if (!step.formula) {
        std::string text = MacroName(names, first, kMacroControl);
        return (step.option & 1) ? text + Text(kComesBack) : text;
    }
    // A formula that cannot be turned into text leaves the condition blank instead of dropping the
    // whole summary.
    std::string condition = MacFormulaText(step.formula.get(), names.doc, 0, 1).value_or("");
    if (condition.size() > 29) condition = condition.substr(0, 29) + Text(kMore);
    // The action codes double as string ids, so they go straight to Text. An else action of 0
    // means there is no else branch and selects the shorter format.
    const uint16_t thenAction = step.Option2(), elseAction = step.Option1();
    const std::string thenMacro = ActionRunsMacro(thenAction) ? Cut(MacroName(names, first, kThenMacroControl), 19) : "";
    if (elseAction == 0)
        return Formatted(kIfThen, {condition.c_str(), Text(thenAction).c_str(), thenMacro.c_str()});
    const std::string elseMacro = ActionRunsMacro(elseAction) ? Cut(MacroName(names, second, kElseMacroControl), 19) : "";
    return Formatted(kIfThenElse, {condition.c_str(), Text(thenAction).c_str(), thenMacro.c_str(),
                                   Text(elseAction).c_str(), elseMacro.c_str()});
}

std::string SetSummary(const MacStep& step, DocumentRecord* doc, HWND page) {
    // The whole value identifies the field, while its upper 16 bits serve as the table for naming
    // fields in the formula. Until a formula is stored, the text typed on the page is shown.
    constexpr int kGets = 8359, kFormulaControl = 149;
    const std::string formula = step.formula ? MacFormulaText(step.formula.get(), doc, 0,
                                                              static_cast<uint16_t>(step.value >> 16)).value_or("")
                                             : ControlText(page, kFormulaControl);
    return FieldName(doc, step.value) + Text(kGets) + formula;
}

std::string SortSummary(const MacStep& step, DocumentRecord* doc) {
    constexpr int kAskWhenRun = 8354, kAscending = 8380, kDescending = 8381;
    const ExpressionList* sort = step.list.get();
    const uint32_t keys = sort ? sorts::SortListKeyCount(sort) : 0;
    if (keys == 0) return Text(kAskWhenRun);
    std::string text;
    for (uint32_t i = 0; i < keys; ++i) {
        const bool down = sorts::SortListKeyDirection(sort, i) == sorts::kDescending;
        const std::string key = FieldName(doc, sorts::SortListKeyField(sort, i)) + Text(down ? kDescending : kAscending);
        // Keys are added whole or not at all, so the text ends after the last key that fits
        // instead of in the middle of a field name.
        if (text.size() + key.size() > kStepSummaryMax) break;
        text += key;
    }
    return text;
}

// A step's text with its field references shown as the fields' names.
std::string WithFieldNames(DocumentRecord* doc, const std::string& text) {
    std::string shown = text;
    if (doc) MacConvertFieldRefs(doc, &shown, nullptr, kRefsToNames);
    return shown;
}

std::string DeleteSummary(const MacStep& step, DocumentRecord* doc) {
    constexpr int kWhat = 8306, kWithoutAsking = 8304;
    constexpr uint32_t kFile = 2, kNoQuestion = 4;
    // The low two bits choose what is deleted and bit 2 suppresses the question. Option 6 is 2 +
    // 4: string 8308, the file name, the list separator, then the without-asking text. The value 3
    // has no text.
    const uint32_t what = step.option & 3;
    if (what == 3) return std::string();
    std::string text = Text(kWhat + static_cast<int>(what));
    if (what == kFile) text += WithFieldNames(doc, step.valueText.value_or(""));
    if (step.option & kNoQuestion) text += app::Locale().listSep + Text(kWithoutAsking);
    return text;
}

// The title, then the locale's separator and the text while there is room.
std::string MessageSummary(const MacStep& step, DocumentRecord* doc) {
    // One character is held back so that the separator still fits after a long title.
    std::string text = Cut(WithFieldNames(doc, step.valueText.value_or("")), kStepSummaryMax - 1);
    if (!step.optionText || step.optionText->empty()) return text;
    text += app::Locale().listSep;
    return text + Cut(WithFieldNames(doc, *step.optionText), kStepSummaryMax - text.size());
}

std::string SummaryOf(const MacStep& step, const SummaryNames& names) {
    DocumentRecord* doc = names.doc;
    constexpr int kReplicate = 8370, kClose = 8305, kEdit = 8309, kRecords = 8314, kView = 8375, kPageNumber = 8342;
    // These string ids are not consecutive, so the option indexes a table instead of being added
    // to a base.
    constexpr int kZoom[] = {8327, 8328, 8329, 8343, 8344, 8348, 8349, 8350};
    constexpr int kPage[] = {8337, 8338, 8339, 8341};
    switch (step.type) {
    case kStepClose: return (step.option & 1) ? Text(kClose) : std::string();
    case kStepEdit: return step.option <= 4 ? Text(kEdit + static_cast<int>(step.option)) : std::string();
    case kStepRecords: {
        std::string text = TenthText(step.option, 510, 590, kRecords);
        // The value is read as signed here, so a negative number shows with its minus sign.
        if (step.option == 540) text += std::to_string(static_cast<int32_t>(step.value));
        return text;
    }
    case kStepView: return TenthText(step.option, 650, 670, kView) + step.valueText.value_or("");
    case kStepMenuSwitch: return step.valueText.value_or("");
    case kStepZoom: return step.option < 8 ? Text(kZoom[step.option]) : std::string();
    case kStepPage:
        if (step.option == 540) return Text(kPageNumber) + std::to_string(step.value);
        // Options 500 to 530 in tens index kPage: 520 gives entry 2, string 8339. Option 540 was
        // handled above because it also shows a number.
        return step.option >= 500 && step.option <= 530 && step.option % 10 == 0 ? Text(kPage[(step.option - 500) / 10])
                                                                                  : std::string();
    case kStepTab: return std::to_string(step.value);
    case kStepSendKeys: return step.valueText.value_or("");
    case kStepOpen: return WithFieldNames(doc, step.valueText.value_or(""));
    case kStepMessage: return MessageSummary(step, doc);
    case kStepDelete: return DeleteSummary(step, doc);
    case kStepDial: return FieldName(doc, step.value);
    case kStepSet: return SetSummary(step, doc, names.page);
    case kStepFind: return FindSummary(step, names);
    case kStepRun: return RunSummary(step, names);
    case kStepSort: return SortSummary(step, doc);
    case kStepReplicate:
        // Both texts are needed by the format, so a step lacking either one has no summary.
        if ((step.extra & 0xFFFF) == 0 || !step.valueText || !step.optionText) return std::string();
        return Formatted(kReplicate, {step.valueText->c_str(), step.optionText->c_str()});
    case kStepExport: {
        // The path is shown only when bit 0 of the option is set and the step has its transfer
        // record; otherwise the summary stays empty.
        const char* path = (step.option & 1) && step.exported ? transfer::ExportParamsPath(step.exported.get()) : nullptr;
        return path ? path : std::string();
    }
    case kStepImport: {
        const char* path = (step.option & 1) && step.imported ? transfer::ImportParamsPath(step.imported.get()) : nullptr;
        return path ? path : std::string();
    }
    default: return std::string();
    }
}

}  // namespace

std::string MacStepSummary(const MacStep& step, DocumentRecord* doc, HWND page, const std::string& ownName) {
    // The final cut belongs here because several of the helpers can return more than
    // kStepSummaryMax characters.
    return SummaryOf(step, SummaryNames{doc, page, ownName}).substr(0, kStepSummaryMax);
}

// An empty string means there is no formula or no text, while nullopt means the conversion failed.
// Callers that must tell the two apart need to test for nullopt before using the text.
std::optional<std::string> MacFormulaText(const uint8_t* formula, DocumentRecord* doc, int flags, uint16_t table) {
    if (!formula) return std::string();
    const intptr_t made = records::ExprBlockText(formula, doc, flags, table);
    if (made == -1) return std::nullopt;
    if (made == 0) return std::string();
    // Apart from -1 and 0, the result is the address of a text block that this function now owns;
    // it is copied and then freed.
    auto* block = reinterpret_cast<char*>(made);
    std::string text = block;
    app::MemFree(block);
    return text;
}

MacroDefinition::MacroDefinition(DocumentRecord* doc, int n, MacroPageFactory pages, const Macro30* start)
    : doc_(doc), makePage_(std::move(pages)) {
    saved_ = MacArray(doc_);
    working_ = CopyList(saved_);
    // Requests waiting to run stay with whichever list the document keeps.
    if (saved_) working_->queue = std::move(saved_->queue);
    // The working list must be in the document before SetName runs, because OkEnabled looks names
    // up through the document.
    doc_->macros = working_;
    // A starting macro counts only for a new definition. Load finds no stored macro for a negative
    // n and leaves work_ as set here.
    if (start && n < 0) work_ = *start;
    Load(n);
    // Passing the name through SetName trims it and, for a macro not stored yet, marks the
    // definition as changed.
    SetName(work_.name);
}

// A definition dropped without Ok or Cancel ends as a cancel, but asks nothing.
MacroDefinition::~MacroDefinition() {
    if (!ended_) PutSavedListBack();
}

void MacroDefinition::PutSavedListBack() {
    // The queue has to leave the working list before that list is deleted, or requests that
    // arrived during the session would be lost with it.
    if (saved_) saved_->queue = std::move(working_->queue);
    delete working_;
    working_ = nullptr;
    // saved_ may be null here: a document that had no list goes back to having none.
    doc_->macros = saved_;
    ended_ = true;
}

MacroStepPage* MacroDefinition::Page(int16_t type) const {
    return type >= 0 && type <= kLastStepType ? pages_[type].get() : nullptr;
}

void MacroDefinition::Load(int n) {
    if (const Macro30* stored = working_->At(n)) {
        work_ = *stored;
        number_ = n;
    } else {
        number_ = kNoMacro;
    }
    // This guarantees that row 0 exists before it is shown, even for a macro without steps.
    EndWithEmptyStep();
    row_ = 0;
    ShowStep(0);
}

// Keeps the rule that the macro being edited ends with an empty step, which gives the user a row
// to add to and keeps the step list from being empty.
void MacroDefinition::EndWithEmptyStep() {
    if (work_.steps.empty() || !IsEmptyStep(work_.steps.back())) work_.SetStepAt(work_.steps.size(), nullptr);
}

void MacroDefinition::ShowStep(size_t r) {
    const int16_t type = r < work_.steps.size() ? work_.steps[r].type : int16_t{kStepEmpty};
    MacroStepPage* page = nullptr;
    if (MacStepHasPage(type)) {
        // A page is made when its type is first shown and then reused for every step of that type.
        // Its contents must therefore be committed before another step of the same type is loaded
        // into it.
        if (!pages_[type] && makePage_) pages_[type] = makePage_(type);
        page = pages_[type].get();
    }
    if (!page) {
        // -1 means no page is shown, so CommitCurrent has nothing to store.
        shown_ = -1;
        return;
    }
    shown_ = type;
    page->LoadFromStep(&work_.steps[r]);
    page->SetMacroContext(ContextNumber(), work_.name);
}

// Returns the page's own answer: -1 when it refuses its contents and 1 when the step changed.
// Without a page or a valid row it returns 0.
int MacroDefinition::CommitCurrent() {
    MacroStepPage* page = shown_ >= 0 ? pages_[shown_].get() : nullptr;
    if (!page || row_ >= work_.steps.size()) return 0;
    const int result = page->SaveToStep(work_.steps[row_]);
    if (result == 1) changed_ = true;
    return result;
}

// Question 33094 after a page refused to store its step: OK leaves the step
// empty, or as stored before, and goes on.
bool MacroDefinition::QuestionIncomplete(size_t r) {
    // Cancel is the default button, so pressing Enter keeps the user on the step and nothing is
    // thrown away.
    if (app::ShowMessageId(kMsgStepIncomplete, MB_OKCANCEL | MB_ICONHAND | MB_DEFBUTTON2, {}) != IDOK) return false;
    MacStep& step = work_.steps[r];
    step.ChangeType(kStepEmpty);
    const Macro30* stored = number_ >= 0 ? working_->At(number_) : nullptr;
    if (stored && r >= 1 && r < stored->steps.size()) step = stored->steps[r];
    return true;
}

bool MacroDefinition::SetName(const std::string& text) {
    work_.name = TrimmedName(text);
    // Once set, changed_ is not cleared by typing the old name again, since it also covers edits
    // to steps and the key.
    if (!changed_) {
        const Macro30* stored = working_->At(number_);
        changed_ = !stored || stored->name != work_.name;
    }
    if (MacroStepPage* page = Page(static_cast<int16_t>(shown_))) page->SetMacroContext(ContextNumber(), work_.name);
    return OkEnabled();
}

bool MacroDefinition::OkEnabled() const {
    if (work_.name.empty()) return false;
    // The name may be unused or belong to the macro being edited; for a macro not stored yet, any
    // match is a clash.
    const int found = MacFindByName(doc_, work_.name);
    return found < 0 || found == number_;
}

void MacroDefinition::SetKey(uint16_t key) {
    if (key != work_.functionKey) changed_ = true;
    work_.functionKey = key;
}

std::vector<uint16_t> MacroDefinition::OfferedKeys() const {
    std::vector<uint16_t> keys;
    for (uint16_t key = 0; key <= kLastFunctionKey; ++key) {
        bool taken = false;
        for (const auto& m : working_->macros)
            taken = taken || (key != 0 && m->functionKey == key && !m->name.empty() && m->name != work_.name);
        if (!taken) keys.push_back(key);
    }
    return keys;
}

bool MacroDefinition::MoveToRow(size_t r) {
    // Asking for the current row succeeds without a commit; a row past the end is refused.
    if (r == row_ || r >= work_.steps.size()) return r == row_;
    // Moving into the trailing empty step below a filled one grows the
    // macro by one more empty step.
    if (r + 1 == work_.steps.size() && r > 0 && !IsEmptyStep(work_.steps[r - 1])) work_.SetStepAt(r + 1, nullptr);
    // The commit uses row_, so it must come before row_ changes. If the page refuses and the user
    // cancels, the move is given up and the page stays.
    if (shown_ >= 0 && CommitCurrent() == -1 && !QuestionIncomplete(row_)) return false;
    row_ = r;
    ShowStep(r);
    return true;
}

void MacroDefinition::ChooseType(int16_t type) {
    MacStep& step = work_.steps[row_];
    if (step.type != type) changed_ = true;
    step.ChangeType(type);
    ShowStep(row_);
    // Choosing a type in the last row uses up the trailing empty step, so a new one is added: with
    // 4 steps and row 3 current, there are 5 afterwards.
    if (work_.steps.size() < 2 || row_ + 1 == work_.steps.size()) work_.SetStepAt(work_.steps.size(), nullptr);
}

bool MacroDefinition::Insert() {
    if (shown_ >= 0 && CommitCurrent() == -1 && !QuestionIncomplete(row_)) return false;
    work_.InsertSteps(row_, nullptr, 1);
    // The page on view belongs to the step that was at this row before. Left as shown, it would be
    // committed into the inserted step.
    shown_ = -1;
    changed_ = true;
    return true;
}

// The page is not committed first, as its contents go with the removed step.
void MacroDefinition::Delete() {
    if (row_ >= work_.steps.size()) return;
    work_.RemoveSteps(row_, 1);
    EndWithEmptyStep();
    // EndWithEmptyStep has left at least one step, so size() - 1 cannot wrap; deleting the last
    // row moves the selection up to the new last one.
    row_ = std::min(row_, work_.steps.size() - 1);
    ShowStep(row_);
    changed_ = true;
}

void MacroDefinition::Clear() {
    work_.SetStepCount(1);
    work_.steps[0].SetType(kStepEmpty);
    row_ = 0;
    ShowStep(0);
    changed_ = true;
}

bool MacroDefinition::MoveRows(size_t f, size_t t, size_t n) {
    if (work_.MoveSteps(f, t, n) != 0) return false;
    // The current step keeps its page: follow it to its new row.
    const size_t at = t > f ? t - n : t;
    if (row_ >= f && row_ < f + n)
        row_ = at + (row_ - f);
    else if (t > f && row_ >= f + n && row_ < t)
        row_ -= n;
    else if (t < f && row_ >= t && row_ < f)
        row_ += n;
    EndWithEmptyStep();
    changed_ = true;
    return true;
}

bool MacroDefinition::SwitchTo(int n) {
    if (!working_->At(n) || n == number_) return false;
    // Committing first lets edits still on the page count in changed_ before deciding whether to
    // ask.
    CommitCurrent();
    if (changed_ || number_ < 0) {
        const int owner = work_.name.empty() ? kNoMacro : MacFindByName(doc_, work_.name);
        if (work_.name.empty() || (owner >= 0 && owner != number_)) {
            // A macro without a usable name cannot be stored, so the only choices are to discard
            // it or stay.
            if (app::ShowMessageId(kMsgDiscardUnnamedMacro, MB_OKCANCEL | MB_ICONHAND, {}) != IDOK) return false;
        } else {
            const int answer = app::ShowMessageId(kMsgKeepMacroChanges, MB_YESNOCANCEL | MB_ICONHAND, {});
            if (answer == IDCANCEL) return false;
            // Answering No falls through and drops the edits with work_ below.
            if (answer == IDYES) StoreWork();
        }
    }
    work_ = Macro30{};
    Load(n);
    changed_ = false;
    return true;
}

// The work macro without its empty steps goes into the working list: over
// its stored form, or appended with its own references renumbered.
void MacroDefinition::StoreWork() {
    // Compacting shifts the rows, so row_ no longer matches work_ afterwards; both callers either
    // load another macro or end the session.
    work_.CompactSteps();
    if (Macro30* stored = working_->At(number_)) {
        *stored = work_;
    } else {
        number_ = working_->Append(std::make_unique<Macro30>(work_));
        // The macro's number is known only after appending, so references to itself carry
        // kMacroBeingDefined until then.
        working_->At(number_)->RenumberMacroRefs(kMacroBeingDefined, number_);
    }
    MacMarkDocumentChanged(doc_);
}

int MacroDefinition::Ok() {
    // OK is offered only for a name no other macro has.
    if (!OkEnabled()) return kDefinitionStaysOpen;
    if (CommitCurrent() == -1 &&
        app::ShowMessageId(kMsgStepIncomplete, MB_OKCANCEL | MB_ICONHAND | MB_DEFBUTTON2, {}) != IDOK)
        return kDefinitionStaysOpen;
    // A key another macro took meanwhile is dropped without a word.
    for (int i = 0; work_.functionKey != 0 && i < working_->Count(); ++i)
        if (i != number_ && working_->At(i)->functionKey == work_.functionKey) work_.functionKey = 0;
    StoreWork();
    // The document already points to the working list, so accepting only means deleting the former
    // one. Setting ended_ keeps the destructor from undoing this.
    delete saved_;
    saved_ = nullptr;
    ended_ = true;
    changed_ = false;
    return number_;
}

// Returns -1 once the former list is back in the document, or kDefinitionStaysOpen if the user
// declines to discard changes. Macros stored through SwitchTo during the session are dropped too,
// because they exist only in the working list.
int MacroDefinition::Cancel() {
    if (changed_ &&
        app::ShowMessageId(kMsgDiscardMacroChanges, MB_YESNO | MB_ICONHAND | MB_DEFBUTTON2, {}) != IDYES)
        return kDefinitionStaysOpen;
    PutSavedListBack();
    return -1;
}

}  // namespace macros
