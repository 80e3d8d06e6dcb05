// Backends that also take events queued by the process itself.
#pragma once

#include "platform/display.h"

namespace platform::display {

class InjectableBackend : public Backend {
public:
    virtual void Inject(const Event& event) = 0;
};

}  // namespace platform::display
