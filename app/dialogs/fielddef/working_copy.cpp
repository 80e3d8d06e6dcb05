#include "working_copy.h"

#include "schema.h"

namespace fielddef {

bool TableHasNamedField(DocumentRecord* doc, uint16_t tableId) {
    TableRecord* table = schema::DocGetTable(doc, tableId);
    if (!table || !table->fields) return false;
    for (uint16_t i = 0; i < table->fieldCount; ++i)
        if (table->fields[i].name[0]) return true;
    return false;
}

}  // namespace fielddef
