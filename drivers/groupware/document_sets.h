// Document sets of form tables: the ids of the documents the form's selection
// formula picks, found with the client's database search and kept in sorted
// blocks of at most 4093 ids that split in halves when full.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vlmr_export.h"
#include "vorlo_records.h"

namespace lqvorlo {

inline constexpr size_t kIdsPerBlock = 4093;
inline constexpr uint16_t kSetIdTable = 0x0001;
inline constexpr uint16_t kSetParentsTested = 0x0100;
// Room for a set's selection formula text.
inline constexpr size_t kSetFormulaRoom = 4096;
// A search match's byte 50: the formula selects the document.
inline constexpr uint8_t kSearchMatchSelected = 0x01;

struct VorloIdBlock {
    std::vector<uint32_t> ids;  // ascending
    int cursor = -1;            // the last id read
};

struct VorloDocumentSet {
    uint16_t kind = kSetIdTable;
    uint32_t formula = 0;  // the compiled selection formula
    uint32_t compute = 0;  // that formula's compute, started by the first parent check
    uint8_t lastSearch[8] = {};
    std::vector<VorloIdBlock> blocks;  // in id order
    size_t current = 0;
};

// The selection formula text of a form table: "SELECT Form = " and the
// form's name as a quoted formula text. False when it does not fit `size`.
bool TableSelectionText(const VorloTable& table, char* text, size_t size);

// Makes the set of a form table with its compiled formula; 0, -1000 or the
// result of MapClientStatus.
int CreateDocumentSet(VorloTable& table);
// The same set made apart from the table (an index slot's own).
int NewDocumentSet(const VorloTable& table, VorloDocumentSet*& out);
// Searches the database (only documents changed since the last search).
int FillDocumentSet(VorloTable& table);
int FillDocumentSet(const VorloTable& table, VorloDocumentSet* set);
// True while the set has never been searched (its time stamp is still the
// client's starting value).
bool DocumentSetUnread(const VorloDocumentSet& set);
void FreeDocumentSet(VorloDocumentSet*& set);

void AddId(VorloDocumentSet& set, uint32_t id, bool& added);
int RemoveId(VorloDocumentSet& set, uint32_t id, bool& removed);
size_t CountIds(const VorloDocumentSet& set);
// The first (or the one after `id`) and the last (or the one before `id`);
// -1 past the end, and id 0 when `id` is not in the set.
int NextId(VorloDocumentSet& set, bool first, uint32_t& id);
int PreviousId(VorloDocumentSet& set, bool last, uint32_t& id);
// n > 0 moves n - 1 steps forward from `id`, n <= 0 moves 1 - n steps back,
// stopping at the first step that fails; `n` gives back the steps made
// (negative backwards) and `id` the id reached. -1 when a step failed.
int RelativeMove(VorloDocumentSet& set, int32_t& n, uint32_t& id);

// What the database search hands its callbacks: the table, the set, and the
// set whose formula a response's parent must pass (the table's own, also for
// an index's set, so that an index never holds a response the table leaves out).
struct VorloSearchContext {
    const VorloTable* table;
    VorloDocumentSet* set;
    VorloDocumentSet* parentSet;
};
VorloSearchContext SearchContext(const VorloTable& table, VorloDocumentSet* set);

}  // namespace lqvorlo

// The database search's callback for a form table's set.
VLMR_EXPORT uint16_t VKBTableCallback(void* context, const uint8_t* match, const uint8_t* summary);
