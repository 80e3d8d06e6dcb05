// The header of a dBASE III table written by the benchmarks: version,
// date, record count, header and record lengths, one 32-byte descriptor per
// field and the terminator. Records follow, each with its deletion byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

inline void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
inline void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

struct DbfField {
    const char* name;
    char type;
    uint8_t length, decimals;
};

inline std::string DbfHead(const std::vector<DbfField>& fields, uint32_t rows) {
    uint16_t recordLength = 1;
    for (const DbfField& f : fields) recordLength = static_cast<uint16_t>(recordLength + f.length);
    std::string head;
    head.push_back(0x03);
    head.append({char(126), char(1), char(1)});
    Put32(head, rows);
    Put16(head, static_cast<uint16_t>(32 + 32 * fields.size() + 1));
    Put16(head, recordLength);
    head.append(20, '\0');
    for (const DbfField& f : fields) {
        char d[32] = {};
        std::strncpy(d, f.name, 10);
        d[11] = f.type;
        d[16] = static_cast<char>(f.length);
        d[17] = static_cast<char>(f.decimals);
        head.append(d, 32);
    }
    head.push_back(0x0D);
    return head;
}

}  // namespace bench
