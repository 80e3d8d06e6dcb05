// Connection records (type 13, older files type 8).
#include "conn_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "byte_order.h"
#include "doc_file.h"
#include "doc_layout.h"

namespace docrecords {

namespace {

// Reads and writes connection records, bringing older layouts into the current StoredConnection
// form. ConnReadRecord sends type 8 to ReadOldRecord, which picks fields from fixed offsets, and
// reads type 13 field by field, with the file version deciding which fields are present and how
// type codes are mapped. Fields must be read in the order ConnWriteRecord writes them, since
// nothing in the record marks where one begins. The data block belongs to the StoredConnection and
// is released by ConnFreeStored; the live connection is not owned.
inline constexpr uint16_t kRecConnection = 13;
inline constexpr uint16_t kRecOldConnection = 8;
inline constexpr uint32_t kOldServerAt = 4, kOldServerMax = 24;
inline constexpr uint32_t kOldUserAt = 29, kOldUserMax = 31;

// Reader, writer and size must agree on this limit, because it decides whether a type name follows
// in the record.
bool HasTypeName(uint32_t code) { return code >= kConnNamedTypes; }

// Type codes of files before 0x80000117.
uint32_t RenumberOldCode(uint32_t code) {
    switch (code) {
    case 3: return 205;
    case 8: return 204;
    case 11: return 206;
    case 15: return 207;
    default: return code;
    }
}

void CopyBounded(char* dest, size_t size, const char* text) { std::snprintf(dest, size, "%s", text); }

int ReadOldRecord(uint32_t payloadLength, StoredConnection* out) {
    // The smallest length, 30, leaves at least one byte of user text, so the subtraction from
    // payloadLength below cannot wrap.
    if (payloadLength < kOldUserAt + 1 || payloadLength > 4096) return -1;
    std::vector<char> block(payloadLength + 1, 0);
    uint32_t n = payloadLength;
    int s = DocReadBytes(block.data(), &n);
    if (s == 0 && n != payloadLength) s = -1;
    if (s != 0) return s;
    out->typeCode = bytes::Get32(reinterpret_cast<uint8_t*>(block.data()));
    // The server field takes 24 bytes from offset 4 and may fill them without a terminator, hence
    // strnlen.
    const std::string server(block.data() + kOldServerAt, strnlen(block.data() + kOldServerAt, kOldServerMax));
    const std::string user(block.data() + kOldUserAt,
                           strnlen(block.data() + kOldUserAt, std::min(kOldUserMax, payloadLength - kOldUserAt)));
    // The user length is also held to the payload: a 40-byte record leaves 40 - 29 = 11 bytes,
    // fewer than the 31 allowed.
    CopyBounded(out->server, sizeof out->server, server.c_str());
    CopyBounded(out->user, sizeof out->user, user.c_str());
    return 0;
}

}  // namespace

void ConnFreeStored(StoredConnection* connection) {
    if (!connection) return;
    delete[] connection->data;
    connection->data = nullptr;
    connection->dataSize = 0;
    connection->live = nullptr;  // the engine's list keeps it
}

uint32_t ConnRecordSize(const StoredConnection& c) {
    // The 6 is the 4-byte type code plus the 2-byte data length. This sum must change along with
    // the fields ConnWriteRecord writes.
    uint32_t size = DocStringSize(c.server) + DocStringSize(c.user) + 6 + c.dataSize;
    if (HasTypeName(c.typeCode)) size += DocStringSize(c.typeName);
    return size;
}

int ConnWriteRecord(const StoredConnection& c) {
    int s = DocBeginRecord(ConnRecordSize(c), kRecConnection);
    if (s == 0) s = DocWriteU32(c.typeCode);
    if (s == 0) s = DocWriteString(c.server);
    if (s == 0) s = DocWriteString(c.user);
    // The length is written even without data, as a 0, because the reader expects it before the
    // type name.
    if (s == 0) s = DocWriteU16(c.data ? c.dataSize : 0);
    if (s == 0 && c.data && c.dataSize) s = DocWriteBytes(c.data, c.dataSize);
    if (s == 0 && HasTypeName(c.typeCode)) s = DocWriteString(c.typeName);
    return s;
}

int ConnReadRecord(uint16_t type, uint32_t payloadLength, uint32_t version, const ConnReadContext& context,
                   StoredConnection* out) {
    if (!out) return -1;
    *out = StoredConnection{};
    if (type == kRecOldConnection) return ReadOldRecord(payloadLength, out);
    if (type != kRecConnection) return -1;

    int s = DocReadU32(&out->typeCode);
    if (s == 0) s = DocReadString(out->server, sizeof out->server);
    if (s == 0) s = DocReadString(out->user, sizeof out->user);
    if (s != 0) return s;
    const bool oldCodes = version < kVersionConnCodes;
    // Done before the data block is read, so that the driver's size is asked for under the current
    // code.
    if (oldCodes) out->typeCode = RenumberOldCode(out->typeCode);
    if (version > kVersionConnData) {
        uint16_t n = 0;
        s = DocReadU16(&n);
        if (s != 0) return s;
        if (n != 0) {
            // Checked before allocating, so a length larger than what is left of the record is
            // refused.
            if (DocContext().remaining < 0 || n > static_cast<uint32_t>(DocContext().remaining)) return -1;
            const uint32_t driverSize =
                context.connectionDataSize ? context.connectionDataSize(out->typeCode, context.user) : 0;
            // The block is as large as the driver expects and zero-filled past the stored bytes: 8
            // stored bytes with a driver size of 16 give a dataSize of 16, the last 8 zero.
            const uint32_t room = std::max<uint32_t>(n, std::min<uint32_t>(driverSize, 0xFFFF));
            out->data = new (std::nothrow) uint8_t[room]();
            if (!out->data) return 1;
            out->dataSize = static_cast<uint16_t>(room);
            uint32_t got = n;
            s = DocReadBytes(out->data, &got);
            if (s == 0 && got != n) s = -1;
            if (s != 0) {
                ConnFreeStored(out);
                return s;
            }
        }
    } else if (out->typeCode == 200 || out->typeCode == 201) {
        out->typeCode = out->typeCode == 200 ? 17 : 18;
    }
    // Codes 204 to 207 in these files have no type name behind them, though they lie above the
    // limit for named types. An old code 3, now 205, ends here.
    if (oldCodes && out->typeCode >= 204 && out->typeCode <= 207) return 0;
    if (out->typeCode >= kConnNamedTypes) {
        s = DocReadString(out->typeName, sizeof out->typeName);
        if (s != 0) return s;
        if (version < kVersionConnTypeName) {
            // The type's name was folded into the server text.
            const char* sep = context.separator ? context.separator : "";
            // With separator "!", name "T" and server "s" the server text becomes "!T!s", cut to
            // the field's size if longer.
            const std::string folded = std::string(sep) + out->typeName + sep + out->server;
            out->typeCode = 299;
            CopyBounded(out->server, sizeof out->server, folded.c_str());
        } else if (context.typeCodeByName) {
            // Names match case-sensitively; an unknown name keeps the stored code.
            const uint32_t code = context.typeCodeByName(out->typeName, context.user);
            // An answer below 100, such as the 0 for an unknown name, would turn the record into
            // one without a name, so it is ignored.
            if (code >= kConnNamedTypes) out->typeCode = code;
        }
    }
    if (version < kVersionConnExtraText && (out->typeCode == 17 || out->typeCode == 18)) {
        // The extra text has no field to go to, but must be read to move past it.
        char dropped[kConnTypeNameMax + 1];
        s = DocReadString(dropped, sizeof dropped);
    }
    return s;
}

}  // namespace docrecords
