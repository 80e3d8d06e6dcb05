// Conditions pushed down into a document set: the engine's condition is
// translated into an @-formula and joined to the set's selection formula,
// so that the groupware's search returns only the documents that meet it.
#include <cstring>
#include <string>

#include "byte_order.h"
#include "document_sets.h"
#include "engine_field_map.h"
#include "formula_translation.h"
#include "index_views.h"
#include "simple_conditions.h"
#include "vorlo_driver.h"
#include "vorlo_slots.h"
#include "vorlo_utilities.h"

namespace lqvorlo {

int MapField(uint32_t fieldId, uint32_t* field, void* context) {
    const auto* m = static_cast<const FieldMapping*>(context);
    TableHandle* owner = nullptr;
    if (m->map(fieldId, &owner, field, m->context) != 0 || !owner) return kErrNotTranslatable;
    return kOk;
}

namespace {

using namespace vorlo;

constexpr size_t kSelectionRoom = 4096;
constexpr char kJoin[] = " & ";


// The set's selection formula as text: its compiled formula's, or the
// form's own selection.
bool SetSelectionText(const VorloTable& t, const VorloDocumentSet& set, std::string& out) {
    char text[kSelectionRoom];
    if (set.formula) {
        uint16_t length = 0;
        if (ClientEntry<FormulaTextFn>(kSlotFormulaText)(set.formula, text, sizeof text, &length) != 0) return false;
        out.assign(text, length);
        return true;
    }
    if (!TableSelectionText(t, text, sizeof text)) return false;
    return ToClientText(text, out, kSelectionRoom - 1);
}

}  // namespace
}  // namespace lqvorlo

using namespace lqvorlo;

VLMR_EXPORT int ExtAddExpr(VorloTable* t, SlotWord index, const uint8_t* conditions) {
    if (!t) return kErrBadArgument;
    if (const int r = IndexSlotCheck(*t, static_cast<uint32_t>(index))) return r;
    VorloIndexSlot& slot = SlotAt(*t, static_cast<uint32_t>(index));
    if (slot.state != kIndexSortedSet) return kOk;
    auto* set = static_cast<VorloDocumentSet*>(slot.documentSet);
    if (!set || !DocumentSetUnread(*set)) return kErrGeneral;
    if (!conditions || bytes::Get32(conditions + 10) != 1) return 1;
    const uint8_t* part = conditions + 14;
    const uint8_t* code = conditions + bytes::Get32(part);
    const uint32_t codeLength = bytes::Get32(part + 12);
    FieldMapping mapping{reinterpret_cast<VorloEngineFieldFn>(slot.fieldMap), slot.fieldMapContext};
    const VorloFieldMapFn map = mapping.map ? &MapField : nullptr;
    // A condition of simple terms also becomes the slot's search, so that
    // its reads and counts start at the value; any other leaves the set to
    // its formula alone.
    if (slot.lastSearchKind != -1 && RecogniseSimpleConditions(*t, slot, code, codeLength, map, &mapping) != kOk) {
        slot.lastSearchKind = -1;
        FreeBlock(slot.searchValue);
        slot.searchValue = nullptr;
        slot.searchValueLength = 0;
        slot.simpleSearchParts = 0;
    }

    std::string selection;
    if (!SetSelectionText(*t, *set, selection) || selection.size() + sizeof kJoin >= kSelectionRoom) return kErrGeneral;
    char text[kSelectionRoom];
    std::memcpy(text, selection.data(), selection.size());
    std::memcpy(text + selection.size(), kJoin, sizeof kJoin);  // with its NUL
    const size_t at = selection.size() + sizeof kJoin - 1;
    const int translated = TranslateExpression(*t, code, codeLength, text + at, sizeof text - at, true, nullptr, map,
                                               &mapping);
    if (translated) return translated;
    CleanSelectionFormula(text);
    Handle formula = 0;
    uint16_t length = 0, errorOffset = 0;
    if (Status s = ClientEntry<FormulaCompileFn>(kSlotFormulaCompile)(text, static_cast<uint16_t>(std::strlen(text)),
                                                                      &formula, &length, &errorOffset))
        return MapClientStatus(s, 0);
    if (set->formula)
        if (auto free = ClientEntry<MemFreeFn>(kSlotMemFree)) free(set->formula);
    set->formula = formula;
    slot.flags |= kSlotFiltered;
    return kOk;
}
