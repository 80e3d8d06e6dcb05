/*
 * Keeps the class procedures in one process-wide table and answers the engine's library callbacks
 * from it. Entries 1 to 47 start as the refusing procedure, SetScriptClassProc replaces them one
 * at a time, and ScrGetClassProc hands out whatever an entry holds when asked. A procedure must
 * therefore be installed before the engine asks for it, since a pointer already given out does not
 * follow later changes to the table.
 */
#include "script_class_procs.h"

#include <array>
#include <cstdint>

#include "script_classes.h"

namespace app::script {

namespace {
constexpr uint32_t kStatusCannotCreate = 429;

std::array<ScriptClassProc, kClassProcCount> MakeTable() {
    std::array<ScriptClassProc, kClassProcCount> table{};
    // The loop stops at 47 entries, so the 48th keeps the null of the value-initialised array.
    for (int i = 0; i < kScriptClassCount; ++i) table[i] = &ScrUnavailableClassProc;
    return table;
}

std::array<ScriptClassProc, kClassProcCount>& Table() {
    static std::array<ScriptClassProc, kClassProcCount> table = MakeTable();
    return table;
}
}  // namespace

const std::array<ScriptClassProc, kClassProcCount>& ScrClassProcTable() { return Table(); }

bool SetScriptClassProc(int classNumber, ScriptClassProc proc) {
    if (classNumber < 1 || classNumber > kScriptClassCount || !proc) return false;
    Table()[classNumber - 1] = proc;
    return true;
}

uint32_t ScrUnavailableClassProc(void*, uint32_t, void*, void*) { return kStatusCannotCreate; }

void ScrBindLibraryCallbacks(QvsService* libraries) {
    // One missing setter leaves the service untouched rather than half bound.
    if (!libraries || !libraries->setLoad || !libraries->setFree || !libraries->setGetProc) return;
    libraries->setLoad(libraries, &ScrHostLoadCallback);
    libraries->setFree(libraries, &ScrFreeLibraryCallback);
    libraries->setGetProc(libraries, &ScrGetClassProc);
}

extern "C" {

void* ScrHostLoadCallback(const char* module, uintptr_t a, uintptr_t b, void* loader, uintptr_t c) {
    auto* record = static_cast<QvsLoader*>(loader);
    if (!record) return nullptr;
    if (IsHostModuleName(module))
        return record->hostModule ? record->hostModule(record, 0, kQvsHostKey, kQvsClassProcRequest, 1, c) : nullptr;
    return record->load ? record->load(record, module, a, b, 1, c, 1) : nullptr;
}

void ScrFreeLibraryCallback(uintptr_t, uintptr_t, uintptr_t) {}

void* ScrGetClassProc(uintptr_t, uint32_t request, uintptr_t, uint32_t index, uintptr_t) {
    // The high half of the index is ignored: 0x10003 gives 3, which reads entry 2 of the table.
    const uint32_t number = index & 0xFFFF;
    if (request != kQvsClassProcRequest || number < 1 || number > kClassProcCount) return nullptr;
    return reinterpret_cast<void*>(ScrClassProcTable()[number - 1]);
}

}  // extern "C"

}  // namespace app::script
