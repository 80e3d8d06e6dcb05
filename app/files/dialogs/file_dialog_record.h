// What one open or save dialog of the program carries: the runner fills the
// record, hands it to the common dialog as the OPENFILENAME's custom data,
// and the shared hook finds it again through property 0 of the dialog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver_interface.h"
#include "file_type_list.h"
#include "platform/win_commdlg.h"
#include "platform/win_types.h"
#include "table_source.h"

namespace files {

// The table location a dialog fills, with the display text of the type to
// preselect at the start of its text.
struct FileDlgLocation {
    schema::ATableSpec tableSpec;
    char text[400];
};

// The template of a picker no other dialog describes; also its help context.
inline constexpr int kTemplateGeneralPicker = 32478;
// List flags under which a dialog offers no INTERNET button (222).
inline constexpr int kInternetButtonId = 222;
inline constexpr uint32_t kDlgNoInternet = 0x1000400;

struct FileDlgRecord {
    HWND dialog = nullptr;       // the frame dialog (Explorer style) or the dialog itself
    HWND childDialog = nullptr;  // Explorer style: the program's child dialog
    void* addFolderProc = nullptr;
    void* addFileProc = nullptr;
    FileDlgLocation* location = nullptr;
    uint32_t flags = 0;
    const DataSourceTypeRecord* typeTable = nullptr;
    EngineConnectionRecord* connection = nullptr;
    const std::vector<FileTypeItem>* fileTypes = nullptr;
    OPENFILENAMEA ofn{};
    uint16_t saveTable = 0;
    uint32_t typeTableSize = 0;
    uint32_t typeCount = 0;
    uint16_t saveKind = 0;
    std::vector<FileDlgTypeEntry> typeList;
    HGLOBAL pendingPath = nullptr;  // 261 characters, from set-up to tear-down
    uint32_t acceptState = 0;
    std::string initialFolder;  // the folder the dialog starts in, when the runner's was replaced
    std::string tableListFolder;  // the mirror folder whose tables the table list dialog shows
};

}  // namespace files
