// The thunk library: its one entry finds the client library already loaded in
// the process and lets it fill the caller's procedure table. Without a loaded
// client it fails, as it cannot work alone.
#include <dlfcn.h>

#include "platform/vorlo_client.h"
#include "platform/win_types.h"

extern "C" PLATFORM_API int GetVorloProcsInternal(vorlo::ProcedureTable* table) {
    if (!table) return -1;
    void* client = dlopen("nvorlo.so", RTLD_NOW | RTLD_NOLOAD);
    if (!client) return -1;
    using FillFn = int (*)(vorlo::ProcedureTable*);
    auto fill = reinterpret_cast<FillFn>(dlsym(client, "VorloFillProcedureTable"));
    const int r = fill ? fill(table) : -1;
    dlclose(client);
    return r;
}
