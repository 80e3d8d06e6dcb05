// Starting over between tests.
#include "window_internal.h"

namespace platform::user {
void ForgetCaret();
}

namespace platform {
PLATFORM_API void ResetWindowManager() {
    user::ForgetAllWindows();
    user::ForgetDcs();
    user::ForgetQueue();
    user::ForgetCaret();
    user::ForgetInputState();
    user::ForgetClasses();
    SetMessageClock(nullptr);
}
}  // namespace platform
