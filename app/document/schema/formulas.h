// Formulas of a document: compiling text with the document's field names,
// the compiled-formula block, turning byte code back into text, and the
// one-part expression list that evaluates a field.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "expr_types.h"

namespace schema {

// What the name resolver works against.
struct FormulaContext {
    DocumentRecord* doc;
    uint16_t table;      // the context table
    uint16_t kind;       // kFormulaForEngine: compiled for the engine against the table
    uint32_t nameFlags;  // FldGetDisplayName flags for display
    // Calculated fields being shown inline (a guard against cycles).
    uint32_t showing[16];
    uint32_t showingCount;
};
inline constexpr uint16_t kFormulaForEngine = 1;
inline constexpr uint32_t kFormulaCodeMax = 1024;
inline constexpr uint32_t kPresetNumberField = 0x55555555u;

// Results.
inline constexpr int kFormulaNoMemory = 32800;
inline constexpr int kResolveNoField = -2;
inline constexpr int kResolveNoTable = -3;
inline constexpr int kDisplayTruncated = -2000;

// While nonzero, the resolver answers this id for every name.
uint32_t& FormulaPresetId();

// Compiles text into a block in the document's segment. 0 or the parser's
// status (32800 when memory runs out).
int FormulaCompile(const char* text, DocumentRecord* doc, uint16_t contextTable, uint16_t kind, uint8_t** block);
int FormulaResolveName(const char* qualifier, const char* name, uint32_t* fieldId, uint32_t* valueType,
                       uint32_t* size, uint32_t* caseSensitive, void* context);
void FormulaFree(uint8_t* block);
uint8_t* FormulaForField(DocumentRecord* doc, uint32_t fieldId, uint16_t kind);
// A one-part expression list evaluating the field, or null.
ExpressionList* FormulaMakeExpression(DocumentRecord* doc, uint32_t fieldId, uint16_t kind);

// Formula text of byte code with fields named by FormulaFieldText; of a
// block with calculated fields shown inline by FormulaNameInline. length:
// in the room, out lowered by what was written.
int FldFormulaText(const uint8_t* code, DocumentRecord* doc, uint16_t contextTable, uint16_t kind, uint32_t* length,
                   char* buffer, uint32_t nameFlags = 0);
int FormulaBlockTextInline(const uint8_t* block, DocumentRecord* doc, uint16_t contextTable, uint16_t kind,
                           uint32_t* length, char* buffer, uint32_t nameFlags = 0);
int FormulaFieldText(uint32_t fieldId, uint32_t* remaining, char* buffer, void* context);
int FormulaNameInline(uint32_t fieldId, uint32_t* remaining, char* buffer, void* context);

// Whether the field's texts compare with case.
int FldIsCaseSensitive(uint32_t fieldId, uint32_t* caseSensitive, void* context);
uint8_t* FldGetFormula(DocumentRecord* doc, uint32_t fieldId);
// The placed-instance entry of a 0x7FFD id, null otherwise.
CalcInstance* DocGetAlias(DocumentRecord* doc, uint32_t fieldId);
// The capability word (DBInfo kind flags) of a data-source type. 1, or 0
// for an index past the engine's type table.
int DsTypeGetCaps(uint32_t* caps, uint32_t typeIndex);
// The current value of a variable field (0x7FFE) as the wanted type after
// the buffer's flag byte. 0, or -1 with the flag byte 0x80.
int DocGetVariableValue(DocumentRecord* doc, uint32_t fieldId, uint8_t* buffer, uint32_t wantedType);

}  // namespace schema
