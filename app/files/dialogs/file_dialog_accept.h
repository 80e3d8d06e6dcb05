// The last step of accepting a name in an Explorer-style dialog that hands
// back a table location: the chosen name and type are opened into a working
// location, the engine's answer decides whether the dialog may close, and
// only an accepted open replaces the record's location.
#pragma once

#include <cstdint>

#include "driver_interface.h"
#include "qengine.h"
#include "file_dialog_record.h"
#include "file_type_list.h"
#include "table_source.h"

namespace files {

inline constexpr uint32_t kDlgQuietSharing = 0x80000;
inline constexpr uint32_t kDlgAskBeforeReplacing = 0x100000;
inline constexpr uint32_t kDlgSaving = 0x10000000;
inline constexpr uint32_t kDlgExporting = 0x8000000;
inline constexpr uint32_t kDlgDataSourceOptions = 0x2000000;
inline constexpr uint32_t kDlgOpenOption200 = 0x400;

inline constexpr int kMsgReplaceFile = 55546;   // "The file %s already exists. Replace it?"
inline constexpr int kMsgNoFieldOfSupportedType = 55651;
inline constexpr int kMsgTableFailed = -9995;
inline constexpr int kMsgOpenByNameInstead = -9991;
inline constexpr int kMsgOpenByNameFailed = 33308;
inline constexpr int kMsgReplaceServerTable = 32848;  // Yes/No, No first: the name
// saveKind of a Save As whose tables keep their place.
inline constexpr uint16_t kSaveKindKeepPlace = 132;
inline constexpr char kErrorOpeningFile[] = "!ERROR OPENING FILE!";

// What the final step opens a name with; tests replace it.
struct AcceptCalls {
    int (*makePath)(const char* name, int typeSelector, EngineConnectionRecord** connection,
                    OpenParameterBlock* params, schema::ATableSpec* tableSpec, int readOnly);
    // Whether `path` is the file of a document open in the program; the
    // document opener installs it (none: no document is open).
    bool (*documentOpen)(const char* path) = nullptr;
};
AcceptCalls& FileDlgAcceptCalls();

// The type selector for the table path: type index + 1 for a data-source or
// query-file entry, 0 when names are taken as typed or for a by-extension
// entry, -(value + 1) for one of the program's own file types.
int FileDlgTypeSelector(const FileDlgTypeEntry* entry, uint32_t flags);

// The open options the entry and the dialog's flags ask for.
OpenParameterBlock FileDlgOpenOptions(const FileDlgTypeEntry* entry, uint32_t flags);

// What a chosen name stands for, before anything is opened.
enum class ChosenKind {
    Table,     // a table of the entry's type, opened by FileDlgExOpenChosen
    NoTable,   // handed back as a name: a document of the program, a text file
               // (the command asks for its layout), or under 0x400000 a name
               // no type takes
    Refused,   // the dialog stays; the message was shown
};
inline constexpr int kMsgUnknownExtension = 32928;  // the extension
inline constexpr int kMsgNoExtension = 32944;

// The entry a name is opened with: the selected one, or for a by-extension
// entry the data-source type the name's extension selects (written into
// `matched` and returned through `entry`).
ChosenKind FileDlgResolveEntry(const FileDlgRecord& record, const char* name, FileDlgTypeEntry& matched,
                               const FileDlgTypeEntry*& entry);

// Opens `name` as the chosen entry says and answers 0 (accepted: the
// record's location and connection are replaced) or 1 (refused: the
// dialog stays, the record unchanged, nothing left open). The messages of
// a refusal are shown here.
int FileDlgExOpenChosen(FileDlgRecord& record, const char* name, const FileDlgTypeEntry* entry);

}  // namespace files
