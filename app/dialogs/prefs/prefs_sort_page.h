// The Sort order page of the preferences dialog: the field list pane in its
// per-table mode over the run's copies of the tables' default sorts, and
// the step that makes the edited copies the tables' default sorts.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "platform/win_types.h"
#include "prefs_pages.h"

namespace app {

inline constexpr int kPrefsSortTemplate = 26490;
// The key list has no single field the index is named after.
inline constexpr uint32_t kSortIndexNoField = 0xAAAAAAAA;

class PrefsSortPage : public PrefsPage {
public:
    PrefsSortPage(CWnd* parent, PrefsDialogState* state) : PrefsPage(kPrefsSortTemplate, parent, state) {}
    BOOL OnInitDialog() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Apply(int commandId) override;

private:
    // The pane's own notifications, handed to the field list.
    bool ForPane(UINT message, WPARAM wParam, LPARAM lParam) const;
    bool active_ = false;
};

// A copy of each table's default sort (entry table - 1, null for none) in
// a new array of doc->tableCount entries; null when memory is short.
ExpressionList** PrefsCopyDefaultSorts(DocumentRecord* doc);
// Frees what is left in the array, and the array.
void PrefsFreeSortCopies(ExpressionList** sorts, uint16_t count);

// Makes each table's copy its default sort where the two differ: the old
// sort, its compiled keys and its engine index go; the copy moves into the
// table (its entry cleared), its keys are compiled and the index built.
// True when the main table's sort was replaced or removed.
bool PrefsApplyDefaultSorts(DocumentRecord* doc, ExpressionList** sorts, uint16_t mainTable);

}  // namespace app
