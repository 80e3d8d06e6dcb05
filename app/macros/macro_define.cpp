#include "macro_define.h"

#include <algorithm>
#include <utility>

#include "app_state.h"
#include "macro_dialog.h"
#include "message_box.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"

namespace macros {
namespace {

AMacroArray* CopyList(const AMacroArray* list) {
    auto* copy = new AMacroArray;
    if (!list) return copy;
    for (const auto& m : list->macros) copy->macros.push_back(std::make_unique<Macro30>(*m));
    copy->procedures = list->procedures;
    copy->trusted = list->trusted;
    copy->opening = list->opening;
    return copy;
}

std::string TrimmedName(const std::string& text) {
    const std::string read = text.substr(0, kMacroNameMax);
    const size_t first = read.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return read.substr(first, read.find_last_not_of(' ') - first + 1);
}

constexpr uint16_t kLastFunctionKey = 12;

bool IsEmptyStep(const MacStep& step) { return step.type == kStepEmpty; }

}  // namespace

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
    if (option < first || option > last || (option - first) % 10 != 0) return std::string();
    return Text(base + static_cast<int>((option - first) / 10));
}

std::string SummaryOf(const MacStep& step) {
    constexpr int kClose = 8305, kEdit = 8309, kRecords = 8314, kView = 8375, kPageNumber = 8342;
    constexpr int kZoom[] = {8327, 8328, 8329, 8343, 8344, 8348, 8349, 8350};
    constexpr int kPage[] = {8337, 8338, 8339, 8341};
    switch (step.type) {
    case kStepClose: return (step.option & 1) ? Text(kClose) : std::string();
    case kStepEdit: return step.option <= 4 ? Text(kEdit + static_cast<int>(step.option)) : std::string();
    case kStepRecords: {
        std::string text = TenthText(step.option, 510, 590, kRecords);
        if (step.option == 540) text += std::to_string(static_cast<int32_t>(step.value));
        return text;
    }
    case kStepView: return TenthText(step.option, 650, 670, kView) + step.valueText.value_or("");
    case kStepMenuSwitch: return step.valueText.value_or("");
    case kStepZoom: return step.option < 8 ? Text(kZoom[step.option]) : std::string();
    case kStepPage:
        if (step.option == 540) return Text(kPageNumber) + std::to_string(step.value);
        return step.option >= 500 && step.option <= 530 && step.option % 10 == 0 ? Text(kPage[(step.option - 500) / 10])
                                                                                  : std::string();
    case kStepTab: return std::to_string(step.value);
    case kStepSendKeys: return step.valueText.value_or("");
    default: return std::string();
    }
}

}  // namespace

std::string MacStepSummary(const MacStep& step) { return SummaryOf(step).substr(0, kStepSummaryMax); }

MacroDefinition::MacroDefinition(DocumentRecord* doc, int n, MacroPageFactory pages, const Macro30* start)
    : doc_(doc), makePage_(std::move(pages)) {
    saved_ = MacArray(doc_);
    working_ = CopyList(saved_);
    // Requests waiting to run stay with whichever list the document keeps.
    if (saved_) working_->queue = std::move(saved_->queue);
    doc_->macros = working_;
    if (start && n < 0) work_ = *start;
    Load(n);
    SetName(work_.name);
}

MacroDefinition::~MacroDefinition() {
    if (!ended_) PutSavedListBack();
}

void MacroDefinition::PutSavedListBack() {
    if (saved_) saved_->queue = std::move(working_->queue);
    delete working_;
    working_ = nullptr;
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
    EndWithEmptyStep();
    row_ = 0;
    ShowStep(0);
}

void MacroDefinition::EndWithEmptyStep() {
    if (work_.steps.empty() || !IsEmptyStep(work_.steps.back())) work_.SetStepAt(work_.steps.size(), nullptr);
}

void MacroDefinition::ShowStep(size_t r) {
    const int16_t type = r < work_.steps.size() ? work_.steps[r].type : int16_t{kStepEmpty};
    MacroStepPage* page = nullptr;
    if (MacStepHasPage(type)) {
        if (!pages_[type] && makePage_) pages_[type] = makePage_(type);
        page = pages_[type].get();
    }
    if (!page) {
        shown_ = -1;
        return;
    }
    shown_ = type;
    page->LoadFromStep(&work_.steps[r]);
    page->SetMacroContext(ContextNumber(), work_.name);
}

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
    if (app::ShowMessageId(kMsgStepIncomplete, MB_OKCANCEL | MB_ICONHAND | MB_DEFBUTTON2, {}) != IDOK) return false;
    MacStep& step = work_.steps[r];
    step.ChangeType(kStepEmpty);
    const Macro30* stored = number_ >= 0 ? working_->At(number_) : nullptr;
    if (stored && r >= 1 && r < stored->steps.size()) step = stored->steps[r];
    return true;
}

bool MacroDefinition::SetName(const std::string& text) {
    work_.name = TrimmedName(text);
    if (!changed_) {
        const Macro30* stored = working_->At(number_);
        changed_ = !stored || stored->name != work_.name;
    }
    if (MacroStepPage* page = Page(static_cast<int16_t>(shown_))) page->SetMacroContext(ContextNumber(), work_.name);
    return OkEnabled();
}

bool MacroDefinition::OkEnabled() const {
    if (work_.name.empty()) return false;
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
    if (r == row_ || r >= work_.steps.size()) return r == row_;
    // Moving into the trailing empty step below a filled one grows the
    // macro by one more empty step.
    if (r + 1 == work_.steps.size() && r > 0 && !IsEmptyStep(work_.steps[r - 1])) work_.SetStepAt(r + 1, nullptr);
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
    if (work_.steps.size() < 2 || row_ + 1 == work_.steps.size()) work_.SetStepAt(work_.steps.size(), nullptr);
}

bool MacroDefinition::Insert() {
    if (shown_ >= 0 && CommitCurrent() == -1 && !QuestionIncomplete(row_)) return false;
    work_.InsertSteps(row_, nullptr, 1);
    shown_ = -1;
    changed_ = true;
    return true;
}

void MacroDefinition::Delete() {
    if (row_ >= work_.steps.size()) return;
    work_.RemoveSteps(row_, 1);
    EndWithEmptyStep();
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
    CommitCurrent();
    if (changed_ || number_ < 0) {
        const int owner = work_.name.empty() ? kNoMacro : MacFindByName(doc_, work_.name);
        if (work_.name.empty() || (owner >= 0 && owner != number_)) {
            if (app::ShowMessageId(kMsgDiscardUnnamedMacro, MB_OKCANCEL | MB_ICONHAND, {}) != IDOK) return false;
        } else {
            const int answer = app::ShowMessageId(kMsgKeepMacroChanges, MB_YESNOCANCEL | MB_ICONHAND, {});
            if (answer == IDCANCEL) return false;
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
    work_.CompactSteps();
    if (Macro30* stored = working_->At(number_)) {
        *stored = work_;
    } else {
        number_ = working_->Append(std::make_unique<Macro30>(work_));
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
    delete saved_;
    saved_ = nullptr;
    ended_ = true;
    changed_ = false;
    return number_;
}

int MacroDefinition::Cancel() {
    if (changed_ &&
        app::ShowMessageId(kMsgDiscardMacroChanges, MB_YESNO | MB_ICONHAND | MB_DEFBUTTON2, {}) != IDYES)
        return kDefinitionStaysOpen;
    PutSavedListBack();
    return -1;
}

}  // namespace macros
