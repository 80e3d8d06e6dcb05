// The schema operations of the records subsystem as the application core
// and the field definition dialog call them, stacked on the other records
// services.
#pragma once

#include "apply_definitions.h"
#include "neighbour_records.h"
#include "neighbours.h"
#include "refresh_schema.h"
#include "remap_ids.h"
#include "remap_modes.h"
#include "schema_fields.h"

namespace schemaops {

template <typename Base>
class SchemaRecordsServices : public Base {
public:
    DocumentRecord* DocApplyFieldDefinitions(DocumentRecord* document, DocumentRecord* copy) override {
        return schemaops::DocApplyFieldDefinitions(document, copy);
    }
    void DocRemapFieldIds(DocumentRecord* doc, DocumentRecord* source, int mode) override {
        schemaops::DocRemapFieldIds(doc, source, mode);
    }
    int DocRefreshSchema(DocumentRecord* doc, int) override { return schemaops::DocRefreshSchema(doc); }
    uint32_t FldRemapId(DocumentRecord* source, uint32_t fieldId) override {
        return schemaops::FldRemapId(source, fieldId);
    }
    uint32_t FldAddToDoc(FieldRecord* field, DocumentRecord* doc, uint16_t tableId) override {
        return schemaops::FldAddToDoc(field, doc, tableId);
    }
    uint32_t FldChangeKind(FieldRecord* field, DocumentRecord* doc, uint16_t tableId, uint32_t oldId,
                           uint32_t mask) override {
        return schemaops::FldChangeKind(field, doc, tableId, oldId, mask);
    }
    void FldDeleteFromDoc(DocumentRecord* doc, uint32_t fieldId) override {
        schemaops::FldDeleteFromDoc(doc, fieldId);
    }
    // The save numbers the macros' Import and Export steps' connections by
    // the document's connection list (mode 0) and drops the numbers after it
    // (mode 1); the list is the document's own, so only the mode is passed.
    void MacroStepsRenumberConnections(DocumentRecord* doc, int, void*, int mode) override {
        if (app::Neighbour().macros) app::Neighbour().macros->MacMapStepConnections(doc, mode);
    }
};

}  // namespace schemaops
