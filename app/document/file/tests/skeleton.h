// A document skeleton written through the primitives: VERSION, DOCUMENT,
// every section with one record (the view with its page and object
// records), USERS/PRIVILEGES, REVISION, MAREVISION and MAFIELDNAMES.
#pragma once

#include <cstdint>
#include <string>

namespace docfile_test {

// The record type each section holds, in the sections' write order.
uint16_t SectionRecordType(const char* section);
// The payload every skeleton record carries: u32 marker, counted string.
std::string SkeletonText(const char* section);
inline constexpr uint32_t kSkeletonMarker = 0x4B4C4553;  // "SELK"

// Writes the skeleton into the context's root (created by the caller) and
// leaves the root open; 0 on success.
int WriteSkeleton(const char* documentPath);

}  // namespace docfile_test
