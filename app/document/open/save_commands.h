// File > Save and File > Save As of the current document.
#pragma once

#include <string>

#include "document_records.h"
#include "platform/win_types.h"

namespace docopen {

// Saves the current document to its file: an embedded one into its
// container, any other once the current record is committed. The save's
// status (0 saved; the failure was shown), or 0 when there is nothing to
// save (no current layout or document) or the record could not be committed.
int FileSaveDocument();
// Saves doc to its file (an embedded one into its container); the save's
// status.
int SaveToItsFile(DocumentRecord* doc);

// Runs the save-as dialog on the current document's path; the chosen path,
// or "" when the user cancelled.
std::string FileSaveDocumentDialog(HWND owner, const char* currentPath);

// Saves the current document under the path the save-as dialog gives. On
// success the document takes that path, which goes to the recent files,
// and the menu and the current view are refreshed; on failure (shown) the
// document keeps its path. The save's status; 6 when cancelled.
int FileSaveDocumentAs(HWND frame);
// The same for any document, the dialog owned by owner.
int SaveUnderChosenPath(HWND owner, DocumentRecord* doc);
// Saves doc's file alone as `chosen`, which it takes as its path (as
// SaveUnderChosenPath does after its dialog).
int SaveFileUnderPath(DocumentRecord* doc, const std::string& chosen);

// Save As of doc: without a target and options, the Save As dialog asks
// for the name and whether copies of the tables go with the document;
// otherwise the document is saved as `target` with copies of its tables
// beside it, or alone when the low four bits of `options` are 5
// (save_as.h has the other options). 0 saved, 6 cancelled or refused,
// else the failed save's status (shown).
int FileSaveAsDialog(HWND owner, DocumentRecord* doc, const char* target, uint32_t options);

// The views' save when the last window of a changed document closes and
// the user says Yes: an untitled document through the save-as dialog.
int SaveBeforeClose(DocumentRecord* doc, bool saveAs);

}  // namespace docopen
