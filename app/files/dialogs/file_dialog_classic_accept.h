// Accepting a name in the classic file dialog: the classic entry into the
// shared ladder that opens the chosen name into the record's location.
#pragma once

#include <cstdint>

#include "driver_interface.h"
#include "file_dialog_record.h"
#include "platform/win_types.h"

namespace files {

// What the classic accept asks the user besides the name.
struct ClassicAcceptCalls {
    // The layout of a text file of `type` (delimited or fixed-length) for
    // `name`: false when the user cancelled. None installed: no layout asked.
    bool (*textLayout)(FileDlgRecord& record, const char* name, const DataSourceTypeRecord& type) = nullptr;
};
ClassicAcceptCalls& FileDlgClassicAcceptCalls();

// "commdlg_FileNameOK" of the classic style: 1 the name is refused (the
// dialog stays), 0 accepted (the dialog ends). With 0x1000 every selected
// entry of category list 103 is taken in turn.
UINT_PTR FileDlgClassicAccept(FileDlgRecord* record);

}  // namespace files
