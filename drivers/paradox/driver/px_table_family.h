// The files of a table family beside its table file.
#pragma once

#include <string>

namespace lqpdx {

// Deletes the members that belong to the table itself (primary and
// secondary indexes, memo file of the given memo mode, companion file),
// not the table file and not what other programs keep beside it.
void PxDeleteOwnMembers(const std::string& tablePath, int memoMode);

}  // namespace lqpdx
