#include "change_source.h"

#include <cstdio>
#include <string>
#include <vector>

#include "qengine.h"
#include "rec_pos.h"
#include "refresh_schema.h"
#include "schema.h"
#include "schema_fields.h"
#include "table_helpers.h"
#include "table_open.h"

namespace schemaops {

namespace {

// What a table pointed at before the change.
struct OldSource {
    TableRecord* table;
    TableHandle* handle;
    std::string fileName;
};

TableHandle* OpenAt(const TableRecord* t, const char* location) {
    OpenParameterBlock block{};
    block.words[0] = docopen::kAccessNormal;
    TableHandle* h = nullptr;
    if (XOpenTable(static_cast<int>(t->typeIndex), reinterpret_cast<SlotWord>(t->connection), location, &h, &block) != 0)
        return nullptr;
    return h;
}

void CloseIfOpen(TableHandle* h) {
    if (h && h != kNoEngineTable) {
        schema::TblBeforeClose(h);
        XCloseTable(h);
    }
}

void PutBack(std::vector<OldSource>& old) {
    for (OldSource& o : old) {
        CloseIfOpen(o.table->engineTable);
        o.table->engineTable = o.handle;
        std::snprintf(o.table->fileName, sizeof o.table->fileName, "%s", o.fileName.c_str());
    }
}

}  // namespace

int TblChangeSource(DocumentRecord* doc, uint16_t tableId, uint32_t flags, const char* location,
                    const FieldIdMap* map) {
    if (!doc || !location || !*location || !schema::DocGetTable(doc, tableId) || tableId > doc->tableCount) return 0;
    const std::vector<uint16_t> members =
        (flags & kChangeSourceTableOnly) ? std::vector<uint16_t>{tableId} : AliasGroupOf(doc, tableId);
    std::vector<OldSource> old;
    for (uint16_t m : members) {
        TableRecord* t = doc->tables[m - 1];
        TableHandle* h = OpenAt(t, location);
        if (!h) {
            PutBack(old);
            return 0;
        }
        old.push_back(OldSource{t, t->engineTable, t->fileName});
        t->engineTable = h;
        std::snprintf(t->fileName, sizeof t->fileName, "%s", location);
    }
    // The fields follow the new file (by name, or through the map for the
    // table asked for); a cancelled pairing leaves the old source.
    if (!DocRefreshSchemaMapped(doc, map, map ? tableId : 0)) {
        PutBack(old);
        return 0;
    }
    // The descriptors of the new file (sizes, engine numbers; its fields and
    // the document's are in one order now) and a record buffer of its form.
    for (OldSource& o : old) {
        CloseIfOpen(o.handle);
        docopen::TblLoadFieldList(o.table, 0);
        schema::TblAllocRecordBuffer(o.table);
    }
    if (doc->scratchRow) app::DocLayoutRecPosFor(doc);
    doc->changedFlags |= 0x03;
    return 1;
}

}  // namespace schemaops
