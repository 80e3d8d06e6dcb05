// Joins of a document by number and by the two tables they link.
#pragma once

#include <cstdint>

#include "document_records.h"

namespace docopen {

// The n-th join (from 1) of the document's join list; null for 0 or past
// the count.
JoinRecord* DocGetJoin(const DocumentRecord* doc, uint16_t n);
// The number of the join between tables a and b in either direction, 0
// when none.
uint16_t TblFindLinkIndex(const DocumentRecord* doc, uint16_t a, uint16_t b);
// The join between a and b with a's side and the other side; 1 when found,
// 0 (outs null) otherwise.
int DocFindJoin(const DocumentRecord* doc, uint16_t a, uint16_t b, JoinRecord** join, JoinSide** sideOfA,
                JoinSide** otherSide);

// Where the key of one side of a join is kept: a single-field side uses
// its field's key cache (its index definition), a side of several fields
// its own key expression. Exactly one of the two is set; both are null
// when there is no such side.
struct JoinKeyRecord {
    FieldRecord* field = nullptr;
    JoinSide* side = nullptr;
    ExpressionList** Expression() const;
};
// The key record of table a's side of the join between a and b.
JoinKeyRecord JoinSideKeyRecord(DocumentRecord* doc, uint16_t a, uint16_t b);
// The key record of a given side of one of the document's joins.
JoinKeyRecord JoinSideIndexRecord(DocumentRecord* doc, JoinSide* side);

// Deletes the key expression lists of both sides of join n (nothing for a
// number that names no join).
void JoinFreeKeyExpressions(const DocumentRecord* doc, uint16_t n);

}  // namespace docopen
