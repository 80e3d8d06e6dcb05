// What qsxdata registers with the script engine: the class-id table, the
// class descriptors with their property, method and constant tables.
#pragma once

#include <cstdint>

#include "qsx_extension.h"

namespace qsxdata {

inline constexpr uint16_t kClassResultSet = 1;
inline constexpr uint16_t kClassQuery = 2;
inline constexpr uint16_t kClassConnection = 3;

// Four identifiers: none, then ResultSet, Query, Connection by class id.
extern const qsx::QsxClassId kClassIdTable[4];

struct ClassRegistration {
    const char* procedureName;
    uint32_t registrationNumber;
    qsx::ScrClassDescriptor* descriptor;
    const qsx::ScrConstant* constants;
    uint32_t constantCount;
};

// Connection, Query, ResultSet: the order of registration.
extern const ClassRegistration kClassRegistrations[3];

}  // namespace qsxdata
