// The option pages of the field definition dialog and the formula editor:
// pages are sub-dialogs driven by four messages (load, validate, discard,
// store). A page counts the user's edits; storing with edits reports them
// to the dialog with WM_COMMAND 126 and the page's change code, and the
// options column shows the page's text through message 1301.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dialog_classes.h"
#include "document_records.h"

// A summary formula's running-total flag (fourth byte of the formula head).
inline constexpr uint8_t kSummaryRunning = 0x80;

enum FieldPageIndex : int {
    kPageDefaultValue = 0,
    kPageValidation = 1,
    kPagePicture = 2,
    kPageVariable = 3,
    kPageFormula = 4,
    kPageSummary = 5,
    kPageMemo = 6,
    kPageCount = 7,
};

// The page messages.
inline constexpr UINT kMsgPageLoad = 1044;      // lparam: the page's block
inline constexpr UINT kMsgPageValidate = 1045;  // nonzero when acceptable
inline constexpr UINT kMsgPageDiscard = 1046;
inline constexpr UINT kMsgPageStore = 1047;     // 1 stored, 0 refused

// Change codes.
inline constexpr uint16_t kChangeDefaultValue = 2;
inline constexpr uint16_t kChangeValidation = 4;
inline constexpr uint16_t kChangeVariable = 8;
inline constexpr uint16_t kChangePicture = 16;
inline constexpr uint16_t kChangeFormula = 32;
inline constexpr uint16_t kChangeSummary = 64;

// What the formula and summary pages edit.
struct FormulaBlock {
    DocumentRecord** document = nullptr;
    uint8_t** formula = nullptr;          // read on load, replaced on store
    uint8_t* summaryFormula = nullptr;    // the formula the summary page sees
    void** summary = nullptr;
    uint32_t standAlone = 0;              // 1 in the formula dialog
    uint32_t lock = 0;                    // 0 editable; else locked (2 read-only, 4 undo pending)
};
inline constexpr uint32_t kLockReadOnly = 2;
inline constexpr uint32_t kLockUndoPending = 4;

struct VariableBlock {
    DocumentRecord** document = nullptr;
    uint8_t** value = nullptr;            // {u16 type, text} in the document's segment
};

struct PictureBlock {
    uint32_t optionOn = 1;
    char* objectClass = nullptr;          // an OLE programmatic identifier (owned)
    uint16_t segment = 0;
    uint16_t changed = 0;                 // 1 stored with changes, 2 no class list
    uint16_t standAlone = 0;
};

class AFieldDefMainDlg;

class FieldOptionPage : public ASubDialog {
public:
    FieldOptionPage(UINT templateId, CWnd* parent, uint16_t changeCode)
        : ASubDialog(templateId, parent), changeCode_(changeCode), templateId_(templateId) {}
    BOOL CreatePage(CWnd* parent) { return Create(templateId_, parent); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // IDOK stores the page.
    void OnOK() override { Store(); }

    virtual void Load(void* block) = 0;
    virtual BOOL Validate() { return TRUE; }
    virtual void Discard();
    // The page's store; reports or accepts the edit.
    virtual void Store() { Accept(); }
    uint32_t Changes() const { return changes_; }

protected:
    // The field definition dialog around the page (null when stand-alone).
    AFieldDefMainDlg* Dialog() const;
    // 1047: stores a visible page; 1 when the dialog accepted the edit.
    LRESULT StoreAndHide();
    // With edits: WM_COMMAND 126 to the dialog; without: the edit is accepted.
    void Accept();
    void CountChange() { ++changes_; }
    // The options cell shows text (a null text empties it).
    void SendOptionsText(const std::string* text, uint16_t code);
    std::string ItemText(int id) const;
    void SetItemText(int id, const std::string& text) const;

    uint32_t changes_ = 0;
    uint16_t changeCode_;
    UINT templateId_;
};

// The formula editor: lists of fields, operators and functions that insert
// themselves at the caret, a status icon, the chosen function's syntax.
class FormulaPage : public FieldOptionPage {
public:
    FormulaPage(UINT templateId, CWnd* parent, FormulaBlock* block);
    ~FormulaPage() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Load(void* block) override;
    BOOL Validate() override;
    void Discard() override;
    void Store() override;
    // Inserts the selected item of list 271, 272 or 273 at the caret.
    void InsertFromList(int listId);

private:
    uint16_t ContextTable() const;
    void FillFields();
    void FillFunctions(int category);
    void ShowSyntax();
    void OnEditChange();
    // The status icon and, alone, OK follow whether the text compiles.
    void ShowCompiles();
    bool Compiles(const std::string& text);
    FormulaBlock* block_;
    HICON good_ = nullptr, bad_ = nullptr;
    bool filling_ = false;
};

// 1 when text compiles for the document (the caller owns *formula); else
// stop 32865 (empty) or 32866 and 0.
int FormulaPageCheck(DocumentRecord* doc, const char* text, uint8_t** formula, uint16_t table = 0);

// The formula dialog: one formula page. 1 after OK (the slot holds the new
// formula, the old one freed), 0 otherwise.
int FormulaDlgRun(HWND parent, DocumentRecord* doc, uint8_t** formula, void** summary);

class VariablePage : public FieldOptionPage {
public:
    VariablePage(CWnd* parent) : FieldOptionPage(32681, parent, kChangeVariable) {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void Load(void* block) override;
    BOOL Validate() override;
    void Store() override;
    void Discard() override { ShowWindow(SW_HIDE); }

private:
    // The value of the page as typed text, parsed; 0 or the parse status.
    int Parse(uint16_t* type, std::string* text);
    void RewriteText();
    VariableBlock* block_ = nullptr;
};

// The default-value, validation, picture and summary pages (null when a
// page is not available).
std::unique_ptr<FieldOptionPage> MakeOptionPage(int index, CWnd* parent);

// The value a new record gets: none, the previous record's, a serial
// number, creation or modification date or time, data, or a formula.
class DefaultValuePage : public FieldOptionPage {
public:
    explicit DefaultValuePage(CWnd* parent) : FieldOptionPage(32689, parent, kChangeDefaultValue) {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void Load(void* block) override;
    BOOL Validate() override;
    void Store() override;
    void Discard() override;

private:
    void Choose(int radio);
    int Chosen() const;
    bool Enabled(int id) const;
    bool ReadSerial(int32_t* start, int32_t* increment, bool report);
    void RewriteText();
    int lastRadio_ = 200;
    bool inFormulaButton_ = false;
};

// What a value must satisfy: not empty, unique, a range, a member list,
// existing in another field, a formula.
class ValidationPage : public FieldOptionPage {
public:
    explicit ValidationPage(CWnd* parent) : FieldOptionPage(32690, parent, kChangeValidation) {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void Load(void* block) override;
    BOOL Validate() override;
    void Store() override;
    void Discard() override;

private:
    bool Checked(int id) const;
    void Check(int id, bool on);
    void OnMemberSelection();
    void OnMemberTyping();
    void RewriteText();
    void FillLookupFields();
};

// What a calculated field summarizes: nothing, the whole document or one
// table (the summary bands of views are not offered yet).
class SummaryPage : public FieldOptionPage {
public:
    SummaryPage(CWnd* parent, FormulaBlock* block) : FieldOptionPage(32616, parent, kChangeSummary), block_(block) {}
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void Load(void* block) override;
    void Store() override;
    void Discard() override;
    // The page's text for a calculated field's summary target and running
    // mark, as the options cell shows it ("" when the formula is no summary).
    std::string OptionsTextFor(const void* summaryDefinition, const uint8_t* formula) const;

private:
    std::string ChoiceText(LRESULT comboIndex, bool running) const;
    struct Entry {
        HGLOBAL view;
        uint16_t table;
        void* band;
        uint32_t key;
    };
    void FollowChoice();
    void RewriteText();
    FormulaBlock* block_;
    std::vector<Entry> entries_;
};

// The insertable OLE object classes a picture field may hold (the script
// host's OLE support installs them; without them no class can be offered).
struct PictureClassSource {
    // Fills the list with the classes' display names; false when no list can be made.
    bool (*fill)(HWND list) = nullptr;
    // The programmatic identifier of the list's selected class ("" when none).
    std::string (*selectedProgId)(HWND list) = nullptr;
    // The display name of a programmatic identifier ("" when unknown).
    std::string (*displayName)(const char* progId) = nullptr;
};
PictureClassSource& FieldDefPictureClasses();

// Whether a picture field may hold an embedded object, and of which class.
class PictureOptionPage : public FieldOptionPage {
public:
    explicit PictureOptionPage(CWnd* parent) : FieldOptionPage(32682, parent, kChangePicture) {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void Load(void* block) override;
    void Store() override;
    void Discard() override { ShowWindow(SW_HIDE); }

private:
    void RewriteText();
    PictureBlock* block_ = nullptr;
};

class MemoPage : public FieldOptionPage {
public:
    MemoPage(CWnd* parent) : FieldOptionPage(32688, parent, 0) {}
    void Load(void* block) override;
    void Discard() override { ShowWindow(SW_HIDE); }
};
