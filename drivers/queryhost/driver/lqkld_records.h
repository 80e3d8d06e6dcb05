// The records the query-host driver hands the engine: the connection made
// by sign-in and the table record of an open, both from the expression
// library's fixed-block allocator, and the catalogue of a connection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver_interface.h"

namespace lqkld {
class KccClient;
class AKccIxfResultConstructor;
}  // namespace lqkld

namespace lqkld_driver {

// Data-source type codes of the driver.
inline constexpr uint32_t kTypeQueries = 350;
inline constexpr uint32_t kTypeProcedures = 351;
inline constexpr uint32_t kTypeForms = 352;
inline bool IsDriverType(uint64_t code) { return code >= kTypeQueries && code <= kTypeForms; }

// Field widths (characters, without the NUL).
inline constexpr size_t kServerWidth = 8;
inline constexpr size_t kDatabaseWidth = 18;
inline constexpr size_t kUserWidth = 8;
inline constexpr size_t kOwnerWidth = 8;
inline constexpr size_t kVariableNameWidth = 18;

struct LqkldObjectEntry {
    std::string name, remarks;
};

struct LqkldOwnerEntry {
    std::string owner;
    std::vector<LqkldObjectEntry> objects;  // in the host's order
};

// Owners in ascending byte order (case-sensitive), each with its objects.
struct LqkldCatalogue {
    std::vector<LqkldOwnerEntry> owners;
    void Add(const std::string& owner, const std::string& name, const std::string& remarks);
    const LqkldOwnerEntry* Find(const std::string& owner) const;
};

struct LqkldConnectionRecord {
    uint32_t typeCode;
    char server[kServerWidth + 1];
    char database[kDatabaseWidth + 1];      // as entered, squeezed
    char hostDatabase[kDatabaseWidth + 1];  // as the host client holds it
    char authorisationId[9];
    char owner[kOwnerWidth + 1];            // the current category
    char userId[kUserWidth + 1];
    char password[9];                       // zeroed once the connection is made
    lqkld::KccClient* client;
    LqkldCatalogue* catalogue;
};

struct LqkldTableRecord {
    TableHandle head;  // the engine's part
    LqkldConnectionRecord* connection;
    uint32_t extraBytes;
    char owner[kOwnerWidth + 1];
    uint32_t one;
    uint32_t rowsDelivered;
    lqkld::AKccIxfResultConstructor* result;
    char* variablesText;
    uint32_t variablesLength;
    char fetchedFile[255];
    LqkldTableRecord* next;
};

}  // namespace lqkld_driver
