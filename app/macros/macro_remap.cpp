#include "macro_remap.h"

#include <cstdio>
#include <vector>

#include "field_id_map.h"
#include "macro_field_refs.h"
#include "neighbours.h"
#include "remap_ids.h"
#include "remap_modes.h"
#include "schema.h"
#include "transfer_params.h"

namespace macros {
namespace {

// Ids numbered within no table (the new-record id 32766) are not fields
// of a schema.
bool IsSchemaField(uint32_t id) { return FieldIdTable(id) != 0 && id != kNoFieldId; }

// A Set step can only give a value to a field of a table or a variable: a
// target that went or became a calculated field leaves the step without
// target and formula.
bool SetTargetLost(uint32_t id) {
    const uint16_t table = FieldIdTable(id);
    return id == kNoFieldId || table == kTableCalculated || table == kTablePlacedCalc;
}

void StepRemap(MacStep& s, const DocumentRecord* source) {
    if (s.type == kStepSet && IsSchemaField(s.value)) {
        s.value = schemaops::FldRemapId(source, s.value);
        if (SetTargetLost(s.value)) {
            s.value = kNoFieldId;
            s.formula.reset();
        }
    }
    if (s.formula) schemaops::FormulaRemap(s.formula.get(), source);
    if (s.list && s.type == kStepSort) {
        ExpressionList* list = s.list.release();
        schemaops::SortListRemap(&list, source);
        s.list.reset(list);
    } else if (s.list) {
        schemaops::ExprListRemap(s.list.get(), source);
    }
    if (s.valueText) MacRemapTextFieldRefs(&*s.valueText, source);
    if (s.optionText) MacRemapTextFieldRefs(&*s.optionText, source);
    // An export whose field went cannot run as stored: the step asks again.
    if (s.exported && !transfer::ExportParamsRemapIds(source, s.exported.get())) s.exported.reset();
    if (s.imported) transfer::ImportParamsRemapIds(source, s.imported.get());
    if (s.mail) app::Neighbour().files->MailParamsRemap(const_cast<DocumentRecord*>(source), s.mail.get());
}

// Whether the document still has the field, and it is no picture.
bool FieldStays(DocumentRecord* doc, uint32_t id) {
    const FieldRecord* f = schema::FldGetById(doc, id);
    return f && f->name[0] && (f->dataType & 0xFFFF) != kValuePicture;
}

void TextClean(std::string* text, DocumentRecord* doc) {
    const std::vector<FieldRef> refs = MacFindFieldRefs(*text);
    for (auto r = refs.rbegin(); r != refs.rend(); ++r) {
        if (!IsSchemaField(r->fieldId)) continue;
        const FieldRecord* f = schema::FldGetById(doc, r->fieldId);
        if (f && f->name[0]) continue;
        char written[16];
        std::snprintf(written, sizeof written, "<<%X>>", kNoFieldId);
        text->replace(r->start, r->end - r->start, written);
    }
}

// Whether every field an export's map takes values from is still there.
bool ExportFieldsStay(const transfer::ExportParams& p, DocumentRecord* doc) {
    for (uint16_t e = 0; p.map.entries && e < p.map.count; ++e) {
        const schemaops::FieldIdMapEntry& entry = p.map.entries[e];
        if (!(entry.flags & schemaops::kEntryUsed) || !IsSchemaField(entry.sourceId)) continue;
        const FieldRecord* f = schema::FldGetById(doc, entry.sourceId);
        if (!f || !f->name[0]) return false;
    }
    return true;
}

void StepClean(MacStep& s, DocumentRecord* doc) {
    if (s.exported && !ExportFieldsStay(*s.exported, doc)) s.exported.reset();
    if (s.type == kStepSet && IsSchemaField(s.value) && !FieldStays(doc, s.value)) {
        s.value = kNoFieldId;
        s.formula.reset();
    }
    if (s.formula) schemaops::CodeRetype(const_cast<uint8_t*>(FormulaCode(s.formula.get())), doc);
    if (s.list && s.type == kStepSort) {
        ExpressionList* list = s.list.release();
        schemaops::SortListRetype(&list, doc);
        s.list.reset(list);
    } else if (s.list && s.type == kStepOldFind && !schemaops::ExprListRetype(s.list.get(), doc)) {
        // Nothing of its inline find is left to search on: the step becomes
        // a Find step that asks, as one stored without an inline find does.
        s.SetType(kStepFind);
    }
    if (s.valueText) TextClean(&*s.valueText, doc);
    if (s.optionText) TextClean(&*s.optionText, doc);
}

}  // namespace

void MacCleanAfterRemap(AMacroArray* list, DocumentRecord* doc) {
    if (!list || !doc) return;
    for (auto& macro : list->macros)
        for (MacStep& s : macro->steps) StepClean(s, doc);
}

void MacRemapTextFieldRefs(std::string* text, const DocumentRecord* source) {
    const std::vector<FieldRef> refs = MacFindFieldRefs(*text);
    // From the end, so that the places of the earlier references hold.
    for (auto r = refs.rbegin(); r != refs.rend(); ++r) {
        if (!IsSchemaField(r->fieldId)) continue;
        char written[16];
        std::snprintf(written, sizeof written, "<<%X>>", schemaops::FldRemapId(source, r->fieldId));
        text->replace(r->start, r->end - r->start, written);
    }
}

void MacRemapFieldIds(AMacroArray* list, const DocumentRecord* source) {
    if (!list || !source) return;
    for (auto& macro : list->macros)
        for (MacStep& s : macro->steps) StepRemap(s, source);
}

}  // namespace macros
