// The product's 47 script classes as the engine is told of them: number,
// name, base class, kind word, the flags word at offset 40 of a descriptor,
// help context number; the identifiers objects carry; the order in which
// the classes are registered.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace app::script {

constexpr int kScriptClassCount = 47;

// Numbers of the classes the object model names in its code.
enum ScriptClassNumber : int {
    kClassWindow = 1,
    kClassAppWindow = 3,
    kClassView = 4,
    kClassDisplay = 5,
    kClassPanel = 21,
    kClassApplication = 26,
    kClassDocument = 27,
};

struct ScriptClassInfo {
    uint16_t number;  // 1 to 47
    const char* name;
    uint16_t base;    // 0: none
    uint16_t kind;    // 2 most classes, 1 collections, 0 plain value classes
    uint32_t flags40; // 0x801 for the collections and the style value classes
    uint32_t help;    // 62000 to 62049
};

// Indexed by class number - 1.
const std::array<ScriptClassInfo, kScriptClassCount>& ScriptClasses();
// The class of that number, or null outside 1 to 47.
const ScriptClassInfo* ScriptClassByNumber(int number);

// The order the engine is told of the classes (a base before its classes).
const std::array<uint16_t, kScriptClassCount>& ScriptClassRegistrationOrder();

// Registers every class in order with `registerOne`; stops at the first
// status whose low 16 bits are not 0 and answers it, else 0.
uint32_t RegisterScriptClasses(const std::function<uint32_t(const ScriptClassInfo&)>& registerOne);

// A 16-byte class identifier. The 47 share their last 12 bytes; the first
// word of class c is class 1's plus c - 1, but class 47 skips one value
// (class 1's plus 46 is the family identifier, used by no class).
struct ScriptClassId {
    uint32_t first;
    uint8_t rest[12];
};
// Entry 0 is the all-zero identifier; entry c that of class c.
const std::array<const ScriptClassId*, kScriptClassCount + 1>& ScrClassIdTable();
ScriptClassId ScriptClassFamilyId();
// The class number whose identifier equals `id`, or 0 (also for the zero
// identifier and the family identifier).
int ScriptClassOfId(const ScriptClassId& id);

// Whether the engine names the program itself as a module ("vellomar.exe"
// in any case).
bool IsHostModuleName(const char* name);

}  // namespace app::script
