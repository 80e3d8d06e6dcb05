// The Field Names dialog the spreadsheet sources ask when they open or create
// a file, and the answer record they share.
#pragma once

#include <cstdint>

namespace qengine {

struct FieldNamesAnswer {
    void* worksheet;         // the worksheet whose ranges Select Range lists; null here
    uint32_t firstRowNames;  // 0 or 1
    uint32_t fresh;          // an open was answered and a create may take the answer
    uint32_t chosenItem;     // Select Range only
};

// The process-wide answer record.
FieldNamesAnswer& FieldNames();
void ClearFieldNamesAnswer();

// Asks whether the first row holds field names (the check box starts set).
// 0 with the answer stored at *firstRowNames; -999 when cancelled; -1000 when
// the dialog cannot be shown.
int AskFieldNames(uint32_t* firstRowNames);

}  // namespace qengine
