// A script extension module for the tests: a library that reports it was
// loaded, and that, told the instance, registers one class of its own
// (Probe, class 101) answering through its class procedure: Answer reads
// 42, Echo keeps what is written to it.
#include <array>
#include <cstdint>

#include "class_descriptor.h"
#include "class_messages.h"
#include "engine_instance.h"
#include "extension_module.h"
#include "qvs_services.h"

namespace {

using namespace scriptengine;

constexpr uint32_t kProbeClass = 101;
constexpr uint32_t kAnswer = 1, kEcho = 2;

struct Probe {
    int32_t echo = 0;
    int references = 0;
} g_probe;

const uint8_t kProbeId[16] = {0x51, 0x53, 0x58};
const std::array<const void*, kProbeClass + 1> kIdTable = [] {
    std::array<const void*, kProbeClass + 1> table{};
    table[kProbeClass] = kProbeId;
    return table;
}();

const ScrPropertyEntry kProperties[] = {{"Answer", kAnswer, kTypeLong, kDescriptorReadOnly, 0},
                                        {"Echo", kEcho, kTypeLong, 0, 0}};
const ScrClassDescriptor kProbeDescriptor{0, "Probe", kProbeClass, 0, 9, 2, 2, kProperties, 0, nullptr, 0, nullptr,
                                          0, 0, nullptr, 0};

uint32_t ProbeClassProc(void*, uint32_t message, void* slot, void* block) {
    auto** held = static_cast<void**>(slot);
    if (!held) return 0;
    switch (message) {
    case kMsgCreate: *held = &g_probe; return 0;
    case kMsgAddReference: ++g_probe.references; return 0;
    case kMsgDropReference: --g_probe.references; return 0;
    case kMsgGetProperty: {
        auto* get = static_cast<ScrPropertyBlock*>(block);
        get->record->payload.i32 = get->id == kAnswer ? 42 : g_probe.echo;
        return 0;
    }
    case kMsgSetProperty: {
        auto* set = static_cast<ScrPropertyBlock*>(block);
        if (set->id == kEcho) g_probe.echo = set->record->payload.i32;
        return 0;
    }
    default: return 0;
    }
}

}  // namespace

extern "C" {

QVS_EXPORT int QsxProbeLoaded() { return 1; }

// The references the engine holds on the probe object.
QVS_EXPORT int QsxProbeReferences() { return g_probe.references; }

QVS_EXPORT uint32_t QsxMessageProc(uint32_t message, void* instance, void*) {
    if (message != kExtensionMessageInstance || !instance) return 5;
    return static_cast<EngineInstance*>(instance)->RegisterClass("qsxprobe.qsx", kProbeClass, kIdTable.data(),
                                                                  &kProbeDescriptor);
}

QVS_EXPORT ScrClassProc QsxClassProc(uint32_t classNumber) {
    return classNumber == kProbeClass ? &ProbeClassProc : nullptr;
}

}  // extern "C"
