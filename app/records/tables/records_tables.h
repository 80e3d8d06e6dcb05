// The table operations of the records subsystem as the application core and
// the dialogs call them through the records interface, stacked on the other
// records services.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "neighbour_records.h"
#include "platform/afx/afxcoll.h"
#include "platform/win_types.h"
#include "table_compaction.h"
#include "table_create.h"
#include "table_names.h"

namespace tables {

template <typename Base>
class TableRecordsServices : public Base {
public:
    int TblCreateFile(DocumentRecord* doc, uint16_t tableId) override {
        return tables::TblCreateFromDefinition(doc, tableId, nullptr, false);
    }
    // `array` is a table-id array (a word array of table ids).
    int TableIdArrayFillCombo(const void* array, HWND combo, DocumentRecord* doc) override {
        if (!array) return 0;
        const CWordArray& ids = *static_cast<const CWordArray*>(array);
        tables::TblFillNameCombo(ids.GetData(), ids.GetSize(), combo, doc);
        return 1;
    }
    int TblDelete(TableRecord* table) override { return tables::TblDelete(table); }
    int DocRebuildAfterSchemaChange(DocumentRecord* doc) override { return tables::DocRebuildAfterSchemaChange(doc); }
    const char* TblGetName(DocumentRecord* doc, uint16_t tableId) override {
        const char* name = tables::TblGetName(doc, tableId);
        return name ? name : "";
    }
    int TblHasNoNamedField(DocumentRecord* doc, uint16_t tableId) override {
        return tables::TblHasNoNamedFields(doc, tableId) ? 1 : 0;
    }
};

}  // namespace tables
