// Connection records of the LCONNECTION section: a table's data source as
// the document file keeps it (type code, server, user, the driver's
// connection data and, for loadable types, the type's name).
//
// The record is kept as read; making the engine connection from it is the
// connections code's work, and a record whose type is not matched keeps its
// code and makes none.
#pragma once

#include <cstdint>

struct EngineConnectionRecord;

namespace docrecords {

inline constexpr uint32_t kConnServerMax = 260;
inline constexpr uint32_t kConnUserMax = 32;
inline constexpr uint32_t kConnTypeNameMax = 64;
inline constexpr uint32_t kConnNamedTypes = 100;  // codes from here carry a type name

// Versions that change the record.
inline constexpr uint32_t kVersionConnCodes = 0x80000117u;     // before: old type codes renumbered
inline constexpr uint32_t kVersionConnData = 0x80000111u;      // after: connection data block
inline constexpr uint32_t kVersionConnTypeName = 0x80000025u;  // before: name folded into the server
inline constexpr uint32_t kVersionConnExtraText = 0x80000112u; // before: codes 17, 18 carry one more text
inline constexpr uint32_t kVersionConnNoTail = 0x80000018u;    // before: a type-8 record follows each one

struct StoredConnection {
    uint32_t typeCode;
    char server[kConnServerMax + 1];
    char user[kConnUserMax + 1];
    uint16_t dataSize;
    uint8_t* data;  // new[] block of dataSize bytes, or null
    char typeName[kConnTypeNameMax + 1];
    // The engine's connection made from the record (deferred until first
    // used); null for a type the engine does not know.
    EngineConnectionRecord* live;
};

// Frees the connection data.
void ConnFreeStored(StoredConnection* connection);

// What a reader needs beyond the record: the separator text of folded
// server texts, the code of a loadable type by its exact name (0 when the
// engine has none), and the size the type's driver gives its connection
// data (0 when unknown).
struct ConnReadContext {
    const char* separator;
    uint32_t (*typeCodeByName)(const char* name, void* user);
    uint32_t (*connectionDataSize)(uint32_t typeCode, void* user);
    void* user;
};

uint32_t ConnRecordSize(const StoredConnection& connection);
// DocBeginRecord (size, 13) and the record.
int ConnWriteRecord(const StoredConnection& connection);
// Reads a type-13 or type-8 record (header read) of a file of `version`
// (the engine connection is the caller's: ConnMakeFromRecord). 1 when out
// of memory, -1 for a record that does not hold its fields.
int ConnReadRecord(uint16_t type, uint32_t payloadLength, uint32_t version, const ConnReadContext& context,
                   StoredConnection* out);

// Opens the LCONNECTION section and writes connection i (1..count) of the
// saved connection list as record i.
int DocWriteConnSection(const StoredConnection* connections, uint16_t count);

// Files before 0x80000018 follow a connection record with another record
// header: a type-8 record there is read off whole; any other header is
// handed back for the caller to read its record with.
struct ConnPendingHeader {
    bool present;
    uint32_t payloadLength;
    uint16_t type;
};
int ConnSkipOldTail(uint32_t version, ConnPendingHeader* pending);

}  // namespace docrecords
