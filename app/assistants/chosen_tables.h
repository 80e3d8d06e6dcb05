// The SQL assistant's chosen tables in its scratch document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct DocumentRecord;

// Removing a chosen table: every field pair of every join that has the
// table on either side is marked empty; the joins themselves stay.
void AsstClearTableJoins(DocumentRecord* scratch, uint16_t tableId);

// The tables the user chose, in the order they were chosen, by their id in
// the scratch document. The scratch document owns the table records; the
// list only decides which of them take part in the query.
class AsstChosenTableList {
public:
    AsstChosenTableList() = default;
    explicit AsstChosenTableList(DocumentRecord* scratch) : scratch_(scratch) {}
    void SetDocument(DocumentRecord* scratch) { scratch_ = scratch; }
    DocumentRecord* Document() const { return scratch_; }

    // False when the table is already chosen or is not in the document.
    bool Add(uint16_t tableId);
    // The table's joins emptied and its record freed in place (it keeps its
    // id); false when it was not chosen.
    bool Remove(uint16_t tableId);
    // Removes every table; the next new table id is 1 again.
    void Clear();
    bool Contains(uint16_t tableId) const;

    const std::vector<uint16_t>& Ids() const { return ids_; }
    size_t Count() const { return ids_.size(); }
    bool Empty() const { return ids_.empty(); }
    uint16_t First() const { return ids_.empty() ? 0 : ids_.front(); }

    // The id for the next table: the document's own first table while it
    // is unused, else a new record at the end; 0 when memory runs out.
    uint16_t NewTableId();

private:
    DocumentRecord* scratch_ = nullptr;
    std::vector<uint16_t> ids_;
    bool firstFree_ = true;
};
