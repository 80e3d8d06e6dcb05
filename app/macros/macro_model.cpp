/*
 * Holds a document's macros, their steps and the send-keys definitions, and keeps the numbers that
 * link macros consistent. Steps refer to a macro by its position in the list, so removing one
 * shifts the references of the others. Steps own their formulas, lists and parameter records
 * through smart pointers with matching deleters, and copying a step copies these objects too. The
 * lists hang on the document record as plain pointers: the Ensure functions make them on first
 * use, and MacFreeDocumentLists must release them.
 */
#include "macro_model.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "byte_order.h"
#include "formula_block.h"
#include "sort_list.h"
#include "message_box.h"
#include "neighbours.h"
#include "str_helpers.h"
#include "transfer_params.h"
#include "vlmrexpr.h"

namespace macros {

void FormulaDeleter::operator()(uint8_t* block) const { dfreeGFixed(block); }
void ListDeleter::operator()(ExpressionList* list) const { exprDelS(list); }
void MailDeleter::operator()(files::MailMessage* message) const { app::Neighbour().files->MailDeleteMessage(message); }
void ExportDeleter::operator()(transfer::ExportParams* params) const {
    // ExportParamsFree takes its argument as a standard unique_ptr, so the raw pointer is wrapped
    // only to hand ownership over.
    transfer::ExportParamsFree(std::unique_ptr<transfer::ExportParams>(params));
}
void ImportDeleter::operator()(transfer::ImportParams* params) const {
    transfer::ImportParamsFree(std::unique_ptr<transfer::ImportParams>(params));
}

namespace {

MailPtr CopyMail(const files::MailMessage* source) {
    if (!source) return nullptr;
    app::FilesServices* files = app::Neighbour().files;
    // The record is both made and released through the files services, which is why MailPtr needs
    // its own deleter. Null results when no record can be made.
    MailPtr copy(files->MailNewMessage());
    if (copy) files->MailParamsCopy(copy.get(), source);
    return copy;
}

// Copies of parameter records; null when memory ran out (the step then
// asks with its dialog).
ExportPtr CopyExport(const transfer::ExportParams* source) {
    if (!source) return nullptr;
    // release() moves the record out of the pointer type returned by the create function and into
    // ExportPtr, whose deleter frees it from then on. A copy that fails halfway is dropped as a
    // whole.
    ExportPtr copy(transfer::ExportParamsCreate().release());
    if (copy && !transfer::ExportParamsCopy(copy.get(), *source)) copy.reset();
    return copy;
}

ImportPtr CopyImport(const transfer::ImportParams* source) {
    if (!source) return nullptr;
    // The new record is created for the source's segment before the other settings are copied into
    // it.
    ImportPtr copy(transfer::ImportParamsCreate(source->segment).release());
    if (copy && !transfer::ImportParamsCopy(copy.get(), *source)) copy.reset();
    return copy;
}

}  // namespace

FormulaPtr MacFormulaFromCode(const uint8_t* code, uint32_t length) {
    // The head stores the code length in 16 bits, so longer code is refused with null, the same
    // answer as for a failed allocation.
    if (length > 0xFFFF) return nullptr;
    auto* block = static_cast<uint8_t*>(dallocGFixed(kFormulaHeadSize + length + 4));
    if (!block) return nullptr;
    bytes::Put16(block + kFormulaCodeLengthAt, static_cast<uint16_t>(length));
    if (length) std::memcpy(block + kFormulaHeadSize, code, length);
    return FormulaPtr(block);
}

FormulaPtr CopyFormula(const uint8_t* block) {
    if (!block) return nullptr;
    const uint32_t size = schema::FormulaBlockSize(block);
    auto* copy = static_cast<uint8_t*>(dallocGFixed(size));
    if (!copy) return nullptr;
    std::memcpy(copy, block, size);
    // The bytes copied include the source's value buffer entry. Clearing it keeps the two blocks
    // from referring to the same buffer.
    bytes::Put32(copy + kFormulaValueBufferAt, 0);
    return FormulaPtr(copy);
}

ListPtr CopyList(const ExpressionList* list) { return ListPtr(list ? sorts::SortListCopy(list) : nullptr); }

// ---- Steps ---------------------------------------------------------------------

bool StepHasValueText(int16_t type) {
    switch (type) {
        case kStepDelete: case kStepView: case kStepMenuSwitch: case kStepOpen: case kStepSave:
        case kStepSendKeys: case kStepReplicate: case kStepMessage:
            return true;
        default:
            return false;
    }
}

// Makes deep copies, so that both steps can be changed or destroyed independently. An owned object
// that cannot be copied ends up null while the rest of the step is still taken over. The copy
// constructor also runs through here, so a member added to MacStep must be added to this list or
// copies will lose it.
MacStep& MacStep::operator=(const MacStep& other) {
    if (this == &other) return *this;
    type = other.type;
    value = other.value;
    option = other.option;
    extra = other.extra;
    valueText = other.valueText;
    optionText = other.optionText;
    message = other.message ? std::make_unique<MacMessageData>(*other.message) : nullptr;
    print = other.print ? std::make_unique<MacPrintSettings>(*other.print) : nullptr;
    formula = CopyFormula(other.formula.get());
    list = CopyList(other.list.get());
    mail = CopyMail(other.mail.get());
    exported = CopyExport(other.exported.get());
    imported = CopyImport(other.imported.get());
    return *this;
}

void MacStep::Free() {
    value = option = extra = 0;
    valueText.reset();
    optionText.reset();
    message.reset();
    print.reset();
    formula.reset();
    list.reset();
    mail.reset();
    exported.reset();
    imported.reset();
}

void MacStep::SetType(int16_t stepType) {
    // Freeing comes first because it zeroes the three slots; the defaults set below would
    // otherwise be wiped.
    Free();
    type = stepType;
    switch (stepType) {
        case kStepReplicate: extra = kReplicateDefault; break;
        case kStepFind:
            option = kFindAssistant;
            extra = 0xFFFFFFFFu;
            break;
        case kStepRecords: case kStepRun: option = kRecordsNext; break;
        case kStepView: option = kViewSwitch; break;
        // The low half becomes 32 and the high half 1, so option holds 1 * 65536 + 32 = 65568.
        case kStepMail: SetOptionHalves(32, 1); break;
        case kStepTab: value = 1; break;
        default: break;
    }
}

void MacStep::ChangeType(int16_t stepType) {
    if (type != stepType) SetType(stepType);
}

// ---- Step lists ------------------------------------------------------------------

void Macro30::SetStepCount(size_t n) {
    if (n == 0) {
        steps.clear();
        steps.shrink_to_fit();
        return;
    }
    // New elements are zeroed (type 0), as a grown step array is.
    steps.resize(n, [] {
        MacStep zero;
        // A default step has type -1, so 0 must be set by hand. Such a step has the number of
        // kStepBrowse, and CompactSteps does not remove it.
        zero.type = 0;
        return zero;
    }());
}

// Writing past the end grows the list first, and the positions skipped get zeroed steps. In that
// case source must not point into this list, because growing can move its elements. A null source
// leaves an empty step at i.
void Macro30::SetStepAt(size_t i, const MacStep* source) {
    if (i >= steps.size()) SetStepCount(i + 1);
    if (source) {
        steps[i] = *source;
    } else {
        steps[i].Free();
        steps[i].type = kStepEmpty;
    }
}

void Macro30::InsertSteps(size_t i, const MacStep* source, size_t n) {
    i = std::min(i, steps.size());
    // The copy is taken before the insertion, so source may point to a step of this same list. A
    // null source inserts empty steps.
    const MacStep fill = source ? *source : MacStep{};
    steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(i), n, fill);
}

void Macro30::RemoveSteps(size_t i, size_t n) {
    if (i >= steps.size()) return;
    // The count is cut to what remains: in a list of 5, removing 4 steps from position 3 removes
    // 2.
    n = std::min(n, steps.size() - i);
    steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(i), steps.begin() + static_cast<std::ptrdiff_t>(i + n));
}

// Lifts n steps out and puts them before the step that stood at to, counted before the move. With
// A B C D E, from 0, to 3 and n 2, erasing leaves C D E, the target becomes 3 - 2 = 1, and the
// result is C A B D E.
int Macro30::MoveSteps(size_t from, size_t to, size_t n) {
    const size_t count = steps.size();
    if (from >= count || to >= count || n == 0 || from + n > count) return 1;
    if (from <= to && to <= from + n) return 1;
    // Moving the steps passes their owned objects along without copying them, so no copy can fail.
    // The emptied originals are erased next.
    std::vector<MacStep> block(std::make_move_iterator(steps.begin() + static_cast<std::ptrdiff_t>(from)),
                               std::make_move_iterator(steps.begin() + static_cast<std::ptrdiff_t>(from + n)));
    steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(from), steps.begin() + static_cast<std::ptrdiff_t>(from + n));
    // Moving down, the block ends before the element that was at `to`.
    const size_t at = to > from ? to - n : to;
    steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(block.begin()),
                 std::make_move_iterator(block.end()));
    return 0;
}

void Macro30::CompactSteps() {
    steps.erase(std::remove_if(steps.begin(), steps.end(), [](const MacStep& s) { return s.type == kStepEmpty; }),
                steps.end());
    if (steps.empty()) steps.emplace_back();
}

namespace {

// Calls f on every 16-bit macro reference of a step.
template <class F>
void ForEachMacroRef(MacStep& s, F f) {
    // Reads one half of a slot as a signed number, lets f change it and writes it back without
    // touching the other half. Being signed, 0xFFFF reads as -1, which is kNoMacro. Changing the
    // high half of 0x00070003 from 7 to 6 gives 0x00060003.
    auto half = [&](uint32_t& slot, bool high) {
        const int shift = high ? 16 : 0;
        int16_t number = static_cast<int16_t>((slot >> shift) & 0xFFFF);
        f(number);
        slot = (slot & ~(0xFFFFu << shift)) | (static_cast<uint32_t>(static_cast<uint16_t>(number)) << shift);
    };
    switch (s.type) {
        case kStepRun: {
            // With a zero high option half, the low half of value is the only reference. Otherwise
            // each half counts only if its own action runs a macro: with 8443 in the high half and
            // 8441 in the low half of option, just the high half of value is one. Treating the
            // other half as a reference would corrupt it on renumbering.
            const uint16_t thenAction = s.Option2();
            if (thenAction == 0 || ActionRunsMacro(thenAction)) half(s.value, false);
            if (thenAction != 0 && ActionRunsMacro(s.Option1())) half(s.value, true);
            break;
        }
        case kStepOldFind: half(s.value, false); break;
        case kStepFind: half(s.extra, false); break;
        case kStepMessage:
            if (s.message) {
                f(s.message->macro1);
                f(s.message->macro2);
            }
            break;
        default: break;
    }
}

}  // namespace

void Macro30::RenumberMacroRefs(int key, int value) {
    for (MacStep& s : steps)
        ForEachMacroRef(s, [&](int16_t& n) {
            if (n == key) n = static_cast<int16_t>(value);
        });
}

// Closes the gap left by a removed macro. After removing number 3, a reference to 3 becomes -1, 5
// becomes 4 and 2 stays. Numbers from 8001 up name procedures or message actions, not list
// positions, and are left alone.
void Macro30::AdjustAfterDelete(int deleted) {
    for (MacStep& s : steps)
        ForEachMacroRef(s, [&](int16_t& n) {
            if (n == deleted) n = kNoMacro;
            else if (n > deleted && n < kFirstProcedure) --n;
        });
    if (index > deleted) --index;
}

// ---- Macro lists ---------------------------------------------------------------------

int MacCompareName(const std::string& a, const std::string& b) {
    for (const char* reserved : {"Open", "Close", "VXUpdate"})
        if (strcasecmp(a.c_str(), reserved) == 0) return strcasecmp(a.c_str(), b.c_str());
    return std::strcmp(a.c_str(), b.c_str());
}

int AMacroArray::Append(std::unique_ptr<Macro30> macro) {
    // The index is taken before the macro is added, so it equals the position the macro is about
    // to get.
    macro->index = static_cast<int16_t>(macros.size());
    macros.push_back(std::move(macro));
    return Count() - 1;
}

const char* AMacroArray::GetName(int n) const {
    if (const Macro30* m = At(n)) return m->name.c_str();
    // Procedure numbers are offset by 8001, so 8003 gives procedures[2]. The pointer returned
    // belongs to the stored string and lasts only as long as that string is unchanged.
    if (n >= kFirstProcedure && static_cast<size_t>(n - kFirstProcedure) < procedures.size())
        return procedures[static_cast<size_t>(n - kFirstProcedure)].c_str();
    return nullptr;
}

int AMacroArray::FindByName(const std::string& name) const {
    // StrTrimBlanks works on a character buffer, so the name is copied into one with its own
    // terminator.
    std::vector<char> text(name.begin(), name.end());
    text.push_back(0);
    const std::string trimmed = app::StrTrimBlanks(text.data());
    if (trimmed.empty()) return -6;
    for (int i = 0; i < Count(); ++i)
        if (MacCompareName(macros[static_cast<size_t>(i)]->name, trimmed) == 0) return i;
    return -2;
}

// Compares byte for byte, without the trimming and the case rule for reserved names that
// FindByName applies.
int AMacroArray::FindByNameExact(const std::string& name) const {
    for (int i = 0; i < Count(); ++i)
        if (macros[static_cast<size_t>(i)]->name == name) return i;
    return -2;
}

int AMacroArray::IndexOf(const Macro30* macro) const {
    for (int i = 0; i < Count(); ++i)
        if (macros[static_cast<size_t>(i)].get() == macro) return i;
    return -1;
}

// The macro is taken out before the others are adjusted, so its own references and index keep
// their old values. The caller owns it afterwards.
std::unique_ptr<Macro30> AMacroArray::RemoveMacro(int n) {
    if (n < 0 || n >= Count()) return nullptr;
    std::unique_ptr<Macro30> taken = std::move(macros[static_cast<size_t>(n)]);
    macros.erase(macros.begin() + n);
    for (auto& m : macros) m->AdjustAfterDelete(n);
    return taken;
}

void AMacroArray::RenumberAll(int key, int value) {
    for (auto& m : macros) m->RenumberMacroRefs(key, value);
}

std::string AMacroArray::MakeUniqueName(const std::string& proposal) const {
    std::string base = proposal.empty() ? app::UtilLoadText(405) : proposal;
    // Cutting the proposal to 23 characters leaves 6 for a number within the 29 that a name may
    // have.
    if (base.size() > 23) base.resize(23);
    std::vector<char> text(base.begin(), base.end());
    text.push_back(0);
    base = app::StrTrimBlanks(text.data());
    if (FindByName(base) < 0) return base;
    // Trailing digits (after something else) give the first number tried.
    size_t digits = base.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(base[digits - 1]))) --digits;
    long start = 1;
    // Digits are split off only when something stands before them. If "Report7" is taken, counting
    // starts at 7 and "Report8" is the next candidate; if "12" is taken, it is kept whole and
    // "121" is tried first.
    if (digits > 0 && digits < base.size()) {
        start = std::strtol(base.c_str() + digits, nullptr, 10);
        base.resize(digits);
    }
    for (long n = start; n < start + 8000; ++n) {
        char candidate[48];
        std::snprintf(candidate, sizeof candidate, "%.24s%ld", base.c_str(), n);
        std::string name = candidate;
        if (name.size() > kMacroNameMax) name.resize(kMacroNameMax);
        if (FindByName(name) < 0) return name;
    }
    return base;
}

// ---- The document's lists ------------------------------------------------------------

AMacroArray* MacArray(const DocumentRecord* doc) { return doc ? static_cast<AMacroArray*>(doc->macros) : nullptr; }

AMacroArray* MacArrayEnsure(DocumentRecord* doc) {
    if (!doc) return nullptr;
    // Ownership passes to the document record; nothing else frees this list, so the release has to
    // go through MacFreeDocumentLists.
    if (!doc->macros) doc->macros = new AMacroArray;
    return MacArray(doc);
}

MacSendKeysArray* MacSendKeysList(const DocumentRecord* doc) {
    return doc ? static_cast<MacSendKeysArray*>(doc->sendKeys) : nullptr;
}

MacSendKeysArray* MacSendKeysEnsure(DocumentRecord* doc) {
    if (!doc) return nullptr;
    if (!doc->sendKeys) doc->sendKeys = new MacSendKeysArray;
    return MacSendKeysList(doc);
}

int MacGetCount(const DocumentRecord* doc) {
    const AMacroArray* list = MacArray(doc);
    return list ? list->Count() : 0;
}

int MacFindByName(const DocumentRecord* doc, const std::string& name) {
    const AMacroArray* list = MacArray(doc);
    // A document without a list answers -2 even for an empty name, where FindByName would give -6.
    return list ? list->FindByName(name) : -2;
}

void MacFreeDocumentLists(DocumentRecord* doc) {
    if (!doc) return;
    // Deleting through the typed accessors runs the destructors of the lists and so frees the
    // macros and steps in them. Clearing the pointers makes a second call harmless and lets the
    // Ensure functions start afresh.
    delete MacArray(doc);
    doc->macros = nullptr;
    delete MacSendKeysList(doc);
    doc->sendKeys = nullptr;
}

}  // namespace macros
