// The find list's upkeep: compaction before a save (the finds nobody needs
// dropped, the rest renumbered 1, 2, ... with every reference to them), the
// use of a field by the current find, and the tool bar's named-find combo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document_records.h"

namespace finds {

// Named finds with content come first; finds that macros, the current
// view or the document's start-up find hold follow; everything else is
// dropped and the list shrinks to the finds kept.
void FindListCompact(DocumentRecord* doc);
// While a save runs, the current view's found-set find of `doc` gives up the
// use the view holds: the file counts only the holders it keeps, and a view
// takes its own use again when it runs the find after a load. The index
// given up (0 for none), and the use taken back after the save.
uint16_t FindReleaseViewUseForSave(DocumentRecord* doc);
void FindRestoreViewUseAfterSave(DocumentRecord* doc, uint16_t index);
// 1 when the current view's found-set find refers to the field.
int FindUsesField(uint32_t fieldId);
// Refills the tool bar's named-find combo from the current document.
void FrameRefreshFindCombo();
// The names the combo lists after its first entry: every find in use with
// a name, sorted case-insensitively.
std::vector<std::string> FindComboNames(const DocumentRecord* doc);

}  // namespace finds
