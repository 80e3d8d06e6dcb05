// The catalogue's cache of listed server and category names.
#pragma once

#include <string>
#include <vector>

#include "odbc_types.h"

namespace lqodbc {

// False when the name was cached for the type already.
bool CacheServer(int typeCode, const std::string& name);
std::vector<std::string> CachedServers(int typeCode);
void CacheCategory(const OdbcConnection* c, const std::string& name);
std::vector<std::string> CachedCategories(const OdbcConnection* c);

}  // namespace lqodbc
