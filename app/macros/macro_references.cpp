/*
 * Walks the steps of a document's macros to find, rename or renumber what they refer to, and
 * appends one document's macros to another's list. One function serves searches and renames: a
 * search stops at the first match, while a rename goes through every step. A merge copies each
 * macro, rebases the numbers and view names in the copy, and only then appends it.
 */
#include "macro_references.h"

#include <memory>
#include <utility>

namespace macros {
namespace {

// Macro numbers are compared as signed 16-bit values, so a stored 0xFFFF counts as -1. In a Run
// step a then action of 0 means the first number alone decides; otherwise each number counts only
// if its own action runs a macro, since it may hold something else.
bool RefersToMacro(const MacStep& s, int n) {
    if (s.type == kStepRun) {
        const uint16_t thenAction = s.Option2();
        const auto thenMacro = static_cast<int16_t>(s.Value1());
        const auto elseMacro = static_cast<int16_t>(s.Value2());
        if (thenAction == 0) return thenMacro == n;
        return (ActionRunsMacro(thenAction) && thenMacro == n) || (ActionRunsMacro(s.Option1()) && elseMacro == n);
    }
    if (s.type == kStepFind) return static_cast<int16_t>(s.extra & 0xFFFF) == n;
    return false;
}

bool NamedFindStep(const MacStep& s) { return s.type == kStepFind && s.Option1() == kFindRunNamed; }

}  // namespace

int MacFindReferences(AMacroArray* list, int mode, const MacReferenceArgument& a) {
    if (!list) return 0;
    for (auto& macro : list->macros) {
        for (MacStep& s : macro->steps) {
            switch (mode) {
                case kRefView:
                    // A step without text never matches, because an empty optional is unequal to
                    // any string.
                    if (s.type == kStepView && s.valueText == a.name) return 1;
                    break;
                case kRefMenu:
                    if (s.type == kStepMenuSwitch && s.valueText == a.name) return 1;
                    break;
                case kRefMacro:
                    if (RefersToMacro(s, a.number)) return 1;
                    break;
                case kRenameView:
                    if (s.type == kStepView && s.valueText == a.name) s.valueText = a.newName;
                    break;
                case kRenameMenu:
                    if (s.type == kStepMenuSwitch && s.valueText == a.name) s.valueText = a.newName;
                    break;
                case kRefNamedFind:
                    if (NamedFindStep(s) && s.Option2() == a.number) return 1;
                    break;
                case kRenumberFind:
                    // The option halves are written together, so kFindRunNamed is repeated to keep
                    // the step a named find.
                    if (NamedFindStep(s) && s.Option2() == a.number)
                        s.SetOptionHalves(kFindRunNamed, static_cast<uint16_t>(a.newNumber));
                    break;
                default:
                    return 0;
            }
        }
    }
    return 0;
}

// The numbers are moved from the highest down so that no reference moves twice. With 3 source
// macros and offset 2, 2 becomes 4, then 1 becomes 3, then 0 becomes 2; going upwards, 0 would
// become 2 and then 4.
void MacRebaseSteps(Macro30* macro, int sourceCount, int offset, const MacNameMap* views) {
    // References to the source's own macros move with them; the others
    // (none, procedures, the Message codes) stay.
    for (int n = sourceCount - 1; n >= 0; --n) macro->RenumberMacroRefs(n, n + offset);
    if (!views) return;
    for (MacStep& s : macro->steps) {
        if (s.type != kStepView || !s.valueText) continue;
        // Each name is looked up once, so with A to B and B to C in the map, a step naming A ends
        // at B.
        auto it = views->find(*s.valueText);
        if (it != views->end()) s.valueText = it->second;
    }
}

int MacMergeFrom(DocumentRecord* target, const AMacroArray* source, const MacNameMap* views) {
    if (!target || !source || source->Count() == 0) return -1;
    const int before = MacGetCount(target);
    // Checked before the target list is created or changed. A total of exactly kMaxMacros still
    // passes.
    if (before + source->Count() > kMaxMacros) return kMsgTooManyMacros;
    AMacroArray* list = MacArrayEnsure(target);
    for (const auto& m : source->macros) {
        auto copy = std::make_unique<Macro30>(*m);
        MacRebaseSteps(copy.get(), source->Count(), before, views);
        // Copies appended earlier in this loop are in the list too, so the names of the merged
        // macros are also kept apart from each other.
        if (list->FindByName(copy->name) >= 0) copy->name = list->MakeUniqueName(copy->name);
        list->Append(std::move(copy));
    }
    return 0;
}

}  // namespace macros
