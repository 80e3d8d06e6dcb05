// The SQL assistant's fields panel: the columns of the SELECT list, moved
// from the fields of the table chosen in 506 (1000) into the chosen columns
// (1001), each written as the statement writes it.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "panel_frame.h"
#include "platform/win_types.h"
#include "query_clauses.h"
#include "sql_assistant.h"

inline constexpr int kAsstTemplateFieldsPanel = 31005;
inline constexpr int kAsstTableCombo = 506;
inline constexpr int kAsstOfferedList = 1000;
inline constexpr int kAsstChosenList = 1001;
inline constexpr int kAsstAddButton = 508;
inline constexpr int kAsstRemoveButton = 509;
inline constexpr int kAsstRemoveAllButton = 527;

// One chosen column: the chosen table and the field's name.
struct AsstFieldChoice {
    uint16_t table = 0;
    std::string name;
};

class AsstFieldsPanel : public ASqlAssPanel {
public:
    AsstFieldsPanel(ASqlAssPanelFrame* frame, SqlQueryContext& context, AsstSpeaksSql speaksSql);
    ~AsstFieldsPanel() override;

    // Ready with at least one chosen column.
    BOOL IsReady() override;
    // Mode 0: the columns joined by ","; mode 2: a new field-list item.
    void* GetPanelData(int mode) override;
    // A field-list item: the columns whose table and field are still there.
    void LoadItem(AsstQueryItem* item) override;

    // 508, 509 and 527.
    void AddSelected();
    void RemoveSelected(bool all);
    // The panel again from the chosen tables when they changed.
    void Shown();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
    void TableStep();
    void UpdateButtons();
    void FieldsChanged();

    SqlQueryContext& context_;
    AsstSpeaksSql speaksSql_;
    std::list<AsstFieldChoice> choices_;  // stable: list items carry their address
    uint32_t tablesStampSeen_ = 0;
};
