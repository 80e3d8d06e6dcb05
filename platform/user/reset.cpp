// Starting over between tests.
#include "platform/win_clipboard.h"
#include "window_internal.h"

namespace platform::user {
// Runs the clipboard reset, then a row of forget calls for the user layer's state, and ends by
// passing a null message clock.
void ForgetCaret();
}

namespace platform {
PLATFORM_API void ResetWindowManager() {
    ResetClipboard();
    user::ForgetAllWindows();
    user::ForgetDcs();
    user::ForgetQueue();
    user::ForgetCaret();
    user::ForgetInputState();
    user::ForgetClasses();
    SetMessageClock(nullptr);
}
}  // namespace platform
