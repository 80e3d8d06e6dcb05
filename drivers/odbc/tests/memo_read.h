// A memo or picture value read through ReadMemo into a room of a given size,
// and the digest the driver rolls over a memo's text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "memo_values.h"
#include "odbc_slots.h"

namespace odbctest {

struct MemoRead {
    int status = 0;
    uint8_t flag = 0xff;
    uint32_t length = 0, information = 0;  // information: the length a value too long needs
    std::vector<uint8_t> bytes;
    uint8_t guard = 0;  // the byte behind the room, as the read left it
    uint8_t stamp[16] = {};
};

inline MemoRead ReadValue(lqodbc::OdbcTableRecord* t, const uint8_t* id, int field, uint32_t room) {
    MemoRead m;
    m.bytes.assign(room + 1, 0xee);
    m.length = room;
    m.status = ReadMemo(t, id, field, &m.flag, &m.length, m.bytes.data(), &m.information, m.stamp);
    m.guard = m.bytes[room];
    m.bytes.resize(m.length);
    return m;
}

inline std::vector<uint8_t> Digest(const std::string& text) {
    std::vector<uint8_t> d(16, 0);
    lqodbc::RollMemoDigest(d.data(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return d;
}

}  // namespace odbctest
