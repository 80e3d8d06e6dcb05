// Opening a document the user picks: the open dialog of documents and data
// files, and the command that opens what it gives (File > Open).
#pragma once

#include <string>
#include <vector>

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

// Runs the open dialog; the chosen path, or "" when the user cancelled.
std::string FileOpenDocumentDialog(HWND owner);

// Opens `path`, or without one what the open dialog gives, through the
// frame's open request (an open document is brought forward, a document
// goes to the recent files); recorded as a macro step while recording. The
// window opened, or null (the current view is then made current again).
HWND AppOpenDocumentByPath(HWND frame, const char* path);

// Installs the program's command services that open documents (1005) and
// save them (1003, 1004).
void InstallOpenCommands();

}  // namespace docopen
