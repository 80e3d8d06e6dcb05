// The driver's settings in section "Vorlo" of the settings store, and the
// setup dialog the engine opens through Configure.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace lqvorlo {

inline constexpr char kSettingsSection[] = "Vorlo";
inline constexpr char kSettingServerList[] = "ServerList";
inline constexpr char kSettingShowHiddenViews[] = "ShowHiddenViews";
inline constexpr char kSettingNeverCreateViews[] = "NeverCreateViews";
inline constexpr char kSettingOpenTextAsMemo[] = "OpenTextAsMemo";
inline constexpr char kSettingIntelliCacheAuto[] = "IntelliCacheAuto";
inline constexpr char kSettingIntelliCache[] = "IntelliCache";
inline constexpr char kSettingThunkDllList[] = "ThunkDllList";
inline constexpr char kSettingComputedFieldsReadOnly[] = "ComputedFieldsReadOnly";
inline constexpr char kSettingOpenCompositeAsPicture[] = "OpenCompositeAsPicture";
inline constexpr char kSettingOpenMemoWritable[] = "OpenMemoWritable";
inline constexpr char kSettingIgnoreTextTruncation[] = "IgnoreTextTruncation";
inline constexpr char kSettingTextFieldWidth[] = "TextFieldWidth";

void OpenSettings();
void CloseSettings();

// A text setting, at most `limit` characters: a stored value longer than
// that is refused and the default taken.
std::string ReadSettingText(const char* name, const char* fallback, size_t limit = 255);
uint32_t ReadSettingNumber(const char* name, uint32_t fallback);
bool WriteSettingText(const char* name, const std::string& text);
bool WriteSettingNumber(const char* name, uint32_t value);

// Text field width: 0 means 100, above 254 is 254.
uint16_t TextFieldWidth();
// The table flags the settings call for (0x10, 0x20, 0x40, 0x80, 0x100).
uint16_t TableFlagsFromSettings();

// The setup dialog's block.
struct SetupDialogBlock {
    char serverList[256];
    uint16_t cacheChoice;  // 1011 automatic, 1012 off, 1013 on
    uint32_t showHiddenViews;
    uint32_t neverCreateViews;
    uint32_t openTextAsMemo;
};

// Fills the block from the settings, runs dialog 101 and stores the block
// when it ends with OK. Returns the dialog's result.
INT_PTR RunSetupDialog();
INT_PTR CALLBACK SetupDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace lqvorlo
