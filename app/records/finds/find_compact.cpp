/*
 * Renumbers a document's finds so that the kept ones fill 1, 2, ... without gaps, and answers
 * questions about the finds in use. Compaction first resets the counts and numbers the named
 * finds, then visits the holders, which add their references and pull further finds into the
 * numbering. Only after that are the records moved, because holders are looked up by their old
 * indexes. The remaining functions work on the current view's found-set find and on the names
 * shown in the combo.
 */
#include "find_compact.h"

#include <algorithm>

#include "expression_parts.h"
#include "find/find_block.h"
#include "find_compile.h"
#include "find_record.h"
#include "find_services.h"
#include "platform/win_text.h"
#include "qengine.h"
#include "qengine_find.h"
#include "schema.h"

namespace finds {
namespace {

// State shared by the holder callbacks; next is the number the next newly kept find receives.
struct Renumbering {
    DocumentRecord* doc;
    uint16_t next;
};

// A holder's index under the new numbering: the find gains the holder's
// reference and takes the next number when it has none yet.
uint16_t FindMapIndex(uint16_t index, void* context) {
    auto* r = static_cast<Renumbering*>(context);
    // Neither value is a slot number, so both pass through unchanged.
    if (index == kNoFind || index == kCurrentFind) return index;
    FindRecord* f = FindAt(r->doc, index);
    // A holder of a missing or empty find ends up with no find, though a find that still has a
    // matrix is kept.
    if (!f || (!FindHasContent(f) && !f->matrix)) return kNoFind;
    // Adds one reference per call, so a counted holder must be mapped exactly once.
    ++f->refCount;
    if (f->newIndex == kNoFind) f->newIndex = r->next++;
    return f->newIndex;
}

// Maps a holder whose reference is not counted (the mapping's is dropped).
void MapUncounted(uint16_t* word, Renumbering& r) {
    const uint16_t mapped = FindMapIndex(*word, &r);
    // Looks the find up by its old index, so this must run before the word is overwritten. The
    // find keeps its new number and survives even if its count returns to 0.
    if (FindRecord* f = FindAt(r.doc, *word); f && mapped != kNoFind && f->refCount) --f->refCount;
    *word = mapped;
}

void MapViewHolders(Renumbering& r) {
    FindView view;
    // Only the current view's words are remapped, and only when it shows this document.
    if (!Services().CurrentView(&view) || view.doc != r.doc) return;
    if (view.foundSetFind) *view.foundSetFind = FindMapIndex(*view.foundSetFind, &r);
    if (view.appliedFind && *view.appliedFind != kCurrentFind) MapUncounted(view.appliedFind, r);
    if (view.previousLayoutFind) *view.previousLayoutFind = FindMapIndex(*view.previousLayoutFind, &r);
    if (view.findModeFind && *view.findModeFind != kNoFind) {
        Services().InternalError();  // find mode ends before a save
        MapUncounted(view.findModeFind, r);
    }
}

// Puts each kept find at its new index; the others are freed.
void Reorder(DocumentRecord* doc, uint16_t kept) {
    auto** slots = reinterpret_cast<FindRecord**>(doc->findArray);
    for (uint16_t j = 0; j < doc->findCount; ++j) {
        // Follows the swaps until slot j holds its own find or nothing. New numbers 3, 1, 2 become
        // 2, 1, 3 and then 1, 2, 3, both steps at j = 0. Each swap puts one find in its final
        // slot, so the loop ends.
        while (FindRecord* f = slots[j]) {
            if (f->newIndex == j + 1) break;
            // A find that got no number has no holder left, so its contents are freed before the
            // record.
            if (f->newIndex == kNoFind) {
                FindClear(f);
                schema::DocHeapFree(f);
                slots[j] = nullptr;
                break;
            }
            std::swap(slots[j], slots[f->newIndex - 1]);
        }
    }
    // Numbers 1 to kept were each given to one find, so these slots are not null. Clearing
    // newIndex leaves no stale number behind.
    for (uint16_t j = 0; j < kept; ++j) slots[j]->newIndex = kNoFind;
    doc->findCount = kept;
    if (kept == 0) {
        schema::DocHeapFree(doc->findArray);
        doc->findArray = nullptr;
    } else if (void* shrunk = SubReAlloc(doc->findArray, kept * sizeof(FindRecord*), 0x42)) {
        // If shrinking fails, the larger block simply stays in use.
        doc->findArray = static_cast<void**>(shrunk);
    }
}

// Whether a special key part refers to the field.
bool KeysMention(const ExpressionList* keys, uint32_t fieldId) {
    // Compares the first field reference of each key part; a null list counts as no parts.
    const uint32_t parts = keys ? viewbind::ListPartCount(keys) : 0;
    for (uint32_t part = 0; part < parts; ++part)
        if (FindExprFieldAt(keys, part) == fieldId) return true;
    return false;
}

}  // namespace

void FindListCompact(DocumentRecord* doc) {
    if (!doc) return;
    Renumbering r{doc, 1};
    for (uint16_t i = 1; i <= doc->findCount; ++i) {
        FindRecord* f = FindAt(doc, i);
        if (!f) continue;
        const bool keep = f->name[0] && FindHasContent(f);
        // Old counts are discarded. A name with content counts as one reference, and the holders
        // visited below add theirs. With named finds at 2 and 5, these become 1 and 2, and a
        // macro's find at 3 then becomes 3.
        f->refCount = keep ? 1 : 0;
        f->newIndex = keep ? r.next++ : kNoFind;
    }
    Services().ForEachMacroFindRef(doc, &FindMapIndex, &r);
    MapViewHolders(r);
    // The find the document runs when it opens holds it too.
    doc->currentFindNumber = FindMapIndex(doc->currentFindNumber, &r);
    // next is one past the last number given, so next - 1 finds are kept.
    if (doc->findCount) Reorder(doc, static_cast<uint16_t>(r.next - 1));
    FrameRefreshFindCombo();
}

// Belongs after compaction, which recounts the view as a holder and may change its index. The
// result must go to FindRestoreViewUseAfterSave; a count already at 0 gives kNoFind, so no use is
// taken back that was never given up.
uint16_t FindReleaseViewUseForSave(DocumentRecord* doc) {
    FindView view;
    if (!doc || !Services().CurrentView(&view) || view.doc != doc || !view.foundSetFind) return kNoFind;
    // Only the count drops: the find stays whole while the save writes it.
    FindRecord* f = FindAt(doc, *view.foundSetFind);
    if (!f || f->refCount == 0) return kNoFind;
    --f->refCount;
    return *view.foundSetFind;
}

void FindRestoreViewUseAfterSave(DocumentRecord* doc, uint16_t index) {
    if (FindRecord* f = FindAt(doc, index)) ++f->refCount;
}

int FindUsesField(uint32_t fieldId) {
    FindView view;
    if (!Services().CurrentView(&view) || !view.foundSetFind) return 0;
    const FindRecord* f = FindAt(view.doc, *view.foundSetFind);
    const uint16_t table = FieldIdTable(fieldId);
    if (!f || table == kTableVariable) return 0;
    if (f->engineFind) {
        // For these two tables any engine find counts as a use, without looking at its conditions.
        if (table == kTableCalculated || table == kTablePlacedCalc) return 1;
        if (table == 0 || table > view.doc->tableCount) return 0;
        const uint16_t requests = qengine::find::RequestCount(f->engineFind);
        for (uint16_t r = 0; r < requests; ++r) {
            // The engine is asked for the field's condition text in each request, by zero-based
            // field index; a text that comes back is proof of use and is freed here.
            char* text = nullptr;
            if (FndDisplay(f->engineFind, r, static_cast<uint16_t>(FieldIdIndex(fieldId) - 1), table, &text,
                           view.doc) == 0 &&
                text) {
                schema::DocHeapFree(text);
                return 1;
            }
        }
        return 0;
    }
    // Without an engine find, only the special keys can mention the field.
    return table >= 1 && table < 256 && KeysMention(f->specialKeys, fieldId) ? 1 : 0;
}

void FrameRefreshFindCombo() { Services().RefillFindCombo(); }

std::vector<std::string> FindComboNames(const DocumentRecord* doc) {
    std::vector<std::string> names;
    for (uint16_t i = 1; doc && i <= doc->findCount; ++i)
        if (const FindRecord* f = FindAt(doc, i); f && f->refCount && f->name[0]) names.emplace_back(f->name);
    // The stable sort keeps names that differ only in case in the order of their find numbers.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; });
    return names;
}

}  // namespace finds
