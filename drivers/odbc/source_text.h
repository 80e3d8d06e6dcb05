// Text at the data-source edge: the engine holds code page 1252, most ODBC
// drivers deliver UTF-8 through the ANSI calls.
#pragma once

#include <string>
#include <string_view>

namespace lqodbc {

enum class SourceEncoding { kUtf8, kAnsi };

std::string SourceTextFromAnsi(std::string_view ansi, SourceEncoding encoding);
// A character with no 1252 form (or a byte that is not UTF-8) becomes "?"
// and is counted in `unmapped`.
std::string AnsiFromSourceText(std::string_view text, SourceEncoding encoding, int* unmapped);

}  // namespace lqodbc
