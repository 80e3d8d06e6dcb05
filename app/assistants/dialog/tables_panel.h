// The SQL assistant's tables panel: the tables the query runs on, chosen one
// by one from data sources into the scratch document, or the stored query
// of the table the assistant was opened for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "panel_frame.h"
#include "platform/win_types.h"
#include "qengine.h"
#include "query_clauses.h"
#include "sql_assistant.h"

inline constexpr int kAsstTemplateTablesPanel = 31002;
// Controls of the panel.
inline constexpr int kAsstTableList = 1001;
inline constexpr int kAsstAddTableButton = 508;
inline constexpr int kAsstRemoveTableButton = 509;
inline constexpr int kAsstTablesNote = 531;
inline constexpr int kAsstSeparatorBelow = 565;

// A table the user picked from a data source, open through the engine.
struct AsstTableChoice {
    std::string name;  // the table as its source names it
    int32_t typeIndex = -1;
    uint32_t typeCode = 0;
    TableHandle* handle = nullptr;
    EngineConnectionRecord* connection = nullptr;
    OpenParameterBlock openBlock{};
    // A stored SQL query of a source: its statement; no table is added.
    std::optional<std::string> storedSql;
};

// Where the panel's tables come from.
class AsstTableSource {
public:
    virtual ~AsstTableSource() = default;
    // Runs the data-source dialog; 1 with the table open, 0 when cancelled.
    // With sameConnection the table comes from the context's connection.
    virtual int Choose(HWND owner, const SqlQueryContext& context, bool sameConnection, AsstTableChoice* choice) = 0;
    // Fills table `id` of the scratch document from the open choice (which
    // it then owns); false when it could not (everything given is closed).
    virtual bool Attach(DocumentRecord* scratch, uint16_t id, AsstTableChoice& choice) = 0;
    // Opens table `id` again from the names its record holds; false when
    // it cannot be opened.
    virtual bool Reopen(DocumentRecord* scratch, uint16_t id) = 0;
    virtual bool SpeaksSql(const TableRecord* table) = 0;
};

// The program's sources: the data-file dialog and the engine.
class AsstProgramTableSource : public AsstTableSource {
public:
    int Choose(HWND owner, const SqlQueryContext& context, bool sameConnection, AsstTableChoice* choice) override;
    bool Attach(DocumentRecord* scratch, uint16_t id, AsstTableChoice& choice) override;
    bool Reopen(DocumentRecord* scratch, uint16_t id) override;
    bool SpeaksSql(const TableRecord* table) override;
};

class AsstTablesPanel : public ASqlAssPanel {
public:
    // What the panel asks of the assistant around it.
    class Host {
    public:
        virtual ~Host() = default;
        // A stored SQL query's statement, shown as typed by hand.
        virtual void LoadSqlText(const char* text) = 0;
        // The condition panels that use the table go.
        virtual void RemoveConditionsOfTable(uint16_t /*table*/) {}
        // The mode buttons: a new query's panels, or the stored query's
        // (false when its connection could not be made).
        virtual void NewQueryChosen() {}
        virtual bool StoredQueryChosen() { return false; }
    };

    AsstTablesPanel(ASqlAssPanelFrame* frame, SqlQueryContext& context, AsstTableSource& source, Host& host);
    ~AsstTablesPanel() override;

    // Ready when at least one table is chosen (the list itself is filled
    // again only when the panel is shown).
    BOOL IsReady() override;
    // Mode 0: the FROM list; any other mode: a new table-list item.
    void* GetPanelData(int mode) override;
    // A table-list item: its tables opened again (those that cannot be are
    // left out) and listed.
    void LoadItem(AsstQueryItem* item) override;

    // 560 or 537 by the checked mode button, else 0.
    int Mode() const;
    void EnableStoredQuery(bool on);
    // Whether the first chosen table's source speaks its own SQL.
    bool FirstSpeaksSql();
    bool SpeaksSql(const TableRecord* table) { return source_.SpeaksSql(table); }
    // Every chosen table removed.
    void Reset();
    // The list filled again from the chosen tables and the scratch
    // document's joins rebuilt.
    void Refresh();
    // 508 and 509.
    void AddTable();
    void RemoveSelectedTable();
    AsstSpeaksSql SpeaksSqlTest();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    HWND List() const { return ::GetDlgItem(m_hWnd, kAsstTableList); }
    void Shown();
    void Fill();
    void UpdateButtons();
    void RebuildJoins();
    void TablesChanged();
    void ModeClicked(int id);
    void PaintSeparator();
    void UpdateFrame();

    SqlQueryContext& context_;
    AsstTableSource& source_;
    Host& host_;
    uint32_t tablesStampSeen_ = 0;
    int mode_ = kAsstModeNewDocument;
};
