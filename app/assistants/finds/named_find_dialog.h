// The named find and sort dialog: the document's stored finds and sorts in
// one list, each with a find mark and a sort mark, run, edited (in the find
// assistant or by typing requests into the view in find mode), copied,
// renamed and deleted; and the small dialog that asks a find's name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document_records.h"
#include "platform/win_types.h"

struct ExpressionList;

namespace asst {

inline constexpr int kTemplateNamedFinds = 26391;
inline constexpr int kTemplateFindName = 26390;

// Controls of the named find dialog.
inline constexpr int kNamedFindSort = 1000;
inline constexpr int kNamedFindNew = 1001;
inline constexpr int kNamedFindSaveAs = 1002;
inline constexpr int kNamedFindDelete = 1003;
inline constexpr int kNamedFindPerform = 1004;
inline constexpr int kNamedFindNameEdit = 1005;
inline constexpr int kNamedFindList = 1006;
inline constexpr int kNamedFindEdit = 1007;
inline constexpr int kNamedFindFindHeading = 1008;
inline constexpr int kNamedFindSortHeading = 1009;
inline constexpr int kNamedFindRename = 1011;
inline constexpr int kNamedFindRestore = 1012;
// Controls of the name dialog.
inline constexpr int kFindNameEdit = 1000;
inline constexpr int kFindNamePrompt = 1001;

// The marks of the list: a find mark, then a sort mark, side by side.
inline constexpr int kBitmapFindMarks = 27609;

// Strings: the three answers of the new-find question (Cancel, the
// assistant, typing into the view) and the question.
inline constexpr int kStringNewFindCancel = 9683;
inline constexpr int kStringNewFindAssistant = 9684;
inline constexpr int kStringNewFindTyped = 9685;
inline constexpr int kStringNewFindQuestion = 9688;

// Messages: delete the find?; it cannot be deleted; a macro uses it;
// nothing found; no layout to type requests into; a name taken or
// reserved; a name another find has.
inline constexpr int kMsgDeleteFind = 32915;
inline constexpr int kMsgFindNotDeleted = 32917;
inline constexpr int kMsgFindUsedByMacro = 32919;
inline constexpr int kMsgNothingFound = 33008;
inline constexpr int kMsgNoLayoutForRequests = 55600;
inline constexpr int kMsgFindNameTaken = 55689;
inline constexpr int kMsgFindNameReserved = -9840;
inline constexpr int kMsgFindNameOfOther = -9847;

// Item data of a list entry.
inline constexpr uintptr_t kEntryConditions = 0x01;
inline constexpr uintptr_t kEntrySort = 0x02;
inline constexpr uintptr_t kEntryTyped = 0x04;

struct NamedFindEntry {
    std::string name;
    uintptr_t marks = 0;
    bool operator==(const NamedFindEntry&) const = default;
};

// The list's entries for the current view of the document: the current
// find (or the current sort alone) under string 9687's name, then every
// named find in use.
std::vector<NamedFindEntry> NamedFindEntries(DocumentRecord* doc);

// What the dialog needs of the view and of the find assistant.
class NamedFindHost {
public:
    virtual ~NamedFindHost() = default;
    // Whether the user may change the design of the current layout's
    // document (asked and reported as the check does).
    virtual bool MayOpen();
    // The find assistant defining the named find `name`, or a new one for
    // an empty name; IDOK or IDCANCEL.
    virtual int RunFindAssistant(HWND owner, const char* name);
    // Puts the view into find mode on a copy of find `index` (0: a new
    // request) for typing; false when the edit cannot start (reported).
    virtual bool BeginFindModeEdit(uint16_t index);
    // Leaves find mode and puts the view back as it was before the edit.
    virtual void EndFindModeEdit();
    // Esc and the find-mode cancel go to the view before the edit ends.
    virtual void PassEscapeToView();
    // Work done while the edit's message loop waits.
    virtual void Idle() {}
    // Runs the view's records in a sort of their own; 0 on success.
    virtual int RunSort(const ExpressionList* sort);
    // The sort dialog over a start value: true after OK with the sort
    // chosen in *chosen (null for none; the caller frees it).
    virtual bool EditSort(uint16_t table, const ExpressionList* start, ExpressionList** chosen);
    // After the dialog: the tool bar's find combo lists the names again.
    virtual void Refreshed();

private:
    bool propboxWasOpen_ = false;
};

// The program's host: the current view, the Propbox, the sort dialog and
// the find assistant as they are installed.
NamedFindHost& ProgramNamedFindHost();

// Runs the dialog: -1 when the design may not be changed, else the
// dialog's result.
int NamedFindDialogRun(HWND parent, NamedFindHost& host);

// The name dialog: the name typed (cut to 63 characters), refused while
// another find of the document has it or it is reserved; nothing after
// Cancel.
std::optional<std::string> FindNameDialogRun(HWND owner, DocumentRecord* doc);

// Tools > Named Finds and Sorts… and the find assistant (Tools > Find
// Assistant…, the view's find commands) through the assistants' services.
void InstallNamedFindDialog();

}  // namespace asst
