// Editing a document's join list.
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "joins.h"
#include "platform/vlmrsup.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace joins {

// Keeps a document's joins as a linked list in which a join's number is its place, counted from 1.
// Each record is one block with side A's key ids first and side B's after them, both with
// JoinCapacity(pairCount) slots; 5 pairs give (5 + 3) & ~3 = 8. Since the capacity is not stored,
// whatever changes pairCount must keep the layout in step with it. Removal takes two steps:
// JoinClearFieldPair blanks a pair, and JoinCompact closes the gaps and drops empty joins, which
// renumbers those behind them.
uint16_t JoinCapacity(uint16_t pairCount) {
    const uint32_t rounded = (static_cast<uint32_t>(pairCount) + 3u) & ~3u;
    return static_cast<uint16_t>(rounded < 4 ? 4 : rounded);
}

namespace {

size_t JoinBytes(uint16_t capacity) {
    return offsetof(JoinRecord, inlineIds) + 2u * capacity * sizeof(uint32_t);
}

// The sides point into their own record, so this has to run again whenever the block moves or the
// capacity changes. With capacity 8, side B starts at slot 8.
void PointSides(JoinRecord* join, uint16_t capacity) {
    join->sideA.fieldIds = JoinIdStorage(join);
    join->sideB.fieldIds = JoinIdStorage(join) + capacity;
}

// The table a key id belongs to: its high word, or the base table of a
// calculated field's formula.
uint16_t KeyTable(DocumentRecord* doc, uint32_t id) {
    // A calculated id whose owner table comes back as 0 keeps its high word as the answer.
    uint16_t table = FieldIdTable(id);
    if (FieldIdIsCalculated(id)) {
        const uint16_t base = schema::FldOwnerTable(doc, id);
        if (base != 0) table = base;
    }
    return table;
}

// Gives the pointer that leads to the join, be it the list head or a next member, so that a moved
// block can be hooked in again.
JoinRecord** LinkTo(DocumentRecord* doc, const JoinRecord* join) {
    JoinRecord** link = &doc->joins;
    while (*link && *link != join) link = &(*link)->next;
    return link;
}

void FreeExpression(JoinSide& side) {
    if (side.keyExpression) exprDelS(side.keyExpression);
    // Cleared after the release, so a second call does not free the expression twice.
    side.keyExpression = nullptr;
    side.expressionExtra = 0;
    side.expressionState = 0;
}

}  // namespace

void JoinFreeKeyExpressions(JoinRecord* join) {
    FreeExpression(join->sideA);
    FreeExpression(join->sideB);
}

// Number 0 and numbers past the end give null, which the functions below turn into their own
// failure values.
JoinRecord* JoinGet(const DocumentRecord* doc, uint16_t n) {
    if (!doc || n == 0) return nullptr;
    JoinRecord* join = doc->joins;
    for (uint16_t i = 1; join && i < n; ++i) join = join->next;
    return join;
}

uint32_t JoinNew(DocumentRecord* doc) {
    if (!doc) return kNoJoin;
    auto* join = static_cast<JoinRecord*>(SubAlloc(schema::kZeroFill, sizeof(JoinRecord), doc->segment));
    if (!join) return kNoJoin;
    join->option2 = 1;
    // Four slots a side is the smallest layout, and sizeof(JoinRecord) has to cover it.
    PointSides(join, 4);
    JoinRecord** link = &doc->joins;
    uint16_t number = 1;
    // New joins go to the end, so the numbers already given out stay valid; the walk also yields
    // the count.
    while (*link) {
        link = &(*link)->next;
        ++number;
    }
    *link = join;
    doc->joinCount = number;
    return number;
}

uint32_t JoinFieldCount(const DocumentRecord* doc, uint16_t n) {
    const JoinRecord* join = JoinGet(doc, n);
    return join ? join->pairCount : 0;
}

uint32_t JoinGetOption(const DocumentRecord* doc, uint16_t n) {
    const JoinRecord* join = JoinGet(doc, n);
    return join ? join->option : 0;
}

uint32_t JoinGetOption2(const DocumentRecord* doc, uint16_t n) {
    const JoinRecord* join = JoinGet(doc, n);
    return join ? join->option2 : 0;
}

void JoinSetOption(DocumentRecord* doc, uint16_t n, uint16_t value) {
    if (JoinRecord* join = JoinGet(doc, n)) join->option = value;
}

// Returns the previous value. A missing join gives 0 too, so 0 alone does not tell the two apart.
uint16_t JoinSetOption2(DocumentRecord* doc, uint16_t n, uint16_t value) {
    JoinRecord* join = JoinGet(doc, n);
    if (!join) return 0;
    const uint16_t old = join->option2;
    join->option2 = value;
    return old;
}

int JoinGetInfo(const DocumentRecord* doc, uint16_t n, JoinInfo* info) {
    const JoinRecord* join = JoinGet(doc, n);
    if (!join || !info) return 1;
    *info = {join->pairCount,         join->sideA.tableId, join->sideA.sideOption, join->sideA.sideFlags,
             join->sideB.tableId,     join->sideB.sideOption, join->sideB.sideFlags};
    return 0;
}

// Pairs count from 1. A cleared pair still has its ids stored through the pointers, but the status
// is 1.
int JoinGetFieldPair(const DocumentRecord* doc, uint16_t n, uint16_t i, uint32_t* idA, uint32_t* idB) {
    const JoinRecord* join = JoinGet(doc, n);
    if (!join || i == 0 || i > join->pairCount) return 1;
    const uint32_t a = join->sideA.fieldIds[i - 1];
    const uint32_t b = join->sideB.fieldIds[i - 1];
    if (idA) *idA = a;
    if (idB) *idB = b;
    return (a == kNoFieldId || b == kNoFieldId) ? 1 : 0;
}

int JoinSetTables(DocumentRecord* doc, uint16_t n, uint16_t tableA, uint16_t optionA, uint16_t tableB,
                  uint16_t optionB) {
    JoinRecord* join = JoinGet(doc, n);
    if (!join) return 1;
    join->sideA.tableId = tableA;
    join->sideA.sideOption = optionA;
    join->sideB.tableId = tableB;
    join->sideB.sideOption = optionB;
    return 0;
}

// The tables may be named in either order, and the flags follow their table. A missing join or a
// pair of tables that does not match is reported as an internal error, yet the return value is 0
// even then.
int JoinSetSideFlags(DocumentRecord* doc, uint16_t n, uint16_t tableX, uint16_t flagsX, uint16_t tableY,
                     uint16_t flagsY) {
    JoinRecord* join = JoinGet(doc, n);
    if (!join) {
        VlmrSupInternalError();
        return 0;
    }
    if (join->sideA.tableId == tableX && join->sideB.tableId == tableY) {
        join->sideA.sideFlags = flagsX;
        join->sideB.sideFlags = flagsY;
    } else if (join->sideA.tableId == tableY && join->sideB.tableId == tableX) {
        join->sideA.sideFlags = flagsY;
        join->sideB.sideFlags = flagsX;
    } else {
        VlmrSupInternalError();
    }
    return 0;
}

int JoinAddFieldPair(DocumentRecord* doc, uint16_t n, uint32_t id1, uint32_t id2) {
    JoinRecord* join = JoinGet(doc, n);
    if (!join) return 1;
    // Only id1 is tested. For a join of tables 1 and 2, a call with a key of table 2 first and one
    // of table 1 second is turned round, so that side A gets table 1's key.
    if (KeyTable(doc, id1) != join->sideA.tableId) std::swap(id1, id2);
    const uint16_t count = join->pairCount;
    if (count == 0xFFFF) return kJoinOutOfMemory;
    // The capacity is the count rounded up to a multiple of 4, so a nonzero multiple of 4 means
    // that both sides are full.
    if (count != 0 && count % 4 == 0) {
        const uint16_t oldCapacity = count;
        const uint16_t newCapacity = static_cast<uint16_t>(count + 4);
        // The link is looked up by the old address, so this must come before the reallocation,
        // which may move the block.
        JoinRecord** link = LinkTo(doc, join);
        auto* grown = static_cast<JoinRecord*>(SubReAlloc(join, static_cast<uint32_t>(JoinBytes(newCapacity)), 0));
        if (!grown) return kJoinOutOfMemory;  // the old block stays linked
        *link = grown;
        join = grown;
        PointSides(join, newCapacity);
        // Growing from 4 to 8 moves side B's ids from slots 4-7 to 8-11, then clears 4-7 as side
        // A's new room. Clearing first would wipe side B's ids.
        std::memmove(join->sideB.fieldIds, JoinIdStorage(join) + oldCapacity, oldCapacity * sizeof(uint32_t));
        std::memset(JoinIdStorage(join) + oldCapacity, 0, (newCapacity - oldCapacity) * sizeof(uint32_t));
    }
    join->sideA.fieldIds[count] = id1;
    join->sideB.fieldIds[count] = id2;
    join->pairCount = static_cast<uint16_t>(count + 1);
    return 0;
}

// pairCount stays as it is, so the other pairs keep their numbers until JoinCompact runs.
int JoinClearFieldPair(DocumentRecord* doc, uint16_t n, uint16_t i) {
    JoinRecord* join = JoinGet(doc, n);
    if (!join || i == 0 || i > join->pairCount) return 1;
    join->sideA.fieldIds[i - 1] = kNoFieldId;
    join->sideB.fieldIds[i - 1] = kNoFieldId;
    return 0;
}

void JoinCompact(DocumentRecord* doc) {
    if (!doc) return;
    uint16_t kept = 0;
    JoinRecord** link = &doc->joins;
    while (JoinRecord* join = *link) {
        uint32_t* a = join->sideA.fieldIds;
        uint32_t* b = join->sideB.fieldIds;
        // Worked out before pairCount changes, as the old count is the only record of where side B
        // starts.
        const uint16_t oldCapacity = JoinCapacity(join->pairCount);
        uint16_t count = 0;
        for (uint16_t i = 0; i < join->pairCount; ++i) {
            // Testing side A is enough for pairs blanked by JoinClearFieldPair, which marks both
            // sides.
            if (a[i] == kNoFieldId) continue;
            a[count] = a[i];
            b[count] = b[i];
            ++count;
        }
        for (uint16_t i = count; i < join->pairCount; ++i) a[i] = b[i] = 0;
        // Dropped for each join, even one that lost no pair.
        JoinFreeKeyExpressions(join);
        if (count == 0) {
            *link = join->next;
            // The link already points at the next join, so the loop goes on without advancing it.
            schema::DocHeapFree(join);
            continue;
        }
        const uint16_t newCapacity = JoinCapacity(count);
        if (newCapacity < oldCapacity) {
            // Side B has to move down when the capacity shrinks, or the next JoinAddFieldPair
            // would look for it in the wrong slots. With five pairs and one cleared, capacity goes
            // from 8 to 4: ids in slots 8-11 move to 4-7, and the 16 - 4 - 4 = 8 slots behind them
            // are zeroed. The block itself is not reallocated.
            std::memmove(JoinIdStorage(join) + newCapacity, b, count * sizeof(uint32_t));
            std::memset(JoinIdStorage(join) + newCapacity + count, 0,
                        (2u * oldCapacity - newCapacity - count) * sizeof(uint32_t));
            PointSides(join, newCapacity);
        }
        join->pairCount = count;
        if (count == 1) {
            // Side B is read through the record because b may still point at its old, now cleared
            // slots; side A never moves. The mark is only set here, never taken back.
            for (uint32_t id : {a[0], join->sideB.fieldIds[0]}) {
                if (FieldRecord* field = schema::FldGetById(doc, id)) field->flags |= kFieldSingleKey;
            }
        }
        ++kept;
        link = &join->next;
    }
    doc->joinCount = kept;
}

}  // namespace joins
