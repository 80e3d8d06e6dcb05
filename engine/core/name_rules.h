// Rules for table and field names typed by the user.
#pragma once

namespace qengine {

inline constexpr int kFieldNameLimit = 32;
inline constexpr int kTableNameLimit = 260;

// 0, or -5011 (empty), -5012 (too long), -5013 (unbalanced quote), -5014
// (forbidden character). A name in double quotes is checked without them.
int CheckName(const char* name, bool isField);

}  // namespace qengine
