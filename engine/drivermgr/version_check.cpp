// The version stamp a driver file must carry: file version 9.5.
#include <vector>

#include "driver_loader.h"
#include "platform/win_module.h"

namespace qengine {
namespace {

constexpr DWORD kVersionSignature = 0xFEEF04BD;
// The major number sits in the high half and the minor in the low half, which gives 0x00090005.
constexpr DWORD kRequiredVersionMs = (9u << 16) | 5u;
constexpr UINT kMinimumRootBlock = 42;

}  // namespace

// The two outputs are written only on success, so callers should set them beforehand.
bool CheckDriverVersion(const std::string& path, uint32_t* versionMs, uint32_t* versionLs) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    // A size of 0 means that no version data was found.
    if (size == 0) return false;
    std::vector<uint8_t> block(size);
    if (!GetFileVersionInfoA(path.c_str(), handle, size, block.data())) return false;
    void* root = nullptr;
    UINT length = 0;
    // The backslash asks for the fixed root block. The returned pointer lies inside block, which
    // must outlive its use.
    if (!VerQueryValueA(block.data(), "\\", &root, &length) || !root || length < kMinimumRootBlock) return false;
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(root);
    if (info->dwSignature != kVersionSignature || info->dwFileVersionMS != kRequiredVersionMs) return false;
    *versionMs = info->dwFileVersionMS;
    *versionLs = info->dwFileVersionLS;
    return true;
}

}  // namespace qengine
