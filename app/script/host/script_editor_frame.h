// The script editor's frame: a top-level "ScrFrameWindow" per document,
// made when the editor library asks (request 33), with the editor host
// (child 62) that the library fills, the frame's icon bar, its title, its
// menus' states from the editor's flags and its rectangle kept in
// preference 716 from one session to the next.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "platform/win32.h"

namespace app::script {

inline constexpr int kEditorHostId = 62;
// Editor entries by table position.
inline constexpr int kEditorEntryOpen = 6, kEditorEntryScriptObject = 17, kEditorEntryAddProcedure = 35,
                     kEditorEntryReplaceSelection = 64;
inline constexpr UINT kMsgSetFrameTitle = 1036;
inline constexpr int kPrefEditorFrameRect = 716;
inline constexpr int kMsgUncompiledOnClose = 8181;
// Window words of the frame: the icon-bar manager window, the bar, the
// document's view window.
inline constexpr int kFrameViewWindowWord = 2 * sizeof(LONG_PTR);

// Request 33: makes the document's frame; the editor host, null when the
// host cannot be made (the frame then goes again).
HWND ScrCreateEditorFrame(DocumentRecord* doc);
// The first editor frame of the document, or null.
HWND ScrFindEditorFrame(const DocumentRecord* doc);
LRESULT CALLBACK ScrIdeFrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);
// The editor's flag word for a document (editor entry 36).
uint32_t ScrEditorFlags(const DocumentRecord* doc);
// Editor flag bit 25: a script is being debugged.
inline constexpr uint32_t kFlagDebugging = 1u << 25;
// Request 39 and the right button: the debug context menu while a script
// is being debugged, else the edit context menu, its texts and states set,
// at `at` (screen coordinates); the choice comes back as WM_COMMAND.
const char* ScrEditorContextMenuName(uint32_t flags);
void ScrShowEditorContextMenu(HWND frame, POINT at);
// Sets the enabled and checked states of a menu's items for the frame.
void ScrAdjustEditorMenu(HWND frame, HMENU menu);
// The menu texts that name the frame's document (Save, Go to Procedure in)
// or its script object (Object:), wherever those commands are in `menu`.
void ScrSetEditorMenuTexts(HWND frame, HMENU menu);

// Command 1279: opens the editor on the document's script (its frame comes
// through request 33) when the current layout may be changed in design;
// 1 when the editor library opened it, 0 otherwise.
int ScrOpenEditor(DocumentRecord* doc);
// The editor's commands for a frame or the active document window: 1279
// opens the editor, 1289 closes the frame; 1 when handled, 0 when refused.
LRESULT ScrHandleIdeCommand(HWND window, UINT command);

// Installs the frame procedure for the editor's frames, the editor's
// commands and where the editor library's requests go.
void ScrInstallEditorFrame();

}  // namespace app::script
