// Save As of a document under a new name: the document file alone, or the
// document together with copies of its table files in the new place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document_records.h"
#include "platform/win_types.h"

namespace docopen {

// Options of a save without the dialog.
inline constexpr uint32_t kSaveAsCopy = 0x4000;       // the document keeps its name and tables
inline constexpr uint32_t kSaveAsMarked = 0x8000;     // the saved file is marked
inline constexpr uint32_t kSaveAsTempTables = 0x4001; // the tables go to a temporary folder, removed after
inline constexpr uint32_t kSaveAsFileOnly = 5;        // low four bits: the document file alone

// Where each table of a Save As goes: the source file and its copy.
struct SaveAsPlacement {
    uint16_t tableId = 0;
    std::string source;
    std::string target;
    bool foundRecordsOnly = false;  // a new file with the found records, not a copy of the file
};

// Writes the found records of table tableId of doc into a new file at
// `path` (the name the engine gave it in *made); 0 or the failure's status.
using SaveAsRecordsCopy = int (*)(DocumentRecord* doc, uint16_t tableId, const std::string& path, std::string* made);
// Installed by the records' transfer code (null: such copies fail).
void InstallSaveAsRecordsCopy(SaveAsRecordsCopy copy);

// The places of the document's tables next to `target` (their own file
// names in its folder, or in `tableFolder` when one is given). Tables of one
// file share one place; with keepInPlace a table already there stays
// (no copy). False, with the message shown, when a table would be saved
// onto itself or two tables onto one name.
bool SaveAsPlaceTables(const DocumentRecord* doc, const std::string& target, const std::string& tableFolder,
                       bool keepInPlace, std::vector<SaveAsPlacement>* placements);

// Saves doc as `target` with copies of its table files placed by
// SaveAsPlaceTables. The table copies are made under temporary names and
// replace existing files only when all were made; the document file is
// then written. When anything fails (shown), every replaced file comes
// back and the document keeps its name and tables. After a save that is
// not a copy (kSaveAsCopy) of a document that had been saved before, the
// document takes the new name and its tables are opened from their copies.
// Nonzero when saved.
int SaveAsWithTables(DocumentRecord* doc, const std::string& target, uint32_t options, bool keepInPlace = false);
// The same with the places already chosen: each placement's table goes to
// its target, a table without one stays where it is.
int SaveAsWithPlacements(DocumentRecord* doc, const std::string& target, uint32_t options,
                         const std::vector<SaveAsPlacement>& placements);

// Saves doc as `target` alone; the document keeps the new name unless the
// options ask for a copy. The save's status (0 saved).
int SaveAsDocumentOnly(DocumentRecord* doc, const std::string& target, uint32_t options);

// True when the document may not be saved over its own file as `target`
// (a shared document); the message was shown.
bool SaveAsRefusedOverItself(const DocumentRecord* doc, const std::string& target);

}  // namespace docopen
