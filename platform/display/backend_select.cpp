// Chooses the process's backend from VELLOMAR_DISPLAY.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "backend_choice.h"
#include "injectable_backend.h"

namespace platform::display {

namespace {
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

std::unique_ptr<Backend>& Slot() {
    static std::unique_ptr<Backend> backend;
    return backend;
}

std::unique_ptr<Backend> Choose() {
    // A null result from MakeSdlBackend falls through to the headless backend.
    if (SdlBackendWanted())
        if (auto sdl = MakeSdlBackend()) return sdl;
    return MakeHeadlessBackend();
}
}  // namespace

bool SdlBackendWanted() {
    const char* name = std::getenv("VELLOMAR_DISPLAY");
    const bool haveDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    // A set VELLOMAR_DISPLAY decides alone: "headless" gives false even when DISPLAY exists.
    return name ? std::strcmp(name, "sdl") == 0 : haveDisplay;
}

PLATFORM_API Backend& CurrentBackend() {
    std::lock_guard guard(Lock());
    auto& slot = Slot();
    // Chosen on first use under the lock, then kept; after UseBackend(nullptr) the next call
    // chooses afresh.
    if (!slot) slot = Choose();
    return *slot;
}

PLATFORM_API void UseBackend(std::unique_ptr<Backend> backend) {
    std::lock_guard guard(Lock());
    // Destroys the previous backend, so references obtained earlier from CurrentBackend end here.
    Slot() = std::move(backend);
}

PLATFORM_API bool InjectEvent(const Event& event) {
    // May create the backend first; the lock is already released when Inject runs.
    auto* backend = dynamic_cast<InjectableBackend*>(&CurrentBackend());
    if (!backend) return false;
    backend->Inject(event);
    return true;
}

}  // namespace platform::display
