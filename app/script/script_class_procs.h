// How the engine reaches the program's class procedures: the table of 48
// procedures by class number, and the three library callbacks of the
// engine's "DLIB" service (load the host module, free, give procedure n of
// request 1034).
#pragma once

#include <array>
#include <cstdint>

#include "class_messages.h"
#include "qvs_services.h"

namespace app::script {

// A class procedure: (engine context, class message, instance slot,
// argument block); the low 16 bits of the result are the status.
using ScriptClassProc = scriptengine::ScrClassProc;

constexpr int kClassProcCount = 48;  // the 48th is empty

// Indexed by class number - 1.
const std::array<ScriptClassProc, kClassProcCount>& ScrClassProcTable();
// The object model installs its class procedures here (number 1 to 47);
// false for any other number.
bool SetScriptClassProc(int classNumber, ScriptClassProc proc);
// What a class answers until its procedure is installed: status 429 (the
// object cannot be made or reached) for every message.
uint32_t ScrUnavailableClassProc(void* context, uint32_t message, void* slot, void* block);

// Gives the "DLIB" service its callbacks in the order load, free, get-procedure.
void ScrBindLibraryCallbacks(QvsService* libraries);

extern "C" {
// "vellomar.exe" in any case is the program itself: the loader's host
// module; any other name goes to the loader's ordinary load.
void* ScrHostLoadCallback(const char* module, uintptr_t a, uintptr_t b, void* loader, uintptr_t c);
void ScrFreeLibraryCallback(uintptr_t a, uintptr_t b, uintptr_t c);
// Request 1034 with an index whose low 16 bits are 1 to 48: the table's
// entry (null for 48); anything else: null.
void* ScrGetClassProc(uintptr_t a, uint32_t request, uintptr_t b, uint32_t index, uintptr_t c);
}

}  // namespace app::script
