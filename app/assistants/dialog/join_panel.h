// The SQL assistant's join panel: the chosen tables of the scratch document
// on a join canvas of its own, the canvas's buttons driven through the join
// dialog's procedure with the panel as its host, and the assistants' join
// dialog (template 32733) opened from it, which opens where it was last
// closed while the assistant runs.
#pragma once

#include <cstdint>
#include <utility>

#include "panel_frame.h"
#include "query_clauses.h"
#include "platform/win_types.h"
#include "sql_assistant.h"

inline constexpr int kAsstTemplateJoinPanel = 31003;
// Controls of the panel (the canvas's buttons and statics are its own ids).
inline constexpr int kAsstJoinArea = 522;
inline constexpr int kAsstJoinDialogButton = 526;

class AsstJoinPanel : public ASqlAssPanel {
public:
    // What the panel tells the assistant: a table added to or taken off the
    // scratch document, the tables panel to list them again, and that panel
    // to be shown when no table is left.
    class ChosenTables {
    public:
        virtual ~ChosenTables() = default;
        virtual void Added(uint16_t table) = 0;
        virtual void Removed(uint16_t table) = 0;
        virtual void Refresh() = 0;
        virtual void ShowTablesPanel() = 0;
    };

    AsstJoinPanel(ASqlAssPanelFrame* frame, SqlQueryContext& context, ChosenTables& tables);
    ~AsstJoinPanel() override;

    // Ready when every shown table of the canvas is joined into one tree
    // (the canvas's joins are written first).
    BOOL IsReady() override;
    // Mode 0: the equality conditions of the inner joins; mode 2: a new
    // join-list item; other modes null.
    void* GetPanelData(int mode) override;
    // A join-list item: each pair whose tables and fields are still there
    // joined again with its kind; the canvas rebuilt.
    void LoadItem(AsstQueryItem* item) override;
    // Whether a table's source speaks its own SQL (column names are then
    // the driver's); none: plain names.
    void SetSpeaksSql(AsstSpeaksSql speaksSql) { speaksSql_ = std::move(speaksSql); }

    HWND Canvas() const { return canvas_; }
    // The canvas again from the scratch document's tables and joins (the
    // joins of the old one written first).
    void BuildCanvas();
    // The assistants' join dialog over the scratch document (526).
    void RunJoinDialog();
    // Where that dialog was last closed; false before it first ran.
    bool DialogRect(RECT* rect) const;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // A command of the join dialog's procedure on the panel's canvas; its result.
    LRESULT CanvasCommand(int id);
    void Shown();
    void Hidden();
    void TablesChanged();
    void UpdateFrame();
    // 105: the join type dialog for the join selected on the canvas.
    void RunJoinType();
    bool NoTableLeft() const;
    static void DialogAdded(void* panel, uint16_t table);
    static void DialogRemoved(void* panel, uint16_t table);

    SqlQueryContext& context_;
    ChosenTables& tables_;
    uint32_t tablesStampSeen_ = 0;
    bool rebuilding_ = false;
    HWND canvas_ = nullptr;
    bool committed_ = false;
    bool dialogPlaced_ = false;
    RECT dialogRect_{};
    bool busy_ = false;
    bool shown_ = false;
    AsstSpeaksSql speaksSql_;
};
