// The SQL assistant's window: the panel frame with the panels this program
// has, the statement run on OK, and the program around its result.
#pragma once

#include <optional>
#include <string>

#include "fields_panel.h"
#include "join_panel.h"
#include "panel_frame.h"
#include "platform/win_types.h"
#include "sort_panel.h"
#include "sql_assistant.h"
#include "tables_panel.h"

// Controls of the assistant's frame and SQL text panel.
inline constexpr int kAsstRegenerateButton = 558;
inline constexpr int kAsstRemoveConditionButton = 559;
inline constexpr int kAsstNewQueryButton = 564;
inline constexpr int kAsstSqlTextEdit = 521;
inline constexpr int kAsstTemplateSqlText = 31007;

class ASqlAssistantDlg;

// The statement panel: the text in edit 521. Every change typed there marks
// the text as edited by hand and updates the frame.
class AsstSqlTextPanel : public ASqlAssPanel {
public:
    explicit AsstSqlTextPanel(ASqlAssistantDlg* dialog);

    BOOL IsReady() override;
    // Mode 0: the text as a global-memory block (null for none or without
    // memory); mode 2: a new kind-16 item with the text and its flag.
    void* GetPanelData(int mode) override;
    // A kind-16 item: its text and its flag.
    void LoadItem(AsstQueryItem* item) override;

    std::string Text() const;
    bool EditedByHand() const { return edited_; }
    // Back to the frame's generated statement, the hand edits dropped.
    void Regenerate();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void SetText(const std::string& text);
    ASqlAssistantDlg* dialog_;
    bool edited_ = false;
    bool setting_ = false;  // the panel itself is changing the edit's text
};

class ASqlAssistantDlg : public ASqlAssPanelFrame,
                         private AsstJoinPanel::ChosenTables,
                         private AsstTablesPanel::Host {
    DECLARE_DYNAMIC(ASqlAssistantDlg)
public:
    // Tables come from `tables`, or without one from the program's sources.
    ASqlAssistantDlg(CWnd* parent, SqlQueryContext& context, const SqlAsstDialogStart& start,
                     SqlAsstEngine& engine, AsstTableSource* tables = nullptr);
    ~ASqlAssistantDlg() override;

    BOOL OnInitDialog() override;
    void UpdateState() override;

    // A statement given to edit: the SQL text panel shows it as typed by
    // hand and becomes current; 564 offers a new query.
    void LoadSqlText(const char* text) override;
    // OK: runs the statement; on success fills the run's end and ends the
    // dialog with 0, else the dialog stays. The run's status.
    int RunSql();
    // 564: the panels start over on the generated statement.
    void StartNewQuery();
    // The statement the panels' clauses give (the chosen tables, joins,
    // conditions, fields and sort, as far as those panels are in the frame).
    std::string GeneratedSqlText() const;

    AsstSqlTextPanel* SqlTextPanel() const { return sqlTextPanel_; }
    bool HasChosenTables() const { return !context_.chosen.Empty(); }
    AsstTablesPanel* TablesPanel() const { return tablesPanel_; }
    AsstJoinPanel* JoinPanel() const { return joinPanel_; }
    AsstFieldsPanel* FieldsPanel() const { return fieldsPanel_; }
    AsstSortPanel* SortPanel() const { return sortPanel_; }
    // The tables panel lists the chosen tables again; the joins are rebuilt.
    void RefreshTablesPanel();
    const SqlAsstRunEnd& RunEnd() const { return end_; }
    SqlAsstRunEnd TakeRunEnd();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // The join panel's side of the chosen tables.
    void Added(uint16_t table) override;
    void Removed(uint16_t table) override;
    void Refresh() override { RefreshTablesPanel(); }
    void ShowTablesPanel() override;
    // The tables panel's mode buttons.
    void NewQueryChosen() override;

    void CreatePanels();
    void ResetPanels();
    // The join panel is in the frame while the first table's source speaks SQL.
    void PlaceJoinPanel(int change);
    // The panels' clause of mode 0, or null.
    static std::optional<std::string> Clause(ASqlAssPanel* panel);
    void ShowButton(int id, bool on);
    AsstSqlQueryItem* BuildStoredQuery() const;

    SqlQueryContext& context_;
    SqlAsstDialogStart start_;
    SqlAsstEngine& engine_;
    AsstProgramTableSource programTables_;
    AsstTableSource& tables_;
    AsstTablesPanel* tablesPanel_ = nullptr;
    AsstJoinPanel* joinPanel_ = nullptr;
    AsstFieldsPanel* fieldsPanel_ = nullptr;
    AsstSortPanel* sortPanel_ = nullptr;
    AsstSqlTextPanel* sqlTextPanel_ = nullptr;
    std::string sqlText_;  // the statement that ran
    SqlAsstRunEnd end_{};
    bool updating_ = false;
};

// Runs ASqlAssistantDlg modally; its statements run through `engine`, or
// without one through the program's engine over the run's context.
class SqlAsstWindowDialog : public SqlAsstDialog {
public:
    explicit SqlAsstWindowDialog(SqlAsstEngine* engine = nullptr, AsstTableSource* tables = nullptr)
        : engine_(engine), tables_(tables) {}
    int Run(HWND parent, SqlQueryContext& context, const SqlAsstDialogStart& start, SqlAsstRunEnd* end) override;

private:
    SqlAsstEngine* engine_;
    AsstTableSource* tables_;
    std::string statement_;  // the statement that ran, for the run's end
};

// The program around a result: a new document window over it, or the
// current document's table replaced, committed first, the view re-read.
class SqlAsstProgramUse : public SqlAsstResultUse {
public:
    explicit SqlAsstProgramUse(DocumentRecord* current) : current_(current) {}
    int OpenNewDocument(SqlAsstResult* result) override;
    int CommitCurrentRecord() override;
    int ReplaceTable(TableRecord* table, SqlAsstResult* result) override;
    void AfterReplace(TableRecord* table, bool replaced) override;

private:
    DocumentRecord* current_;
};

namespace asst {

// Tools > SQL Assistant…: the assistant on the current document (its query
// table, or a new query).
void OpenSqlAssistantForCurrentDocument();

// A query table of `doc` whose statement could not be opened: the assistant
// on that table; when the user runs a statement, the table takes over its
// result (statement and stored query with it). 0 when it did.
int OpenSqlAssistantForTable(DocumentRecord* doc, uint16_t tableId, int connectPending);

}  // namespace asst
