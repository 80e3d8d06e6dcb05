/*
 * Turns a user's choice, given fields or the view's summary order into one sort list and hands it
 * to a common run. Each command first takes a snapshot of the current view from the services, then
 * builds or receives a list it owns, and RunSort consumes that list whether or not the run
 * succeeds. A result of 0 covers both nothing to sort and a failed run.
 */
#include "sort_view.h"

#include <cstring>

#include "expression_parts.h"
#include "schema.h"
#include "sort_keys.h"
#include "sort_services.h"
#include "sort_list.h"
#include "vlmrexpr.h"

namespace sorts {
namespace {

constexpr uint16_t kKeepCurrentFind = 0xFFFF;

// Runs the sort for the view and records it; 1 when sorted. The sort is
// freed.
int RunSort(ExpressionList* sort, int runFlags) {
    SortServices& s = Services();
    const int status = s.FindRunForView(kKeepCurrentFind, sort, runFlags);
    // Only a run with status 0 is recorded, and the recorder reads the list, so this must come
    // before the list is freed.
    if (status == 0 && s.Recording()) s.RecordStep(kMacroStepSort, sort);
    exprDelS(sort);
    return status == 0 ? 1 : 0;
}

// The view's summary order with the given fields' keys turned to the
// direction (the order of the breaks is kept).
ExpressionList* SummaryOrderWithDirection(const ExpressionList* keys, const uint32_t* fieldIds, uint32_t count,
                                          uint32_t direction) {
    // Keys keep their places and fields that are not keys are ignored: with keys A, B, C and the
    // field B, only B's direction changes. A failed copy skips the loop and returns null.
    ExpressionList* sort = SortListCopy(keys);
    for (uint32_t k = 0; sort && k < SortListKeyCount(sort); ++k) {
        const uint32_t field = SortListKeyField(sort, k);
        for (uint32_t i = 0; i < count; ++i)
            if (fieldIds[i] == field) SortListSetDirection(sort, k, direction);
    }
    return sort;
}

}  // namespace

int SortCurrentView() {
    SortServices& s = Services();
    SortView view;
    if (!s.CurrentView(&view)) return 0;
    ExpressionList* chosen = nullptr;
    // A dialog that reports failure may still have set a list, so it is freed before leaving.
    if (!s.SortDialog(view.mainTable, view.foundSetSort, &chosen) || !chosen) {
        if (chosen) exprDelS(chosen);
        return 0;
    }
    return RunSort(chosen, kRunResortCurrent);
}

int SortViewByFields(uint32_t* fieldIds, uint32_t count, uint32_t direction, uint16_t summaryPart, int) {
    SortServices& s = Services();
    SortView view;
    if (!fieldIds || count == 0 || !s.CurrentView(&view)) return 0;
    const uint32_t first = fieldIds[0];
    // The argument packs two values: 0x0103 is part 3 with the placed-summary flag set.
    const uint16_t part = summaryPart & 0xFF;
    if (summaryPart & kSortByPlacedSummary) {
        const FieldRecord* field = schema::FldGetById(view.doc, first);
        const uint8_t* formula = field ? field->formula : nullptr;
        uint16_t flags = 0;
        if (formula) std::memcpy(&flags, formula + kFormulaFlagsWordAt, 2);
        // Only a summary formula that is not a summary of summaries gets a scope; for other fields
        // 0 leaves the key as given.
        const uint16_t scope = formula && (flags & kFormulaSummary) && !(flags & kFormulaSummaryOfSummaries)
                                   ? CalcSummaryScope(view.doc, first, part, view.layout, view.options)
                                   : 0;
        if (scope != 0) {
            const uint32_t instance = s.PlacedInstance(view.doc, first, scope);
            // The instance is written into the caller's own array so that the checks and builders
            // below see it; the first field is put back before returning.
            if (instance != 0 && instance != kNoFieldId) fieldIds[0] = instance;
        }
    }
    ExpressionList* sort = nullptr;
    bool keys = true;
    // One unsortable field rejects the whole request, and a substituted instance is tested in
    // place of its field.
    for (uint32_t i = 0; i < count; ++i) keys = keys && FldIsSortable(view.doc, fieldIds[i]) == 1;
    if (keys && (view.options & kViewSummaryOrder) && !view.findMode && view.summaryOrderKeys)
        sort = SummaryOrderWithDirection(view.summaryOrderKeys, fieldIds, count, direction);
    else if (keys)
        sort = SortListFromFields(view.doc, fieldIds, count, &direction, 1);
    fieldIds[0] = first;
    return sort ? RunSort(sort, 0) : 0;
}

int SortViewBySummaryOrder() {
    SortView view;
    if (!Services().CurrentView(&view) || !view.summaryOrderKeys) return 0;
    ExpressionList* sort = SortListCopy(view.summaryOrderKeys);
    return sort ? RunSort(sort, 0) : 0;
}

}  // namespace sorts
