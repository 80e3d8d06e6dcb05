/*
 * Answers the assistants' questions about the main table from the current view and, where the user
 * has to decide, through a modal table dialog.
 */
#include "main_table_queries.h"

#include "choose_table_dialog.h"
#include "model/view_records.h"
#include "view_context.h"

namespace asst {

uint16_t ProgramMainTableQueries::TableCount(DocumentRecord* doc) {
    // Without a document the current view's is counted, and with neither the count is 0.
    DocumentRecord* target = doc ? doc : app::CurrentView().document;
    return target ? target->tableCount : 0;
}

uint16_t ProgramMainTableQueries::CurrentLayoutMainTable() {
    const auto* layout = static_cast<const views::LayoutRecord*>(app::CurrentView().layout);
    return layout && layout->root ? layout->root->code : 0;
}

bool ProgramMainTableQueries::AskTable(DocumentRecord* doc, uint16_t preselected, const CWordArray& offered,
                                       uint16_t* chosen) {
    AChooseDatabaseDlg dialog(preselected, offered, doc);
    // On Cancel `chosen` keeps its old value, so callers have to test the result first.
    if (dialog.DoModal() != IDOK) return false;
    if (chosen) *chosen = static_cast<uint16_t>(dialog.m_chosenTable);
    return true;
}

MainTableQueries& AsstProgramTableQueries() {
    static ProgramMainTableQueries queries;
    return queries;
}

}  // namespace asst
