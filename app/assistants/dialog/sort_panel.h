// The SQL assistant's sort panel: the columns of the ORDER BY list, moved
// from the fields of the table chosen in 506 (1000) into the sort columns
// (1001); 523 and 524 turn the selected column ascending or descending.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "panel_frame.h"
#include "platform/win_types.h"
#include "query_clauses.h"
#include "sql_assistant.h"

inline constexpr int kAsstTemplateSortPanel = 31006;
inline constexpr int kAsstAscendingButton = 523;
inline constexpr int kAsstDescendingButton = 524;

// One sort column: the chosen table, the field's name and its direction.
struct AsstSortChoice {
    uint16_t table = 0;
    std::string name;
    bool descending = false;
};

class AsstSortPanel : public ASqlAssPanel {
public:
    AsstSortPanel(ASqlAssPanelFrame* frame, SqlQueryContext& context, AsstSpeaksSql speaksSql);
    ~AsstSortPanel() override;

    // Sorting is optional: always ready.
    BOOL IsReady() override { return TRUE; }
    // Mode 0: the columns joined by ",", a descending one followed by
    // " DESC", null without columns; mode 2: a new sort-list item.
    void* GetPanelData(int mode) override;
    // A sort-list item: the columns whose table and field are still there.
    void LoadItem(AsstQueryItem* item) override;

    // 508, 509, 527, 523 and 524.
    void AddSelected();
    void RemoveSelected(bool all);
    void SetDirection(bool descending);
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
    void SortChanged();

    SqlQueryContext& context_;
    AsstSpeaksSql speaksSql_;
    std::list<AsstSortChoice> choices_;  // stable: list items carry their address
    uint32_t tablesStampSeen_ = 0;
};
