// The views of a document as scripts see them: one wrapper per layout
// (form, report, labels, letter, envelope, chart, worksheet, crosstab),
// made when a script first reaches the view, of the class its kind names.
// The wrapper reads and changes the layout through ScrViewServices (the
// program's view side); it answers nothing once its layout has left the
// document.
#pragma once

#include <cstdint>
#include <string>

#include "class_messages.h"
#include "document_records.h"
#include "script_object.h"

namespace app::script {

// Script errors of views.
constexpr int kErrBadArgument = 173;
constexpr int kErrNoSuchMenu = 11014;
constexpr int kErrPageOutOfRange = 11020;
constexpr int kErrEmptyViewName = 11038;
constexpr int kErrViewNameTaken = 11039;

// A report has 1 to this many columns.
constexpr int kReportColumnsMax = 10;

// The interval a view timer never goes below (milliseconds).
constexpr int32_t kViewTimerFloor = 200;

// Class numbers of the view kinds.
constexpr int kClassForm = 14, kClassReport = 15, kClassChartView = 16, kClassWorksheet = 17,
              kClassCrosstab = 18, kClassMailingLabels = 19, kClassFormLetter = 20, kClassEnvelope = 42;

// The class of a layout's kind word (View for a kind without a class of its
// own) and the Type constant scripts read (0 for none).
int ScrViewClassOfKind(uint16_t kind);
int32_t ScrViewTypeConstant(uint16_t kind);

// What a view wrapper asks of the program about its layout. A null entry
// answers nothing (no name, no pages, nothing changed).
struct ScrViewServices {
    // Whether the layout is still one of the document's.
    bool (*holds)(DocumentRecord* doc, void* layout) = nullptr;
    uint16_t (*kind)(void* layout) = nullptr;
    std::string (*name)(void* layout) = nullptr;
    // Stores the name in the layout and refreshes the lists that show it.
    void (*setName)(DocumentRecord* doc, void* layout, const std::string& name) = nullptr;
    // Another layout of the document with this name (any case).
    bool (*nameTaken)(DocumentRecord* doc, void* layout, const std::string& name) = nullptr;
    // Hides or shows the view in the view lists.
    void (*setHidden)(void* layout, bool hidden) = nullptr;
    // The display name of the layout's main table ("" when none).
    std::string (*mainTable)(DocumentRecord* doc, void* layout) = nullptr;
    uint16_t (*pageCount)(void* layout) = nullptr;
    uint16_t (*currentPage)(void* layout) = nullptr;  // from 1
    // Goes to the page (from 1; in range): the shown view's window goes
    // there, another view's layout only changes its current page.
    void (*selectPage)(DocumentRecord* doc, void* layout, uint16_t page) = nullptr;
    // A report's columns (1 to 10): the count, and a new count laid out
    // across the body (the shown view is repainted).
    uint16_t (*columnCount)(void* layout) = nullptr;
    void (*setColumnCount)(DocumentRecord* doc, void* layout, uint16_t count) = nullptr;
    // The name of the menu bar the view shows ("" for none); the name of a
    // menu of the document or of the program's own becomes it (false, and
    // nothing changed, for another name). The shown view's bar is rebuilt.
    std::string (*menuBar)(void* layout) = nullptr;
    bool (*setMenuBar)(DocumentRecord* doc, void* layout, const std::string& name) = nullptr;
    // Bit 0 of the layout's option word: the margins are not drawn (the
    // shown view is repainted when it changes).
    bool (*hidesMargins)(void* layout) = nullptr;
    void (*setHidesMargins)(DocumentRecord* doc, void* layout, bool hide) = nullptr;
    // The macro run as the view is entered (or left): its name, "" for
    // none; a name that is no macro of the document sets none.
    std::string (*switchMacro)(DocumentRecord* doc, void* layout, bool entering) = nullptr;
    void (*setSwitchMacro)(DocumentRecord* doc, void* layout, bool entering, const std::string& name) = nullptr;
};
void SetScrViewServices(const ScrViewServices& services);

class AScriptView final : public AScriptObject {
public:
    AScriptView(DocumentRecord* doc, void* layout, uint16_t kind);
    ~AScriptView() override;
    uint32_t Dispatch(void* context, uint32_t message, void** slot, void* block) override;
    std::string ScriptName() const override;
    void* OwningDocument() const override { return doc_; }
    void* ProgramObject() const override { return layout_; }
    int ClassNumber() const override { return ScrViewClassOfKind(kind_); }
    ScrIdentity Identity() override;
    // The layout while the document still holds it, else null.
    void* LiveLayout() const;
    int32_t timerInterval() const { return timerInterval_; }
    // The layout went (deleted, or its document closed).
    void Forget();

private:
    uint32_t GetProperty(void* context, scriptengine::ScrPropertyBlock& get);
    uint32_t SetProperty(void* context, scriptengine::ScrPropertyBlock& set);
    uint32_t SetTimerInterval(void* context, int64_t value);
    uint32_t Rename(void* context, const std::string& name);
    bool HasPages() const;
    DocumentRecord* doc_;
    void* layout_;
    uint16_t kind_;
    int32_t timerInterval_ = 0;
    bool timerRunning_ = false;
};

// The view's wrapper under its document's, made when it has none (null for
// a layout the document does not hold).
AScriptView* ScrWrapView(DocumentRecord* doc, void* layout);

}  // namespace app::script
