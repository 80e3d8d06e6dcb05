// Named styles in the archive stream and the document's STYLE record.
#pragma once

#include <cstdint>
#include <memory>

#include "style_classes.h"

class AArchive;
struct DocumentRecord;

namespace styles {

inline constexpr uint16_t kStyleRecordType = 20;
inline constexpr uint16_t kOldStyleRecordType = 19;

// Bodies (no tag) as the archive writes them; 0 or the first failure.
int WriteFont(AArchive& a, const AFont& f);
int WriteObjectStyle(AArchive& a, const AObjectStyle& s);
int WriteStyleSheet(AArchive& a, const AStyleSheet& s);
int WriteStyleArray(AArchive& a, const AStyleArray& array);
// The arrays tagged 779 (the standard styles, kind 0, are never written).
int WriteStyleArrays(AArchive& a, const AStyleArrayArray& arrays);
int WriteStyleArraysBody(AArchive& a, const AStyleArrayArray& arrays);

// Reads what a file of `version` holds; none when the bytes end early or
// hold something else. Parents that would loop or point past the arrays
// are cut.
std::unique_ptr<AStyleArrayArray> ReadStyleArrays(AArchive& a, uint32_t version);

// The document's arrays (none before they are read or made) and their end.
AStyleArrayArray* StyleArraysOf(const DocumentRecord* doc);
void StyleArraysSet(DocumentRecord* doc, std::unique_ptr<AStyleArrayArray> arrays);
void StyleArraysFree(DocumentRecord* doc);

// The STYLE record: written into the open section (sectioned) or as the
// next record; read from the current record of a file of `version`.
int StyleWriteRecord(DocumentRecord* doc, bool sectioned);
int StyleReadRecord(DocumentRecord* doc, uint16_t type, uint32_t version);

// Registers the archive classes and makes the STYLE section ours.
void InstallStyleSection();
void UninstallStyleSection();

}  // namespace styles
