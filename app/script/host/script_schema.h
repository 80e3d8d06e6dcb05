// The program's side of the Document and Table objects of scripts: field
// changes made on a working copy of a document's schema and applied (the
// table's file restructured through the engine), tables removed and joins
// added and removed, and the document's summary information.
#pragma once

#include <cstdint>
#include <string>

#include "document_records.h"
#include "script_table.h"

namespace app::script {

// Whether `change` makes an acceptable field: its name (after the name
// rules unquote it, at most 32 characters, no control characters) and its
// kind and size. Number sizes: the width is the integer part, the decimals
// the fraction's digits (its first, or first two when the second is not 0).
bool ScrFieldSizeOf(int dataType, bool sizeGiven, double size, uint32_t* width, int32_t* decimals);
bool ScrFieldNameAcceptable(const std::string& name, std::string* checked);

bool ScrCreateField(DocumentRecord* doc, uint16_t tableId, const ScrFieldChange& change);
bool ScrModifyField(DocumentRecord* doc, uint16_t tableId, const ScrFieldChange& change);
bool ScrDeleteField(DocumentRecord* doc, uint16_t tableId, const std::string& name);
// A field's default value set on a working copy (a kind the field's type
// cannot take, or a formula that does not compile, changes nothing), and
// read from the document.
bool ScrSetDefaultValue(DocumentRecord* doc, uint16_t tableId, const std::string& name, const ScrDefaultValue& value);
// A validation rule added to a field, or taken away, on a working copy.
// A field without validation, or without the rule, has none to take away.
bool ScrAddValidation(DocumentRecord* doc, uint16_t tableId, const std::string& name, int kind,
                      const ScrValidationOption& option);
bool ScrDeleteValidation(DocumentRecord* doc, uint16_t tableId, const std::string& name, int kind);
bool ScrDefaultValueOf(DocumentRecord* doc, uint16_t tableId, const std::string& name, ScrDefaultValue* value);
// A table field's input settings, on a working copy: the IME byte, and the
// furigana mode with the field receiving the reading (a mode below 0 takes
// the setting away).
bool ScrSetImeSetting(DocumentRecord* doc, uint16_t tableId, const std::string& name, uint8_t setting);
bool ScrSetFuriganaSetting(DocumentRecord* doc, uint16_t tableId, const std::string& name, int mode,
                           uint32_t readingField);

// A calculated field of the document made from its formula, or deleted
// (its placed instances with it).
bool ScrCreateCalcField(DocumentRecord* doc, const std::string& name, const std::string& formula);
bool ScrDeleteCalcField(DocumentRecord* doc, const std::string& name);

// Joins between two "table.field" names of the document: AddJoin's options
// give the first table's join option in bits 0-1, the second's in 2-3.
bool ScrAddJoin(DocumentRecord* doc, const std::string& first, const std::string& second, int options);
bool ScrRemoveJoin(DocumentRecord* doc, const std::string& first, const std::string& second);
// Removes a table that takes part in no join from a document that keeps
// another table.
bool ScrRemoveTable(DocumentRecord* doc, const std::string& name);

// The Table's and the Document's services, as the program installs them.
void ScrInstallSchemaServices(DocumentRecord* (*currentDocument)());

}  // namespace app::script
