// The template catalogue: the document templates offered for new documents
// and, for each, the field lines a new table can take its fields from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fields {

inline constexpr uint32_t kTemplateEntryMarker = 27498;
inline constexpr size_t kTemplateNameSize = 31;
inline constexpr size_t kTemplateFileSize = 260;
inline constexpr size_t kTemplateDescriptionSize = 256;
inline constexpr size_t kFieldLineNameSize = 100;
// The keyword that makes a line after FILENAME a description line.
inline constexpr int kStringDescriptionKeyword = 40300;
// The catalogue cannot be read or is malformed.
inline constexpr int kMsgCatalogUnreadable = 32770;

struct TemplateCatalogEntry {
    char name[kTemplateNameSize];
    char fileName[kTemplateFileSize];  // "*" in it: a blank document
    char description[kTemplateDescriptionSize];
    uint32_t marker;
    const char* fieldLines;            // inside the catalogue's text block
    const char* textEnd;               // the text block's terminator: lines stop there
    TemplateCatalogEntry* next;
};

// Parses a catalogue's text (length bytes, block[length] must be writable
// and is set to 0; lines are cut in place). The list, or null when an entry
// is malformed (nothing is kept then). Names, file names and descriptions
// too long for their fields are cut to fit.
TemplateCatalogEntry* TemplateCatalogParse(char* block, size_t length, bool* malformed);

// Reads the catalogue "VMTMPL" + language + ".DAT" beside the language
// bundle (else in the program folder). 1 with the text block and the list;
// 0 after stop message 32770 (or the low-memory box), both outputs null.
int AppLoadTemplateCatalog(char** block, TemplateCatalogEntry** list);
// The path AppLoadTemplateCatalog reads (the templates lie beside it).
std::string TemplateCatalogPath();
// The same for a catalogue file given by path.
int AppLoadTemplateCatalogFrom(const char* path, char** block, TemplateCatalogEntry** list);
void AppFreeTemplateCatalog(char** block, TemplateCatalogEntry** list);

// One field line: FIELD "name", kind letter, size, decimals. The kind is a
// kind id (144..152) or -1, size and decimals -1 when they do not scan. The
// result points at the next field line (past the line's end and any blanks);
// an empty line gives the position of its end with -1 for all three.
// A line never reaches past `end` (the text's terminator).
const char* FieldLineParse(const char* line, const char* end, char* name, int* kind, int* size, int* decimals);

}  // namespace fields
