/*
 * Offers the display formats and calculated fields through the records interface of the
 * application core. The methods hold no state and forward to the functions of the same names,
 * casting untyped pointers where needed. The records:: prefix matters, because inside the class
 * the bare name would find the method itself.
 */
#include "format_services.h"

#include "calc_eval.h"
#include "display_format.h"
#include "format_list.h"
#include "input_text.h"
#include "neighbours.h"

namespace records {

int FormatServices::FmtFormatValue(char* text, int length, const void* value, const FieldRecord* field, int format) {
    return records::FmtFormatValue(text, length, value, field, static_cast<uint16_t>(format));
}

// The null target selects compaction of the document's own list.
void FormatServices::FmtCompactFormats(DocumentRecord* doc) { records::FmtCompactFormats(doc, nullptr); }

void FormatServices::FmtBuildDefaults() { records::FmtBuildDefaults(); }

int FormatServices::CalcEvalIntoBuffer(const void* formula, void* row, void* buffer, int size) {
    return records::CalcEvalIntoBuffer(static_cast<const uint8_t*>(formula), row, buffer, size);
}

intptr_t FormatServices::ExprBlockText(const void* formula, DocumentRecord* doc, int flags, uint16_t table) {
    return records::ExprBlockText(static_cast<const uint8_t*>(formula), doc, flags, table);
}

void* FormatServices::ExprBlockCopy(const void* formula) {
    return records::ExprBlockCopy(static_cast<const uint8_t*>(formula));
}

// `changed` is the caller's int flag.
int FormatServices::FldParseInputText(void* buffer, const char* text, const FieldRecord* field, void* changed) {
    return records::FldParseInputText(static_cast<uint8_t*>(buffer), text, nullptr, field, static_cast<int*>(changed));
}

// Copies the current table and replaces only its records entry, so the other neighbours stay
// installed. The object is static because the table keeps a pointer to it.
void InstallFormatServices() {
    static FormatServices services;
    app::Neighbours n = app::Neighbour();
    n.records = &services;
    app::InstallNeighbours(n);
}

}  // namespace records
