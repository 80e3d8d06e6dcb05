// Asks which of several tables of a document an operation is for.
#pragma once

#include <cstdint>

#include "dialog_classes.h"
#include "document_records.h"
#include "platform/afx/afxcoll.h"

inline constexpr UINT kChooseTableTemplate = 26507;

class AChooseDatabaseDlg : public AModalDialog {
    DECLARE_DYNAMIC(AChooseDatabaseDlg)
public:
    // doc null: the current document.
    AChooseDatabaseDlg(uint32_t initialTable, const CWordArray& candidates, DocumentRecord* doc,
                       UINT templateId = kChooseTableTemplate, CWnd* parent = nullptr);
    ~AChooseDatabaseDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    // Loading selects the chosen table; saving reads the selection.
    void DoDataExchange(bool save);

    uint32_t m_chosenTable;
    DocumentRecord* m_document;
    CWordArray m_candidates;
};

// The assistants' choice: with more than one table in the document and
// exactly one candidate between 1 and 255, that one; otherwise, when asked
// and there are candidates, the chooser with the first preselected (its
// choice, or the preselected one after Cancel). 0 without candidates.
uint16_t ChooseTableForAssistant(DocumentRecord* doc, const CWordArray& candidates, bool ask);
