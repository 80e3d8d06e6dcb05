// The information pane of the Explorer-style file dialogs (static text 121):
// what is selected (a file's date, time and size, a document's first lines
// of information, a server table's description), or a hint chosen by the
// data-source type, the dialog's purpose and the mirror folder's level.
#pragma once

#include <cstdint>
#include <string>

#include "driver_interface.h"

namespace files {

inline constexpr int kInfoPane = 121;

// Record flags that choose among the hints.
inline constexpr uint32_t kInfoFirstChoice = 0x8000000;
inline constexpr uint32_t kInfoSecondChoice = 0x3000000;
inline constexpr uint32_t kInfoHintPair = 0x3000400;

// Texts of the pane.
inline constexpr int kInfoSizeUnit = 32704;
inline constexpr int kInfoNothing = 32738;
inline constexpr int kInfoNoDescription = 32739;   // "%s": the type's folder name
inline constexpr int kInfoBaseFolder = 33117;      // "%s" twice: the type's folder name
// The hint of a level that lists servers or data sources (33112 holds the
// macro trust question in this program's bundle).
inline constexpr int kInfoServersHint = 33121;

// The hint when no file is selected, by the type's naming and descriptor
// flags (no type: null) and the record's flags.
int FileDlgInfoBaseHint(const DataSourceTypeRecord* type, uint32_t flags);
// The hint of a mirror folder by the driver's kind of its next level
// (`nextKind` 0: the driver names none); 0 keeps the base hint.
int FileDlgInfoHintForKind(uint32_t nextKind, uint32_t typeCode, uint32_t flags);
// The same, asking the type's driver for the kind of `level` + 1.
int FileDlgInfoHintId(int typeIndex, int level, const std::string& folder, uint32_t flags);

// What is known of a selected file.
struct FileInfoFacts {
    bool statusRead = false;  // date, time and size are known
    std::string date, time;
    long size = 0;
};

// The first lines of a document's information text (two line feeds as a
// separator count as one line break); a text without any line break gives
// none. The author is cut to 260 characters, the others to 255.
struct DocumentInfoLines {
    std::string author, second, subject;
};
DocumentInfoLines FileDlgInfoLines(const std::string& infoText);

// The pane's text for one of the program's documents (`infoText` may be
// empty), with `unit` the size unit.
std::string FileDlgInfoDocumentText(const std::string& infoText, const FileInfoFacts& facts, const std::string& unit);
// The pane's text for a plain file: date, time, size and, when given, the
// unit. Empty when the status could not be read.
std::string FileDlgInfoFileText(const FileInfoFacts& facts, const std::string* unit);

// A driver's description of a server table as shown: an empty one becomes
// `noDescription` (string 32739) filled with the type's folder name.
std::string FileDlgInfoDescription(const char* text, const std::string& noDescription, const std::string& typeFolder);

}  // namespace files
