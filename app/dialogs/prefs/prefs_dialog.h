// The preferences dialog (template 32730): a page list over the Display and
// General pages, OK and Cancel, and save as defaults. It edits two records
// of its caller (a view's measurement-unit word and a copy of the
// document's option word) and the preferences store.
#pragma once

#include <cstdint>

#include "field_list_dialog.h"
#include "platform/win_types.h"
#include "prefs_table_state.h"

namespace app {

inline constexpr int kPrefsTemplate = 32730;
inline constexpr int kPrefsDisplayTemplate = 26492;
inline constexpr int kPrefsGeneralTemplate = 26494;
inline constexpr int kPrefsPasswordTemplate = 26488;
inline constexpr int kPrefsDatabaseTemplate = 26493;
inline constexpr int kPrefsPageList = 40;
inline constexpr int kPrefsSaveDefaults = 16661;
inline constexpr int kPrefsMaxPages = 6;
// The result of OK when the current view must be sorted and drawn again.
inline constexpr int kPrefsRefreshView = 0x8001;

// The view settings record the Display page edits: only its unit word.
struct PrefsViewSettings {
    uint16_t unitWord = 0;
};

// One run's shared state; the pages reach it through PrefsCurrentState.
struct PrefsDialogState {
    HWND pages[kPrefsMaxPages] = {};
    int32_t currentPage = 0;
    PrefsTablePageState databasePage;
    PrefsTablePageState passwordPage;
    uint16_t* optionWord = nullptr;
    PrefsViewSettings* viewSettings = nullptr;
    // The Sort order page's request: per table (mode 2) over one copy of
    // each table's default sort; mode 0 without sets when there are none.
    FieldListRequest sortRequest{0, 0, 0, nullptr, 0};
    uint16_t mainTable = 0;        // the current layout's main table
    bool refreshView = false;
    uint16_t result = 0;
};

PrefsDialogState* PrefsCurrentState();

// Whether the dialog runs with a current view, layout and document.
bool PrefsHaveView();

// Runs the dialog modally: 0 without a main window or while one is open,
// else 1 after OK, kPrefsRefreshView after an OK that needs the view
// redrawn, IDCANCEL after Cancel.
uint16_t DlgPreferencesRun(PrefsViewSettings* viewSettings, uint16_t* optionWord);

// The apply step of OK (1) and save as defaults (16661): every page gets
// the command. 0 when the command was refused, else 1 (or
// kPrefsRefreshView after OK when the view must be redrawn).
int PrefsApply(int commandId);

// View > Display Settings… (5545): the dialog over the current document's
// option word (its General page bits change after OK), else over the
// preference defaults.
void AppPreferencesCommand();
// Makes the main window's command 5545 run AppPreferencesCommand.
void InstallPreferencesCommand();

}  // namespace app
