// The lists and combo boxes of the classic file dialog: the procedures the
// set-up puts on the file and server lists and on the drive combo box,
// their owner drawing (database files marked open or closed, connections
// with their type's icon), the remembered connection choice, and the
// folder texts.
#pragma once

#include <cstdint>
#include <string>

#include "driver_interface.h"
#include "qengine_sql.h"
#include "file_dialog_record.h"
#include "platform/win_controls.h"
#include "platform/win_types.h"

namespace files {

// Posted by the lists' procedure after the common dialog refilled a list:
// wparam the type combo box's selection, lparam 1 (0 only takes the
// scanned database files out again).
inline constexpr UINT kMsgClassicListFilled = 1924;
// Posted by the drive combo box's procedure after the common dialog
// emptied it: the live connections go back in.
inline constexpr UINT kMsgClassicConnectionsRefill = 1925;
// Remembers item wparam as the combo box's chosen connection.
inline constexpr UINT kMsgClassicRememberChoice = 1926;

inline constexpr int kClassicNameLabel = 121;
inline constexpr int kClassicScanList = 199;
inline constexpr int kClassicFolderText = 1088;
inline constexpr int kClassicFolderList = 1120;

// The last byte of a list item that stands for a database file.
inline constexpr char kMarkDatabaseClosed = '\xff';
inline constexpr char kMarkDatabaseOpen = '\xfe';

// The item data of a connection in the combo boxes.
struct ClassicConnectionItem {
    EngineConnectionRecord* connection = nullptr;
    int32_t typeIndexPlusOne = 0;
};

// The string id of name label 121 for the chosen type's naming flags (-1
// when no data-source type is chosen) and the dialog flags.
int FileDlgClassicNameLabel(int32_t namingFlags, uint32_t flags);

// Installs the list and combo box procedures (the previous ones kept in
// property 2) and restores them.
void FileDlgClassicSubclass(HWND dialog);
void FileDlgClassicUnsubclass(HWND dialog);

// Whether `item` is a connection item of the combo boxes.
bool FileDlgClassicOwnsItem(const ClassicConnectionItem* item);

// Adds one connection (display name up to 80 characters) to a combo box;
// its position, or -1.
int FileDlgClassicAddConnection(HWND combo, EngineConnectionRecord* connection, int typeIndex);

// Adds the engine's logged-in connections whose type the dialog lists to
// the drive combo box; the number added.
int FileDlgClassicAddConnections(FileDlgRecord& record);

// WM_ACTIVATE: the chosen connection is chosen again once the common dialog
// has refilled the combo box.
void FileDlgClassicActivate(FileDlgRecord* record, WORD state);
// WM_DRAWITEM: true when the item was drawn here.
bool FileDlgClassicDraw(FileDlgRecord* record, int id, const DRAWITEMSTRUCT* draw);

// List 101 and combo box 124 forget their chosen item; nothing is pending.
void FileDlgClassicResetServerState(FileDlgRecord* record);
// The folder list's choice: "[-x-]"-style server entries as "name:", else
// the folder; false when nothing is chosen.
bool FileDlgDirSelect(HWND dialog, char* buffer, int size, int listId);
// Folder text 1088 shows the current folder joined with `name`.
void FileDlgShowCurrentFolder(FileDlgRecord* record, const char* name);

// The name of the open database file remembered across the dialog (its
// entry is marked open), and whether it is to be chosen when it shows.
void FileDlgClassicSetOpenDatabase(const std::string& name, bool choose);
// Forgets the process-wide state of the classic dialog.
void FileDlgClassicForget();
// The folder text shown before the last change of 1088.
const std::string& FileDlgClassicSavedFolderText();
void FileDlgClassicSetSavedFolderText(const std::string& text);
// The database file chosen in the file list (lower case), empty when none.
const std::string& FileDlgClassicOpenDatabase();

}  // namespace files
