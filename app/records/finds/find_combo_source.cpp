/*
 * Takes a snapshot of the current document's finds for the combo and passes a typed name on to the
 * view's current find. The snapshot depends on the view having a found set, a find and a sort
 * order.
 */
#include "find_combo_source.h"

#include "find_names.h"
#include "find_record.h"
#include "find_services.h"

namespace finds {

app::FindComboFill FindComboFinds::Gather() {
    app::FindComboFill fill;
    FindView view;
    if (!Services().CurrentView(&view) || !view.doc) return fill;
    fill.hasView = true;
    fill.hasFindList = true;
    DocumentRecord* doc = view.doc;
    for (uint16_t i = 1; i <= doc->findCount; ++i) {
        const FindRecord* f = FindAt(doc, i);
        // An empty slot still adds an entry, so find number i stays at position i - 1.
        fill.finds.push_back({f ? f->name : "", f && f->refCount});
    }
    if (!view.foundSetFind) {
        fill.currentFind = -1;
        return fill;
    }
    const uint16_t current = *view.foundSetFind;
    const FindRecord* f = FindAt(doc, current);
    const bool sorted = view.foundSetSort && *view.foundSetSort;
    fill.currentHasContent = (f && FindHasContent(f)) || sorted;
    // No find and no sort gives 0; a sort alone falls through to the unnamed entry.
    if (current == kNoFind && !sorted) {
        fill.currentFind = 0;
    } else if (f && f->name[0]) {
        fill.currentFind = current;
        fill.currentName = f->name;
    } else {
        fill.currentFind = app::kFindUnnamed;
    }
    return fill;
}

int FindComboFinds::StoreCurrentFind(const char* name) { return FindStoreNamed(kCurrentFind, name, true); }

void InstallFindComboSource() {
    // Static because the combo keeps using the pointer after this returns.
    static FindComboFinds source;
    app::SetFindComboSource(&source);
}

}  // namespace finds
