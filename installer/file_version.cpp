/*
 * Loads a file's version block in the constructor and answers Version from that memory, preferring
 * the text entry to the fixed numbers. The results are plain strings, and CompareVersions orders
 * them as bytes, not as numbers. VersionAccepted builds its range check on that same order.
 */
#include "file_version.h"

#include <cstdio>
#include <cstring>

#include "platform/win_module.h"

namespace install {

FileVersionInfo::FileVersionInfo(const char* path)
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0)
        return;
    block_.resize(size);
    if (!GetFileVersionInfoA(path, handle, size, block_.data())) {
        // An empty block is how Version recognises that nothing could be read.
        block_.clear();
        return;
    }
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueA(block_.data(), "\\VarFileInfo\\Translation", &value, &length) && length >= 4) {
        WORD pair[2];
        std::memcpy(pair, value, sizeof pair);
        // The pair 0x0409, 0x04B0 becomes 0x040904B0, which Version prints as the eight digits
        // 040904B0 in its key.
        translation_ = static_cast<DWORD>(pair[0]) << 16 | pair[1];
    }
}

FileVersionInfo::~FileVersionInfo() = default;

std::string FileVersionInfo::Version() const
{
    if (block_.empty())
        return {};
    void* value = nullptr;
    UINT length = 0;
    char key[64];
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%08X\\FileVersion", static_cast<unsigned>(translation_));
    // The text ends at its first NUL or at the reported length, whichever comes first, so a
    // missing terminator does not lead past the value.
    if (VerQueryValueA(block_.data(), key, &value, &length) && value)
        return std::string(static_cast<const char*>(value), ::strnlen(static_cast<const char*>(value), length));
    if (VerQueryValueA(block_.data(), "\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
        VS_FIXEDFILEINFO fixed;
        std::memcpy(&fixed, value, sizeof fixed);
        if (fixed.dwFileVersionMS == 0 && fixed.dwFileVersionLS == 0)
            return {};
        char text[48];
        // Each DWORD holds two 16-bit parts: 0x00090005 in the high one gives "9.5" as the first
        // two numbers.
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", fixed.dwFileVersionMS >> 16, fixed.dwFileVersionMS & 0xFFFF,
                      fixed.dwFileVersionLS >> 16, fixed.dwFileVersionLS & 0xFFFF);
        return text;
    }
    return {};
}

std::string VersionString(const char* path) { return FileVersionInfo(path).Version(); }

// Digits are not read as numbers: "10" sorts before "9", and "9.5" before "N9.5", because '1' is
// below '9' and '9' is below 'N'.
int CompareVersions(const std::string& a, const std::string& b)
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    const int bytes = std::memcmp(a.data(), b.data(), common);  // unsigned characters
    if (bytes != 0)
        return bytes;
    // Reached when the shared bytes agree: "N9.5" against "N9.5.1" matches for four bytes, then
    // the shorter gives -1.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Both limits are themselves accepted.
bool VersionAccepted(const std::string& version)
{
    return CompareVersions(version, kLowestVersion) >= 0 && CompareVersions(version, kHighestVersion) <= 0;
}

}  // namespace install
