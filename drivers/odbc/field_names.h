// Checks of field and table names against what a data source accepts.
#pragma once

#include <string>
#include <vector>

#include "driver_interface.h"

namespace lqodbc {

inline constexpr int kTableNameKind = 65535;

// The naming values of a data-source type.
struct NamingValues {
    std::string quote;
    int identifierCase = 3;        // 1 upper, 2 lower, 3 sensitive, 4 mixed
    int quotedIdentifierCase = 3;
    std::string separator;
    int maxQualifier = 32, maxOwner = 32, maxTable = 260, maxColumn = 32;
    bool fileBased = false;        // table names are file names
    bool groupware = false;
    bool dotSeparates = false;     // naming flag 2 of the connection
    bool hasBit = true, hasDate = true, hasTime = true, hasNumeric = true;
};

bool IsReservedWord(const std::string& word);

// Checks `name` as a field name (kind = value type 0..6) or a table name
// (kTableNameKind) and adjusts its case. Returns 0 or the status of the
// rule it breaks.
int CheckName(const NamingValues& n, const std::vector<std::string>& keywords, std::string& name, int kind,
              const FieldDescriptor* field);

}  // namespace lqodbc
