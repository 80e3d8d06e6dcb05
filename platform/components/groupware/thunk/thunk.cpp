// The thunk library: its one entry finds the client library already loaded in
// the process and lets it fill the caller's procedure table. Without a loaded
// client it fails, as it cannot work alone.
#include <dlfcn.h>

#include <cstdint>

#include "platform/vorlo_client.h"
#include "platform/win_types.h"

extern "C" PLATFORM_API int GetVorloProcsInternal(vorlo::ProcedureTable* table) {
    if (!table) return -1;
    void* client = dlopen("nvorlo.so", RTLD_NOW | RTLD_NOLOAD);
    if (!client) return -1;
    using FillFn = int (*)(vorlo::ProcedureTable*);
    auto fill = reinterpret_cast<FillFn>(dlsym(client, "VorloFillProcedureTable"));
    const int r = fill ? fill(table) : -1;
    // Entry 0 tells the client's version to those who serve documents to
    // its document-exchange side: 2 for this client.
    if (r == 0) table->entries[0] = reinterpret_cast<vorlo::Procedure>(uintptr_t{2});
    dlclose(client);
    return r;
}
