// A fast forward scan over the table file in large chunks that skips
// deleted records; the index build reads the table with it.
#pragma once

#include <cstdint>
#include <vector>

#include "dbf_table.h"

namespace lqdbf {

struct DirectState {
    uint32_t recordCount = 0;
    uint32_t taken = 0;               // records read into the buffer so far
    std::vector<uint8_t> buffer;
    uint16_t recordLength = 0;
    uint16_t headerLength = 0;
    uint16_t inBuffer = 0;
    uint16_t capacity = 0;            // records per chunk: 65535 / record length
    uint16_t next = 0;
};

// 0, -5 (header unreadable), -3, -1000.
int DirectInitState(DbfTable* t, DirectState* s);
// 0 with *record pointing at the next live record (null at the end) and *n its number.
int DirectNext(DbfTable* t, DirectState* s, const uint8_t** record, uint32_t* n);

}  // namespace lqdbf
