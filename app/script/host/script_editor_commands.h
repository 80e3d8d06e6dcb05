// The script editor's commands that run the program's own dialogs: import
// and export of script text, find and replace, a new procedure and the
// editor options; each works on the editor of the frame's document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

struct DocumentRecord;

namespace app::script {

inline constexpr int kStrScriptTextFilter = 8140, kStrImportTitle = 882, kStrCodeFilter = 8141, kStrCodeExportTitle = 8161,
                     kStrExportButton = 878;
inline constexpr int kMsgTextNotFound = 8182, kMsgProcedureRefused = 8183;
inline constexpr int kMsgFileNotWritten = -9998, kMsgFileNotRead = -9976;
inline constexpr int kReplaceDialog = 26387, kNewSubDialog = 26389, kNewFunctionDialog = 26388;
inline constexpr int kOptionsDialog = 26385, kTemplateDialog = 26379;
inline constexpr int kCmdFirstHelp = 1370, kCmdLastHelp = 1372;

// Find next: entry 53 from the editor's selection; message 8182 when the
// text does not occur. True when found.
bool ScrEditorFindNext(const DocumentRecord* doc, const std::string& what, uint32_t options);
// Replace: a selection equal to the find text (letter case aside with the
// ignore-case bit) is replaced, then the next one is found.
void ScrEditorReplace(const DocumentRecord* doc, const std::string& what, const std::string& with, uint32_t options);
// Replace all: back to the first occurrence, then every one after it; the
// caret ends after the last one replaced. The number replaced.
int ScrEditorReplaceAll(const DocumentRecord* doc, const std::string& what, const std::string& with, uint32_t options);

// A new procedure `name` (a Function when `function`): with `inDocument`
// the editor first moves to the document's own script. Message 8183 when
// refused; true when added.
bool ScrEditorNewProcedure(DocumentRecord* doc, const std::string& name, bool function, bool inDocument);

// The editor's text as lines (entry 75), without their line ends.
std::vector<std::string> ScrEditorLines(const DocumentRecord* doc);
// Command 1280: the editor's text goes into the document's script and the
// document is saved (the save compiles the changed scripts). 0 when saved.
int ScrEditorSave(DocumentRecord* doc);

// Import (1281) and export (1282) of script text through the file dialogs.
void ScrEditorImportText(HWND frame, const DocumentRecord* doc);
void ScrEditorExportText(HWND frame, const DocumentRecord* doc);

// Export of compiled code (1283): the document's own script is compiled
// (editor entry 26, asking about a failure) and its code module copied
// into the file in chunks of 512 bytes. The file is made anew; one that
// cannot be made or written, or a module that cannot be read, shows
// message -9998 with the path, and a script that does not compile writes
// nothing: no part-written file is left. True when written.
bool ScrExportCompiledCode(DocumentRecord* doc, const std::string& path);
// The hook of the import (1281) and code export (1283) dialogs: as the
// dialog opens its OK button takes the text of the string the request's
// custom data names ("Import", "Export").
UINT_PTR CALLBACK ScrFileButtonHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void ScrEditorExportCode(HWND frame, DocumentRecord* doc);

// Help commands 1370 to 1372: the script language reference, the script
// overview and the objects' members, for the program's language.
void ScrEditorHelp(int command);

// Script templates: the "*.TPL" files of a folder (given with its
// trailing separator), each with its list title.
struct ScrScriptTemplate {
    std::string path, title;
};
std::vector<ScrScriptTemplate> ScrListTemplates(const std::string& folder);
// Request 43: dialog 26379 lists the templates of "SCRIPTS" under the
// program folder; OK or a double click puts the chosen one's text in at
// the editor's caret (nothing for a file that cannot be read or is not
// script text).
INT_PTR ScrTemplateDialog(const DocumentRecord* doc);
INT_PTR ScrTemplateDialogIn(const DocumentRecord* doc, const std::string& folder);

// The dialogs of commands 1310, 1323 and 1324, and 1286.
INT_PTR ScrReplaceDialog(HWND frame, const DocumentRecord* doc);
INT_PTR ScrNewProcedureDialog(HWND frame, DocumentRecord* doc, bool function);
INT_PTR ScrEditorOptionsDialog(HWND frame);

}  // namespace app::script
