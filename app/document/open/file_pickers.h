// The open and save pickers of documents and tables run as the program's
// own file dialog: the shared record and hook, and a child template.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_dialog_record.h"
#include "file_type_list.h"
#include "platform/win_commdlg.h"

namespace docopen {

// Runs `request` (filled as for DlgGetOpenFileName) with the program's
// hook, child template `templateId` and dialog `flags` (file_type_list.h)
// when the Explorer style applies; nonzero when the user chose a name. What
// the dialog answers besides the name (the filter chosen, the read-only
// box, the name's offsets) comes back in `request`.
// With a `location`, the chosen table is opened into it before the dialog
// closes (`typeList`: what each filter of the request stands for).
// `saveKind` receives what a Save As template's choice asks for:
// kSaveKindWithTables or kSaveKindFileOnly (also without the template).
inline constexpr uint16_t kSaveKindWithTables = 0;
inline constexpr uint16_t kSaveKindFileOnly = 132;
// The labels (string ids) and states of the Save As choices for the
// chosen type, by the end of its display text: a template ("vmt)") goes
// with its tables only; a companion file ("mlm)") alone or with its
// document; any other type is the document file alone or with its tables.
struct SaveAsChoices {
    int fileOnlyLabel;
    int withTablesLabel;
    bool fileOnlyEnabled;
};
SaveAsChoices SaveAsChoicesFor(const std::string& typeText);

BOOL RunFilePicker(OPENFILENAMEA& request, int templateId, uint32_t flags, bool save,
                   files::FileDlgLocation* location = nullptr, std::vector<files::FileDlgTypeEntry> typeList = {},
                   uint16_t* saveKind = nullptr);

}  // namespace docopen
