// GetDriveTypeA from the file system's type; SetErrorMode, which has nothing
// to suppress on Linux but keeps the value for callers that restore it.
#include <sys/statfs.h>

#include <atomic>

#include "platform/paths.h"
#include "platform/win_files.h"

namespace {

constexpr unsigned long kRemoteMagics[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x564C,      // NCP
    0x5346414F,  // AFS
};
constexpr unsigned long kOpticalMagics[] = {
    0x9660,      // ISO 9660
    0x15013346,  // UDF
};

template <size_t N>
bool IsOneOf(unsigned long magic, const unsigned long (&list)[N])
{
    for (unsigned long m : list) {
        if (m == magic)
            return true;
    }
    return false;
}

std::atomic<UINT> g_errorMode{0};

}  // namespace

extern "C" UINT GetDriveTypeA(LPCSTR lpRootPathName)
{
    std::string path;
    if (!platform::HostPath(lpRootPathName && *lpRootPathName ? lpRootPathName : ".", path))
        return DRIVE_NO_ROOT_DIR;
    struct statfs fs;
    if (::statfs(path.c_str(), &fs) != 0)
        return DRIVE_NO_ROOT_DIR;
    const auto magic = static_cast<unsigned long>(static_cast<unsigned int>(fs.f_type));
    if (IsOneOf(magic, kRemoteMagics))
        return DRIVE_REMOTE;
    if (IsOneOf(magic, kOpticalMagics))
        return DRIVE_CDROM;
    return DRIVE_FIXED;
}

extern "C" UINT SetErrorMode(UINT uMode) { return g_errorMode.exchange(uMode); }
