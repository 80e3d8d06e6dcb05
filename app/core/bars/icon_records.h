// The icon records of the language bundle (resource 26991): which icons
// form radio groups, which toggle, latch (a second face, id + 30) or stay
// sticky, which mirror another icon (a twin) and which show a check state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/win_types.h"

namespace app {

inline constexpr int kIconGroups = 28;
inline constexpr int kLatchedFaceOffset = 30;

struct IconRecord {
    uint16_t id = 0;
    int32_t groupDefault = 0;
    int32_t toggle = 0;
    int32_t sticky = 0;
    int32_t latchable = 0;
    int32_t latched = 0;  // run-time state
    uint16_t twin = 0;
    uint16_t group = 0;
    uint16_t checked = 0;
};
inline constexpr size_t kIconRecordSize = 28;

// The records of the resource's bytes, without the end entry (id 0).
// False, with `out` empty, when there is no end entry within `size` or a
// group is 28 or more.
bool ParseIconRecords(const uint8_t* data, size_t size, std::vector<IconRecord>& out);

// A writable copy of the records with their lookup by id.
class IconRecordTable {
public:
    explicit IconRecordTable(std::vector<IconRecord> records);
    // The record of `id`, else of id - 30 (a latched face); of a twin pair
    // the record with the higher id. Null when none.
    IconRecord* Find(int id);
    int Group(int id);
    std::vector<IconRecord>& Records() { return records_; }

private:
    std::vector<IconRecord> records_;
    std::map<uint16_t, size_t> byId_;
};

}  // namespace app
