// The join matrix and the walk over a view's join tree.
#include "joins.h"
#include "qengine.h"
#include "schema.h"

namespace joins {

namespace {

bool UsablePair(const JoinRecord* join, uint16_t tableCount) {
    const uint16_t a = join->sideA.tableId;
    const uint16_t b = join->sideB.tableId;
    return a >= 1 && a <= tableCount && b >= 1 && b <= tableCount && a != b;
}

bool HasFullPair(const JoinRecord* join) {
    for (uint16_t i = 0; i < join->pairCount; ++i) {
        if (join->sideA.fieldIds[i] != kNoFieldId && join->sideB.fieldIds[i] != kNoFieldId) return true;
    }
    return false;
}

// Fills empty entries of row `to` from row `from` (the other end of a
// join): k is reached from `to` the way it is reached from `from`.
uint32_t Extend(uint16_t* m, uint16_t n, uint16_t to, uint16_t from, uint16_t k, uint32_t budget) {
    uint16_t& target = m[(to - 1) * n + (k - 1)];
    const uint16_t source = m[(from - 1) * n + (k - 1)];
    if (budget == 0 || target != 0 || k == to || source == 0) return 0;
    target = source;
    return 1;
}

}  // namespace

int JoinBuildMatrix(DocumentRecord* doc) {
    if (!doc) return 0;
    schema::DocHeapFree(doc->joinMatrix);
    doc->joinMatrix = nullptr;
    const uint16_t n = doc->tableCount;
    if (n < 2) return 1;
    auto* m = static_cast<uint16_t*>(SubAlloc(schema::kZeroFill, uint32_t{n} * n * sizeof(uint16_t), doc->segment));
    if (!m) return 0;
    for (JoinRecord* join = doc->joins; join; join = join->next) {
        if (!HasFullPair(join)) {
            join->sideA.tableId = kTableUnused;
            join->sideB.tableId = kTableUnused;
            continue;
        }
        // A join naming a table the document does not have is ignored.
        if (!UsablePair(join, n)) continue;
        const uint16_t a = join->sideA.tableId;
        const uint16_t b = join->sideB.tableId;
        m[(a - 1) * n + (b - 1)] = a;
        m[(b - 1) * n + (a - 1)] = b;
    }
    // Indirect entries of a tree over n tables: the most any graph needs.
    uint32_t budget = uint32_t{n - 1u} * (n - 2u);
    while (budget != 0) {
        uint32_t set = 0;
        for (const JoinRecord* join = doc->joins; join && budget != 0; join = join->next) {
            if (!UsablePair(join, n)) continue;
            const uint16_t a = join->sideA.tableId;
            const uint16_t b = join->sideB.tableId;
            for (uint16_t k = 1; k <= n && budget != 0; ++k) {
                uint32_t step = Extend(m, n, a, b, k, budget);
                if (step == 0) step = Extend(m, n, b, a, k, budget);
                budget -= step;
                set += step;
            }
        }
        if (set == 0) break;
    }
    doc->joinMatrix = m;
    return 1;
}

uint16_t DocGetJoinEntry(const DocumentRecord* doc, uint16_t a, uint16_t b) {
    if (!doc || !doc->joinMatrix || b == 0 || b > 255) return 0;
    const uint16_t n = doc->tableCount;
    if (a == 0 || a > n || b > n) return 0;
    return doc->joinMatrix[(a - 1) * n + (b - 1)];
}

bool JoinPathPasses(const DocumentRecord* doc, uint16_t root, uint16_t a, uint16_t b) {
    uint16_t current = b;
    // A path visits each table at most once; a damaged matrix cannot loop.
    for (uint16_t steps = 0; doc && steps <= doc->tableCount; ++steps) {
        current = DocGetJoinEntry(doc, root, current);
        if (current == 0) return false;
        if (current == a) return true;
        if (current == root) return false;
    }
    return false;
}

namespace {

int Walk(const DocumentRecord* doc, uint16_t mainTable, uint16_t a, uint16_t b, JoinTreeVisitor visit, void* user,
         uint16_t depth) {
    int result = visit(a, b, user);
    if (result == 0 || !doc->joinMatrix || depth >= doc->tableCount) return result;
    for (uint16_t c = 1; c <= doc->tableCount; ++c) {
        if (c == mainTable || DocGetJoinEntry(doc, mainTable, c) != a) continue;
        result = Walk(doc, mainTable, c, a, visit, user, static_cast<uint16_t>(depth + 1));
        if (result == 0) return 0;
    }
    return result;
}

}  // namespace

int JoinWalkTree(const DocumentRecord* doc, uint16_t mainTable, uint16_t a, uint16_t b, JoinTreeVisitor visit,
                 void* user) {
    if (!doc || !visit) return 0;
    return Walk(doc, mainTable, a, b, visit, user, 0);
}

}  // namespace joins
