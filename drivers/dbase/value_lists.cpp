// Value lists: the distinct keys of an index, or under given leading parts
// of an expression key the distinct values of its last part.
#include <cstring>

#include "index_search.h"
#include "own_index.h"
#include "vlmrexpr.h"

namespace lqdbf {
namespace {


// Collects distinct index values in key order for the caller, in portions of a given size.
// ListValues locks and validates the index, places its cursor by a seek or at the top, and copies
// values while stepping over duplicate keys. With leading parts given, DescribeLastPart supplies
// the width of the last part and an expression for the parts before it, which ends the walk once
// they change. The cursor belongs to the index state, so the lock is held until the end.
struct LastPart {
    uint32_t width = 0;          // value length + flag byte
    ExpressionList* leading = nullptr;   // every part but the last
};

// The last part's width from the stored layout of the list.
bool DescribeLastPart(const ExpressionList* list, LastPart* out) {
    uint8_t* compact = SortExprToSortExpr3(list);
    if (!compact) return false;
    uint16_t parts = 0, valueLength = 0;
    std::memcpy(&parts, compact + 6, 2);
    const bool many = parts > 1;
    // Parts take 10 bytes each from offset 8, with the value length 4 bytes in; for 3 parts the
    // last length is at 32.
    if (many) std::memcpy(&valueLength, compact + 8 + 10 * (parts - 1) + 4, 2);
    ExpressionList* copy = many ? exprConvertS_From302(compact) : nullptr;
    dfreeGFixed(compact);
    if (!many || !copy) return false;
    // Only the copy loses its last part; the caller must free it with exprDelS.
    exprDelPartS(copy, parts - 1u);
    out->width = valueLength + 1u;
    out->leading = copy;
    return true;
}

}  // namespace

int ListValues(DbfTable* t, uint32_t index, const void* leading, const void* after, int32_t* count, uint8_t* out) {
    const int32_t wanted = *count;
    *count = 0;
    if (wanted <= 0) return 0;
    TableIndexes* ti = FindIndexes(t);
    if (!ti || index == 0 || index > ti->states.size()) return kStatusIndexUnusable;
    OwnIndex* s = &ti->states[index - 1];
    IndexReadLock lock(t, index);
    if (lock.status() != 0) return lock.status();
    int r = didxValidate(t, s, true, &lock);
    if (r != 0) return r;
    const uint32_t K = s->bt.keyLength;
    LastPart last;
    const bool partMode = leading && s->field < 0 && DescribeLastPart(s->expr, &last);
    const uint32_t width = partMode ? last.width : K;
    std::vector<uint8_t> probe(K, 0);
    void* data = nullptr;
    if (partMode) {
        std::memcpy(probe.data(), leading, K);
        // With K 30 and width 11 the last part fills bytes 19 to 29, its flag byte first.
        if (after) std::memcpy(probe.data() + K - width, after, width);
        else probe[K - width] = kBlankFlag;
    } else if (after) {
        std::memcpy(probe.data(), after, K);
    }
    if (partMode || after) {
        r = dseek(&s->bt, probe.data(), &data);
        // An exact hit is the value already delivered, so it is skipped; result 1 keeps the
        // position the seek reached.
        if (r == 0 && after) r = dnextUniq_index(&s->bt, &data);
        else if (r == 1) r = 0;
        else if (r == 2) r = kIndexNoPosition;
    } else {
        r = dtop_index(&s->bt, &data);
    }
    while (r == 0 && *count < wanted) {
        const auto* key = static_cast<const uint8_t*>(dgetCurKeyPtr(&s->bt));
        std::vector<uint8_t> current(K + 1, 0);
        dgetCurKey(&s->bt, current.data());
        if (partMode && exprCmpValS(current.data(), probe.data(), last.leading) != 0) break;
        std::memcpy(out + static_cast<size_t>(*count) * width, current.data() + (partMode ? K - width : 0), width);
        ++*count;
        (void)key;
        r = dnextUniq_index(&s->bt, &data);
    }
    if (last.leading) exprDelS(last.leading);
    // Running out of keys is a normal end; count tells how many were copied.
    return r == kIndexNoPosition ? 0 : r;
}

}  // namespace lqdbf
