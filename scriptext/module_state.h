// The module-wide state of qsxdata: the engine instance, the query engine's
// data-source types with copies of their display names, the help-file text,
// the string and editor libraries, and the list of live result sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver_interface.h"
#include "platform/win_module.h"
#include "qsx_extension.h"

namespace qsxdata {

class ResultSet;

struct ModuleState {
    qsx::QsxEngine* engine = nullptr;
    DataSourceTypeRecord* types = nullptr;
    uint32_t typeCount = 0;
    std::vector<std::string> typeNames;  // display names, at most kTypeNameLimit characters
};

inline constexpr size_t kTypeNameLimit = 299;
inline constexpr size_t kHelpFileLimit = 39;
inline constexpr uint32_t kMaxTypes = 50;

struct ModuleGlobals {
    ModuleState* state = nullptr;
    char helpFile[kHelpFileLimit + 1] = {};
    HMODULE strings = nullptr;
    HMODULE editor = nullptr;
    ResultSet* liveResultSets = nullptr;
};

ModuleGlobals& Module();

// The engine of the loaded module; null before load.
inline qsx::QsxEngine* Engine() { return Module().state ? Module().state->engine : nullptr; }

// The type whose display name matches (any case), -1 when none does.
int TypeIndexByName(const std::string& name);
// The first type with the type code; false when none has it.
bool TypeIndexByCode(uint32_t typeCode, int* index);
const DataSourceTypeRecord* TypeAt(int index);

// The text of a string-library message, empty when the library has none.
std::string LibraryText(uint32_t messageNumber);

}  // namespace qsxdata
