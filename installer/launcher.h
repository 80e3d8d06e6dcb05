// Closing the suite launcher before its files are replaced.
#pragma once

namespace install {

inline constexpr const char* kLauncherClass = "QuarnQuickStart";

// Sends WM_CLOSE to a window of the launcher's class while one exists, for
// a bounded number of tries (about five seconds); a launcher that will not
// close is left open. The platform's windows belong to their process, so
// only launcher windows of this process are seen.
void CloseLauncher();
// Tests: how many tries and the pause between them, in milliseconds.
void SetLauncherPatience(int tries, int pauseMilliseconds);

}  // namespace install
