// The instance service "QSI " that the instance library's entry "QSI" makes:
// counted like every registered service, and the factory of engine
// instances. The instances it made end with its last reference.
#pragma once

#include <cstdint>

#include "engine_instance.h"
#include "qvs_services.h"

extern "C" {

struct QsiService {
    QvsComponentService base;  // first: the registry keeps it as a QvsComponentService
    // Makes an engine instance for the application and writes it to
    // *instance; 0, or a status whose low 16 bits are not 0.
    uint32_t (*create)(QsiService* self, const char* application, const char* documentClass,
                       scriptengine::InstanceHost* callback, const char* language, uint32_t a, uint32_t b,
                       uint32_t c, scriptengine::EngineInstance** instance, QvsManager* manager, uint32_t d);
};

// The library's entry "QSI": (the manager's context, 2, the same context, 0).
using QsiEntryFn = QsiService* (*)(void* context, uint32_t version, void* sameContext, uintptr_t reserved);

}  // extern "C"

namespace scriptengine {
constexpr uint32_t kQsiVersion = 2;
}  // namespace scriptengine
