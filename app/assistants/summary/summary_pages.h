// The step pages that pick what a report, crosstab or chart summarises:
// the break fields of report groups, the fields of calculated summaries
// with the function of each, and a summary line with the field to
// summarise, the field it breaks on and its function. They share a page
// base with a table list, a field list and a list of chosen fields.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "group_part.h"
#include "platform/win_types.h"
#include "step_page_dialog.h"
#include "summary_rules.h"
#include "icon_lists.h"

namespace asst {

// Controls of the field-list pages.
inline constexpr int kIdPageFields = 102;
inline constexpr int kIdPageTables = 103;
inline constexpr int kIdPageAdd = 105;
inline constexpr int kIdPageRemove = 106;
inline constexpr int kIdBreakFields = 125;
inline constexpr int kIdBreakTables = 126;
inline constexpr int kIdFieldOptions = 127;
inline constexpr int kIdSummaryFunction = 204;
inline constexpr int kIdUseSummarised = 251;
inline constexpr int kIdUseBreak = 252;
inline constexpr int kIdChosenList = 1012;
inline constexpr int kIdChosenCombo = 1013;

// Page templates.
inline constexpr UINT kGroupPageTemplate = 32660;
inline constexpr UINT kCalcPageTemplate = 32659;
inline constexpr UINT kSummaryPageTemplate = 32587;
// The summary functions offered in 204 (item data the string id), Total
// first chosen; the calculation page's function menu and its images.
inline constexpr int kFirstFunctionString = 8701, kLastFunctionString = 8707, kDefaultFunctionString = 8703;
inline constexpr int kCalcFunctionMenu = 26408;
inline constexpr int kCalcFunctionBitmap = 27099;
inline constexpr int kFunctionImageWidth = 29;
// More chosen fields than the limit: message with the limit as argument.
inline constexpr int kMsgTooManyChosen = 32796;
inline constexpr int kMaxChosenFields = 512;
// The field list of these pages leaves out memo calculations, variables
// and summaries of summaries.
inline constexpr uint32_t kSummaryFieldListFlags = 0x350;

// A page with a table list (103) whose fields 102 offers, and a list of
// chosen fields (1012, with its combo 1013) that Add and Remove fill.
class AFieldListPageDlg : public APartAssistantDlg {
public:
    AFieldListPageDlg(AAssistantDlg& dialog, int partType, UINT templateId);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    uint16_t ChosenTable() const override;

    // The chosen fields in list order, each with its image index.
    std::vector<BreakFieldData> ChosenFieldData() const;
    virtual bool CanAdd() const { return true; }
    virtual bool HasChosenSelection() const;
    virtual uint32_t FieldListFlags() const { return kSummaryFieldListFlags; }
    virtual void UpdatePageButtons();
    virtual void AddChosen();
    void RemoveChosen();
    // Selected items of a list box (its current item for a single-selection
    // list).
    int SelectedCount(int id) const;
    int CurrentItem(int id) const;
    uint32_t CurrentField(int id) const;
    // The table shown in a table combo (103 or 126); 0 for none.
    uint16_t ShownTable(int id) const;

protected:
    void TableChosen();
    void UpdateRemove();
    void FillFieldOptions();
    AIconCtrl m_chosen;
    AIconBuddyCombo m_chosenCombo;
};

// Report groups: at most 15 break fields, each with its grouping.
class AGroupPartAssistantDlg : public AFieldListPageDlg {
public:
    AGroupPartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId = kGroupPageTemplate);
    bool CanAdd() const override;
    std::unique_ptr<APartAssistant> BuildPart(AAssistant& assistant, const RECT& rect) override;
};

// Calculated summaries: fields each with a summary function, chosen in the
// list's icon menu or its combo; the function follows the field list's
// field until the user picks one.
class ACalcPartAssistantDlg : public AFieldListPageDlg {
public:
    ACalcPartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId = kCalcPageTemplate);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void UpdatePageButtons() override;
    void AddChosen() override;
    std::unique_ptr<APartAssistant> BuildPart(AAssistant& assistant, const RECT& rect) override;
    bool FunctionTouched() const { return m_functionTouched; }

private:
    bool m_functionTouched = false;
};

// A summary line: the field to summarise (102, put to use by 251), the
// field it breaks on (125 from the table in 126, put to use by 252) and the
// function (204).
class ASummaryPartAssistantDlg : public AFieldListPageDlg {
public:
    ASummaryPartAssistantDlg(AAssistantDlg& dialog, int partType, UINT templateId = kSummaryPageTemplate);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void UpdatePageButtons() override;
    bool HasChosenSelection() const override { return false; }
    bool IsComplete() const override;
    std::unique_ptr<APartAssistant> BuildPart(AAssistant& assistant, const RECT& rect) override;
    // What the page's controls hold now.
    SummaryPageState State() const;

private:
    void BreakTableChosen();
    void BreakFieldChosen();
    void UseChanged(int box, int list, ACheckedSelection& remembered);
    bool Checked(int box) const;
    ACheckedSelection m_summarisedSelection;
    ACheckedSelection m_breakSelection;
};

// The page of a summarising step (group 9, calculations 10, 11 and 31,
// summary line 29); null for other steps.
std::unique_ptr<APartAssistantDlg> AsstMakeSummaryPage(AAssistantDlg& dialog, int partType);

}  // namespace asst
