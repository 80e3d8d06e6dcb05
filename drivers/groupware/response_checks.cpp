/*
 * Decides whether a response document belongs in a document set by opening the parent its "$REF"
 * names and evaluating the set's selection formula on it. The parent's id comes from a search
 * summary or from an open document, and both ways end in ParentCheck. CheckResponses runs one
 * search whose callback removes the failing responses, then marks the set; until that mark is
 * there, ReadsCheckParents has reads test each document, unless the table carries
 * kTableFromReader. The formula's compute is started when first needed and its handle stays in the
 * set for later checks.
 */
#include "response_checks.h"

#include <cstring>
#include <string>

#include "byte_order.h"
#include "vorlo_driver.h"
#include "vorlo_utilities.h"

namespace lqvorlo {
namespace {

using namespace vorlo;

constexpr char kResponsesOnly[] = "@IsAvailable( $REF )";
constexpr char kResponseSearchAnd[] = " & ";
constexpr uint16_t kResponseSearchFlags = 0x02;
// A "$REF" value: u16 count, then the parents' universal ids.
constexpr uint32_t kParentRefUnidAt = 2;
// Two bytes of count and one 16-byte id make 18, the shortest value that can name a parent.
constexpr uint32_t kParentRefLength = kParentRefUnidAt + 16;

// The parent a "$REF" value names; null when it is not a note reference.
const uint8_t* ParentUnid(uint16_t type, const uint8_t* value, uint32_t length) {
    // The length is tested before the count is read, so a short value is not read past its end.
    // With several ids only the first is used.
    if (type != kTypeNoteRefList || !value || length < kParentRefLength || bytes::Get16(value) == 0) return nullptr;
    return value + kParentRefUnidAt;
}

// Starts the set's compute on first use.
int StartSetCompute(VorloDocumentSet& set, Handle& compute) {
    if (!set.compute) {
        if (!set.formula) return kErrGeneral;
        const auto* text = static_cast<const char*>(ClientEntry<MemLockFn>(kSlotMemLock)(set.formula));
        uint16_t size = 0;
        // A failed lock is turned into a status here, so the start below is skipped and there is
        // nothing to unlock.
        Status s = text ? ClientEntry<FormulaSizeFn>(kSlotFormulaSize)(set.formula, &size) : kStatusBadHandle;
        Handle started = 0;
        if (!s) s = ClientEntry<ComputeStartFn>(kSlotComputeStart)(0, text, size, &started);
        if (text) ClientEntry<MemUnlockFn>(kSlotMemUnlock)(set.formula);
        // A zero handle counts as a failure even with a good status. Nothing is stored then, so
        // the next check tries again.
        if (s || !started) return kErrGeneral;
        set.compute = started;
    }
    compute = set.compute;
    return kOk;
}

}  // namespace

int ParentCheck(const VorloTable& table, VorloDocumentSet& set, const uint8_t unid[16]) {
    Handle parent = 0;
    if (ClientEntry<DocOpenByUnidFn>(kSlotDocOpenByUnid)(table.connection->database, unid, 0, &parent))
        return kErrGeneral;
    Handle compute = 0;
    int r = StartSetCompute(set, compute);
    if (r == kOk) {
        uint16_t selected = 0;
        Handle result = 0;
        uint32_t length = 0;
        // An evaluation error and an unselected parent give the same answer, and the result is
        // freed in both cases.
        if (ClientEntry<ComputeEvaluateFn>(kSlotComputeEvaluate)(compute, parent, nullptr, nullptr, &selected, nullptr,
                                                                 &result, &length) ||
            !selected)
            r = kErrGeneral;
        if (result) ClientEntry<MemFreeFn>(kSlotMemFree)(result);
    }
    ClientEntry<DocCloseFn>(kSlotDocClose)(parent);
    return r;
}

bool SummaryResponseLeftOut(const VorloTable& table, VorloDocumentSet& set, const uint8_t* summary) {
    if (!summary) return false;
    const uint8_t* value = nullptr;
    uint16_t type = 0, length = 0;
    // Without a "$REF" the document is no response and stays in the set.
    if (ClientEntry<SummaryValueFn>(kSlotSummaryValue)(summary, "$REF", &value, &type, &length)) return false;
    const uint8_t* parent = ParentUnid(type, value, length);
    return parent && ParentCheck(table, set, parent) != kOk;
}

bool DocumentResponseLeftOut(const VorloTable& table, VorloDocumentSet& set, uint32_t document) {
    uint32_t item = 0, length = 0;
    uint16_t type = 0;
    Handle block = 0;
    if (ClientEntry<ItemFindFn>(kSlotItemFind)(document, "$REF", 4, &item, &type, &block, &length)) return false;
    // The block holds the type word before the value.
    const auto* p = static_cast<const uint8_t*>(ClientEntry<MemLockFn>(kSlotMemLock)(block));
    uint8_t parent[16];
    // The length includes the type word: 20 bytes leave a value of 18. Testing for 2 first keeps
    // the unsigned subtraction from wrapping.
    const uint8_t* unid = p && length >= 2 ? ParentUnid(type, p + 2, length - 2) : nullptr;
    // The id is copied while the block is locked, because ParentCheck runs after the unlock. From
    // there on the pointer is only tested for null.
    if (unid) std::memcpy(parent, unid, 16);
    if (p) ClientEntry<MemUnlockFn>(kSlotMemUnlock)(block);
    return unid && ParentCheck(table, set, parent) != kOk;
}

bool ReadsCheckParents(const VorloTable& table, const VorloDocumentSet& set) {
    return !(table.flags & kTableFromReader) && !(set.kind & kSetParentsTested);
}

int CheckResponses(const VorloTable& table, VorloDocumentSet& set) {
    if ((set.kind & kSetParentsTested) || (table.flags & kTableFromReader)) return kOk;
    std::string text;
    if (set.formula) {
        char own[kSetFormulaRoom];
        uint16_t length = 0;
        if (Status s = ClientEntry<FormulaTextFn>(kSlotFormulaText)(set.formula, own, sizeof own, &length))
            return MapClientStatus(s, 0);
        // The text is taken by its returned length, not up to a terminator.
        text.assign(own, length);
        text += kResponseSearchAnd;
    }
    text += kResponsesOnly;
    if (text.size() >= kSetFormulaRoom) return kErrGeneral;
    Handle formula = 0;
    uint16_t formulaLength = 0, errorAt = 0;
    if (Status s = ClientEntry<FormulaCompileFn>(kSlotFormulaCompile)(text.data(), static_cast<uint16_t>(text.size()),
                                                                       &formula, &formulaLength, &errorAt))
        return MapClientStatus(s, 0);
    VorloSearchContext context = SearchContext(table, &set);
    uint8_t until[8] = {};
    const Status s = ClientEntry<SearchFn>(vorlo::kSlotSearch)(table.connection->database, formula, nullptr, kResponseSearchFlags,
                                                        kClassDocument, nullptr, &VKBTableREFCallback, &context, until);
    // Freed before the status is looked at, so a failed search releases the formula too.
    ClientEntry<MemFreeFn>(kSlotMemFree)(formula);
    if (s) return MapClientStatus(s, 0);
    // Only a search that ran to its end has tested the set's responses: a
    // failed one leaves the set to be checked by its reads and the next count.
    set.kind |= kSetParentsTested;
    return kOk;
}

}  // namespace lqvorlo

using namespace lqvorlo;

uint16_t VKBTableREFCallback(void* context, const uint8_t* match, const uint8_t* summary) {
    auto* c = static_cast<VorloSearchContext*>(context);
    // The selected bit is tested first, so no parent is opened for a match the search did not
    // select.
    if (!(match[50] & kSearchMatchSelected) || !SummaryResponseLeftOut(*c->table, *c->parentSet, summary)) return 0;
    bool removed = false;
    RemoveId(*c->set, bytes::Get32(match + 16), removed);
    return 0;
}
