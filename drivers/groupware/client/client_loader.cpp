/*
 * Brings the client up on first use and shares it through the driver globals. EnsureClientLibrary
 * loads two modules, lets the thunk library's entry fill the procedure table, then makes the start
 * call; later calls find this done. After a failure CleanUp leaves kFailedModule in the handles,
 * so further attempts return -1 without searching again.
 */
#include "client_loader.h"

#include "LQVR_ids.h"
#include "platform/win_memory.h"
#include "vorlo_driver.h"
#include "vorlo_settings.h"
#include "vorlo_utilities.h"

namespace lqvorlo {
namespace {

constexpr size_t kDefaultListLimit = 127;

class SystemLoader : public vorloload::RegistryLoaderSystem {
public:
    std::string ThunkSetting() override {
        return ReadSettingText(kSettingThunkDllList, "", vorloload::kThunkListLimit);
    }
};

// Created on first use; a replacement through SetLoaderSystem destroys the loader held before.
std::unique_ptr<LoaderSystem>& Loader() {
    static std::unique_ptr<LoaderSystem> loader = MakeSystemLoader();
    return loader;
}

bool Loaded(HMODULE m) { return m != nullptr && m != kFailedModule; }

// The table goes before the libraries that filled it. `thunkStillLoaded` is false when no entry
// was obtained; the thunk module is then only marked as failed, not freed here.
void CleanUp(LoaderSystem& sys, VorloDriverState& s, bool thunkStillLoaded) {
    DriverGlobals& g = Globals();
    if (g.procedures) FreeBlock(g.procedures);
    g.procedures = nullptr;
    if (thunkStillLoaded && Loaded(s.thunkModule)) sys.Free(s.thunkModule);
    s.thunkModule = kFailedModule;
    if (Loaded(s.clientModule)) sys.Free(s.clientModule);
    s.clientModule = kFailedModule;
}

}  // namespace

std::unique_ptr<LoaderSystem> MakeSystemLoader() { return std::make_unique<SystemLoader>(); }

void SetLoaderSystem(std::unique_ptr<LoaderSystem> system) {
    Loader() = system ? std::move(system) : MakeSystemLoader();
}

int EnsureClientLibrary() {
    DriverGlobals& g = Globals();
    VorloDriverState* s = g.state;
    if (!s || s->thunkModule == kFailedModule) return -1;
    LoaderSystem& sys = *Loader();
    if (!g.procedures) {
        const std::string thunks = BuildThunkList(sys.ThunkSetting(), OwnString(IDS_VR_THUNK_LIST, kDefaultListLimit));
        s->clientModule = vorloload::FindClientLibrary(sys);
        const vorloload::ThunkChoice thunk = vorloload::LoadThunkLibrary(sys, thunks);
        s->thunkModule = thunk.module;
        const vorlo::GetProcsFn entry = thunk.entry;
        // Starting from -1 sends a missing entry and a failed allocation down the same clean-up
        // path as an entry that reports an error.
        int result = -1;
        if (entry) {
            g.procedures = static_cast<vorlo::ProcedureTable*>(AllocateBlock(sizeof(vorlo::ProcedureTable)));
            if (g.procedures) result = entry(g.procedures);
        }
        if (result != 0) {
            CleanUp(sys, *s, entry != nullptr);
            return -1;
        }
    }
    if (s->clientStartCount == 0) {
        auto start = ClientEntry<vorlo::StartFn>(vorlo::kSlotStart);
        if (!start || start() != 0) {
            CleanUp(sys, *s, true);
            return -1;
        }
        s->clientStartCount = 1;
    }
    return 0;
}

void UnloadClientLibrary() {
    DriverGlobals& g = Globals();
    LoaderSystem& sys = *Loader();
    if (VorloDriverState* s = g.state) {
        // Loaded screens out both null and kFailedModule, so neither mark reaches Free.
        if (Loaded(s->thunkModule)) sys.Free(s->thunkModule);
        if (Loaded(s->clientModule)) sys.Free(s->clientModule);
        s->thunkModule = s->clientModule = nullptr;
    }
    if (g.procedures) FreeBlock(g.procedures);
    g.procedures = nullptr;
}

}  // namespace lqvorlo
