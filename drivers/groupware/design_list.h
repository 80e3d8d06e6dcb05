// The design list of a connection: the forms, views and shared fields of a
// database (or of its temporary database), read from the database's design
// collection, found by name, with the field definitions of each form read
// once from its "$Body". Entries are added to the newest block only, so names
// are sorted within a block but not across blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vlmr_export.h"
#include "vorlo_records.h"

namespace lqvorlo {

// Definition flags of a form field.
enum : uint16_t {
    kDefinitionEditable = 4,
    kDefinitionFlag100 = 8,
    kDefinitionFlag8 = 16,
    kDefinitionNames = 64,
};

struct VorloFieldDefinition {
    uint16_t itemType = 0;
    uint16_t flags = 0;
    uint16_t dateTimeSelector = 0;  // 0 date only, 1 time only, else both
    std::string name;
    std::string defaultFormula;
    std::string translationFormula;
    std::string validationFormula;
};

struct VorloDesignEntry {
    uint32_t id = 0;
    uint32_t openDocument = 0;
    uint16_t noteClass = 0;
    uint16_t hidden = 0;
    uint8_t modified[8] = {};
    bool fieldsRead = false;
    std::vector<VorloFieldDefinition> fields;
    std::string name;
};

inline constexpr size_t kDesignBlockSize = 16384;
// Record types of a form's design body ("$Body"); a field record has an old
// and a new form.
inline constexpr uint16_t kParagraphDefinition = 65410;
inline constexpr uint16_t kParagraph = 129;
inline constexpr uint16_t kParagraphReference = 131;
inline constexpr uint16_t kTextRun = 65413;
inline constexpr uint16_t kFieldRecordOld = 0xFF84;
inline constexpr uint16_t kFieldRecordNew = 0xFF8A;
inline constexpr size_t kDesignEntrySize = 32;

struct VorloDesignBlock {
    size_t used = 6;                        // the block's header, its entries and their names
    std::vector<VorloDesignEntry> entries;  // sorted by name
};

struct VorloDesignList {
    uint32_t database = 0;
    std::vector<VorloDesignBlock> blocks;  // the newest first
};

// Reads the design collection of the database (which 0) or of the temporary
// database (which 1) and replaces the list, keeping the open documents and
// field definitions of entries whose name and id stay. 0, or a result of
// MapClientStatus; the old list stays on failure.
int RebuildDesignList(VorloConnection& connection, int which);
void FreeDesignList(VorloDesignList*& list);

// Adds an entry, or updates the one of that name (closing its document).
int AddDesignEntry(VorloDesignList& list, const std::string& name, uint32_t id, uint16_t noteClass,
                   const uint8_t modified[8]);

size_t DesignCount(const VorloDesignList* list);
// Entry `number` (the newest block's first), or null past the end.
VorloDesignEntry* DesignEntryAt(VorloDesignList* list, size_t number);
// The entry's name when it fits `size` bytes with its NUL; else length 0 and -1.
int DesignName(VorloDesignList* list, size_t number, char* buffer, size_t size, size_t& length);
// The number of the entry of exactly that name (letter case counts), or -1.
int DesignNumberByName(const VorloDesignList* list, const std::string& name);

// Opens every view's design document not open yet; the first failure.
int OpenViewDocuments(VorloDesignList& list);
// Reads the field definitions of every form that has none yet; a form whose
// body cannot be read is left without them and the first failure returned.
int ReadFormFields(VorloConnection& connection);
// The design document of entry `number` of the database's list, opened when needed.
int OpenDesignDocument(VorloConnection& connection, size_t number, uint32_t& handle);

// The parts of a field record of a form's body (signature 0xFF84 or
// 0xFF8A, `length` its bytes); false when its lengths pass its end.
bool ReadFieldRecord(const uint8_t* record, uint16_t type, uint32_t length, uint16_t& flags,
                     VorloFieldDefinition& field);

// "(Vellomar Index)" or "(Vellomar Index<n>)" with the smallest free number;
// -1 when it does not fit `size` bytes, 0 without a name when every number
// below the entry count is taken, else 1.
int NewIndexViewName(const VorloDesignList& list, char* buffer, size_t size);

}  // namespace lqvorlo

// Composite-walk callbacks for a form's "$Body" records.
VLMR_EXPORT uint16_t FormFieldsData(const uint8_t* record, uint16_t type, uint32_t length, void* context);
VLMR_EXPORT uint16_t SharedFields(const uint8_t* record, uint16_t type, uint32_t length, void* context);
