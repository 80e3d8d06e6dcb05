// Join lookups by number and by table pair.
#include "join_lookup.h"

#include "joins.h"
#include "schema.h"

namespace docopen {

// Finds a document's joins and works out where the key of a join's side is kept. Joins are
// numbered from 1 in list order, which leaves 0 free to mean none: TblFindLinkIndex turns a table
// pair into a number and DocGetJoin turns the number into a record. DocFindJoin chains the two,
// and the key lookup by tables builds on it. The pointers handed out lead into the document's own
// records.
JoinRecord* DocGetJoin(const DocumentRecord* doc, uint16_t n) {
    if (!doc || n == 0 || n > doc->joinCount) return nullptr;
    JoinRecord* join = doc->joins;
    for (uint16_t i = 1; join && i < n; ++i) join = join->next;
    return join;
}

// The first match in list order wins, so a second join between the same two tables is not found
// this way.
uint16_t TblFindLinkIndex(const DocumentRecord* doc, uint16_t a, uint16_t b) {
    if (!doc) return 0;
    uint16_t n = 1;
    for (const JoinRecord* join = doc->joins; join && n <= doc->joinCount; join = join->next, ++n) {
        const uint16_t x = join->sideA.tableId, y = join->sideB.tableId;
        if ((x == a && y == b) || (x == b && y == a)) return n;
    }
    return 0;
}

int DocFindJoin(const DocumentRecord* doc, uint16_t a, uint16_t b, JoinRecord** join, JoinSide** sideOfA,
                JoinSide** otherSide) {
    JoinRecord* found = DocGetJoin(doc, TblFindLinkIndex(doc, a, b));
    JoinSide* mine = nullptr;
    JoinSide* other = nullptr;
    if (found) {
        // For a table joined to itself both sides match, and side A counts as a's.
        const bool aFirst = found->sideA.tableId == a;
        mine = aFirst ? &found->sideA : &found->sideB;
        other = aFirst ? &found->sideB : &found->sideA;
    }
    if (join) *join = found;
    if (sideOfA) *sideOfA = mine;
    if (otherSide) *otherSide = other;
    return found ? 1 : 0;
}

// Returns the address of the slot, not the list, so a caller can put a new list in its place.
ExpressionList** JoinKeyRecord::Expression() const {
    if (field) return &field->keyList;
    return side ? &side->keyExpression : nullptr;
}

JoinKeyRecord JoinSideIndexRecord(DocumentRecord* doc, JoinSide* side) {
    JoinKeyRecord key;
    if (!doc || !side) return key;
    // The join whose side this is tells how many fields the side pairs.
    const JoinRecord* join = doc->joins;
    // Sides are compared by address: a copy of a side matches no join and ends up with its own key
    // expression.
    for (uint16_t n = 1; join && n <= doc->joinCount; join = join->next, ++n)
        if (&join->sideA == side || &join->sideB == side) break;
    if (join && join->pairCount == 1 && side->fieldIds) key.field = schema::FldGetById(doc, side->fieldIds[0]);
    if (!key.field) key.side = side;
    return key;
}

JoinKeyRecord JoinSideKeyRecord(DocumentRecord* doc, uint16_t a, uint16_t b) {
    JoinSide* side = nullptr;
    if (!DocFindJoin(doc, a, b, nullptr, &side, nullptr)) return {};
    return JoinSideIndexRecord(doc, side);
}

void JoinFreeKeyExpressions(const DocumentRecord* doc, uint16_t n) {
    if (JoinRecord* join = DocGetJoin(doc, n)) joins::JoinFreeKeyExpressions(join);
}

}  // namespace docopen
