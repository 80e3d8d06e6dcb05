// Shared set-up of the expression library's tests: a fresh settings folder
// and a started library with the US locale the main program would write.
#pragma once

#include <string>

#include "vlmrexpr.h"

namespace exprtest {

// Points VELLOMAR_CONFIG_DIR and TMPDIR at a new empty folder; returns it.
std::string FreshConfigDir();
// Sets the current user's two-digit-year window.
void SetYearWindow(DWORD range);
// Writes the product's local-machine "Path" value.
void SetInstalledPath(const std::string& path);
// The build tree's folders (from VLMR_BUILD_DIR).
std::string BuildDir();
// Loads the engine's English bundle (Yes/No texts, character table).
HMODULE EngineBundle();
// Starts the library with the engine bundle and writes a US locale:
// "," thousands, "." decimals, 12-hour clock with AM/PM, M/D/Y with "/".
ExpressionSettingsRecord* StartWithUsLocale(const char* language = "EN");

}  // namespace exprtest
