/*
 * Ties names to the finds of a document and carries finds with their names into another document.
 * A name counts as one holder of its find: storing a first name adds a reference and deleting it
 * releases one, so a named find outlives the view it came from. When a name is stored from the
 * view, the code first settles which record the found set holds, and the name goes on that record.
 * Copying between documents uses newIndex in the source records as a map from old to new index, so
 * a full copy resets it before the first find is copied.
 */
#include "find_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app_state.h"
#include "find_record.h"
#include "find_services.h"
#include "platform/win_resources.h"
#include "platform/win_text.h"
#include "vlmrexpr.h"

namespace finds {
namespace {

constexpr UINT kIconInformation = 0x40;
constexpr uint16_t kDocFlagChanged = 0x02;

std::string ReservedName(int id) {
    char text[kReservedNameLength + 1] = {};
    LoadStringA(app::App().resources, static_cast<UINT>(id), text, sizeof text);
    return text;
}

// The find in use that has the name exactly; 0 when none.
uint16_t NamedFind(const DocumentRecord* doc, const char* name) {
    // A null document gives no match. Records without a holder are passed over, and among equal
    // names the lowest index wins.
    for (uint16_t i = 1; doc && i <= doc->findCount; ++i) {
        const FindRecord* f = FindAt(doc, i);
        if (f && f->refCount != 0 && std::strcmp(f->name, name) == 0) return i;
    }
    return kNoFind;
}

uint16_t FoundSetFind(const FindView& view) { return view.foundSetFind ? *view.foundSetFind : kNoFind; }

// The result is a separate list owned by the record that receives it; FindClear frees it there.
ExpressionList* DupSort(const ExpressionList* sort) {
    ExpressionList* copy = nullptr;
    if (sort) exprExtractS(sort, kAllTables, &copy, nullptr, nullptr);
    return copy;
}

// Step 3 of storing a name from the view: the find the found set holds
// from now on (the view's find itself, or a copy carrying the found set's
// sort), 0 when nothing can be named.
uint16_t FindToNameFromView(DocumentRecord* doc, FindView& view) {
    const uint16_t g = FoundSetFind(view);
    ExpressionList* setSort = view.foundSetSort ? *view.foundSetSort : nullptr;
    const FindRecord* held = FindAt(doc, g);
    // The held find can take the name as it is only when the view's applied find has the same
    // index and both sorts are equal. Otherwise the name would keep a sort that differs from the
    // view's.
    if (held && view.appliedFind && *view.appliedFind == g && exprCmpS(held->sort, setSort) == 0) return g;
    uint16_t chosen = kNoFind;
    if (held) {
        chosen = FindCopy(doc, doc, g, false);
        if (FindRecord* copy = FindAt(doc, chosen)) {
            // FindCopy brought the held find's sort along; it is freed before the view's sort
            // takes its place.
            if (copy->sort) exprDelS(copy->sort);
            copy->sort = DupSort(setSort);
        }
    } else if (setSort) {
        chosen = FindNewSlot(doc, false);
        if (FindRecord* f = FindAt(doc, chosen)) {
            // FindNewSlot marks a record as kKindFind, so a record that keeps just a sort has to
            // be set back.
            f->kind = kKindSortOnly;
            f->sortTable = view.mainTable;
            f->sort = DupSort(setSort);
        }
    } else {
        Services().InternalError();
        return kNoFind;
    }
    if (chosen == kNoFind) return kNoFind;
    // The found set's hold moves from g to the new record. The copy is complete by now, so it does
    // not matter if the release clears g. With g 0 the release does nothing.
    FindAddRef(doc, chosen);
    FindRelease(doc, g);
    *view.foundSetFind = chosen;
    if (view.appliedFind) *view.appliedFind = chosen;
    return chosen;
}

}  // namespace

uint16_t FindLookupByName(DocumentRecord* doc, const char* name) {
    if (!doc || !name) return kNoFind;
    FindView view;
    // An index taken from a view on another document would point at an unrelated record here.
    const bool haveView = Services().CurrentView(&view) && view.doc == doc;
    if (std::strcmp(name, ReservedName(kStringCurrentFind).c_str()) == 0) return haveView ? FoundSetFind(view) : 0;
    if (!*name) {
        const uint16_t g = haveView ? FoundSetFind(view) : kNoFind;
        const FindRecord* f = FindAt(doc, g);
        return f && f->refCount != 0 && !f->name[0] ? g : kNoFind;
    }
    return NamedFind(doc, name);
}

uint16_t FindStoreNamed(uint16_t index, const char* name, bool fromView) {
    FindServices& s = Services();
    FindView view;
    if (!s.CurrentView(&view) || !view.doc) return kNoFind;
    DocumentRecord* doc = view.doc;
    if (!name || !*name) {
        s.Beep();
        return kNoFind;
    }
    if (std::strcmp(name, ReservedName(kStringAllRecords).c_str()) == 0) {
        s.ShowMessage(kMsgNameTaken, kIconInformation, name);
        return kNoFind;
    }
    char kept[kFindNameSize];
    // Stored names are cut to 63 characters, so the cut text is what gets compared. A longer name
    // compared whole would miss the find it collides with.
    FindCopyName(kept, name);
    if (const uint16_t other = NamedFind(doc, kept)) {
        // The find already has this name: success, without a second reference.
        if (other == index) return index;
        s.ShowMessage(kMsgNameTaken, kIconInformation, kept);
        return kNoFind;
    }
    // From here on the index is the one the found set holds, whatever the caller passed.
    if (fromView && view.foundSetFind) index = FindToNameFromView(doc, view);
    FindRecord* f = FindAt(doc, index);
    if (!f) return kNoFind;
    // Renaming adds no reference, since the old name already holds one. An unnamed find held by
    // the found set alone goes from 1 to 2.
    if (!f->name[0]) ++f->refCount;  // the name holds the find
    FindCopyName(f->name, kept);
    if (s.MayChangeDesign()) s.DocSetChanged(doc);
    return index;
}

int FindRunNamed(const char* name) {
    FindServices& s = Services();
    // A refused commit ends the call before a find is looked up or run.
    if (s.RecCommitCurrent(1, 2) == 0) return -1;
    const uint16_t index = FindLookupByName(CurrentDocument(), name);
    if (index == kNoFind) return -1;
    const int result = s.FindRunForView(index, 0, 0);
    if (result == 0) s.ViewPrepareBrowse();
    return result;
}

int FindCanReplace(uint16_t index, bool beep) {
    FindView view;
    if (!Services().CurrentView(&view)) return 0;
    const FindRecord* f = FindAt(view.doc, index);
    if (!f || !f->name[0]) {
        if (beep) Services().Beep();
        return 0;
    }
    return FoundSetFind(view) == index ? 0 : 1;
}

void FindDeleteNamed(uint16_t index) {
    DocumentRecord* doc = CurrentDocument();
    FindRecord* f = FindAt(doc, index);
    if (!f) return;
    // If other holders remain, the find lives on unnamed. If the name was the last one,
    // FindRelease empties the whole record.
    f->name[0] = 0;
    FindRelease(doc, index);
    Services().DocSetChanged(doc);
    doc->flags |= kDocFlagChanged;
}

void FindRenameLayoutRefs(DocumentRecord* doc, const char* newName, const char* oldName) {
    for (uint16_t i = 1; doc && oldName && i <= doc->findCount; ++i)
        if (FindRecord* f = FindAt(doc, i); f && lstrcmpiA(f->layoutName, oldName) == 0)
            FindCopyName(f->layoutName, newName);
}

void FindMakeUniqueName(const DocumentRecord* doc, char* name) {
    if (!NamedFind(doc, name)) return;
    size_t stem = std::strlen(name);
    while (stem > 0 && name[stem - 1] >= '0' && name[stem - 1] <= '9') --stem;
    std::string base(name, stem), separator;
    long number = 2;
    // "Sales 9" splits into "Sales " and 9; 9 is tried first, is taken, and "Sales 10" follows.
    // "A007" continues as "A7", since the number loses its zeros. A name of digits alone has no
    // stem and is kept whole: "2024" becomes "2024 2".
    if (stem > 0 && stem < std::strlen(name)) {
        number = std::strtol(name + stem, nullptr, 10);
    } else {
        base = name;
        separator = " ";
    }
    for (;; ++number) {
        // The number and its separator always fit: the stem gives way.
        const std::string tail = separator + std::to_string(number);
        // With the tail " 2" the base keeps at most 61 characters, which makes 63 in all.
        const std::string candidate = base.substr(0, kFindNameSize - 1 - tail.size()) + tail;
        if (!NamedFind(doc, candidate.c_str())) {
            FindCopyName(name, candidate.c_str());
            return;
        }
    }
}

uint16_t FindCopyToDoc(DocumentRecord* destination, DocumentRecord* source, uint16_t index) {
    if (index == kNoFind || index == kCurrentFind) return index;
    FindRecord* from = FindAt(source, index);
    if (!from) return kNoFind;
    // Already copied in this run: the caller gets the same copy and one more reference on it.
    if (from->newIndex != kNoFind) {
        FindAddRef(destination, from->newIndex);
        return from->newIndex;
    }
    const uint16_t copy = FindCopy(destination, source, index, false);
    if (copy == kNoFind) return kNoFind;
    from->newIndex = copy;
    FindAddRef(destination, copy);
    if (from->name[0]) {
        char name[kFindNameSize];
        FindCopyName(name, from->name);
        FindMakeUniqueName(destination, name);
        // The copy stayed unnamed until now, so it could not clash with itself in the search for a
        // free name.
        FindCopyName(FindAt(destination, copy)->name, name);
    }
    return copy;
}

namespace {

struct CopyContext {
    DocumentRecord* destination;
    DocumentRecord* source;
};

uint16_t CopyMacroRef(uint16_t index, void* context) {
    auto* c = static_cast<CopyContext*>(context);
    return FindCopyToDoc(c->destination, c->source, index);
}

}  // namespace

void FindCopyAllToDoc(DocumentRecord* destination, DocumentRecord* source) {
    if (!destination || !source) return;
    // An index left from an earlier copy or compaction would be taken for a finished copy and
    // returned without copying anything.
    for (uint16_t i = 1; i <= source->findCount; ++i)
        if (FindRecord* f = FindAt(source, i)) f->newIndex = kNoFind;
    // The reference each copy gains in this pass is the one its name holds. Macro references then
    // add their own, and also bring over unnamed finds that macros use.
    for (uint16_t i = 1; i <= source->findCount; ++i)
        if (const FindRecord* f = FindAt(source, i); f && f->refCount != 0 && f->name[0])
            FindCopyToDoc(destination, source, i);
    CopyContext context{destination, source};
    Services().ForEachMacroFindRef(source, &CopyMacroRef, &context);
}

}  // namespace finds
