// The main-table question of the program's assistants: the document's
// table count, the current layout's main table and the table dialog.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "platform/afx/afxcoll.h"
#include "view_assistant.h"

namespace asst {

class ProgramMainTableQueries : public MainTableQueries {
public:
    uint16_t TableCount(DocumentRecord* doc) override;
    uint16_t CurrentLayoutMainTable() override;
    bool AskTable(DocumentRecord* doc, uint16_t preselected, const CWordArray& offered, uint16_t* chosen) override;
};

// The one instance the program's assistants ask through.
MainTableQueries& AsstProgramTableQueries();

}  // namespace asst
