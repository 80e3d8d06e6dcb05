// The find assistant: a panel dialog that describes a find without typing
// requests into the view. The first panel chooses the kind of find (and a
// named find to change), numbered condition panels state the conditions,
// joined by AND or OR, and the name panel names the find. OK turns the
// panels into a stored find of the document through a programmatic find,
// and runs it for the current view when the assistant was opened to run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document_records.h"
#include "find_record.h"
#include "panel_frame.h"
#include "platform/win_types.h"

class AsstQueryItem;
struct ExpressionList;
struct FieldListRequest;
struct FormulaBlock;
struct AsstPanelCondition;

namespace asst {

inline constexpr int kTemplateFindAssistant = 31008;
inline constexpr int kTemplateFindType = 31009;
inline constexpr int kTemplateFirstCondition = 31010;
inline constexpr int kTemplateFurtherCondition = 31011;
inline constexpr int kTemplateFindSortPanel = 31012;
inline constexpr int kTemplateFindNamePanel = 31013;
inline constexpr int kTemplateFindDuplicatesPanel = 31014;
inline constexpr int kTemplateFindDistinctPanel = 31015;
inline constexpr int kTemplateFindFormulaPanel = 31016;
inline constexpr int kTemplateFindRangePanel = 31017;
inline constexpr int kTemplateFindSqlPanel = 31019;

// The kind-of-find panel.
inline constexpr int kFindTypeList = 534;
inline constexpr int kFindTypeText = 532;
inline constexpr int kFindTypeNew = 555;
inline constexpr int kFindTypeNamed = 556;
inline constexpr int kFindTypeNamedList = 535;
// A condition panel.
inline constexpr int kCondTable = 506;
inline constexpr int kCondField = 1000;
inline constexpr int kCondOperator = 528;
inline constexpr int kCondAdd = 529;
inline constexpr int kCondSummary = 532;
inline constexpr int kCondAnd = 515;
inline constexpr int kCondOr = 516;
inline constexpr int kCondValues = 566;
// The name panel.
inline constexpr int kFindNameSave = 535;
inline constexpr int kFindNameText = 536;
inline constexpr int kFindNameDescription = 532;
// The SQL panel: the statement, the tables and the chosen table's fields.
inline constexpr int kFindSqlText = 521;
inline constexpr int kFindSqlTable = 506;
inline constexpr int kFindSqlField = 1000;
// The field panels: the main table (fixed), its fields, the chosen ones,
// add, remove, remove all; 544 leaves the first record of each out.
inline constexpr int kFieldsTable = 506;
inline constexpr int kFieldsOffered = 1000;
inline constexpr int kFieldsChosen = 1001;
inline constexpr int kFieldsAdd = 508;
inline constexpr int kFieldsRemove = 509;
inline constexpr int kFieldsRemoveAll = 527;
inline constexpr int kFieldsButFirst = 544;
// The range panel: highest or lowest (count or percent), the count with
// its spin button, the percentage, the main table and its fields.
inline constexpr int kRangeChoice = 547;
inline constexpr int kRangeCount = 548;
inline constexpr int kRangeSpin = 549;
inline constexpr int kRangePercent = 551;
inline constexpr int kRangeTable = 506;
inline constexpr int kRangeField = 1000;
// The formula panel: the formula editor's edit.
inline constexpr int kFormulaText = 274;
// The frame's own buttons.
inline constexpr int kFindRegenerate = 558;
inline constexpr int kFindRemoveCondition = 559;

// Kinds of find the assistant builds.
inline constexpr int kFindTypeConditions = 0;
inline constexpr int kFindTypeDuplicates = 1;
inline constexpr int kFindTypeDistinct = 2;
inline constexpr int kFindTypeRange = 3;
inline constexpr int kFindTypeAllRecords = 5;
inline constexpr int kFindTypeFormula = 98;
inline constexpr int kFindTypeSql = 99;

// The kind word of a find the assistant made.
inline constexpr uint16_t kKindAssistant = 4;

// Messages: a find only defined needs a name; the named find was kept
// after nothing was found; a name that names no stored find.
inline constexpr int kMsgFindNeedsName = 55684;
inline constexpr int kMsgNamedFindKept = 33022;
inline constexpr int kMsgNoStoredFind = 55695;
// The first change typed into a generated statement: keep it by hand?
inline constexpr int kMsgEditGeneratedText = -9849;
// A statement or formula that cannot be made a find.
inline constexpr int kMsgNotAFind = -9851;

class AFindAssistantDlg;

// One numbered condition: a field of the current document, an operator
// that suits its type, and the values typed into 566 (a list joined by the
// list separator, a range as "low..high"). Panels after the first join
// their condition with AND (515) or OR (516).
class AsstFindConditionPanel : public ASqlAssPanel {
public:
    AsstFindConditionPanel(AFindAssistantDlg* dialog, int number);
    ~AsstFindConditionPanel() override;

    const char* GetTitle() override;
    const char* GetStepCaption() override;
    BOOL IsReady() override;
    // Mode 2: a new kind-14 item (connective 0 for the first panel);
    // mode 3: the condition entered into the programmatic find (an OR
    // starts a new request), null; Entered() tells whether it was taken.
    void* GetPanelData(int mode) override;
    // A kind-14 item: its table, field, operator, values and connective.
    void LoadItem(AsstQueryItem* item) override;

    // The condition in words ("AND ORDERS.ITEM begins with "toy""); empty
    // while it is not complete.
    std::string Readable() const;

    bool First() const { return number_ == 1; }
    int Number() const { return number_; }
    void SetNumber(int number) { number_ = number; }
    bool Entered() const { return entered_; }
    void ClearAdded();

    // What the user chooses, as the controls take it.
    bool ChooseField(uint32_t fieldId);
    bool ChooseOperator(int index);
    void SetValues(const std::string& text);
    void SetOr(bool orConnective);
    uint32_t FieldId() const;
    int Operator() const;
    std::string Values() const;
    bool IsOr() const;
    // The condition as an SQL clause on TABLE.FIELD; empty while it is not
    // complete or a value cannot be written.
    std::string SqlClause() const;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
    void TableChosen();
    void FieldChosen();
    void Changed();
    void UpdateAddButton();
    bool Condition(AsstPanelCondition* out) const;

    AFindAssistantDlg* dialog_;
    int number_;
    bool added_ = false;
    bool entered_ = false;
    std::string title_;
};

// The kind of find, and the named find (of the assistant's kind) to change.
class AsstFindTypePanel : public ASqlAssPanel {
public:
    AsstFindTypePanel(AFindAssistantDlg* dialog, bool newOnly);
    ~AsstFindTypePanel() override;

    int ChosenType() const;
    // Selects the kind's row without telling the assistant.
    void ShowType(int type);
    // The name chosen in 535 while 556 is on, else empty.
    std::string ChosenNamedFind() const;
    // Checks 556 and selects the name; false when it is not listed.
    bool SelectFind(const std::string& name);
    // The choice stays on the named find: 555, 556 and 535 disabled.
    void Fix();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
    void ShowDescription();

    AFindAssistantDlg* dialog_;
    bool newOnly_;
    bool handling_ = false;
};

// The name to store the find under (535 on), and the find in words.
class AsstFindNamePanel : public ASqlAssPanel {
public:
    explicit AsstFindNamePanel(AFindAssistantDlg* dialog);
    ~AsstFindNamePanel() override;

    // The find in words in 532.
    void ShowDescription(const std::string& text);
    // The name while 535 is on, else empty.
    std::string Name() const;
    // Turns 535 on and shows the name (the current find's name shows empty).
    void SetName(const std::string& name);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
    bool setting_ = false;
};

// The find as an SQL statement over the document's tables. Until the user
// edits it, it is the statement the condition panels make, written again
// each time the panel is shown; choosing a field in 1000 puts TABLE.FIELD
// at the caret.
class AsstFindSqlPanel : public ASqlAssPanel {
public:
    explicit AsstFindSqlPanel(AFindAssistantDlg* dialog);
    ~AsstFindSqlPanel() override;

    BOOL IsReady() override;
    // The statement as the panel holds it.
    std::string Text() const;
    bool Edited() const { return edited_; }
    // The statement typed by hand (`edited`) or generated.
    void SetText(const std::string& text, bool edited);
    // Back to the generated statement (558), no longer edited by hand.
    void Regenerate();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
    void TableChosen();
    void InsertField();

    AFindAssistantDlg* dialog_;
    bool edited_ = false;
    bool setting_ = false;
};

// The fields whose values the find compares between records: records
// that share their values with another (31014, 544 leaving the first of
// each out), or one record of each set of values (31015).
class AsstFindFieldPanel : public ASqlAssPanel {
public:
    AsstFindFieldPanel(AFindAssistantDlg* dialog, bool duplicates);
    ~AsstFindFieldPanel() override;

    BOOL IsReady() override;
    // Mode 2: a new field-set item (kind 1 with the option, or kind 2).
    void* GetPanelData(int mode) override;
    void LoadItem(AsstQueryItem* item) override;
    std::string Readable() const;

    std::vector<uint32_t> Chosen() const;
    bool ButFirst() const;
    // Moves the field to the chosen list (false when it is not offered).
    bool Choose(uint32_t fieldId);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
    void Move(int from, int to, LRESULT row);
    void Changed();

    AFindAssistantDlg* dialog_;
    bool duplicates_;
};

// The records with the highest or lowest values of a field: a count of
// them (rows 0 and 2 of 547) or a percentage of the found records (rows 1
// and 3).
class AsstFindRangePanel : public ASqlAssPanel {
public:
    explicit AsstFindRangePanel(AFindAssistantDlg* dialog);
    ~AsstFindRangePanel() override;

    BOOL IsReady() override;
    // Mode 2: a new ranking item.
    void* GetPanelData(int mode) override;
    void LoadItem(AsstQueryItem* item) override;
    // The panel in words; empty while no field is chosen.
    std::string Readable() const;

    int Choice() const;
    // The count (at least 1) or the percentage (0 to 100) as the choice uses.
    uint32_t Amount() const;
    uint32_t FieldId() const;
    // What the user chooses, as the controls take it.
    void ChooseRow(int row);
    void SetAmount(uint32_t amount);
    bool ChooseField(uint32_t fieldId);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
    bool Percent() const { return Choice() % 2 == 1; }
    void ShowAmountControls();
    uint32_t Count() const;
    void Changed();

    AFindAssistantDlg* dialog_;
};

// The order of the records found: the field list's pane over the
// document's tables, its chosen fields becoming the find's sort.
class AsstFindSortPanel : public ASqlAssPanel {
public:
    explicit AsstFindSortPanel(AFindAssistantDlg* dialog);
    ~AsstFindSortPanel() override;

    // At least one field in the order.
    BOOL IsReady() override;
    // The order as chosen now (owned by the panel), null without fields.
    const ExpressionList* Sort();
    // The order in words; empty without fields.
    std::string Readable();
    // Shows a stored find's sort in the order.
    void ApplySort(const ExpressionList* sort);

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool ForPane(UINT message, WPARAM wParam, LPARAM lParam) const;

    AFindAssistantDlg* dialog_;
    ExpressionList* sort_ = nullptr;
    std::unique_ptr<FieldListRequest> request_;
    bool bound_ = false;
};

class FindFormulaPage;

// The records for which a formula over the main table's fields is true,
// typed in the formula editor (its lists insert names, operators and
// functions at the caret).
class AsstFindFormulaPanel : public ASqlAssPanel {
public:
    explicit AsstFindFormulaPanel(AFindAssistantDlg* dialog);
    ~AsstFindFormulaPanel() override;

    // The formula compiles for the main table.
    BOOL IsReady() override;
    // Mode 2: a new kind-4 item holding the compiled formula.
    void* GetPanelData(int mode) override;
    // A kind-4 item: its formula's text in the edit.
    void LoadItem(AsstQueryItem* item) override;

    std::string Text() const;
    // The formula as the user types it.
    void SetText(const std::string& text);
    void Changed();

protected:
    BOOL OnInitDialog() override;

private:
    AFindAssistantDlg* dialog_;
    DocumentRecord* doc_ = nullptr;
    uint8_t* formula_ = nullptr;  // the editor's slot; stays empty here
    std::unique_ptr<FormulaBlock> block_;
    FindFormulaPage* page_ = nullptr;
};

// What the assistant needs of the view: the run of a find and the view
// made ready for browsing again.
class FindAssistantHost {
public:
    virtual ~FindAssistantHost() = default;
    // Runs find `index` (0: all records) for the current view: 0, 33008
    // when nothing was found, or another status.
    virtual int RunFind(uint16_t index);
    virtual void PrepareView();
};

struct FindAssistantStart {
    bool run = false;      // run the find for the current view on OK
    std::string name;      // a stored find to open with
    bool newOnly = false;  // the assistant may only make a new find
    uint16_t findIndex = finds::kNoFind;  // a stored find to open with, fixed
};

class AFindAssistantDlg : public ASqlAssPanelFrame {
    DECLARE_DYNAMIC(AFindAssistantDlg)
public:
    AFindAssistantDlg(CWnd* parent, const FindAssistantStart& start, FindAssistantHost& host);
    ~AFindAssistantDlg() override;

    // The assistant that runs now (one at a time), or null.
    static AFindAssistantDlg* Running();

    BOOL OnInitDialog() override;
    void UpdateState() override;
    void RenumberPanels() override;

    // The panels of the kind; the others leave the frame.
    void SetFindType(int type);
    int FindType() const { return type_; }
    // The frame index of a further condition panel after the last one.
    int AddConditionPanel();
    // 559: takes the current condition panel out.
    void RemoveCondition();
    // Takes out of `fields` the fields the other ready conditions of the
    // panel's AND group state: a condition does not repeat a field of its
    // group.
    void RemoveUsedFields(const AsstFindConditionPanel* panel, HWND fields) const;
    // The conditions in words, one line each.
    std::string Description() const;
    // SELECT * FROM the main table WHERE the conditions, joined by AND or OR.
    std::string GeneratedSqlText() const;
    // Loads a stored find by name; a name that names none starts a new find.
    bool LoadFind(const std::string& name);
    // The assistant back to a new find of the chosen kind.
    void StartNew();
    // OK: builds the find, stores it and runs it; the dialog ends on success.
    void BuildAndRun();

    DocumentRecord* Document() const { return doc_; }
    uint16_t MainTable() const { return mainTable_; }
    const std::vector<AsstFindConditionPanel*>& Conditions() const { return conditions_; }
    AsstFindTypePanel* TypePanel() const { return typePanel_; }
    AsstFindNamePanel* NamePanel() const { return namePanel_; }
    AsstFindSqlPanel* SqlPanel() const { return sqlPanel_; }
    AsstFindRangePanel* RangePanel() const { return rangePanel_; }
    AsstFindFormulaPanel* FormulaPanel() const { return formulaPanel_; }
    AsstFindSortPanel* SortPanel() const { return sortPanel_; }
    AsstFindFieldPanel* FieldPanel() const;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // While the find runs from OK the dialog takes no mouse input.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ShowButton(int id, bool on);
    void TakeOut(ASqlAssPanel* panel);
    void DeleteConditions();
    void DeleteNamePanel();
    void DeleteSqlPanel();
    void DeleteRangePanel();
    void DeleteFieldPanels();
    void DeleteFormulaPanel();
    void DeleteSortPanel();
    // The sort panel (made on first use) into the frame.
    void AddSortPanel();
    // Empties the frame but the kind panel and deletes every other panel.
    void DeleteKindPanels();
    // The SQL kind with a statement typed by hand.
    bool SqlByHand() const;
    AsstFindConditionPanel* NewCondition(int number);
    void PlaceConditions(int at);
    // The slot's conditions from the condition panels; false on failure.
    bool BuildConditions(finds::FindRecord* slot, const std::string& name);
    // The slot's find from the SQL panel's statement; false on failure.
    bool BuildFromSql(finds::FindRecord* slot, const std::string& name);
    // The slot's highest or lowest records from the range panel.
    bool BuildRange(finds::FindRecord* slot, const std::string& name);
    // The slot's records compared on the field panel's fields.
    bool BuildFieldValues(finds::FindRecord* slot, const std::string& name);
    // The slot's find from the formula panel's formula.
    bool BuildFormula(finds::FindRecord* slot, const std::string& name);

    FindAssistantStart start_;
    FindAssistantHost& host_;
    DocumentRecord* doc_ = nullptr;
    uint16_t mainTable_ = 0;
    uint16_t currentFind_ = finds::kNoFind;  // the view's found-set find
    int type_ = kFindTypeConditions;
    std::vector<AsstFindConditionPanel*> conditions_;
    AsstFindTypePanel* typePanel_ = nullptr;
    AsstFindNamePanel* namePanel_ = nullptr;
    AsstFindSqlPanel* sqlPanel_ = nullptr;
    AsstFindRangePanel* rangePanel_ = nullptr;
    AsstFindFieldPanel* duplicatesPanel_ = nullptr;
    AsstFindFieldPanel* distinctPanel_ = nullptr;
    AsstFindFormulaPanel* formulaPanel_ = nullptr;
    AsstFindSortPanel* sortPanel_ = nullptr;
    bool busy_ = false;
};

// Runs the assistant modally on `owner`: IDOK or IDCANCEL.
int AsstRunFindAssistant(HWND owner, const FindAssistantStart& start, FindAssistantHost& host);
// The program's host: finds run through the view's found set.
FindAssistantHost& ProgramFindAssistantHost();

}  // namespace asst
