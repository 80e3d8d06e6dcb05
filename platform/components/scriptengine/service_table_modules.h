// Extension modules that speak the numbered-service interface of
// qsx_extension.h (entry point "QsxEntryPoint", message procedure, class
// procedures by name) instead of this engine's own message procedure.
//
// The service manager binds such a module to a record of its own: the
// message procedure it hands out for the module gives the module, at
// message 2, a service table over the engine instance (strings, constants,
// classes, arrays of strings, dates, raised errors). The module's classes,
// which it numbers from 1, are registered under engine class numbers of
// the binding's own range above the program's classes, with the object
// types of their member tables moved into that range; the engine reaches
// them through the binding's class procedures.
#pragma once

#include <cstdint>
#include <string>

#include "class_messages.h"
#include "platform/win_module.h"

namespace scriptengine {

// (message, instance, module) -> status, as QVSQSXGetMsgProc hands it out.
using BoundModuleProc = uint32_t (*)(uint32_t message, void* instance, void* module);

constexpr uint32_t kBoundClassBase = 64;   // the first binding's class numbers follow this
constexpr uint32_t kBoundClassSpan = 16;   // class numbers a module may use, 1 to 15
constexpr int kBoundModuleLimit = 4;

// The message procedure bound to a library of that interface, known by its
// base name; null for a library that is not one (no entry point, another
// version, a refused version check) or when every binding is taken.
BoundModuleProc BindServiceTableModule(HMODULE library, const std::string& baseName);

// The class procedure of an engine class number that the bound module of
// that name registered; null otherwise.
ScrClassProc BoundClassProcedure(const char* module, uint32_t classNumber);

}  // namespace scriptengine
