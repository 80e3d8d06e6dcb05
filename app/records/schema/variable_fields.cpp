/*
 * Makes variable fields for program code and carries the variable table's values across a change
 * of its field list. The values are first copied out of the record buffer under the id in each
 * field's remapId, then the field list changes, the buffer is allocated anew and each copy is
 * written back under its new id. VariableFieldNew runs this whole sequence itself when it has to
 * append a field. Use marks of alias tables are gathered separately.
 */
#include "variable_fields.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "field_info.h"
#include "field_values.h"
#include "message_box.h"
#include "qengine.h"
#include "remap_modes.h"
#include "schema.h"
#include "schema_fields.h"
#include "table_helpers.h"
#include "vlmrexpr.h"

namespace schemaops {

namespace {

constexpr size_t kLongestName = 31;

// Names that differ only in case count as the same. A missing table, or one without a field list,
// takes no name.
bool NameTaken(const TableRecord* t, const char* name) {
    for (uint16_t i = 0; t && t->fields && i < t->fieldCount; ++i)
        if (strcasecmp(t->fields[i].name, name) == 0) return true;
    return false;
}

// The base name, or the base with "_n" appended (the base cut short so
// that the whole stays within 31 characters), that no calculated or
// variable field has.
std::string UniqueVariableName(const DocumentRecord* doc, const std::string& base) {
    auto taken = [&](const std::string& name) {
        return NameTaken(doc->variableTable, name.c_str()) || NameTaken(doc->calcTable, name.c_str());
    };
    std::string name = base.substr(0, kLongestName);
    // Each try cuts the original base again, not the previous try: a 31-character base keeps 29
    // characters before "_2" and 28 before "_10".
    for (int n = 2; taken(name); ++n) {
        const std::string suffix = "_" + std::to_string(n);
        name = base.substr(0, kLongestName - suffix.size()) + suffix;
    }
    return name;
}

// The result points into the table's record buffer, so it must not be used after that buffer is
// replaced. The caller holds a null as a blank value.
const uint8_t* ValueOf(TableRecord* t, const FieldRecord& f) {
    if (!t->currentRecord) return nullptr;
    FieldDescriptor scratch;
    return static_cast<const uint8_t*>(DataBuffGetValuePtr(schema::FldDescriptor(t, &f, &scratch), t->currentRecord));
}

}  // namespace

std::vector<HeldValue> HoldVariableValues(DocumentRecord* doc) {
    std::vector<HeldValue> held;
    TableRecord* t = doc ? doc->variableTable : nullptr;
    for (uint16_t i = 0; t && t->fields && i < t->fieldCount; ++i) {
        const FieldRecord& f = t->fields[i];
        if (!f.name[0] || !f.remapId) continue;
        HeldValue h;
        h.newId = f.remapId;
        h.type = f.dataType & 0xFFFF;
        if (const uint8_t* v = ValueOf(t, f)) {
            FieldDescriptor scratch;
            // The bytes are copied because RestoreVariableValues allocates the record buffer anew
            // before it writes them back.
            const uint32_t size = DataBuffValueSz(schema::FldDescriptor(t, &f, &scratch), v);
            h.blank = false;
            h.bytes.assign(v, v + size);
        }
        held.push_back(std::move(h));
    }
    return held;
}

bool RestoreVariableValues(DocumentRecord* doc, const std::vector<HeldValue>& held) {
    TableRecord* t = doc ? doc->variableTable : nullptr;
    if (!t || !schema::TblAllocRecordBuffer(t)) return false;
    for (const HeldValue& h : held) {
        // An id of another table means the value has left the variable table, so there is nothing
        // to write here.
        if (h.blank || FieldIdTable(h.newId) != kTableVariable) continue;
        FieldRecord* f = schema::FldGetById(doc, h.newId);
        if (!f || !f->name[0]) continue;
        FieldDescriptor scratch;
        const FieldDescriptor* d = schema::FldDescriptor(t, f, &scratch);
        const uint32_t type = f->dataType & 0xFFFF;
        std::vector<uint8_t> converted(schema::kValueCapacity + 16, 0);
        const void* value = h.bytes.data();
        // A value of unchanged type goes back byte for byte; otherwise the new field's declared
        // length and decimals steer the conversion.
        if (type != h.type) {
            const ConversionTarget target{type, d->declaredLength, d->decimals};
            int error = 0;
            ConvertVal(h.type, 0, h.bytes.data(), &target, &error, converted.data());
            if (error) continue;
            value = converted.data();
        }
        DataBuffSetValue(d, t->currentRecord, t->recordBufferSize, value);
    }
    return true;
}

uint32_t VariableFieldNew(DocumentRecord* doc, uint16_t dataType) {
    TableRecord* t = doc ? doc->variableTable : nullptr;
    if (!t) return 0;
    // A spare variable has a name and the made flag but not the in-use flag; setting that flag
    // claims it. Field numbers are 1-based, so index 2 gives field number 3.
    for (uint16_t i = 0; t->fields && i < t->fieldCount; ++i) {
        FieldRecord& f = t->fields[i];
        if (f.name[0] && (f.flags & kVariableMade) && !(f.flags & kVariableInUse)) {
            f.flags |= kVariableInUse;
            return MakeFieldId(kTableVariable, static_cast<uint16_t>(i + 1));
        }
    }
    char base[64] = {};
    app::UtilLoadString(kStringNewVariable, base, sizeof base);
    FieldRecord made{};
    std::snprintf(made.name, sizeof made.name, "%s", UniqueVariableName(doc, base[0] ? base : "Variable").c_str());
    made.decimals = -1;
    // These flags include both 0x20 and 0x40, so the next call does not take the new variable for
    // a spare one.
    made.flags = kVariableNewFlags;
    auto* typed = schema::DocNewNumberedString(dataType, "", doc->segment);
    // The text is not yet attached to the new field, so a failure here has to free it separately.
    if (!typed || schema::FldSetDataType(t, typed, &made) != 0) {
        schema::DocHeapFree(typed);
        return 0;
    }
    made.typedText = typed;
    // The values held now follow their variables into the longer buffer.
    for (uint16_t i = 0; t->fields && i < t->fieldCount; ++i)
        t->fields[i].remapId = MakeFieldId(kTableVariable, static_cast<uint16_t>(i + 1));
    // Each variable was just mapped to its own id, since HoldVariableValues passes over fields
    // whose remap id is 0. The copies must be taken before the append changes the table.
    const std::vector<HeldValue> held = HoldVariableValues(doc);
    const uint32_t id = TblAppendField(&made, doc, kTableVariable);
    if (!id) {
        schema::FldFreeContents(&made);
        return 0;
    }
    RestoreVariableValues(doc, held);
    for (uint16_t i = 0; i < t->fieldCount; ++i) t->fields[i].remapId = 0;
    doc->changedFlags |= 0x01;
    return id;
}

// Marks are only ever added, so one already on the base field stays. Table numbers are 1-based: if
// table 3 has base 1, field i of tables[2] marks field i of tables[0], as far as both field lists
// reach.
void DocShareAliasUseFlags(DocumentRecord* doc) {
    for (uint16_t t = 1; doc && t <= doc->tableCount; ++t) {
        const uint16_t base = AliasGroupBase(doc, t);
        TableRecord* from = doc->tables[t - 1];
        TableRecord* to = doc->tables[base - 1];
        if (base == t || !from || !to || !from->fields || !to->fields) continue;
        for (uint16_t i = 0; i < from->fieldCount && i < to->fieldCount; ++i)
            to->fields[i].optionFlags |= static_cast<uint16_t>(from->fields[i].optionFlags & kOptionInUse);
    }
}

}  // namespace schemaops
