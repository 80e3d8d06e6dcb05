// The dBASE driver behind a narrow pipe: every slot is lqdbf's own, but its
// index searches (SearchIdx, SearchNextIdx) hand over at most three entries
// a call, as a cache in front of a slow source does. One type, "Trickle
// dBASE", over .dbf files; the tests copy this library next to lqdbf.so.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "driver_interface.h"
#include "platform/version_stamp.h"

VELLOMAR_VERSION_STAMP(9, 5, 0, 7);

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kMostPerCall = 3;

using SearchIdxFn = int (*)(TableHandle*, SlotWord, const void*, SlotWord, int32_t*, uint8_t*);
using SearchNextIdxFn = int (*)(TableHandle*, SlotWord, const void*, const void*, const uint32_t*, SlotWord, int32_t*,
                                uint8_t*);

// lqdbf.so from the folder this library lies in.
void* Dbase() {
    static void* library = [] {
        Dl_info self{};
        dladdr(reinterpret_cast<void*>(&Dbase), &self);
        std::string folder = self.dli_fname ? self.dli_fname : "";
        folder = folder.substr(0, folder.find_last_of('/') + 1);
        return dlopen((folder + "lqdbf.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    }();
    return library;
}

template <typename Fn>
Fn DbaseExport(const char* name) {
    void* library = Dbase();
    return library ? reinterpret_cast<Fn>(dlsym(library, name)) : nullptr;
}

const DriverFunctionVector* DbaseVector() {
    static const DriverFunctionVector* vector = [] {
        auto get = DbaseExport<GetFuncVecFn>("GetFuncVec");
        return get ? get() : nullptr;
    }();
    return vector;
}

int NarrowSearchIdx(TableHandle* h, SlotWord index, const void* key, SlotWord mode, int32_t* count, uint8_t* out) {
    if (count && *count > kMostPerCall) *count = kMostPerCall;
    return reinterpret_cast<SearchIdxFn>(DbaseVector()->slots[kSlotSearchIdx])(h, index, key, mode, count, out);
}

int NarrowSearchNextIdx(TableHandle* h, SlotWord index, const void* key, const void* lastKey,
                        const uint32_t* lastRecord, SlotWord mode, int32_t* count, uint8_t* out) {
    if (count && *count > kMostPerCall) *count = kMostPerCall;
    return reinterpret_cast<SearchNextIdxFn>(DbaseVector()->slots[kSlotSearchNextIdx])(h, index, key, lastKey,
                                                                                       lastRecord, mode, count, out);
}

}  // namespace

// The first of lqdbf's types (dBASE III+) under its own name; its extension
// is not "dbf", so that a look-up of the dBASE type by extension never
// finds this one.
FAKE_EXPORT int DBInfo(DataSourceTypeRecord* record, HMODULE engineLanguage, const HostCallbackTable* host,
                       int flagWord, uint32_t* number, const char* languageCode) {
    auto info = DbaseExport<DBInfoFn>("DBInfo");
    if (!info) return -1;
    uint32_t first = 1;
    const int r = info(record, engineLanguage, host, flagWord, number ? &first : nullptr, languageCode);
    if (r != 0) return r;
    if (record) {
        std::snprintf(record->displayName, sizeof record->displayName, "Trickle dBASE");
        std::snprintf(record->inlineExtension, sizeof record->inlineExtension, "trk");
        record->extensionCheck = 0;
    }
    if (number) *number = 1;
    return 0;
}

FAKE_EXPORT const DriverFunctionVector* GetFuncVec() {
    static DriverFunctionVector vector = [] {
        DriverFunctionVector v{};
        if (const DriverFunctionVector* dbase = DbaseVector()) v = *dbase;
        v.slots[kSlotSearchIdx] = reinterpret_cast<DriverSlot>(&NarrowSearchIdx);
        v.slots[kSlotSearchNextIdx] = reinterpret_cast<DriverSlot>(&NarrowSearchNextIdx);
        return v;
    }();
    return &vector;
}
