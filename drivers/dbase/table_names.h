// Table file names: extensions of companion files and the same-file test.
#pragma once

#include <string>

namespace lqdbf {

// `name` with its extension replaced (or appended); `extension` has its dot.
// A name that already ends in `extension` (in any case) is kept as typed.
std::string WithExtension(const std::string& name, const char* extension);

// The memo file beside a table: its extension letters take the case of the
// table's own extension letters, as other dBASE programs look for it
// ("OUT.DBF" goes with "OUT.DBT", "out.dbf" with "out.dbt").
std::string CompanionName(const std::string& tableName, const char* extension);

// The name made a full path and cut at the last dot of its file-name part,
// for comparing two names of one table.
std::string TableIdentity(const char* name);
bool SameTableName(const char* a, const char* b);

// File name without folder and extension.
std::string BaseName(const char* name);

bool FileExists(const std::string& name);

}  // namespace lqdbf
