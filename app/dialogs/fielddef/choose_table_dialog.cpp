/*
 * Lets the user pick one table from a list of candidates and skips the question when the answer is
 * already settled. ChooseTableForAssistant decides whether to ask; the dialog then fills its
 * combo, preselects the initial table and, on OK, writes the selection to m_chosenTable, which the
 * caller reads after DoModal.
 */
#include "choose_table_dialog.h"

#include "list_controls.h"
#include "neighbour_records.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "schema.h"
#include "view_context.h"

IMPLEMENT_DYNAMIC(AChooseDatabaseDlg, AModalDialog)

namespace {
inline constexpr int kChooserTableCombo = 100;
}

AChooseDatabaseDlg::AChooseDatabaseDlg(uint32_t initialTable, const CWordArray& candidates, DocumentRecord* doc,
                                       UINT templateId, CWnd* parent)
    : AModalDialog(templateId, nullptr, parent), m_chosenTable(initialTable), m_document(doc) {
    m_candidates.Copy(candidates);
}

AChooseDatabaseDlg::~AChooseDatabaseDlg() { m_candidates.RemoveAll(); }

BOOL AChooseDatabaseDlg::OnInitDialog() {
    DocumentRecord* doc = m_document ? m_document : app::CurrentView().document;
    HWND combo = ::GetDlgItem(m_hWnd, kChooserTableCombo);
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    // Candidates without a table record are skipped, so combo positions need not match array
    // positions. The id therefore travels as item data in the high word: table 3 is stored as
    // 0x30000.
    for (int i = 0; i < m_candidates.GetSize(); ++i) {
        const uint16_t id = m_candidates.GetAt(i);
        const TableRecord* table = schema::DocGetTable(doc, id);
        if (!table) continue;
        const LRESULT index = ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(table->displayName));
        if (index < 0) continue;
        ::SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(id) << 16);
    }
    const BOOL result = AModalDialog::OnInitDialog();
    // Needs the filled combo, since it selects the entry by its item data.
    DoDataExchange(false);
    return result;
}

void AChooseDatabaseDlg::DoDataExchange(bool save) {
    uint16_t table = static_cast<uint16_t>(m_chosenTable);
    DdxSelectedItemDataHigh(save, m_hWnd, kChooserTableCombo, &table);
    if (save) m_chosenTable = table;
}

void AChooseDatabaseDlg::OnOK() {
    DoDataExchange(true);
    AModalDialog::OnOK();
}

uint16_t ChooseTableForAssistant(DocumentRecord* doc, const CWordArray& candidates, bool ask) {
    if (candidates.GetSize() == 0) return 0;
    const uint16_t first = candidates.GetAt(0);
    // A single candidate of 12 is returned unasked even when ask is set; a single candidate of 300
    // falls through to the chooser.
    if (doc && doc->tableCount > 1 && candidates.GetSize() == 1 && first >= 1 && first <= 255) return first;
    if (!ask) return first;
    AChooseDatabaseDlg dialog(first, candidates, doc);
    if (dialog.DoModal() != IDOK) return first;
    return static_cast<uint16_t>(dialog.m_chosenTable);
}
