// The memo file beside a table: creation now; reading and writing values
// come with memo support.
#pragma once

#include <cstdint>
#include <string>

namespace lqdbf {

// Creates the empty memo file of a new table (".fpt" for FoxPro, else ".dbt").
// 0, or -1011 when it exists already or cannot be written.
int CreateMemoFile(const std::string& tableName, uint32_t typeCode);

}  // namespace lqdbf
