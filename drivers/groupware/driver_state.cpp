// The driver's start and end, its strings and its owner window.
#include <new>

#include "client/client_loader.h"
#include "platform/win_resources.h"
#include "vorlo_driver.h"
#include "vorlo_settings.h"
#include "vorlo_utilities.h"

namespace lqvorlo {

DriverGlobals& Globals() {
    static DriverGlobals g;
    return g;
}

std::string OwnString(unsigned id, size_t limit) {
    std::string text(limit + 1, '\0');
    const int n = LoadStringA(Globals().language, id, text.data(), static_cast<int>(limit + 1));
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

HWND OwnerWindow() {
    auto owner = Globals().ownerWindow;
    return owner ? owner() : nullptr;
}


bool StartDriver() {
    DriverGlobals& g = Globals();
    if (g.state && g.state->startCount) return g.state->thunkModule != kFailedModule;
    void* block = AllocateBlock(sizeof(VorloDriverState));
    if (!block) return false;
    g.state = new (block) VorloDriverState();
    g.state->startCount = 1;
    OpenSettings();
    if (EnsureClientLibrary() != 0) return false;
    g.state->desktopList = ReadDesktopList();
    return true;
}

void EndDriver() {
    DriverGlobals& g = Globals();
    VorloDriverState* s = g.state;
    if (!s) return;
    if (s->serverListHandle)
        if (auto free = ClientEntry<vorlo::MemFreeFn>(vorlo::kSlotMemFree)) free(s->serverListHandle);
    s->serverListHandle = 0;
    FreeDesktopList(s->desktopList);
    s->desktopList = nullptr;
    CloseSettings();
    if (s->clientStartCount)
        if (auto end = ClientEntry<vorlo::EndFn>(vorlo::kSlotEnd)) end();
    s->clientStartCount = 0;
    // The table goes last, after the libraries and the state block.
    vorlo::ProcedureTable* table = g.procedures;
    g.procedures = nullptr;
    UnloadClientLibrary();
    s->~VorloDriverState();
    FreeBlock(s);
    g.state = nullptr;
    if (table) FreeBlock(table);
    // The next start may come from another engine: its host table is taken anew.
    g.ownerWindow = nullptr;
    g.ownerTaken = false;
}

}  // namespace lqvorlo
