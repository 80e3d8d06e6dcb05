/*
 * Decides whether a typed table or field name may be used and returns zero or the first error
 * found, holding quoted names to fewer character rules than bare ones.
 */
#include "name_rules.h"

#include <cstring>

#include "engine_errors.h"

namespace qengine {

int CheckName(const char* name, bool isField) {
    const size_t limit = isField ? kFieldNameLimit : kTableNameLimit;
    const size_t len = std::strlen(name);
    if (len > 0 && name[0] == '"') {
        if (len < 2 || name[len - 1] != '"') return kEngineUnbalancedQuote;
        const size_t inner = len - 2;
        if (inner == 0) return kEngineEmptyName;
        if (inner > limit) return kEngineNameTooLong;
        if (std::memchr(name + 1, '"', inner)) return kEngineForbiddenCharacter;
        return 0;
    }
    if (len > limit) return kEngineNameTooLong;
    if (len == 0) return kEngineEmptyName;
    // Only a bare field name is refused a full stop; a table name such as data.dbf passes.
    const char* forbidden = isField ? "'<>=+-/*(),\t\"." : "'<>=+-/*(),\t\"";
    if (std::strpbrk(name, forbidden)) return kEngineForbiddenCharacter;
    return 0;
}

}  // namespace qengine
