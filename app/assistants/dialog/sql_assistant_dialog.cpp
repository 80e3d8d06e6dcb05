/*
 * Hosts the assistant's panels in a modal frame, builds a SQL statement from them and runs it on
 * OK. UpdateState is the hub: from the panels' readiness it places or removes the join panel and
 * sets OK, the tabs and the extra buttons. Panels give their content through GetPanelData, in mode
 * 0 as clause text for the statement and in mode 2 as items for the stored query. A successful run
 * parks its result in the dialog, the modal runner takes it out before the dialog dies, and the
 * program code at the end opens it as a document or replaces a table with it.
 */
#include "sql_assistant_dialog.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app_state.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "query_items.h"
#include "query_table.h"
#include "rec_navigation.h"
#include "schema.h"
#include "sql_text.h"
#include "trace.h"
#include "view_activate.h"
#include "view_context.h"
#include "view_data_state.h"

IMPLEMENT_DYNAMIC(ASqlAssistantDlg, ASqlAssPanelFrame)

namespace {

constexpr UINT kSqlTextTitle = 40012;
constexpr UINT kSqlTextStepCaption = 40013;

// A null window gives an empty string. The buffer has a spare byte for the terminator, and cutting
// at the first NUL takes it off again.
std::string WindowText(HWND window) {
    if (!window) return {};
    const int length = GetWindowTextLengthA(window);
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Empty text counts as blank too, since the search then finds nothing.
bool Blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

// ---- the SQL text panel

AsstSqlTextPanel::AsstSqlTextPanel(ASqlAssistantDlg* dialog)
    : ASqlAssPanel(kAsstTemplateSqlText, dialog, kSqlTextTitle, kSqlTextStepCaption), dialog_(dialog) {
    Create(kAsstTemplateSqlText, dialog);
}

// Read from the edit control at each call; the panel keeps no copy that could fall behind.
std::string AsstSqlTextPanel::Text() const { return WindowText(::GetDlgItem(m_hWnd, kAsstSqlTextEdit)); }

BOOL AsstSqlTextPanel::IsReady() { return !Blank(Text()); }

// The caller owns what it gets: a global memory block in mode 0, an item in mode 2. Empty text
// still gives a block, holding just the terminator.
void* AsstSqlTextPanel::GetPanelData(int mode) {
    const std::string text = Text();
    if (mode == 0) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        if (!block) return nullptr;
        if (void* bytes = GlobalLock(block)) {
            std::memcpy(bytes, text.c_str(), text.size() + 1);
            GlobalUnlock(block);
        }
        return block;
    }
    if (mode == 2) {
        auto* item = new (std::nothrow) AsstSqlTextItem();
        if (!item) return nullptr;
        item->edited = edited_ ? 1 : 0;
        item->text = text;
        return item;
    }
    return nullptr;
}

void AsstSqlTextPanel::SetText(const std::string& text) {
    // Setting the text can send EN_CHANGE before the call returns. The flag lets OnCommand tell
    // that from typing, so generated text is not marked as edited by hand.
    setting_ = true;
    ::SetDlgItemTextA(m_hWnd, kAsstSqlTextEdit, text.c_str());
    setting_ = false;
}

void AsstSqlTextPanel::LoadItem(AsstQueryItem* item) {
    if (!item || item->GetKind() != kItemSqlText) return;
    const auto* text = static_cast<const AsstSqlTextItem*>(item);
    SetText(text->text);
    // Set after the text and before UpdateState, which reads it through EditedByHand.
    edited_ = text->edited != 0;
    if (dialog_) dialog_->UpdateState();
}

// Throws away what was typed. With the edited flag cleared, the statement follows the other panels
// again when this panel is shown.
void AsstSqlTextPanel::Regenerate() {
    SetText(dialog_ ? dialog_->GeneratedSqlText() : std::string());
    edited_ = false;
    if (dialog_) dialog_->UpdateState();
}

LRESULT AsstSqlTextPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Shown, a statement not typed by hand follows the other panels; without
    // tables (a stored query whose tables are gone) the text stays.
    if (message == WM_SHOWWINDOW && wParam && !edited_ && dialog_ && dialog_->HasChosenTables())
        SetText(dialog_->GeneratedSqlText());
    return ASqlAssPanel::WindowProc(message, wParam, lParam);
}

BOOL AsstSqlTextPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kAsstSqlTextEdit && HIWORD(wParam) == EN_CHANGE) {
        // Typing marks the statement as edited by hand, and from then on showing the panel no
        // longer overwrites it.
        if (!setting_) {
            edited_ = true;
            if (dialog_) dialog_->UpdateState();
        }
        return TRUE;
    }
    return ASqlAssPanel::OnCommand(wParam, lParam);
}

// ---- the dialog

ASqlAssistantDlg::ASqlAssistantDlg(CWnd* parent, SqlQueryContext& context, const SqlAsstDialogStart& start,
                                   SqlAsstEngine& engine, AsstTableSource* tables)
    : ASqlAssPanelFrame(static_cast<UINT>(start.templateId), parent), context_(context), start_(start),
      engine_(engine), tables_(tables ? *tables : programTables_) {}

// ResetPanels leaves the tables panel standing, so it is taken down here. It leaves the frame
// before it is deleted, so the frame keeps no pointer to a dead panel.
ASqlAssistantDlg::~ASqlAssistantDlg() {
    ResetPanels();
    if (!tablesPanel_) return;
    const int index = IndexOfPanel(tablesPanel_);
    if (index >= 0) RemovePanelAt(index);
    delete tablesPanel_;
    tablesPanel_ = nullptr;
}

// Hiding also disables the button, and UpdateState depends on that: it reads the enabled state of
// the new-query button to learn whether a new query is offered.
void ASqlAssistantDlg::ShowButton(int id, bool on) {
    HWND button = ::GetDlgItem(m_hWnd, id);
    if (!button) return;
    ::EnableWindow(button, on ? TRUE : FALSE);
    ::ShowWindow(button, on ? SW_SHOW : SW_HIDE);
}

// A missing panel, a null block or a failed lock gives no value, which is not the same as an empty
// clause.
std::optional<std::string> ASqlAssistantDlg::Clause(ASqlAssPanel* panel) {
    if (!panel) return std::nullopt;
    auto block = static_cast<HGLOBAL>(panel->GetPanelData(0));
    if (!block) return std::nullopt;
    std::optional<std::string> text;
    if (const auto* bytes = static_cast<const char*>(GlobalLock(block))) {
        text = bytes;
        GlobalUnlock(block);
    }
    // The text has been copied by now, so the block can go back to the panel that made it.
    panel->FreeClauseText(block);
    return text;
}

// Asks the panels afresh at each call. The join panel is often absent, and its clause then has no
// value.
std::string ASqlAssistantDlg::GeneratedSqlText() const {
    AsstClauses clauses;
    clauses.tables = Clause(tablesPanel_);
    clauses.joins = Clause(joinPanel_);
    clauses.fields = Clause(fieldsPanel_);
    clauses.sort = Clause(sortPanel_);
    return AsstBuildSqlText(clauses);
}

// The order of adding is the order of the tabs, and the SQL text must come last because
// LoadSqlText selects it as the last panel. The tables panel should exist already: the fields and
// sort panels take their SQL test from it and get an empty one otherwise.
void ASqlAssistantDlg::CreatePanels() {
    fieldsPanel_ = new AsstFieldsPanel(this, context_, tablesPanel_ ? tablesPanel_->SpeaksSqlTest() : AsstSpeaksSql{});
    AddPanel(fieldsPanel_);
    sortPanel_ = new AsstSortPanel(this, context_, tablesPanel_ ? tablesPanel_->SpeaksSqlTest() : AsstSpeaksSql{});
    AddPanel(sortPanel_);
    sqlTextPanel_ = new AsstSqlTextPanel(this);
    AddPanel(sqlTextPanel_);
}

void ASqlAssistantDlg::ResetPanels() {
    // Goes through PlaceJoinPanel so that the remaining panels are renumbered too; without a join
    // panel it does nothing.
    PlaceJoinPanel(-1);
    if (fieldsPanel_) {
        const int index = IndexOfPanel(fieldsPanel_);
        if (index >= 0) RemovePanelAt(index);
        delete fieldsPanel_;
        fieldsPanel_ = nullptr;
    }
    if (sortPanel_) {
        const int index = IndexOfPanel(sortPanel_);
        if (index >= 0) RemovePanelAt(index);
        delete sortPanel_;
        sortPanel_ = nullptr;
    }
    if (!sqlTextPanel_) return;
    const int index = IndexOfPanel(sqlTextPanel_);
    if (index >= 0) RemovePanelAt(index);
    // The window is destroyed while the panel object is still whole, so messages sent on the way
    // reach a live object.
    if (sqlTextPanel_->m_hWnd) sqlTextPanel_->DestroyWindow();
    delete sqlTextPanel_;
    // With this pointer null UpdateState returns at once, until CreatePanels has made a new text
    // panel.
    sqlTextPanel_ = nullptr;
}

// Above 0 puts the join panel in, below 0 takes it out, and 0 leaves things as they are. Asking
// for what is already so does nothing, so UpdateState can call it on each pass.
void ASqlAssistantDlg::PlaceJoinPanel(int change) {
    if (change > 0 && !joinPanel_) {
        joinPanel_ = new AsstJoinPanel(this, context_, *this);
        joinPanel_->SetSpeaksSql(tablesPanel_ ? tablesPanel_->SpeaksSqlTest() : AsstSpeaksSql{});
        // Index 1 is right behind the tables panel, which OnInitDialog adds first.
        InsertPanel(1, joinPanel_);
        RenumberPanels();
    } else if (change < 0 && joinPanel_) {
        const int index = IndexOfPanel(joinPanel_);
        if (index >= 0) RemovePanelAt(index);
        delete joinPanel_;
        joinPanel_ = nullptr;
        RenumberPanels();
    }
}

void ASqlAssistantDlg::Added(uint16_t table) { context_.chosen.Add(table); }

void ASqlAssistantDlg::Removed(uint16_t table) { context_.chosen.Remove(table); }

void ASqlAssistantDlg::ShowTablesPanel() {
    if (tablesPanel_) SelectPanel(IndexOfPanel(tablesPanel_));
}

void ASqlAssistantDlg::RefreshTablesPanel() {
    if (tablesPanel_) tablesPanel_->Refresh();
}

// The tables panel is kept; the panels behind it are made anew.
void ASqlAssistantDlg::NewQueryChosen() {
    ResetPanels();
    CreatePanels();
    SelectPanel(0);
}

BOOL ASqlAssistantDlg::OnInitDialog() {
    ASqlAssPanelFrame::OnInitDialog();
    // Has to come before CreatePanels, which takes the SQL test from this panel, and it must be
    // the first panel because the join panel goes in at index 1.
    tablesPanel_ = new AsstTablesPanel(this, context_, tables_, *this);
    AddPanel(tablesPanel_);
    CreatePanels();
    SelectPanel(0);
    // A statement that comes without a stored query goes into the text panel as if typed by hand;
    // the other panels are not loaded from it.
    if (context_.givenSqlText && !context_.givenQuery) {
        LoadSqlText(context_.givenSqlText);
        return TRUE;
    }
    ShowButton(kAsstNewQueryButton, false);
    // A stored query comes back as far as its panels are in the frame.
    if (auto* stored = static_cast<AsstSqlQueryItem*>(context_.givenQuery);
        stored && stored->GetKind() == kItemSqlQuery) {
        // LoadItem takes a non-const item, so the panels get copies and the given query stays as
        // it was for BuildStoredQuery to clone.
        AsstTableListItem tables = stored->tables;
        tablesPanel_->LoadItem(&tables);
        // This is where the join panel comes into being, from the tables just loaded. Without this
        // step joinPanel_ would still be null below and the stored joins would not be loaded.
        UpdateState();
        AsstJoinListItem joined = stored->joins;
        if (joinPanel_) joinPanel_->LoadItem(&joined);
        AsstFieldListItem fields = stored->fields;
        if (fieldsPanel_) fieldsPanel_->LoadItem(&fields);
        AsstSortListItem sorts = stored->sorts;
        if (sortPanel_) sortPanel_->LoadItem(&sorts);
        // Loaded last, so the stored statement and its edited flag are set after the changes the
        // other panels caused.
        AsstSqlTextItem text = stored->text;
        sqlTextPanel_->LoadItem(&text);
    } else {
        AsstSqlTextItem generated;
        generated.text = GeneratedSqlText();
        sqlTextPanel_->LoadItem(&generated);
    }
    UpdateState();
    return TRUE;
}

void ASqlAssistantDlg::LoadSqlText(const char* text) {
    AsstSqlTextItem item;
    item.edited = 1;
    item.text = text ? text : "";
    sqlTextPanel_->LoadItem(&item);
    // Relies on CreatePanels adding the text panel last.
    SelectPanel(GetPanelCount() - 1);
    // Shown before UpdateState, which passes the button's enabled state on to AsstFrameState.
    ShowButton(kAsstNewQueryButton, true);
    UpdateState();
}

// Unlike NewQueryChosen, this also withdraws the button and fills the text panel with a generated
// statement.
void ASqlAssistantDlg::StartNewQuery() {
    ShowButton(kAsstNewQueryButton, false);
    ResetPanels();
    CreatePanels();
    SelectPanel(0);
    AsstSqlTextItem generated;
    generated.text = GeneratedSqlText();
    sqlTextPanel_->LoadItem(&generated);
    UpdateState();
}

void ASqlAssistantDlg::UpdateState() {
    // Panels call back here when they change, and the steps below can make them do so; updating_
    // stops that from running in circles. The null checks cover calls that come while panels are
    // being built or taken down.
    if (updating_ || !m_hWnd || !sqlTextPanel_ || !tablesPanel_) return;
    updating_ = true;
    SqlAsstPanelsState s;
    s.editedByHand = sqlTextPanel_->EditedByHand();
    s.newQueryOffered = ::IsWindowEnabled(::GetDlgItem(m_hWnd, kAsstNewQueryButton)) != FALSE;
    s.conditionPanels = 0;
    s.currentIsSqlText = GetPanel(GetCurrentIndex()) == sqlTextPanel_;
    s.tablesReady = tablesPanel_->IsReady() != FALSE;
    s.speaksSql = tablesPanel_->FirstSpeaksSql();
    s.joinPanelShown = joinPanel_ != nullptr;
    s.fieldsReady = fieldsPanel_ && fieldsPanel_->IsReady();
    // A first pass, made to learn whether a join panel is wanted; s.joinReady is not filled in
    // yet.
    SqlAsstFrameState f = AsstFrameState(s);
    // Without tables the join panel stays: it may be the one that took
    // the last table off and is still running.
    if (f.joinPanel < 0 && context_.chosen.Empty()) f.joinPanel = 0;
    PlaceJoinPanel(f.joinPanel);
    // The join panel may have been made or deleted a moment ago, so its readiness is read now and
    // the frame's state worked out a second time.
    s.joinReady = joinPanel_ && joinPanel_->IsReady();
    f = AsstFrameState(s);
    // A blank statement cannot run.
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), f.okEnabled && sqlTextPanel_->IsReady());
    ShowButton(kAsstRemoveConditionButton, f.removeCondition);
    ShowButton(kAsstRegenerateButton, f.regenerate);
    for (int i = 0; i < GetPanelCount(); ++i) {
        ASqlAssPanel* panel = GetPanel(i);
        // The order of the tests matters, since the last one wins: in the text-only state the
        // panels other than tables and SQL text go off even if allTabs is set.
        bool on = f.allTabs;
        if (panel == tablesPanel_) on = on || f.tablesTab;
        if (panel == sqlTextPanel_) on = on || f.sqlTextTabOnly;
        if (f.sqlTextTabOnly && panel != sqlTextPanel_ && panel != tablesPanel_) on = false;
        EnablePanelTab(i, on ? TRUE : FALSE);
    }
    UpdateNavButtons();
    updating_ = false;
}

// The caller owns the result. Null when the query or its text item cannot be made; the unique_ptr
// frees the copy on those early returns.
AsstSqlQueryItem* ASqlAssistantDlg::BuildStoredQuery() const {
    // The panels not in this frame keep what the stored query held.
    const auto* given = static_cast<const AsstSqlQueryItem*>(context_.givenQuery);
    std::unique_ptr<AsstQueryItem> copy;
    if (given && given->GetKind() == kItemSqlQuery) copy = given->Clone();
    else copy = AsstMakeItem(kItemSqlQuery);
    if (!copy) return nullptr;
    auto* query = static_cast<AsstSqlQueryItem*>(copy.get());
    std::unique_ptr<AsstQueryItem> text(static_cast<AsstQueryItem*>(sqlTextPanel_->GetPanelData(2)));
    if (!text) return nullptr;
    std::unique_ptr<AsstQueryItem> tables(static_cast<AsstQueryItem*>(tablesPanel_->GetPanelData(2)));
    // A null item leaves the rows that came with the copy. The text above is different: without it
    // there is no query at all.
    if (tables) query->tables.rows = static_cast<AsstTableListItem*>(tables.get())->rows;
    if (fieldsPanel_) {
        std::unique_ptr<AsstQueryItem> fields(static_cast<AsstQueryItem*>(fieldsPanel_->GetPanelData(2)));
        if (fields) query->fields.rows = static_cast<AsstFieldListItem*>(fields.get())->rows;
    }
    if (sortPanel_) {
        std::unique_ptr<AsstQueryItem> sorts(static_cast<AsstQueryItem*>(sortPanel_->GetPanelData(2)));
        if (sorts) query->sorts.rows = static_cast<AsstSortListItem*>(sorts.get())->rows;
    }
    if (joinPanel_) {
        std::unique_ptr<AsstQueryItem> joined(static_cast<AsstQueryItem*>(joinPanel_->GetPanelData(2)));
        if (joined) query->joins.rows = static_cast<AsstJoinListItem*>(joined.get())->rows;
    }
    query->text.edited = static_cast<AsstSqlTextItem*>(text.get())->edited;
    query->text.text = static_cast<AsstSqlTextItem*>(text.get())->text;
    return static_cast<AsstSqlQueryItem*>(copy.release());
}

// Gives 0 after closing the dialog. With any other status the dialog stays open, so the statement
// can be changed and run again.
int ASqlAssistantDlg::RunSql() {
    if (!sqlTextPanel_) return 1;
    // A statement not typed by hand is what the panels give now.
    std::string statement = sqlTextPanel_->EditedByHand() || context_.chosen.Empty() ? sqlTextPanel_->Text()
                                                                                     : GeneratedSqlText();
    // A writable, terminated copy, whose content after the run is what gets kept.
    std::vector<char> text(statement.begin(), statement.end());
    text.push_back('\0');
    SqlAsstRunInput input;
    const TableRecord* first = schema::DocGetTable(context_.document, context_.chosen.First());
    if (first) input.firstTableName = first->fileName;
    input.storedQuery = BuildStoredQuery();
    const int status = AsstRunStatement(context_, text.data(), input, engine_);
    if (status != 0) {
        // After a failed run the stored query still has to be freed here; after a successful one
        // this method leaves it alone.
        AsstQueryItemFree(input.storedQuery);
        return status;
    }
    sqlText_ = text.data();
    end_ = SqlAsstRunEnd{};
    end_.result = context_.result;
    // Points into the member, because `text` dies with this method.
    end_.result.statement = sqlText_.data();
    // The result now sits in end_; clearing the context's copy leaves one holder for the table
    // handle and the stored query.
    context_.result = SqlAsstResult{};
    // The tables panel's mode: a table's statement is replaced, anything
    // else opens a new document.
    end_.chosenMode = context_.givenSqlText ? kAsstModeReplaceTable : kAsstModeNewDocument;
    end_.givenTextWithoutQuery = context_.givenSqlText && !context_.givenQuery;
    EndModal(0);
    return 0;
}

// Empties end_ as it hands it out, so the result cannot be taken twice. The statement still points
// into sqlText_, so the caller must copy it before the dialog is destroyed.
SqlAsstRunEnd ASqlAssistantDlg::TakeRunEnd() {
    SqlAsstRunEnd taken = end_;
    end_ = SqlAsstRunEnd{};
    return taken;
}

BOOL ASqlAssistantDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case IDOK:
        // OK is not passed on to the base class; RunSql closes the dialog itself when the run
        // succeeds.
        RunSql();
        return TRUE;
    case kAsstRegenerateButton:
        if (sqlTextPanel_) sqlTextPanel_->Regenerate();
        UpdateState();
        return TRUE;
    case kAsstNewQueryButton:
        StartNewQuery();
        return TRUE;
    default: break;
    }
    return ASqlAssPanelFrame::OnCommand(wParam, lParam);
}

// ---- the modal run

int SqlAsstWindowDialog::Run(HWND parent, SqlQueryContext& context, const SqlAsstDialogStart& start,
                             SqlAsstRunEnd* end) {
    // Declared before the dialog, which keeps a reference to its engine, so that it is destroyed
    // after it. It is used when no engine was set from outside.
    SqlAsstProgramEngine program(context);
    ASqlAssistantDlg dialog(parent ? CWnd::FromHandle(parent) : nullptr, context, start,
                            engine_ ? *engine_ : static_cast<SqlAsstEngine&>(program), tables_);
    const int result = static_cast<int>(dialog.DoModal());
    if (result != 0) return result;
    SqlAsstRunEnd taken = dialog.TakeRunEnd();
    // A dialog that ended with 0 but brought no table counts as cancelled.
    if (!taken.result.tableHandle) return IDCANCEL;
    // The dialog and its text go at the end of this method, so the statement moves to a member
    // here. The pointer in `end` stays good until the next run or the end of this object.
    statement_ = taken.result.statement ? taken.result.statement : "";
    taken.result.statement = statement_.data();
    if (end) *end = taken;
    return 0;
}

// ---- the program around the result

namespace {

docopen::QueryResultTable Described(const SqlAsstResult& r) {
    docopen::QueryResultTable table;
    table.typeIndex = r.typeIndex;
    table.name = r.name;
    table.tableHandle = r.tableHandle;
    table.connection = r.connection;
    table.statement = r.statement;
    table.storedQuery = r.storedQuery;
    table.openBlock = r.openBlock;
    return table;
}

// From the call on the result's table and stored query belong to the
// document code.
void HandedOver(SqlAsstResult* r) {
    r->tableHandle = nullptr;
    r->storedQuery = nullptr;
}

}  // namespace

int SqlAsstProgramUse::OpenNewDocument(SqlAsstResult* result) {
    // Described has to come first: HandedOver clears the handle and the stored query that it
    // copies.
    docopen::QueryResultTable table = Described(*result);
    HandedOver(result);
    return docopen::OpenQueryDocument(table, 0) ? 0 : 1;
}

int SqlAsstProgramUse::CommitCurrentRecord() {
    // Turns a non-zero answer into 0 for success, and zero into -1.
    return app::RecCommitCurrent(app::kCommitSave, app::kCommitLeave) != 0 ? 0 : -1;
}

int SqlAsstProgramUse::ReplaceTable(TableRecord* table, SqlAsstResult* result) {
    docopen::QueryResultTable described = Described(*result);
    HandedOver(result);
    // Without a table, 0 is passed as its id.
    return docopen::DocReplaceTableWithQuery(current_, table ? table->tableId : 0, described);
}

void SqlAsstProgramUse::AfterReplace(TableRecord*, bool replaced) {
    // The refresh flag is set only after a real replacement; the steps below run either way.
    if (replaced)
        if (foundsets::ViewDataState* state = foundsets::CurrentDataState()) state->flags |= foundsets::kStateRefresh;
    app::ViewPrepareBrowse();
    if (current_) current_->changedFlags |= 0x02;
    app::App().idle.iconBarContext = true;
}

namespace asst {

void OpenSqlAssistantForCurrentDocument() {
    DocumentRecord* current = app::CurrentView().document;
    // The type lookups before the dialog need no context of their own.
    const SqlQueryContext none;
    SqlAsstProgramEngine engine(none);
    SqlAsstWindowDialog dialog;
    SqlAsstProgramUse use(current);
    const int status = AsstOpenSqlAssistant(app::App().mainWindow, nullptr, nullptr, 0, current,
                                            AsstLinkedAtomsExist(), dialog, use, engine);
    if (app::TraceEnabled()) app::Trace("sql assistant %d", status);
}

int OpenSqlAssistantForTable(DocumentRecord* doc, uint16_t tableId, int connectPending) {
    TableRecord* table = schema::DocGetTable(doc, tableId);
    // An unknown table id ends with 1 before a dialog opens.
    if (!table) return 1;
    const SqlQueryContext none;
    SqlAsstProgramEngine engine(none);
    SqlAsstWindowDialog dialog;
    SqlAsstProgramUse use(doc);
    SqlAsstResult record{};
    // The result comes back in `record`, and the replacement is done below in this function, not
    // left to `use`.
    const int status = AsstOpenSqlAssistant(app::App().mainWindow, table, &record, connectPending, doc,
                                            AsstLinkedAtomsExist(), dialog, use, engine);
    if (status != 0) return status;
    docopen::QueryResultTable described = Described(record);
    HandedOver(&record);
    const int replaced = docopen::DocReplaceTableWithQuery(doc, tableId, described);
    // Freed after the replacement, because `described` was filled from this statement. HandedOver
    // does not clear the statement, so the pointer is still there to free.
    use.FreeStatement(record.statement);
    return replaced;
}

}  // namespace asst
