/*
 * Tracks which tables of a scratch document take part in a query, holding only their ids in the
 * order chosen. An id from NewTableId counts as chosen once Add has found its record in the
 * document. Remove drops the id, empties the joins that touch the table and frees its record, and
 * Clear repeats that from the last table to the first.
 */
#include "chosen_tables.h"

#include <algorithm>

#include "document_records.h"
#include "joins.h"
#include "schema.h"
#include "table_create.h"

void AsstClearTableJoins(DocumentRecord* scratch, uint16_t tableId) {
    if (!scratch) return;
    for (uint16_t n = 1; n <= scratch->joinCount; ++n) {
        joins::JoinInfo info{};
        if (joins::JoinGetInfo(scratch, n, &info) != 0) continue;
        if (info.tableA != tableId && info.tableB != tableId) continue;
        const uint32_t pairs = joins::JoinFieldCount(scratch, n);
        // Pair numbers start at 1, and the 0xFFFF bound keeps the cast from wrapping round to 0.
        for (uint32_t i = 1; i <= pairs && i <= 0xFFFF; ++i)
            joins::JoinClearFieldPair(scratch, n, static_cast<uint16_t>(i));
    }
}

bool AsstChosenTableList::Contains(uint16_t tableId) const {
    return std::find(ids_.begin(), ids_.end(), tableId) != ids_.end();
}

bool AsstChosenTableList::Add(uint16_t tableId) {
    if (!scratch_ || Contains(tableId) || !schema::DocGetTable(scratch_, tableId)) return false;
    ids_.push_back(tableId);
    // Once table 1 has been added, only Clear lets NewTableId offer it again.
    if (tableId == 1) firstFree_ = false;
    return true;
}

bool AsstChosenTableList::Remove(uint16_t tableId) {
    const auto at = std::find(ids_.begin(), ids_.end(), tableId);
    if (at == ids_.end()) return false;
    ids_.erase(at);
    AsstClearTableJoins(scratch_, tableId);
    schema::TblFreeRecord(scratch_, schema::DocGetTable(scratch_, tableId));
    return true;
}

void AsstChosenTableList::Clear() {
    while (!ids_.empty()) Remove(ids_.back());
    firstFree_ = true;
}

uint16_t AsstChosenTableList::NewTableId() {
    if (!scratch_) return 0;
    // The records of tables taken off stay (freed in place) until the
    // document goes, so the document frees every record it ever had.
    if (firstFree_ && scratch_->tableCount >= 1) {
        firstFree_ = false;
        return 1;
    }
    return tables::TblAppendNew(scratch_);
}
