// Table locks by name: a lock on a member file of a table that need not be
// open (a source being copied, an index file being rebuilt), kept as a table
// entry under the member's extension in the table's lock file.
#pragma once

#include <string>

namespace lqpdx {

// action 1 place, 2 release; kind 1, 2, 4 or 8 (-4 otherwise); -12 without
// a login. 0, a conflict status with the owner's name, -28 (already held),
// -5 (nothing to release) or a lock-file status.
int PxLockByName(const std::string& filePath, int action, int kind, char* owner);
// The same for the member file of `tablePath` with extension `ext` ("DB",
// "PX", "X02" ...); -28 without a login.
int PxLockMemberFile(const std::string& tablePath, const std::string& ext, int action, int kind, char* owner);

}  // namespace lqpdx
