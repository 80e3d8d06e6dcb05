// Version strings of files, and how the installer compares them.
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

namespace install {

// The version information of one file: its block (owned) and its first
// translation, language in the high 16 bits and code page in the low; 0
// when the block has none.
class FileVersionInfo {
public:
    explicit FileVersionInfo(const char* path);
    virtual ~FileVersionInfo();
    FileVersionInfo(const FileVersionInfo&) = delete;
    FileVersionInfo& operator=(const FileVersionInfo&) = delete;

    DWORD Translation() const { return translation_; }
    // The FileVersion text under the translation; else the fixed file
    // version as "%u.%u.%u.%u" when it is not all zero; else empty.
    std::string Version() const;

private:
    std::vector<char> block_;
    DWORD translation_ = 0;
};

std::string VersionString(const char* path);

// Byte by byte as unsigned characters, a prefix before the longer text:
// negative, zero or positive.
int CompareVersions(const std::string& a, const std::string& b);

// The installed main program's versions this patch applies to.
inline constexpr const char* kLowestVersion = "N9.5.9904.2801";
inline constexpr const char* kHighestVersion = "N9.5.9904.2805";
bool VersionAccepted(const std::string& version);

}  // namespace install
