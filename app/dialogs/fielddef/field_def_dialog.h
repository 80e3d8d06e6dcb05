// The field definition dialog: a grid of the fields of one table (with the
// document's calculated and variable fields), the option pages of the
// current row's kind below it, and the buttons that insert, delete and
// print. It edits a working copy of the document's schema only; the caller
// applies or destroys the copy.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "auto_enter.h"
#include "definition_rules.h"
#include "dialog_classes.h"
#include "document_records.h"
#include "field_grid.h"
#include "field_lines.h"
#include "option_pages.h"
#include "template_catalog.h"
#include "validation.h"

// Mode flags of the dialog.
inline constexpr uint16_t kFieldDefNewTable = 0x01;
inline constexpr uint16_t kFieldDefPrint = 0x02;

struct FieldDefArgs {
    DocumentRecord* document = nullptr;   // the working copy
    uint32_t* fieldId = nullptr;          // in: the field to select; out (OK): the current one
    uint16_t tableId = 0;
    uint16_t mode = 0;
    DocumentRecord* live = nullptr;       // the document before the dialog; null for a new table
    uint32_t initialTemplate = 0;         // 1-based, new-table mode
    char* templateName = nullptr;         // 80 characters, new-table mode
};

// The row-edit record: copies of the current field's options while a page
// edits them. Every slot is owned here and freed by Reset.
struct FieldDefEditState {
    HWND dialog = nullptr;
    void* valueList = nullptr;            // summary definition of a calculated field
    DocumentRecord* document = nullptr;
    uint8_t* formula = nullptr;
    schema::AutoEnterRecord* autoEnter = nullptr;
    schema::ValidationRecord* validation = nullptr;
    char* picture = nullptr;
    uint8_t* variable = nullptr;          // {u16 type, text}
    uint32_t* fieldId = nullptr;
    uint16_t tableId = 0;
    uint16_t optionFlags = 0;             // the field's, masked 0x3BFF
    uint32_t optionsAreUsers = 0;
    uint32_t editAccepted = 1;
    DocumentRecord* live = nullptr;

    void Reset();
    // Copies the field's own options into the slots.
    void LoadOptions(uint32_t fieldId);
};

// Field option flags the dialog reads.
inline constexpr uint16_t kFieldLocked = 0x20;
inline constexpr uint16_t kFieldPictureOff = 0x400;
inline constexpr uint16_t kEditOptionMask = 0x3BFF;

// Pages' change codes (WM_COMMAND 126 high word, message 1301 wparam).
inline constexpr UINT kCmdCommitRow = 126;
inline constexpr UINT kMsgOptionsText = 1301;
inline constexpr uint16_t kChangeFromPage = 0x400;

// Messages boxes and strings of the dialog.
inline constexpr int kMsgEmptyName = -9883;
inline constexpr int kMsgCalcLocked = -9873;
inline constexpr int kMsgLockedKind = -9871;
inline constexpr int kMsgProtectedTable = -9904;
inline constexpr int kMsgNameRefused = 32869;
inline constexpr int kMsgTableWithoutFields = 32871;
inline constexpr int kMsgLockedDelete = 32883;
inline constexpr int kMsgDeleteStored = 32887;
inline constexpr int kMsgDeleteSelectedFields = 32889;  // OK / Cancel, the count
inline constexpr int kMsgReplaceFields = 33510;
inline constexpr int kMsgTooManyFields = 32874;

// The type editor's kinds: calculated, variable, then the types the data
// source can create; item data = the kind's string id.
void FieldDefTypeComboFill(HWND combo);

// What the dialog asks of the table's data source (the engine's by
// default; tests install their own).
struct FieldDefDataSource {
    fields::FieldNameRules names = fields::EngineFieldNameRules();
    int (*sameName)(int typeIndex, const char* a, const char* b) = nullptr;  // null: the engine's rule
    fields::TypeLimits limits{};
    bool groupware = false;
    uint32_t maxFields = 0;               // 0: no limit
    std::string sourceName;
    // Whether a field of an open table is a key of one of its indexes (null: the engine's answer).
    bool (*isKey)(TableRecord* table, const FieldRecord* field) = nullptr;
    // Whether the data source can restructure tables (null: the engine's
    // answer for the type; a type the engine does not know can).
    bool (*restructures)(int typeIndex) = nullptr;
    // Whether it takes a field of `type`: mode 1 to create one, mode 2 to
    // change one to it (null: the engine's answer).
    bool (*typeAccepted)(int typeIndex, int mode, uint32_t type) = nullptr;
};
FieldDefDataSource& FieldDefSource();
// The rules for a table: the installed ones, with the limits, the field
// count and the name of the table's data-source type from the engine's type
// table when the engine has started.
FieldDefDataSource FieldDefSourceFor(const TableRecord* table);

// Prints the dialog (flags 12, 14 in print mode); empty until printing is installed.
using FieldDefPrinter = void (*)(HWND window, int flags);
void FieldDefSetPrinter(FieldDefPrinter printer);

class AFieldDefMainDlg : public ASuperDialog {
public:
    AFieldDefMainDlg(FieldDefArgs* args, CWnd* parent);
    ~AFieldDefMainDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // State the pages read.
    FieldDefEditState& Edit() { return edit_; }
    DocumentRecord* Document() const { return args_->document; }
    uint16_t TableId() const { return edit_.tableId; }
    int CurrentKind() const { return kind_; }
    bool PagesToldNothing() const { return quiet_; }
    void SetPagesToldNothing(bool quiet) { quiet_ = quiet; }
    FieldGrid& Grid() { return grid_; }
    FieldOptionPage* Page(int index) { return pages_[static_cast<size_t>(index)].get(); }
    int ShownPage() const { return shownPage_; }
    bool OptionsShown() const { return optionsShown_; }
    // Stores the grid's rows as the table's custom order when the order is custom.
    void StoreGridOrder(uint16_t mode);

private:
    // Notifications of the grid.
    LRESULT OnCellChanging(int row, int column);
    LRESULT OnGridTab(bool shift, int row, int column);
    void OnTypingStarts(int row, int column);
    void OnRowsMoved();

    // Rows.
    void LoadRow(int row);
    void NewRowDefaults(int row);
    bool CommitRow(uint16_t changeFlags);
    void WarnOfCycle(uint32_t fieldId, bool wasInCycle);
    bool ValidateShownPage();
    bool StoreShownPage();
    bool CheckLeaveRow();
    bool BuildField(int row, FieldRecord* field, uint16_t changeFlags);
    bool AddField(int row, uint16_t changeFlags);
    bool ChangeField(int row, uint16_t changeFlags);
    // The refusals a data field of `kind` meets in the table (restructuring
    // when adding, protection, the data source's field count); true to go on.
    bool RoomForDataField(int kind, bool adding);
    // The question or refusal a change of a field the stored table holds meets; true to go on.
    bool StoredChangeAllowed(uint32_t id, const FieldRecord& changed, int kind);
    void DeleteField();
    void DeleteFieldRun(int first, int last);
    // After fields were deleted: the row that becomes current is loaded.
    void AfterDelete(int row);
    void InsertRow();
    void ChangeType();
    bool NameAcceptable(int row, int kind, uint32_t fieldId, char* name);

    // The grid as a whole.
    void FillGrid();
    // Empties and refills the grid and loads `row` (-1: the current field's, else row 0).
    void RefillGrid(int row);
    void AppendFieldRow(uint32_t fieldId);
    void WriteCount();
    int RowOf(uint32_t fieldId) const;
    uint32_t RowField(int row) const;
    int RowKind(int row) const;
    std::string OptionsText(uint32_t fieldId);
    void RewriteOptions(int row);
    bool RowIsEmpty(int row) const;

    // Option strips and pages.
    void FillOptionStrips();
    void CreatePages(std::initializer_list<int> which);
    void PlacePages();
    void ShowOptionList(int kind, bool discard);
    void SelectPage(int page);
    void OnStripSelection(int strip);
    void HideOptionStrip();
    void LoadPage(int page);
    void Expand(bool show);
    void OnTableChange();
    void OnOrderChange();
    void OnTemplateChange();
    void OnPageCommit(uint16_t code);
    void OnOptionsText(uint16_t code, char* text);
    void Print(int flags);

    FieldDefArgs* args_;
    FieldGrid grid_;
    HWND typeCombo_ = nullptr;  // the type column's editor, a child of the grid
    FieldDefEditState edit_;
    std::array<std::unique_ptr<FieldOptionPage>, kPageCount> pages_{};
    int shownPage_ = -1;
    int visibleStrip_ = 106;
    uint32_t addDeleteCounter_ = 0;
    int previousRow_ = -1, currentRow_ = -1, currentColumn_ = 0;
    int orderChoice_ = 0, templateChoice_ = 0, tableChoice_ = 0;
    int kind_ = 0;
    bool optionsShown_ = false, rowChanging_ = false, quiet_ = false, rowChanged_ = false, dragging_ = false;
    bool settingCells_ = false;
    FormulaBlock formulaBlock_{};
    VariableBlock variableBlock_{};
    PictureBlock pictureBlock_{};
    char* templateBlock_ = nullptr;
    fields::TemplateCatalogEntry* templates_ = nullptr;
    bool endedInInit_ = false;
};
