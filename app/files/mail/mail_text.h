// Strings of mail records: owned copies from the program's pool.
#pragma once

#include <cstddef>

namespace files {

// A copy of at most `cut` characters in a pool block of at least
// `minSize` bytes; null for a null text or when memory ran out.
char* MailDupText(const char* text, size_t cut, size_t minSize);
// The low-memory message, once per failed operation.
void MailReportNoMemory();

}  // namespace files
