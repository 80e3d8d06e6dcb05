// Documents kept in memory for the field-rule tests: tables appended to a
// document and fields given by shape, and the language texts the rules read.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "document_records.h"
#include "qengine.h"
#include "schema.h"
#include "template_catalog.h"
#include "vlmrexpr.h"

namespace fieldtest {

struct FieldShape {
    const char* name;
    uint32_t type = 0;
    uint32_t width = 0;
    int32_t decimals = -1;
    uint16_t entryOptions = 0;
};

// Replaces the table's fields with fields of the given shapes.
inline void SetFields(TableRecord* t, const std::vector<FieldShape>& shapes) {
    dfreeGFixed(t->fields);
    t->fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * shapes.size())));
    t->fieldCount = static_cast<uint16_t>(shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i) {
        FieldRecord& f = t->fields[i];
        std::strcpy(f.name, shapes[i].name);
        f.dataType = shapes[i].type;
        f.width = shapes[i].width;
        f.decimals = shapes[i].decimals;
        f.entryOptions = shapes[i].entryOptions;
        f.storageSize = 8;
        f.engineFieldNumber = static_cast<uint32_t>(i);
    }
    // A display order built for the old fields is built again when asked,
    // as when the program replaces a table's fields.
    for (uint32_t*& ids : t->idArrays) ids = static_cast<uint32_t*>(dfreeGFixed(ids));
}

// Appends an empty table named `name`; its id.
inline uint16_t AddTable(DocumentRecord* doc, const char* name) {
    const uint16_t count = static_cast<uint16_t>(doc->tableCount + 1);
    doc->tables = static_cast<TableRecord**>(SubReAlloc(doc->tables, sizeof(TableRecord*) * count, schema::kZeroFill));
    doc->tables[count - 1] = static_cast<TableRecord*>(SubAlloc(schema::kZeroFill, sizeof(TableRecord), doc->segment));
    doc->tables[count - 1]->tableId = count;
    std::strcpy(doc->tables[count - 1]->displayName, name);
    doc->tableCount = count;
    return count;
}

// The language texts the catalogue reader asks for.
inline int CatalogTexts(int id, char* buffer, int size) {
    if (id != fields::kStringDescriptionKeyword || size < 12) return 0;
    std::strcpy(buffer, "DESCRIPTION");
    return 11;
}

}  // namespace fieldtest
