// The report assistant: a new report view whose body shows the chosen
// fields as a list of records, with the groups, totals, title, date and
// page number the chosen layout brings.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "platform/afx/afxcoll.h"
#include "platform/win_types.h"
#include "view_assistant.h"

namespace asst {

class AReportAssistant : public AAssistant {
public:
    // doc null: the current document. The name is the next default report
    // name.
    explicit AReportAssistant(DocumentRecord* doc);
    AReportAssistant(const AReportAssistant& other);
    void Assign(const AAssistant& other) override;
    AAssistant* Clone() const override { return new AReportAssistant(*this); }
    // 1: the body's fields one under another; 0: side by side.
    int GetFieldArrangement() const override { return m_vertical; }
    int SetFieldArrangement(int value) override {
        m_vertical = value;
        return 1;
    }
    // The fields' placement option (the body placed as columns).
    int GetColumnar() const override { return m_placementOption; }
    int SetColumnar(int value) override {
        m_placementOption = value;
        return 1;
    }
    // The body's second table: table 1 in a document of one table; else the
    // last valid table of the detail list, or without a list the hint when
    // valid; the fallback (-1) otherwise.
    int GetDetailTable() const override;
    // The tables of the real fields among `fieldIds` join the detail list,
    // each once.
    int AddAlternateTablesOf(const CDWordArray& fieldIds) override;
    int SetDetailTable(uint16_t table) override {
        m_detailHint = static_cast<int16_t>(table);
        return 1;
    }
    int GetColumnCount() const override { return m_columns; }
    int SetColumnCount(int count) override {
        m_columns = count;
        return 1;
    }
    // The body flag switch: 0 gives the body its 0x400 flag.
    int GetKindOption() const override { return m_bodySwitch; }
    int SetKindOption(int value) override {
        m_bodySwitch = value;
        return 1;
    }
    // The new report layout with every part placed; null when the table
    // question was cancelled or no layout could be made.
    HGLOBAL BuildView() override;

    const CWordArray& DetailTables() const { return m_detailTables; }

private:
    int m_vertical = 0;
    int m_bodySwitch = 1;
    int m_placementOption = 0;
    int16_t m_fallbackDetail = -1;
    int16_t m_detailHint = -1;
    CWordArray m_detailTables;
    int m_columns = 1;
};

// The body part (1, else 28, else 30) no longer lists the fields the
// grouping part (9) places.
void AsstLeaveGroupFieldsToGrouping(APartAssistantList& parts);

}  // namespace asst
