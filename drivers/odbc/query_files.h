// Saved query files (.QRY): the data-source type, the connection and the
// user, then a SELECT over chosen fields that the engine opens again later.
#pragma once

#include <cstdint>
#include <string>

#include "odbc_driver.h"

struct ExpressionList;

namespace lqodbc {

inline constexpr int kErrFileCreate = -5;
inline constexpr int kErrShortWrite = -5513;
inline constexpr uint32_t kMaxQuerySortParts = 16;

// The path with its last part's extension replaced by ".QRY" (appended when
// that part has none; a dot in a folder name is no extension).
std::string QueryFileName(const std::string& path);

// The whole file text, or a status (-7051, -2008, -2003, a translation's).
int QueryFileText(const OdbcTableRecord& t, const ExpressionList* conditions, const ExpressionList* sort,
                  const uint32_t* fields, uint32_t fieldCount, std::string& out);

}  // namespace lqodbc
