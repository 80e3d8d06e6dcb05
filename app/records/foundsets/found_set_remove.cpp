#include "found_set_remove.h"

#include <cstring>
#include <string>
#include <vector>

#include "batch_reads.h"
#include "joins.h"
#include "open_results.h"
#include "qengine_sort.h"
#include "row_layout.h"
#include "rows.h"
#include "view_context.h"
#include "summary_values.h"
#include "view_data_state.h"

namespace foundsets {

namespace {

int g_keepDeleted = 0;

// The record key of an image showing a stored record; empty otherwise.
std::string KeyOfImage(const TableRecord* t, const uint8_t* image) {
    if (!t || !image || image[0] != rows::kStateLoaded) return {};
    return rows::RecordKey(t, image + 1, t->recordImageSize - 1u);
}

// The number of the image in the sort file that holds the key; 0 none.
uint32_t Locate(const FoundSetEntry* e, uint32_t size, const TableRecord* t, const std::string& key, uint32_t from) {
    std::vector<uint8_t> probe(size);
    auto matches = [&](uint32_t n) { return ReadSort(e->sortFile, n, probe.data()) == 0 && KeyOfImage(t, probe.data()) == key; };
    if (from > e->count) from = e->count;
    for (uint32_t n = from; n >= 1; --n)
        if (matches(n)) return n;
    for (uint32_t n = from + 1; n <= e->count; ++n)
        if (matches(n)) return n;
    return 0;
}

// The sort file without image k: sort files only grow, so the rest moves
// into a new one. 0 or a sort status; on failure the old file stays.
int Rebuild(FoundSetEntry* e, uint32_t size, uint32_t k) {
    const uint32_t file = SortFileEmpty(size);
    if (!file) return kSortCannotMakeFile;
    std::vector<uint8_t> image(size);
    for (uint32_t n = 1; n <= e->count; ++n) {
        if (n == k) continue;
        int status = ReadSort(e->sortFile, n, image.data());
        if (status == 0) status = AppendSort(file, image.data(), nullptr);
        if (status != 0) {
            CloseSort(file, 0);
            return status;
        }
    }
    CloseSort(e->sortFile, 0);
    e->sortFile = file;
    return 0;
}

}  // namespace

FoundSetKeepDeleted::FoundSetKeepDeleted() { ++g_keepDeleted; }
FoundSetKeepDeleted::~FoundSetKeepDeleted() { --g_keepDeleted; }
bool FoundSetKeepDeleted::Active() { return g_keepDeleted > 0; }

int FoundSetRemoveMain(Row* row, FoundSet* set) {
    ViewDataState* s = CurrentDataState();
    DocumentRecord* doc = s && s->doc ? s->doc : app::CurrentView().document;
    if (!doc || !set || !row || set->mainTable == 0 || set->mainTable > doc->tableCount) return 1;
    const uint16_t main = set->mainTable;
    FoundSetEntry* e = FoundSetEntryOf(set, main);
    if (!e || !e->sortFile) return 1;
    SumInvalidate(s);
    const TableRecord* t = doc->tables[main - 1];
    const std::string key = KeyOfImage(t, rows::RowImageAt(doc, row, main));
    if (key.empty()) return 1;
    // Records still to come from the engine land behind the ones kept.
    if (const int status = FoundSetComplete(set, main)) return status;
    const uint32_t size = FoundSetImageSize(doc, main);
    const uint32_t slot = rows::RowSlot(row, main);
    const uint32_t k = Locate(e, size, t, key, slot ? slot : 1);
    if (k == 0) return 1;
    if (const int status = Rebuild(e, size, k)) return status;
    --e->count;
    if (e->shown >= k) --e->shown;
    if (set->recordCount > 0) --set->recordCount;
    auto follow = [k](uint32_t n) { return n == k ? 0 : n > k ? n - 1 : n; };
    for (uint16_t c = 1; c <= doc->tableCount; ++c)
        if (c != main && joins::DocGetJoinEntry(doc, main, c) == main)
            if (const int status = FoundSetMapLinks(doc, set, c, c, follow)) return status;
    if (s && s->foundSet == set)
        for (RecordTreeNode* n = s->tree.first; n; n = n->next)
            if (n->rowSlot > k) --n->rowSlot;
    rows::RowSetSlot(row, main, slot >= k ? slot - 1 : slot);
    return 0;
}

}  // namespace foundsets
