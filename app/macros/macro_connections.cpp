/*
 * Converts the connections of Import and Export steps between live pointers and places in the
 * document's connection list. MacMapStepConnections gathers the transfer records of the steps,
 * then picks the direction by mode. Before a write, ToFile numbers the steps and may enlarge the
 * list; after a read, FromFile turns the numbers back into connections; after a save the numbers
 * are cleared. The numbering itself is done by DocMapStepConnections.
 */
#include "macro_connections.h"

#include <cstring>
#include <vector>

#include "conn_open.h"
#include "conn_record.h"
#include "doc_layout.h"
#include "document_io.h"
#include "macro_model.h"
#include "transfer_params.h"
#include "vlmrexpr.h"

namespace macros {
namespace {

// The pointers are borrowed from the document's steps, so the result is good only while those
// steps stay in place. A document without a macro list gives empty records.
transfer::StepRecords StepsOf(const DocumentRecord* doc) {
    transfer::StepRecords steps;
    const AMacroArray* list = MacArray(doc);
    for (int i = 0; list && i < list->Count(); ++i)
        for (MacStep& s : list->At(i)->steps) {
            if (s.imported) steps.imports.push_back(s.imported.get());
            if (s.exported) steps.exports.push_back(s.exported.get());
        }
    return steps;
}

// An import holds its source by value, while an export's target is optional and is skipped when
// null.
std::vector<transfer::TransferLocation*> LocationsOf(const transfer::StepRecords& steps) {
    std::vector<transfer::TransferLocation*> locations;
    for (transfer::ImportParams* p : steps.imports) locations.push_back(&p->source);
    for (transfer::ExportParams* p : steps.exports)
        if (p->target) locations.push_back(p->target.get());
    return locations;
}

// The document's connection list grown by the connections the steps added
// (described as the engine has them now). False without memory: the list
// stays as it was.
bool AppendToList(DocumentRecord* doc, const std::vector<EngineConnectionRecord*>& table, uint16_t listed) {
    // The caller has checked that the table is longer than the list, so count - listed cannot
    // wrap. With 3 listed and 5 in the table, two records are built.
    const size_t count = table.size();
    std::vector<docrecords::StoredConnection> added(count - listed);
    bool ok = true;
    for (size_t i = listed; ok && i < count; ++i) ok = docrecords::ConnRecordFromLive(table[i], &added[i - listed]);
    auto* grown = ok ? static_cast<docrecords::StoredConnection*>(
                           dallocGFixed(static_cast<uint32_t>(sizeof(docrecords::StoredConnection) * count)))
                     : nullptr;
    if (!grown) {
        // No record has been handed to the document yet, so those built here are released before
        // giving up.
        for (docrecords::StoredConnection& r : added) docrecords::ConnFreeStored(&r);
        return false;
    }
    auto* old = static_cast<docrecords::StoredConnection*>(doc->connectionList);
    if (old && listed) std::memcpy(static_cast<void*>(grown), old, sizeof(docrecords::StoredConnection) * listed);
    std::memcpy(static_cast<void*>(grown + listed), added.data(), sizeof(docrecords::StoredConnection) * added.size());
    // The old records were copied byte for byte into the new block, so only the old block is
    // freed, not what its records hold.
    if (old) dfreeGFixed(old);
    doc->connectionList = grown;
    doc->connectionCount = static_cast<uint16_t>(count);
    return true;
}

int ToFile(DocumentRecord* doc, const transfer::StepRecords& steps) {
    const auto* stored = static_cast<const docrecords::StoredConnection*>(doc->connectionList);
    const uint16_t listed = stored ? doc->connectionCount : 0;
    transfer::StepConnections connections;
    // A step on a table's connection takes that table's number.
    for (uint16_t i = 0; i < listed; ++i) connections.table.push_back(stored[i].live);
    // Entries already in the table keep their order, so new ones follow them: with 3 listed, the
    // first addition is number 4.
    transfer::DocMapStepConnections(steps, &connections, transfer::kConnectionsBeforeWrite);
    if (connections.table.size() == listed || AppendToList(doc, connections.table, listed)) return 0;
    // The list could not grow: what would have been appended keeps no place.
    for (transfer::TransferLocation* l : LocationsOf(steps))
        if (l->storedConnection > listed) l->storedConnection = 0;
    return 1;
}

void FromFile(DocumentRecord* doc, const transfer::StepRecords& steps) {
    const auto* stored = static_cast<const docrecords::StoredConnection*>(doc->connectionList);
    std::vector<EngineConnectionRecord*> live;
    for (uint16_t i = 0; stored && i < doc->connectionCount; ++i) live.push_back(stored[i].live);
    transfer::StepConnections connections;
    connections.read = live.data();
    connections.readCount = static_cast<uint16_t>(live.size());
    transfer::DocMapStepConnections(steps, &connections, transfer::kConnectionsAfterRead);
}

}  // namespace

int MacMapStepConnections(DocumentRecord* doc, int mode) {
    if (!doc) return 0;
    const transfer::StepRecords steps = StepsOf(doc);
    if (steps.imports.empty() && steps.exports.empty()) return 0;
    if (mode == kStepConnectionsSaved) {
        // This comes before the owner check, so the places are cleared whoever keeps the
        // connection section.
        for (transfer::TransferLocation* l : LocationsOf(steps)) l->storedConnection = 0;
        return 0;
    }
    // A connection list kept by another owner of its section is not ours to number.
    if (docio::DocGetSectionOwner(docfile::kConnection)) return 0;
    if (mode == kStepConnectionsToFile) return ToFile(doc, steps);
    if (mode == kStepConnectionsRead) FromFile(doc, steps);
    return 0;
}

}  // namespace macros
