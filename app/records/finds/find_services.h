// What the find records and the find mode need of the view that shows them
// and of the neighbouring subsystems: the current view's find words (its
// data state and found set belong to the code that runs finds), the tool
// bar's find combo, macro steps, the find assistant's saved items, summary
// scopes, the formula dialog and the user's messages. Installed once by
// whoever owns them; the default answers as a program without a view.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "neighbour_rows.h"
#include "platform/win_types.h"

struct ExpressionList;

namespace finds {

using Row = app::RecPosBufferData;

// The current view as the find code reads and writes it. The pointers lead
// to the words of its data state and found set; null where the view has no
// such record (no data state, no found set, no saved previous layout).
struct FindView {
    DocumentRecord* doc = nullptr;
    uint16_t* findModeFind = nullptr;       // the find edited in find mode
    uint16_t* appliedFind = nullptr;        // the find last run for the view
    uint16_t* foundSetFind = nullptr;       // the find of the found set
    ExpressionList** foundSetSort = nullptr;
    uint16_t* previousLayoutFind = nullptr; // the found set kept for the previous layout
    uint16_t mainTable = 0;
    bool findMode = false;
    HGLOBAL layout = nullptr;               // the layout shown
    const char* layoutName = nullptr;
    // The layout part the view works in now (for placed summaries).
    uint16_t partCode = 16;
    uint32_t partPosition = 0;
};

// A find index held by a macro step; the visitor gives back the index the
// step keeps from now on.
using FindRefVisitor = uint16_t (*)(uint16_t index, void* context);

class FindServices {
public:
    virtual ~FindServices() = default;

    // The current view; false without one (the document then comes from
    // the current view context, when there is one).
    virtual bool CurrentView(FindView* out);
    // Find mode of the current view on or off (mode bit 0x04).
    virtual void SetFindMode(bool /*on*/) {}

    // The tool bar's named-find combo box: refilled from the view's document
    // (through the combo's installed source).
    virtual void RefillFindCombo();

    // Commits the current record (mode, leave code); 0 when refused.
    virtual int RecCommitCurrent(int mode, int leave);
    // Runs a stored find for the current view; 0 on success.
    virtual int FindRunForView(int find, int sort, int flags);
    virtual void ViewPrepareBrowse();

    // Every find index that a macro step of the document keeps.
    virtual void ForEachMacroFindRef(DocumentRecord*, FindRefVisitor, void* /*context*/) {}

    // The find assistant's saved query item: a clone (null when there is
    // none or no memory) and its deletion.
    virtual void* AssistantItemClone(const void* item);
    virtual void AssistantItemDelete(void* item);
    // Its stored form in a FIND record: size, writer, and the reader of a
    // new item (0 or the file status; an item of a kind that cannot stand
    // alone is refused).
    virtual uint32_t AssistantItemSize(const void* item);
    virtual int AssistantItemWrite(const void* item);
    virtual int AssistantItemRead(void** item);

    // Summary fields: the scope a summary field summarises over, and the
    // comparison of two scopes (-1 when the first lies inside the second).
    virtual uint32_t SummaryScopeOf(DocumentRecord*, uint32_t fieldId);
    virtual int CompareSummaryScopes(uint32_t /*a*/, uint32_t /*b*/) { return 0; }

    // The formula dialog over a text (compiled for the current document);
    // true with the built formula's text in `text` (size bytes). By
    // default the installed runner's, over the current main table.
    virtual bool FormulaDialog(DocumentRecord* doc, char* text, uint32_t size);

    // Whether the current layout may be changed in design by this user.
    virtual bool MayChangeDesign();
    // The internal-error entry (an impossible state; the operation goes on).
    virtual void InternalError();
    // A message of the language library with a text argument (or none).
    virtual int ShowMessage(int id, UINT style, const char* text);
    virtual void Beep();
    virtual void QueueMenuRefresh();
    // The program's changed flag and the document's modified bit.
    virtual void DocSetChanged(DocumentRecord*);
    // Posted Escape to the main frame after a refused condition.
    virtual void PostEscape();
};

// The formula dialog the program offers to find mode (the field
// definition dialog's): runs over `text`, compiled for the table when it
// compiles, and after OK with a formula leaves that formula's text there
// (at most size - 1 bytes); false when cancelled or without a formula.
using FormulaDialogRunner = bool (*)(DocumentRecord* doc, uint16_t table, char* text, uint32_t size);
// Installs the runner (null: none, and the dialog builds nothing).
void InstallFormulaDialogRunner(FormulaDialogRunner runner);

FindServices& Services();
// Installs the services (null: the default again).
void InstallServices(FindServices* services);

// The current view's document; null without one.
DocumentRecord* CurrentDocument();

}  // namespace finds
