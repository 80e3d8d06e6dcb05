// The parts of a row this code reads: a table's record id and its record
// image (status byte first).
#pragma once

#include <cstdint>
#include <cstring>

#include "document_records.h"
#include "view_bind_services.h"

namespace viewbind {

inline uint32_t RowRecordId(const Row* row, uint16_t table) {
    uint32_t id = 0;
    std::memcpy(&id, reinterpret_cast<const uint8_t*>(row) + 1 + 4 * (table - 1), 4);
    return id;
}

inline uint8_t* RowImage(const DocumentRecord* doc, Row* row, uint16_t table) {
    if (!doc || table == 0 || table > doc->tableCount) return nullptr;
    const TableRecord* t = doc->tables[table - 1];
    return reinterpret_cast<uint8_t*>(row) + 1 + 4 * doc->tableCount + t->recPosOffset;
}

}  // namespace viewbind
