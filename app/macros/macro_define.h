// The editing state of the macro definition dialog: the private copy of the
// document's macro list it works on, the macro being edited with its
// trailing empty step, the current step and its settings page, and the
// rules by which OK stores the macro and Cancel puts the list back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document_records.h"
#include "macro_model.h"
#include "platform/win_types.h"

namespace macros {

inline constexpr int kMsgStepIncomplete = 33094;    // OK empties the step, Cancel stays
inline constexpr int kMsgDiscardMacroChanges = 32813;
inline constexpr int kMsgKeepMacroChanges = 33095;   // Yes stores, No discards, Cancel stays
inline constexpr int kMsgDiscardUnnamedMacro = 33096;  // an empty or taken name: OK discards
inline constexpr int kDefinitionStaysOpen = -2;     // OK or Cancel did not end the editing

// The settings page of one step type.
class MacroStepPage {
public:
    virtual ~MacroStepPage() = default;
    // Writes the page into the step: 1 changed it, 0 did not, -1 the
    // settings are incomplete (the step keeps what was written so far).
    virtual int SaveToStep(MacStep& step) = 0;
    // Sets the page from the step, or to its defaults for none.
    virtual void LoadFromStep(const MacStep* step) = 0;
    // The number (kMacroBeingDefined for a new macro) and current name of
    // the macro being edited.
    virtual void SetMacroContext(int number, const std::string& name) = 0;
    // The page's window inside the definition dialog, if it has one.
    virtual HWND Window() const { return nullptr; }
};
// Makes the page of a step type; null for a type without one.
using MacroPageFactory = std::function<std::unique_ptr<MacroStepPage>(int16_t type)>;

// Whether a step type has a settings page: the recorder's own types and
// the empty step have none.
bool MacStepHasPage(int16_t type);

inline constexpr int kStepTypeNameBase = 870;  // string 870 + type names the type
inline constexpr size_t kStepTypeNameMax = 38;

// A step's type as the step grid names it; empty for the empty step, the
// recorder's own types and a type without a name.
std::string MacStepTypeName(int16_t type);
inline constexpr size_t kStepSummaryMax = 169;
// The one-line summary the step grid shows beside a step's type: what the
// step does with its settings; empty for a type without a summary.
std::string MacStepSummary(const MacStep& step);
// The types a step may be given, sorted by name: (name, 870 + type).
std::vector<std::pair<std::string, int>> MacStepTypeChoices();

class MacroDefinition {
public:
    // Installs a copy of the document's list as its list for the life of
    // the editing; n is the macro to edit, -1 a new one (`start`: the
    // steps a new macro starts with, or null).
    MacroDefinition(DocumentRecord* doc, int n, MacroPageFactory pages, const Macro30* start = nullptr);
    // Puts the saved list back unless OK or Cancel decided already.
    ~MacroDefinition();
    MacroDefinition(const MacroDefinition&) = delete;
    MacroDefinition& operator=(const MacroDefinition&) = delete;

    // The name field changed; whether OK may be pressed.
    bool SetName(const std::string& text);
    bool OkEnabled() const;
    void SetKey(uint16_t key);
    // The function keys the key list offers (0: none): those no other
    // named macro has.
    std::vector<uint16_t> OfferedKeys() const;
    // The user moves to step row r; false when the user chose to stay on
    // a step whose settings are incomplete.
    bool MoveToRow(size_t r);
    // A type chosen for the current step.
    void ChooseType(int16_t type);
    // An empty step before the current one; false when the user stayed on
    // an incomplete step.
    bool Insert();
    void Delete();
    void Clear();
    // Rows f to f + n - 1 dragged before row t; false when nothing moved.
    bool MoveRows(size_t f, size_t t, size_t n);
    // The user picks macro n of the document; false when the user chose
    // to stay on the macro being edited.
    bool SwitchTo(int n);
    // The stored macro's number, or kDefinitionStaysOpen: the name is empty
    // or another macro's, or the user stayed on an incomplete step.
    int Ok();
    // -1 when the editing ended, kDefinitionStaysOpen when the user kept it.
    int Cancel();

    const Macro30& Work() const { return work_; }
    int Number() const { return number_; }
    bool Changed() const { return changed_; }
    size_t CurrentRow() const { return row_; }
    int ShownType() const { return shown_; }
    MacroStepPage* Page(int16_t type) const;

private:
    void Load(int n);
    void EndWithEmptyStep();
    void ShowStep(size_t r);
    int CommitCurrent();
    bool QuestionIncomplete(size_t r);
    int ContextNumber() const { return number_ < 0 ? kMacroBeingDefined : number_; }
    void PutSavedListBack();
    void StoreWork();

    DocumentRecord* doc_;
    MacroPageFactory makePage_;
    AMacroArray* saved_ = nullptr;
    AMacroArray* working_ = nullptr;
    Macro30 work_;
    int number_ = kNoMacro;
    bool changed_ = false;
    bool ended_ = false;
    size_t row_ = 0;
    int shown_ = -1;
    std::unique_ptr<MacroStepPage> pages_[kLastStepType + 1];
};

}  // namespace macros
