// The Password (kind 1) and Database (kind 0) pages of the preferences
// dialog: a combo of the document's tables (101) over the chosen table's
// settings, collected in a PrefsTablePageState and written to the tables,
// the engine and the document by OK. The Database page shows, under the
// combo, a sub-page chosen by the table's data-source type; sub-pages are
// kind-0 pages on the Database page's state.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "prefs_dialog.h"
#include "prefs_pages.h"
#include "prefs_table_state.h"

struct DocumentRecord;
struct TableRecord;

namespace app {

inline constexpr int kPrefsTableCombo = 101;
inline constexpr int kPrefsDocPasswordEdit = 103, kPrefsDocPasswordCheck = 190;
inline constexpr int kPrefsReadPasswordEdit = 106, kPrefsReadCheck = 192;
inline constexpr int kPrefsWritePasswordEdit = 111, kPrefsWriteCheck = 191;
inline constexpr int kPrefsPrivilegesButton = 300;
inline constexpr int kPrefsCompactButton = 125;
inline constexpr int kPrefsSharedCheck = 115;
inline constexpr int kPrefsRemoteRadio = 120, kPrefsLocalRadio = 121;
inline constexpr int kPrefsDbaseSubPage = 32767;
inline constexpr int kPrefsParadoxSubPage = 26486;
inline constexpr int kPrefsGroupwareSubPage = 26482;
inline constexpr int kPrefsDriverSubPage = 26489;

class PrefsTablePage : public PrefsPage {
public:
    // Creates the page's window as a child of `parent` (kind 1: 300 is
    // disabled while the privileges dialog is open).
    PrefsTablePage(CWnd* parent, PrefsDialogState* dialogState, UINT templateId, PrefsTablePageState* state,
                   int kind);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy();
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    void Apply(int commandId) override;

private:
    void Command(int id, int code, HWND control);
    void StartPasswordPage();
    void StartDatabasePage();
    void StartSubPage();
    void ShowCurrent();
    void KeepShown();
    void OnWriteCheck();
    void OnFocusLost(int id);
    void CreateSubPage(uint16_t table);
    void ApplyTables();
    void ApplyTable(uint16_t table, DocumentRecord* doc);
    void DestroySubPages();

    PrefsTablePageState* ts_;
    int kind_;
};

// Validates the Password page's changed password edit (asking the user to
// type it again) and stores its stored form: 1 accepted or nothing to
// check, 0 refused.
int PrefsCheckPassword(PrefsTablePageState* state);

// The sub-page template of a data-source type (0: none).
int PrefsSubPageTemplate(uint32_t typeCode, int typeIndex);

}  // namespace app
