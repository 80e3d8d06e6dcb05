// The file dialog that locates a document, view or report file, or a data
// file of one of the engine's data-source types.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace rows {

// Request flags: the lists offered (and the title, by the first of them).
inline constexpr uint32_t kLocateDocuments = 0x8;   // documents, templates and views
inline constexpr uint32_t kLocateReports = 0x2;
inline constexpr uint32_t kLocateOther = 0x1;       // any file

struct LocateRequest {
    uint32_t flags = 0;
    const char* startFolder = nullptr;   // null: the current folder
    HWND owner = nullptr;
};

struct LocateChoice {
    std::string path;
    int typeIndex = -1;   // the engine's data-source type; -1 a file of the program
};

// 1 with the chosen file, 0 when cancelled or failed. An invalid file name
// clears the name and shows the dialog again; a title that cannot be loaded
// shows the out-of-memory message.
int FileLocateDialog(const LocateRequest& request, LocateChoice* choice);

}  // namespace rows
