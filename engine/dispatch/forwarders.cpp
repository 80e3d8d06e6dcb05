// The X operations that only find the driver's slot and call it.
#include "slot_call.h"

using namespace qengine;

namespace {

// The slot is looked up once and reused for each attempt; an empty one returns kEngineNotSupported
// before the handle's table name is read.
template <typename Call>
int RetryOnHandle(TableHandle* h, int slot, Call call) {
    DriverSlot fn = HandleSlot(h, slot);
    if (!fn) return kEngineNotSupported;
    return WithLockRetry(h->tableName, [&] { return call(fn); }, [] {});
}

}  // namespace

// No comma is written before the QENGINE_PARAMS_ and QENGINE_ARGS_ macros, so they must bring the
// leading one themselves.
#define QENGINE_DEFINE_HANDLE_RETRY(name, slot, arity)                              \
    VLMR_EXPORT int name(TableHandle* h QENGINE_PARAMS_##arity) {                   \
        return RetryOnHandle(h, slot,                                               \
                             [&](DriverSlot fn) { return CallSlot(fn, h QENGINE_ARGS_##arity); }); \
    }
#define QENGINE_DEFINE_HANDLE_PLAIN(name, slot, arity)                              \
    VLMR_EXPORT int name(TableHandle* h QENGINE_PARAMS_##arity) {                   \
        DriverSlot fn = HandleSlot(h, slot);                                        \
        return fn ? CallSlot(fn, h QENGINE_ARGS_##arity) : kEngineNotSupported;     \
    }
// The type index serves only to find the slot; the driver receives just the caller's words.
#define QENGINE_DEFINE_TYPE_PLAIN(name, slot, arity)                                \
    VLMR_EXPORT int name(int typeIndex QENGINE_PARAMS_##arity) {                    \
        int status;                                                                 \
        DriverSlot fn = TypeSlot(typeIndex, slot, &status);                         \
        if (!fn) return status;                                                     \
        return CallSlot(fn QENGINE_ARGS_##arity);                                   \
    }
// The type code is read after TypeSlot has returned a function, so a failed lookup never indexes
// the types.
#define QENGINE_DEFINE_TYPE_CODE(name, slot, arity)                                 \
    VLMR_EXPORT int name(int typeIndex QENGINE_PARAMS_##arity) {                    \
        int status;                                                                 \
        DriverSlot fn = TypeSlot(typeIndex, slot, &status);                         \
        if (!fn) return status;                                                     \
        const SlotWord code = Engine().types[typeIndex].typeCode;                   \
        return CallSlot(fn, code QENGINE_ARGS_##arity);                             \
    }

// The lists supply name, slot and arity for each operation; the arity sets how many extra words
// reach the driver.
QENGINE_HANDLE_RETRY_OPS(QENGINE_DEFINE_HANDLE_RETRY)
QENGINE_HANDLE_PLAIN_OPS(QENGINE_DEFINE_HANDLE_PLAIN)
QENGINE_TYPE_PLAIN_OPS(QENGINE_DEFINE_TYPE_PLAIN)
QENGINE_TYPE_CODE_OPS(QENGINE_DEFINE_TYPE_CODE)

VLMR_EXPORT int XAlterTable(TableHandle** handleVar, SlotWord a1, SlotWord a2) {
    // The driver is given the variable and not just the handle, so it can put another handle there
    // for the caller.
    TableHandle* h = handleVar ? *handleVar : nullptr;
    DriverSlot fn = HandleSlot(h, kSlotAlterTable);
    if (!fn) return kEngineNotSupported;
    return WithLockRetry(h->tableName, [&] { return CallSlot(fn, handleVar, a1, a2); }, [] {});
}

// While the host's flag is set, kEngineLocked goes straight back to the caller and no question is
// asked. The flag's address is fetched once and may be null, but its value is read anew after each
// locked attempt.
VLMR_EXPORT int XIndex(TableHandle* h, SlotWord a1, SlotWord a2, SlotWord a3, SlotWord a4) {
    DriverSlot fn = HandleSlot(h, kSlotIndex);
    if (!fn) return kEngineNotSupported;
    const int* building = Engine().host.indexBuildFlag;
    for (;;) {
        const int r = CallSlot(fn, h, a1, a2, a3, a4);
        // Restored after every attempt, whatever its result, so a different wait limit in force
        // during one call does not carry over to the next.
        g_lockWaitLimitMs = kLockWaitLimitMs;
        if (r != kEngineLocked || (building && *building)) return r;
        if (!AskRetryLocked(h->tableName)) return kEngineCancelled;
    }
}

VLMR_EXPORT int XReadRecGetListItem(TableHandle* h, SlotWord a1, SlotWord a2, SlotWord a3, SlotWord a4) {
    DriverSlot fn = HandleSlot(h, kSlotReadRecGetListItem);
    if (!fn) return kEngineNotSupported;
    // Only the low 16 bits of a2 and a3 are passed on: 0x12345 arrives as 0x2345.
    return CallSlot(fn, h, a1, static_cast<SlotWord>(a2 & 0xffff), static_cast<SlotWord>(a3 & 0xffff), a4);
}

VLMR_EXPORT int XDBLogin(int typeIndex, SlotWord a1, SlotWord a2, SlotWord a3, SlotWord a4, SlotWord a5) {
    int status;
    DriverSlot fn = TypeSlot(typeIndex, kSlotDBLogin, &status);
    if (!fn) return status;
    DataSourceTypeRecord* type = &Engine().types[typeIndex];
    // The driver gets a pointer to the live type record, not a copy, so what it writes there stays
    // in the engine's table.
    return CallSlot(fn, static_cast<SlotWord>(type->typeCode), a1, a2, a3, a4, a5, type, EngineModule());
}

VLMR_EXPORT int XConfigure(int typeIndex, SlotWord a1, SlotWord a2) {
    int status;
    DriverSlot fn = TypeSlot(typeIndex, kSlotConfigure, &status);
    if (!fn) return status;
    // The module comes before the caller's words here, whereas XDBLogin passes it last.
    return CallSlot(fn, static_cast<SlotWord>(Engine().types[typeIndex].typeCode), EngineModule(), a1, a2);
}

VLMR_EXPORT int XGetServers(int typeIndex, SlotWord a1, SlotWord a2) {
    int status;
    DriverSlot fn = TypeSlot(typeIndex, kSlotGetServers, &status);
    if (!fn) return status;
    return CallSlot(fn, static_cast<SlotWord>(Engine().types[typeIndex].typeCode), EngineModule(), a1, a2);
}
