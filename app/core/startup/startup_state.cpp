#include "startup_state.h"

#include <cstdlib>
#include <cstring>

namespace app {

StartupState& Startup() {
    static StartupState state;
    return state;
}

namespace {
void Wipe(char*& slot) {
    if (!slot) return;
    // explicit_bzero is not optimised away as a store before free may be.
    explicit_bzero(slot, std::strlen(slot));
    std::free(slot);
    slot = nullptr;
}
}  // namespace

void SetLoginText(char*& slot, const std::string& text) {
    Wipe(slot);
    slot = static_cast<char*>(std::calloc(text.size() + 1, 1));
    if (slot) std::memcpy(slot, text.data(), text.size());
}

void WipeDefaultLogin() {
    Wipe(Startup().defaultUser);
    Wipe(Startup().defaultPassword);
}

}  // namespace app
