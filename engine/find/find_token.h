// Finds as formula text: the chains of a find written in the formula
// language (for drivers that run queries themselves), and the text of a
// field's name inside such formulas.
#pragma once

#include <cstdint>
#include <string>

#include "find/find_block.h"

namespace qengine::find {

// Flags of a field's name text.
enum NameFlags : uint32_t {
    kNameAlwaysQualify = 0x01,
    kNameNeverQualify = 0x02,
    kNameQuoteAll = 0x04,
    kNameConvert = 0x08,
    kNameShortQualifier = 0x20,
    kNameQuoteChanged = 0x80,
    kNameEngineFlags = 0x88,  // added to every name the engine writes for others
    // Names in text the engine compiles itself: quoted where needed but not
    // passed through the driver, whose form the engine's resolver would not find.
    kNameCompiledText = kNameQuoteChanged,
};

// The name of a field as formulas name it (qualified and quoted by `flags`);
// empty when the field does not resolve.
std::string FieldNameText(uint32_t fieldId, const DocumentRecord* doc, uint32_t flags);

// The chain that starts at part `first` as formula text; with `allRequests`
// the chains of the table's later requests follow, joined with the OR word.
// False when some part cannot be written.
bool ChainsAsText(const EngineFind* f, uint32_t first, uint16_t table, bool allRequests, const DocumentRecord* doc,
                  std::string* text);

// The text compiled into a one-part expression list (null on failure).
ExpressionList* CompileConditionText(const std::string& text, const DocumentRecord* doc, uint16_t table);

}  // namespace qengine::find
