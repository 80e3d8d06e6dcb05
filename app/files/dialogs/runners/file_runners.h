// The runners of the program's open and save dialogs for tables, view files,
// design-object pictures and table copies: each fills the file-dialog
// record, builds the type list and runs the common dialog with its child
// template and hook.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver_interface.h"
#include "file_dialog_record.h"
#include "file_type_list.h"
#include "platform/win_commdlg.h"
#include "platform/win_types.h"

namespace files {

// What distinguishes one runner of the family.
struct FileRunnerShape {
    uint32_t listFlags;      // added to the caller's flags for the type list
    DWORD dialogFlags;       // the common dialog's flags in both styles
    DWORD classicAdds;       // and in the classic style
    DWORD explorerAdds;      // and in the Explorer style
    int title;               // string id, 0 for the common dialog's own
    int classicTemplate;
    int explorerTemplate;
    bool saving;             // the Save dialog, else Open
    bool saveHook;           // the common save hook, else the shared hook
};

inline constexpr FileRunnerShape kSaveTableRunner{0x10000001, 0x864, 0x2, 0x80000, 193, 32711, 32474, true, true};
inline constexpr FileRunnerShape kOpenViewFileRunner{0x80400000, 0x1864, 0, 0x80000, 217, 32402, 32473, false, false};
inline constexpr FileRunnerShape kSaveObjectRunner{0x10000000, 0x864, 0x2, 0x80000, 216, 32402, 32466, true, true};
inline constexpr FileRunnerShape kSaveCopyRunner{0x14800001, 0x864, 0x2, 0x80010, 194, 32739, 32475, true, true};

inline constexpr int kTitleSaveTableNew = 232;      // with kDlgAddDbfExtension
inline constexpr uint32_t kDlgAddDbfExtension = 0x40000;
inline constexpr uint32_t kDlgCompanionType = 0x8000;  // the "MLM" entry is offered
// The global atom whose presence makes a cancelled view-file pick abort the
// pending automation request (window property 34 of the main window).
inline constexpr char kShortcutsAtom[] = "Tabra SHORTCUTS";
inline constexpr int kPropAbortAutomation = 34;

// What the caller hands a runner and gets back.
struct FileRunRequest {
    HWND owner = nullptr;                  // null: the program's owner window
    uint32_t flags = 0;                    // the caller's list flags
    char* name = nullptr;                  // in: the name to start with; out: the chosen one
    DWORD nameSize = 261;
    FileDlgLocation* location = nullptr;   // the table location the dialog fills, or null
    EngineConnectionRecord* connection = nullptr;  // in and out (save copy, save table)
    std::vector<FileTypeItem> extraTypes;  // the caller's own types, in front
    int typeIndex = -1;                    // out: the chosen data-source type, -1 for none
    int extraTypeIndex = -1;               // out: the chosen entry of extraTypes, -1 for none
};

// The type-list facts of the engine's data-source types; the save dialogs
// list a type by its save filter when it has one.
FileDlgListContext FileDlgEngineListContext(bool saving, int preselectType);

// The extra type entries: documents, templates and views; and the
// companion files of string 9584.
FileTypeItem FileDocumentTypeItem();
FileTypeItem FileCompanionTypeItem();

// The common run: nonzero when the user chose a name. `title` overrides the
// shape's (0 keeps it).
BOOL FileRunDialog(const FileRunnerShape& shape, FileRunRequest& request, int title = 0);

BOOL FileSaveTableDialog(FileRunRequest& request);
BOOL FileOpenViewFileDialog(FileRunRequest& request);
BOOL FileSaveObjectDialog(FileRunRequest& request);
BOOL FileSaveCopyDialog(FileRunRequest& request);

// The hook of every Save-type runner: the shared hook's work, with the
// name-accepted step run only outside a nested save dialog's own accept
// (the record's re-entry state), and the classic help answer by caption.
UINT_PTR CALLBACK FileSaveHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The check box procedure of the Save As dialogs: BM_SETCHECK also keeps
// the new state (0 or 1) in the box's property 30, so that a box the user
// never ticked can be told apart; every message then goes to the box's
// previous procedure (property 27), 0 without one. Install puts it on a
// box and Remove takes it off again.
LRESULT CALLBACK FileCheckSubclassProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
void FileCheckSubclassInstall(HWND box);
void FileCheckSubclassRemove(HWND box);
inline constexpr int kPropCheckState = 30;
inline constexpr int kPropPreviousProc = 27;

// The classic save dialogs' help context by caption: the save-copy and new
// document captions, else the save dialogs' own.
DWORD FileSaveHelpContextForCaption(const std::string& caption);

// Hands the file dialogs what they take from the dialog kit (the list
// painter of the classic lists).
void FileDlgInstallKitCalls();

}  // namespace files
