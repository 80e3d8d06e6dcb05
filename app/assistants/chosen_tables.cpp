#include "chosen_tables.h"

#include "document_records.h"
#include "joins.h"

void AsstClearTableJoins(DocumentRecord* scratch, uint16_t tableId) {
    if (!scratch) return;
    for (uint16_t n = 1; n <= scratch->joinCount; ++n) {
        joins::JoinInfo info{};
        if (joins::JoinGetInfo(scratch, n, &info) != 0) continue;
        if (info.tableA != tableId && info.tableB != tableId) continue;
        const uint32_t pairs = joins::JoinFieldCount(scratch, n);
        for (uint32_t i = 1; i <= pairs && i <= 0xFFFF; ++i)
            joins::JoinClearFieldPair(scratch, n, static_cast<uint16_t>(i));
    }
}
