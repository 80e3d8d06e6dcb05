// The text of a document's INFO stream: author, second text, subject,
// categories, created date and time, modified date and time and the number
// of saves, each followed by two line feeds. Dates and times are written
// in the locale's form and read back in the reader's.
#pragma once

#include <cstdint>
#include <string>

#include "doc_info.h"

namespace files {

// Format versions that change what the text holds.
inline constexpr uint32_t kInfoVersionOldRouting = 0x80000038;   // from: the routing's current index
inline constexpr uint32_t kInfoVersionSender = 0x80000040;       // from: sender and return flag
inline constexpr uint32_t kInfoVersionRoutingState = 0x80000041;
inline constexpr uint32_t kInfoVersionFirstText = 0x8000004C;
inline constexpr uint32_t kInfoVersionSecondText = 0x80000119;
inline constexpr uint32_t kInfoVersionRouteStream = 0x80000124;  // from: routing in ROUTEINFO

// The stored text of the record. Line feeds in the second text, subject
// and categories are written as blanks: the reader cannot tell them from
// separators. The author keeps its own (it is read as the text that
// remains).
std::string DocInfoBuildText(const DocInfoRecord& info);

// Takes a text apart into the record (the routing message of files from
// kInfoVersionRouteStream on is read from its stream beforehand): 0, -1
// for a text that ends too early, 1 for memory.
int DocInfoParseText(std::string text, uint32_t version, DocInfoRecord* info);

}  // namespace files
