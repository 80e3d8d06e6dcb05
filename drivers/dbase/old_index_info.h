// What a new own index file carries over from the older forms of index
// information: a version-1 own index file or an .INF file with its .Ixx files.
#pragma once

#include <cstdint>
#include <vector>

#include "dbf_table.h"
#include "own_index_layout.h"

namespace lqdbf {

struct OldIndexInfo {
    std::vector<SequenceEntry> sequences;   // per current field; field 0xFFFF = none
    bool ansi = false;
    bool passwordsFound = false;
    uint8_t readOnlyPassword[17] = {};
    uint8_t password[17] = {};
};

// 0 (possibly with nothing found), -5006 when old information exists but the
// table was not opened with the conversion flag, -1000.
int didxReadOldInfo(DbfTable* t, OldIndexInfo* out);

}  // namespace lqdbf
