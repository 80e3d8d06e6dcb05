/*
 * Holds the one DriverState the driver's functions share, created on first use, and reads texts
 * from its two language modules; a missing module or string gives an empty text.
 */
#include "odbc_driver.h"

#include "platform/win_resources.h"

namespace lqodbc {

DriverState& Driver() {
    static DriverState state;
    return state;
}

namespace {

std::string LoadText(HMODULE module, unsigned id) {
    if (!module) return {};
    char buffer[512];
    const int n = LoadStringA(module, id, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace

std::string OwnString(unsigned id) { return LoadText(Driver().language, id); }
std::string EngineString(unsigned id) { return LoadText(Driver().engineLanguage, id); }

}  // namespace lqodbc
