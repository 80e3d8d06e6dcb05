/*
 * Builds a macro from reports of what the user does. Start opens an empty macro, SetTarget says
 * where it is to go, and AddStep turns a report into at most one new step by way of Fill and
 * Keystroke. Stop delivers the result, either as a macro or as script text, and Cancel discards
 * it. Documents, the editor and the macro list's user interface are reached through host_. The
 * macro is kept after Stop until the next Start or Cancel.
 */
#include "macro_recorder.h"

#include "platform/win_commdlg.h"

#include <cstring>
#include <utility>

#include "macro_print_settings.h"
#include "macro_send_keys.h"
#include "transfer_params.h"

namespace macros {
namespace {

constexpr uint32_t kOptionWithSettings = 1;  // Open, Export, Import, Print and Sort keep their settings
constexpr uint32_t kFindNamed = 500, kFindTopLowest = 530, kFindDistinct = 540;
constexpr uint32_t kPageNumber = 540, kRecordsNumber = 540, kRecordsFirst = 530, kRecordsLast = 570;
constexpr uint32_t kDeleteFile = 2;
// These characters have a meaning of their own in Send keys text, so a typed one is put in braces:
// + is recorded as {+}.
constexpr char kSyntaxCharacters[] = "%()+-[]^{}";

// The steps of the kinds that only name their type.
struct PlainKind {
    int kind;
    int16_t type;
};
constexpr PlainKind kPlainKinds[] = {
    {kRecBrowse, kStepBrowse},          {kRecExit, kStepExit},   {kRecPreview, kStepPreview},
    {kRecSpellCheck, kStepSpellCheck}, {kRecMail, kStepMail}, {kRecInternetTools, kStepInternetTools},
};

// The Zoom option of a zoom command.
struct ZoomOption {
    int command;
    uint32_t option;
};
constexpr ZoomOption kZoomOptions[] = {{4326, 0}, {4327, 1}, {4351, 1}, {4328, 2}, {4350, 3},
                                       {4352, 4}, {4353, 5}, {4354, 6}, {4355, 7}};

// Numbers of a report come as an array of 32-bit words, each read as 0 when there is no argument.
// The caller must supply as many as the kind uses; field data reads index 4 and so needs five.
int32_t Word(const void* argument, int n) {
    return argument ? static_cast<const int32_t*>(argument)[n] : 0;
}

}  // namespace

int MacRecorder::Start() {
    active_ = true;
    document_ = host_.CurrentDocument();
    macro_ = std::make_unique<Macro30>();
    script_.clear();
    hasLast_ = false;
    virtualKey_ = false;
    // The mode is a default that holds until SetTarget replaces it.
    mode_ = kRecordMacro;
    for (int& c : counters_) c = 1;
    return host_.EditorRecording(document_, true);
}

// The target should be set before reports arrive, because Fill adds find references only while the
// mode is kRecordProcedure. Without a macro the name is dropped.
void MacRecorder::SetTarget(int mode, const std::string& name) {
    mode_ = mode;
    if (macro_) macro_->name = name;
}

// Hands out the next number of one of five kinds, starting from 1 after Start or Cancel; 0 answers
// a kind outside 0 to 4.
int MacRecorder::CountKind(int kind) {
    if (kind < 0 || kind > 4) return 0;
    return counters_[kind]++;
}

// The pointer leads into the step list, so it is valid only until a step is added or dropped.
MacStep* MacRecorder::LastStep() {
    return hasLast_ && macro_ && !macro_->steps.empty() ? &macro_->steps.back() : nullptr;
}

void MacRecorder::DropLastStep() {
    if (!macro_ || macro_->steps.empty()) return;
    macro_->steps.pop_back();
    // The step before the dropped one becomes the last again, so a following keystroke can join
    // it.
    hasLast_ = !macro_->steps.empty();
}

// A keystroke either starts a Send keys step (true) or joins the last one.
bool MacRecorder::Keystroke(int32_t code, int32_t count, MacStep* step) {
    std::string keyText;
    // The flag serves a single keystroke and is cleared at once. The code is then a key to be
    // named, not a character.
    if (virtualKey_) {
        virtualKey_ = false;
        keyText = MacVirtualKeyName(code);
    } else {
        // Backspace, Tab, Enter and Escape arriving as characters add nothing here, and neither
        // does a code outside 1 to 255.
        if (code == 8 || code == 9 || code == 13 || code == 27 || code <= 0 || code > 255) return false;
        const char c = static_cast<char>(code);
        // kRepeatPlain is a marker in the place of a count: the character is taken once and
        // without braces, even if it is one of the syntax characters.
        if (count == kRepeatPlain) {
            count = 1;
            keyText = c;
        } else if (std::strchr(kSyntaxCharacters, c)) {
            keyText = std::string("{") + c + "}";
        } else {
            keyText = c;
        }
    }
    if (keyText.empty()) return false;
    MacStep* last = LastStep();
    if (!last || last->type != kStepSendKeys) {
        step->SetType(kStepSendKeys);
        step->valueText = keyText;
        return true;
    }
    std::string& text = last->valueText ? *last->valueText : last->valueText.emplace();
    // The text is joined once per repeat, so a with a count of 3 after x gives xaaa. The answer is
    // false because the last step was extended and no new one is wanted.
    for (int32_t i = 0; i < count; ++i) text += keyText;
    return false;
}

// Fills the step for a report; false when the report adds no step.
bool MacRecorder::Fill(int kind, const void* argument, const char* text, MacStep* step) {
    // Kinds that need only a type are settled before the argument is read as numbers.
    for (const PlainKind& k : kPlainKinds)
        if (k.kind == kind) {
            step->SetType(k.type);
            return true;
        }
    const MacStep* last = LastStep();
    const int32_t first = Word(argument, 0);
    const int32_t second = Word(argument, 1);
    switch (kind) {
    case kRecView:
        step->SetType(kStepView);
        step->valueText = host_.CurrentLayoutName();
        return true;
    case kRecClose:
        // A close reported straight after an Exit step is covered by it and adds nothing.
        if (last && last->type == kStepExit) return false;
        step->SetType(kStepClose);
        return true;
    case kRecDelete:
        step->SetType(kStepDelete);
        step->option = static_cast<uint32_t>(first);
        if (step->option == kDeleteFile) step->valueText = text ? text : "";
        return true;
    case kRecDial:
        step->SetType(kStepDial);
        step->value = static_cast<uint32_t>(first);
        return true;
    case kRecEnter:
        step->SetType(kStepEnter);
        step->option = static_cast<uint32_t>(first);
        return true;
    case kRecExport:
    case kRecImport:
        step->SetType(kind == kRecExport ? kStepExport : kStepImport);
        step->option = kOptionWithSettings;
        return true;
    case kRecFind:
        step->SetType(kStepFind);
        step->option = static_cast<uint32_t>(first);
        // A named find puts its number in the second half of the option. When a procedure is
        // recorded, the host is also asked to add a reference to that find.
        if (step->option == kFindNamed) {
            step->SetOptionHalves(kFindNamed, static_cast<uint16_t>(second));
            if (mode_ == kRecordProcedure) host_.FindAddRef(document_, second);
        }
        return true;
    case kRecOpen:
        step->SetType(kStepOpen);
        step->option = kOptionWithSettings;
        step->valueText = text ? text : "";
        return true;
    case kRecPage:
        step->SetType(kStepPage);
        step->option = static_cast<uint32_t>(first);
        if (step->option == kPageNumber) step->value = static_cast<uint32_t>(second);
        return true;
    case kRecPrint:
        step->SetType(kStepPrint);
        step->option = kOptionWithSettings;
        // The settings are copied out of the dialog record, so the step does not hold on to the
        // record's device handles.
        step->print = MacPrintSettingsOf(static_cast<const PRINTDLGA*>(argument));
        return true;
    case kRecRecords:
        // A move to the first record directly after a move to the last is dropped, and the step
        // for the last record stands alone.
        if (static_cast<uint32_t>(first) == kRecordsFirst && last && last->type == kStepRecords &&
            last->option == kRecordsLast)
            return false;
        step->SetType(kStepRecords);
        step->option = static_cast<uint32_t>(first);
        if (step->option == kRecordsNumber) step->value = static_cast<uint32_t>(second);
        return true;
    case kRecRun:
        step->SetType(kStepRun);
        step->SetValueHalves(static_cast<uint16_t>(first), 0xFFFF);
        return true;
    case kRecSave:
        step->SetType(kStepSave);
        return true;
    case kRecSort:
        step->SetType(kStepSort);
        step->option = kOptionWithSettings;
        step->list = CopyList(static_cast<const ExpressionList*>(argument));
        return true;
    case kRecZoom:
        step->SetType(kStepZoom);
        // A command that is not in the table still gives a Zoom step, with the option it was
        // created with.
        for (const ZoomOption& z : kZoomOptions)
            if (z.command == first) step->option = z.option;
        return true;
    case kRecTab:
        step->SetType(kStepTab);
        step->value = static_cast<uint32_t>(first);
        return true;
    case kRecSendKeys:
        step->SetType(kStepSendKeys);
        step->valueText = text ? text : argument ? static_cast<const char*>(argument) : "";
        return true;
    case kRecSet: {
        step->SetType(kStepSet);
        const auto* set = static_cast<const RecorderSet*>(argument);
        if (set) {
            step->value = static_cast<uint32_t>(set->field);
            // The step gets its own copy, so the reported formula is left with its owner.
            if (set->formula) step->formula = CopyFormula(set->formula);
        }
        return true;
    }
    case kRecKeystroke:
        return Keystroke(first, second, step);
    case kRecFieldData:
        step->SetType(kStepEnterFieldData);
        // The words 7, 3, 12, 0, 5 give the option text 3, the value 12 and an extra of 1; any
        // nonzero fifth word counts as 1.
        step->value = static_cast<uint32_t>(Word(argument, 2));
        step->optionText = std::to_string(second);
        step->extra = Word(argument, 4) != 0 ? 1 : 0;
        return true;
    case kRecNew:
        step->SetType(kStepNew);
        step->extra = static_cast<uint32_t>(first);
        return true;
    default:
        return false;
    }
}

void MacRecorder::AddStep(int kind, const void* argument, const char* text) {
    // Import and export records are handed over whatever becomes of them.
    std::unique_ptr<transfer::ImportParams> imported;
    std::unique_ptr<transfer::ExportParams> exported;
    // Taking the parameters into owners at once covers every way out, including a report that
    // comes while nothing is being recorded.
    if (kind == kRecImport) imported.reset(static_cast<transfer::ImportParams*>(const_cast<void*>(argument)));
    if (kind == kRecExport) exported.reset(static_cast<transfer::ExportParams*>(const_cast<void*>(argument)));
    if (active_ && macro_) {
        MacStep step;
        if (Fill(kind, argument, text, &step)) {
            // The step keeps the settings it was recorded with.
            step.exported.reset(exported.release());
            step.imported.reset(imported.release());
            macro_->SetStepAt(macro_->steps.size(), &step);
            hasLast_ = true;
        }
    }
    // A report of another kind ends the wait for a virtual key, so the next keystroke is read as a
    // character again. This follows Fill, which may still need the flag.
    if (kind != kRecKeystroke) virtualKey_ = false;
    // The pointer is still set only when no step took it, since release leaves it null.
    if (imported) transfer::ImportParamsFree(std::move(imported));
    if (exported) transfer::ExportParamsFree(std::move(exported));
}

int MacRecorder::Stop() {
    if (!active_ || !macro_) return 0;
    DocumentRecord* doc = document_;
    host_.EditorRecording(doc, false);
    macro_->CompactSteps();
    hasLast_ = false;
    active_ = false;
    if (mode_ == kRecordMacro) {
        AMacroArray* array = MacArrayEnsure(doc);
        int n = array ? array->FindByNameExact(macro_->name) : -1;
        // A macro of the same name is replaced in place and keeps its number, so references to it
        // from elsewhere still lead to it.
        if (n >= 0) {
            Macro30* existing = array->At(n);
            existing->steps = macro_->steps;
            existing->keptTail.clear();
            existing->keptStepCount = 0;
            // A recorded reference to the macro itself carries kMacroBeingDefined until its number
            // is known; here it becomes n.
            existing->RenumberMacroRefs(kMacroBeingDefined, n);
        } else {
            // Any negative search result is reduced to -1 before it goes to EditMacro as the
            // number.
            n = -1;
        }
        if (host_.EditMacro(doc, n, *macro_) < 0) return -1;
    } else {
        script_ = host_.MacroToScript(doc, *macro_);
        // Only a procedure passes its name on; text for the script editor goes with an empty one.
        host_.EditorTakeText(doc, mode_ == kRecordProcedure ? macro_->name : std::string(), script_);
    }
    host_.DocumentChanged(doc);
    return 0;
}

void MacRecorder::Cancel() {
    // The editor is told only if a recording is running, and before document_ is cleared, since
    // the call needs it. The rest resets the state whether or not one was active.
    if (active_) host_.EditorRecording(document_, false);
    macro_.reset();
    script_.clear();
    hasLast_ = false;
    document_ = nullptr;
    mode_ = kRecordMacro;
    active_ = false;
    virtualKey_ = false;
    for (int& c : counters_) c = 1;
}

}  // namespace macros
