// The compiled code of a script object in this engine's own format, as the
// editor keeps it in the object's code module and as ".QSO" files hold it:
// an 8-byte tag, the length of the checked source (32 bits, little endian),
// an FNV-1a checksum of it (32 bits, little endian), then the source. The
// engine compiles source as it loads a module, so the code it keeps is the
// source that compiled, sealed against damage.
#pragma once

#include <cstddef>
#include <string>

namespace scriptengine {

inline constexpr char kObjectCodeTag[] = "VLMRQSO1";
inline constexpr size_t kObjectCodeHeader = 16;

// The code of source text that compiled.
std::string MakeObjectCode(const std::string& source);

enum class ObjectCodeCheck { kAccepted, kNoTag, kTruncated, kDamaged };
// Reads code made by MakeObjectCode: the source into *source when accepted
// (left as it was otherwise). Bytes that do not start with the tag, end
// before the length says, carry bytes after it or fail the checksum are
// refused.
ObjectCodeCheck ReadObjectCode(const std::string& bytes, std::string* source);

}  // namespace scriptengine
