// Internal: byte-range locks as seen by reads and writes of other handles.
#pragma once

#include <cstdint>

namespace platform::detail {

// True when another handle (of any process) holds a lock over part of the
// range: reads and writes there fail as they do under the desktop's locks.
bool RangeLockedByOther(int fd, uint64_t offset, uint64_t length);

}  // namespace platform::detail
