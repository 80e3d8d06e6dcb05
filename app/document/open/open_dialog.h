// Opening a document the user picks: the open dialog of documents and data
// files, and the command that opens what it gives (File > Open).
#pragma once

#include <string>
#include <vector>

#include "file_type_list.h"
#include "platform/win_types.h"

namespace docopen {

// The dialog's filter list ('\0'-separated pairs, ending in "\0\0"): the
// document types first, then each data-source type with an open filter, as
// its driver words it.
std::string OpenDialogFilter();
// One pair of the list: "label (*.a;*.b)" and its patterns, from a list of
// extensions such as "VLM;VMT;VEW"; empty without label or extensions.
std::string FilterEntry(const std::string& label, const std::string& extensions);
// The data-source types' part of that list (pairs without the final "\0"),
// with the type index of each pair in `typeOfEntry` when given.
std::string DataSourceFilter(std::vector<int>* typeOfEntry);
// What each pair of OpenDialogFilter stands for in the file dialog.
std::vector<files::FileDlgTypeEntry> OpenDialogTypeList();

// Picks a table again for the opener (installed as the files subsystem's
// relocation dialog): `record` is a files::FileDlgRecord whose location
// names the table; on 0 it holds the picked table, open, and the record's
// connection is the table's. The program's open dialog, data-source types
// only, started in the table's folder with its type chosen.
int FileRelocateTableDialog(void* record);

// Runs the open dialog; the chosen path, or "" when the user cancelled.
std::string FileOpenDocumentDialog(HWND owner);
// The same started on a file (its folder and name), or without one where
// File > Open starts.
std::string FileOpenDialogAt(HWND owner, const std::string& start);

// The file of a template catalogue entry (1-based), beside the catalogue
// when it names no folder; "" for an entry that names none ("*") or that
// the catalogue does not hold.
std::string CatalogueEntryFile(int entry);
// Command 1034: the open dialog started on that entry's file; what the user
// chooses opens as a new document through the frame. The window, or null.
HWND FileOpenDataSource(HWND frame, int entry);

// Opens `path`, or without one what the open dialog gives, through the
// frame's open request (an open document is brought forward, a document
// goes to the recent files); recorded as a macro step while recording. The
// window opened, or null (the current view is then made current again).
HWND AppOpenDocumentByPath(HWND frame, const char* path);

// Installs the program's command services that open documents (1005) and
// save them (1003, 1004).
void InstallOpenCommands();

}  // namespace docopen
