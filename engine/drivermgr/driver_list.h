// The driver list file: the type records of every registered driver library,
// so that a start with an unchanged folder loads no driver.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "driver_interface.h"

namespace qengine {

inline constexpr char kDriverListName[] = "linqwell.dat";
inline constexpr size_t kDriverListHeaderSize = 14;
inline constexpr size_t kDriverListRecordSize = 1495;
inline constexpr size_t kProbeRecordSize = 318;
inline constexpr uint16_t kDriverListFormat = 7;

using ProbeRecord = std::array<uint8_t, kProbeRecordSize>;

// One type record as the list holds it, with the texts its pointers named.
struct CachedTypeRecord {
    DataSourceTypeRecord record{};
    std::string extensions;
    std::string saveFilter;
    std::string furtherText;
};

struct DriverList {
    bool read = false;  // a list was read and accepted
    std::vector<CachedTypeRecord> records;
    std::array<ProbeRecord, 2> probes{};
};

// The file image of a list (header, records, probes) for a language code.
std::vector<uint8_t> EncodeDriverList(const std::vector<DataSourceTypeRecord>& types,
                                      const char* languageCode, const std::array<ProbeRecord, 2>& probes);

// Decodes a file image; an image that fails any check gives an unread list.
DriverList DecodeDriverList(const std::vector<uint8_t>& image, const char* languageCode);

// File access with the sharing retries (5 opens, 500 ms apart).
DriverList ReadDriverList(const std::string& path, const char* languageCode);
void WriteDriverList(const std::string& path, const std::vector<DataSourceTypeRecord>& types,
                     const char* languageCode, const std::array<ProbeRecord, 2>& probes);

}  // namespace qengine
