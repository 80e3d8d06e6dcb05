// The extended error of the last common dialog call on this thread.
#include "comdlg_internal.h"

namespace platform::comdlg {
namespace {
thread_local DWORD lastError = 0;
}
void SetExtendedError(DWORD code) { lastError = code; }
}  // namespace platform::comdlg

extern "C" PLATFORM_API DWORD CommDlgExtendedError(void) { return platform::comdlg::lastError; }
