// Element names: the system's ANSI strings outside, UTF-16 in the file, and
// the case-insensitive order compound files keep their directories in.
#pragma once

#include <string>
#include <string_view>

#include "platform/storage.h"

namespace platform::cfb {

// S_OK with the UTF-16 form, or STG_E_INVALIDNAME (empty, too long, or holding
// one of the characters a name may not contain).
HRESULT NameFromAnsi(const char* ansi, std::u16string& out);
// The ANSI form of a stored name; characters with no ANSI form become '?'.
std::string NameToAnsi(std::u16string_view name);
// The key directories are ordered by: shorter names first, then the names
// compared code unit by code unit after folding to upper case.
std::u16string NameKey(std::u16string_view name);

struct NameKeyLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const {
        if (a.size() != b.size()) return a.size() < b.size();
        return a < b;
    }
};

}  // namespace platform::cfb
