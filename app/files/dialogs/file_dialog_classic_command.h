// The commands of the classic file dialog: the OK and Cancel commands, the
// type, drive and connection combo boxes, the file, folder, server and
// category lists, Connect and Disconnect, and the small edits; with the
// enumeration callbacks that fill the server lists and the helpers that
// keep the database markers and folder texts in step.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "driver_interface.h"
#include "file_dialog_record.h"
#include "platform/win_types.h"
#include "qengine_sql.h"
#include "VLMRES_ids.h"

namespace files {

inline constexpr int kClassicOptions = 123;
inline constexpr int kClassicReadOnly = 1040;
inline constexpr int kClassicWorkFolderTypes = 216;
inline constexpr int kClassicPasswordAtOnce = 132;
inline constexpr int kClassicHiddenConnect = 900;
inline constexpr int kTemplateSaveWithPassword = 32739;
// The classic open and Save As templates, whose INTERNET button opens from
// or saves to a web location.
inline constexpr int kTemplateClassicOpen = 32738;
inline constexpr int kTemplateClassicSaveAs = 32740;
inline constexpr uint32_t kDlgSeveralCategories = 0x1000;
inline constexpr uint32_t kDlgAcceptAnyName = 0x400000;

inline constexpr int kMsgCategoryNotOpened = IDS_MSG_CATEGORY_NOT_OPENED;  // the catalog
inline constexpr int kMsgNameNotValid = 32955;        // the check's status, the name, the type
inline constexpr int kMsgChooseDatabase = IDS_MSG_CHOOSE_DATABASE;
inline constexpr int kMsgChooseServer = IDS_MSG_CHOOSE_SERVER;
inline constexpr int kMsgChooseServerEntry = IDS_MSG_CHOOSE_SERVER_ENTRY;
inline constexpr int kMsgConnectFailed = 32769;

// What the enumeration callbacks are handed along with each name.
struct ClassicEnumContext {
    const char* select = nullptr;    // the text to select, or null
    uint32_t options = 0;            // bit 0: remember the selection
    const char* filter = nullptr;    // names must match it (null: all)
    HWND target = nullptr;
    int typeIndex = -1;
    SlotWord handle = 0;             // the driver's connection handle
    FileDlgRecord* record = nullptr;
    uintptr_t itemData = 0;          // table lists: item data to give
    int position = -1;               // table lists: where to insert (-1 sorted)
};

// The classic style's addFolderProc and addFileProc: 1 stops the engine's
// enumeration (the control refused the name), 0 goes on.
int FileDlgAddFolderName(const char* name, SlotWord context);
int FileDlgAddTableName(const char* name, SlotWord context);

// Answers one WM_COMMAND: 1 handled (or the dialog stays), 0 the common
// dialog goes on.
UINT_PTR FileDlgClassicCommand(FileDlgRecord* record, int id, HWND control, int code);

// Replaces list item `index` in place.
void ListReplaceItem(HWND list, int index, const char* text, LPARAM data);

// Database entries of the file list: the open one carries marker 254, the
// others 255; the open entry's index is kept in the list's property 1.
void FileDlgMarkOpenDatabase(HWND list, int index);
void FileDlgUnmarkOpenDatabase(HWND list);
// Selects again (or redraws) the item remembered in property 0 and forgets it.
void FileDlgRestoreSelection(HWND list);
// The selections of the drive and server combo boxes go into their property 0.
void FileDlgRememberComboSelections(FileDlgRecord* record);
// Folder text 1088 gets back the text it had before a server was shown.
void FileDlgRestoreFolderText(FileDlgRecord* record);
// Folder text 1088 shows "server:sub-path" in lower case; the old text is kept.
void FileDlgShowServerFolder(FileDlgRecord* record, const char* server, const char* subPath);

// Whether the connection item at `index` of `combo` names a connection
// other than `connection`.
bool ConnComboItemIsOther(int index, const EngineConnectionRecord* connection, HWND combo);

// Moves the dialog to the path of a data source: tables (and categories)
// are listed when the connection is live; 1 when the lists were refreshed.
int FileDlgGoToSourcePath(FileDlgRecord* record, int typeIndex, EngineConnectionRecord* connection, char* path,
                          const FileDlgTypeEntry* entry);

// The connection items at the end of a combo box, kept across a refill:
// their position, text and connection.
struct SavedConnectionItem {
    std::string text;
    int typeIndex = -1;
    EngineConnectionRecord* connection = nullptr;
};
using SavedConnectionItems = std::map<int, SavedConnectionItem>;
// The trailing connection items of `combo`, or null when it ends in none.
std::unique_ptr<SavedConnectionItems> FileDlgSaveConnectionItems(HWND combo);
// Appends the saved items whose connection the engine still lists; true
// when at least one came back.
bool FileDlgRestoreConnectionItems(HWND combo, std::unique_ptr<SavedConnectionItems> items);

// The classic style runs the document pickers without a program template:
// the classic template that names an open (IDD_FDLG_GENERAL) or save
// (IDD_FDLG_SAVE_DOCUMENT, IDD_FDLG_SAVE_AS) picker, 0 for other pickers;
// and their hook (the OPENFILENAME's custom data is the record), which adds
// the INTERNET button below Cancel unless the record's flags leave it out
// and hands its click to the classic commands.
int FileDlgClassicPickerTemplate(int templateId);
UINT_PTR CALLBACK FileDlgClassicPickerHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Installs the classic command and accept handlers into the shared hook.
void FileDlgInstallClassicHandlers();

}  // namespace files
