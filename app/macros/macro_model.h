// A document's macros in memory: the list of macros, each a name, a few
// header words and a list of typed steps; the data some steps own (texts,
// message buttons, print settings, formulas, sorts); the send-keys
// definitions; and the operations on steps, step lists and macro lists.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document_records.h"

struct ExpressionList;
namespace app {
struct RecPosBufferData;
}
namespace files {
struct MailMessage;
}
namespace transfer {
struct ExportParams;
struct ImportParams;
}

namespace macros {

// Step types.
enum MacStepType : int16_t {
    kStepEmpty = -1,
    kStepBrowse = 0,
    kStepClose = 1,
    kStepDelete = 2,
    kStepDial = 3,
    kStepReplicate = 4,
    kStepEdit = 5,
    kStepEnter = 6,
    kStepExit = 7,
    kStepExport = 8,
    kStepFind = 9,
    kStepRecords = 10,
    kStepView = 11,
    kStepImport = 12,
    kStepMail = 13,
    kStepMenuSwitch = 14,
    kStepMessage = 15,
    kStepSpellCheck = 16,
    kStepOpen = 17,
    kStepPreview = 18,
    kStepPrint = 19,
    kStepRun = 20,
    kStepSave = 21,
    kStepZoom = 22,
    kStepSet = 23,
    kStepSort = 24,
    kStepPage = 25,
    kStepTab = 26,
    kStepOldFind = 27,
    kStepSendKeys = 28,
    kStepEnterFieldData = 29,
    kStepInternetTools = 30,
    kStepNew = 31,
    kStepReserved = 32,
};
inline constexpr int16_t kLastStepType = kStepReserved;

// Macro numbers with a meaning of their own.
inline constexpr int kNoMacro = -1;
inline constexpr int kMacroBeingDefined = -5;
inline constexpr int kFirstProcedure = 8001;
inline constexpr int kMessageStopMacro = 32558;
inline constexpr int kMessageDoNothing = 32557;
inline constexpr int kMaxMacros = 7999;

// Actions of a conditional Run step.
inline constexpr uint16_t kRunNoReturn = 8440;
inline constexpr uint16_t kRunAndReturn = 8441;
inline constexpr uint16_t kRunContinue = 8442;
inline constexpr uint16_t kRunStop = 8443;
inline constexpr bool ActionRunsMacro(uint16_t action) { return action == kRunNoReturn || action == kRunAndReturn; }

// Option codes with defaults.
inline constexpr uint16_t kFindRunNamed = 500;
inline constexpr uint16_t kFindAssistant = 590;
inline constexpr uint16_t kRecordsNext = 510;
inline constexpr uint16_t kViewSwitch = 650;
inline constexpr uint32_t kReplicateDefault = 1027;

// Macro flag: not offered in the macro menu.
inline constexpr uint16_t kMacroHiddenFromMenu = 0x400;
inline constexpr size_t kMacroNameMax = 29;

// The two buttons of a Message step's box and the macros they run.
struct MacMessageData {
    std::string button1;
    std::string button2;  // empty: a one-button box
    int16_t macro1 = kNoMacro;
    int16_t macro2 = kNoMacro;
};

// The print settings a Print step keeps (the fields of the print dialog's
// record that are stored with the step).
struct MacPrintSettings {
    uint32_t flags = 0x4000;
    uint16_t fromPage = 0xFFFF;
    uint16_t toPage = 0xFFFF;
    uint16_t minPage = 1;
    uint16_t maxPage = 0x7FFF;
    uint16_t copies = 1;
    // Print hook, setup hook, print template name, setup template name: kept
    // as stored words.
    uint32_t pointerWords[4] = {0, 0, 32706, 0};
    std::vector<uint8_t> deviceMode;
    std::vector<uint8_t> deviceNames;
    std::optional<std::string> customText;
};

// A compiled formula block (a 22-byte head and the code) owned by a step.
struct FormulaDeleter {
    void operator()(uint8_t* block) const;
};
using FormulaPtr = std::unique_ptr<uint8_t, FormulaDeleter>;
// An expression list (a sort, an older find) owned by a step.
struct ListDeleter {
    void operator()(ExpressionList* list) const;
};
using ListPtr = std::unique_ptr<ExpressionList, ListDeleter>;

// A Mail step's mail record, owned through the files interface.
struct MailDeleter {
    void operator()(files::MailMessage* message) const;
};
using MailPtr = std::unique_ptr<files::MailMessage, MailDeleter>;

// The stored settings of an Export or Import step (its parameter record).
struct ExportDeleter {
    void operator()(transfer::ExportParams* params) const;
};
using ExportPtr = std::unique_ptr<transfer::ExportParams, ExportDeleter>;
struct ImportDeleter {
    void operator()(transfer::ImportParams* params) const;
};
using ImportPtr = std::unique_ptr<transfer::ImportParams, ImportDeleter>;

FormulaPtr CopyFormula(const uint8_t* block);
// A formula block for a step made from compiled byte code (the head holds
// only the code length); null when out of memory.
FormulaPtr MacFormulaFromCode(const uint8_t* code, uint32_t length);
ListPtr CopyList(const ExpressionList* list);

// One step. Numbers live in the three slots; the objects a step owns live
// beside them (a slot that stands for an owned object is not used).
struct MacStep {
    int16_t type = kStepEmpty;
    uint32_t value = 0;
    uint32_t option = 0;
    uint32_t extra = 0;
    std::optional<std::string> valueText;
    std::optional<std::string> optionText;
    std::unique_ptr<MacMessageData> message;
    std::unique_ptr<MacPrintSettings> print;
    FormulaPtr formula;  // Run and Set
    ListPtr list;        // Sort; the inline find of an older Find step
    MailPtr mail;        // Mail: the message it sends
    ExportPtr exported;  // Export: the settings it runs with (null: the dialog asks)
    ImportPtr imported;  // Import: likewise

    MacStep() = default;
    explicit MacStep(int16_t stepType) { SetType(stepType); }
    MacStep(const MacStep& other) { *this = other; }
    MacStep& operator=(const MacStep& other);
    MacStep(MacStep&&) noexcept = default;
    MacStep& operator=(MacStep&&) noexcept = default;

    // The two 16-bit halves of value and option.
    uint16_t Value1() const { return static_cast<uint16_t>(value & 0xFFFF); }
    uint16_t Value2() const { return static_cast<uint16_t>(value >> 16); }
    uint16_t Option1() const { return static_cast<uint16_t>(option & 0xFFFF); }
    uint16_t Option2() const { return static_cast<uint16_t>(option >> 16); }
    void SetValueHalves(uint16_t low, uint16_t high) { value = low | (static_cast<uint32_t>(high) << 16); }
    void SetOptionHalves(uint16_t low, uint16_t high) { option = low | (static_cast<uint32_t>(high) << 16); }

    // Sets the type with the defaults of its options; drops what it owned.
    void SetType(int16_t stepType);
    // Nothing when the type is already set; otherwise SetType.
    void ChangeType(int16_t stepType);
    // Releases what the step owns and clears its slots (the type stays).
    void Free();
};

// Whether a step type keeps its value as a text.
bool StepHasValueText(int16_t type);

// A macro. `keptTail` holds steps the program cannot read (those from an
// Export, Import or Mail step whose stored parameters could not be taken
// apart): their bytes as read, written back unchanged after the steps in
// `steps`.
struct Macro30 {
    uint16_t flags = 0;
    int16_t index = 0;
    std::string name;
    uint16_t functionKey = 0;
    std::vector<MacStep> steps;
    std::vector<uint8_t> keptTail;
    uint16_t keptStepCount = 0;

    // Releases every step (n 0) or grows with empty zeroed steps / shrinks.
    void SetStepCount(size_t n);
    void SetStepAt(size_t i, const MacStep* source);
    void InsertSteps(size_t i, const MacStep* source, size_t n);
    void RemoveSteps(size_t i, size_t n);
    // 1 when nothing moved (a position outside, a block past the end, a
    // target inside or right after the block); 0 after the move.
    int MoveSteps(size_t from, size_t to, size_t n);
    // Removes every empty step; a macro left without steps gets one.
    void CompactSteps();
    void RenumberMacroRefs(int key, int value);
    void AdjustAfterDelete(int deleted);
};

// A send-keys definition.
struct MacSendKeys {
    std::string second;
    std::string name;
    std::string keys;
};
using MacSendKeysArray = std::vector<MacSendKeys>;

// A record key (a copy of a record position) owned by a run or a request.
struct RecPosFreeer {
    void operator()(app::RecPosBufferData* key) const;
};
using RecKey = std::unique_ptr<app::RecPosBufferData, RecPosFreeer>;

// A request to run a macro (or a return point of a running one).
struct MacRunRequest {
    int16_t macro = kNoMacro;
    int16_t resumeStep = 0;
    RecKey key;  // null for none
    bool startupCode = false;  // queued while its document was opening
};

// A document's macro list.
class AMacroArray {
public:
    std::vector<std::unique_ptr<Macro30>> macros;
    std::deque<MacRunRequest> queue;
    std::vector<std::string> procedures;  // entry n answers to macro number 8001 + n
    // Memory only: the user trusts the document's start-up code for this
    // session; requests queued while `opening` come from the start-up.
    bool trusted = false;
    bool opening = false;

    int Count() const { return static_cast<int>(macros.size()); }
    Macro30* At(int n) const { return n >= 0 && n < Count() ? macros[static_cast<size_t>(n)].get() : nullptr; }
    // Appends a macro and sets its index; its number.
    int Append(std::unique_ptr<Macro30> macro);
    // The name of macro n or of procedure n - 8001; null outside both.
    const char* GetName(int n) const;
    // -6 for an empty name, -2 when no macro answers to it.
    int FindByName(const std::string& name) const;
    int FindByNameExact(const std::string& name) const;
    int IndexOf(const Macro30* macro) const;
    // Removes macro n (handing it back) and renumbers the references of the
    // others.
    std::unique_ptr<Macro30> RemoveMacro(int n);
    void RenumberAll(int key, int value);
    // A free name for a new macro, built from the proposal.
    std::string MakeUniqueName(const std::string& proposal) const;
};

// strcmp-like order of macro names: the reserved names "Open", "Close" and
// "VXUpdate" compare without regard to case, all others with.
int MacCompareName(const std::string& a, const std::string& b);

// The document's lists (null when it has none yet); made on first use.
AMacroArray* MacArray(const DocumentRecord* doc);
AMacroArray* MacArrayEnsure(DocumentRecord* doc);
MacSendKeysArray* MacSendKeysList(const DocumentRecord* doc);
MacSendKeysArray* MacSendKeysEnsure(DocumentRecord* doc);
int MacGetCount(const DocumentRecord* doc);
int MacFindByName(const DocumentRecord* doc, const std::string& name);
// Frees both lists of a document (its release).
void MacFreeDocumentLists(DocumentRecord* doc);

}  // namespace macros
