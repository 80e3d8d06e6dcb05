// File versions from the ELF note VELLOMAR_VERSION_STAMP writes, read from
// the file's section headers without loading it; and the version-information
// calls over them.
#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "module_table.h"
#include "platform/paths.h"
#include "platform/version_stamp.h"
#include "platform/win_error.h"
#include "platform/win_module.h"

namespace {

constexpr const char* kNoteSection = ".note.vellomar.version";
constexpr char kNoteName[] = "Vellomar";

struct Version {
    WORD parts[4] = {};
};

bool ReadAt(std::ifstream& in, uint64_t offset, void* out, size_t size)
{
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
    return static_cast<size_t>(in.gcount()) == size;
}

bool ParseNote(const std::vector<char>& data, Version& version)
{
    for (size_t pos = 0; pos + 12 <= data.size();) {
        uint32_t header[3];
        std::memcpy(header, data.data() + pos, sizeof header);
        const size_t nameAt = pos + 12;
        const size_t descAt = nameAt + ((header[0] + 3) & ~3u);
        const size_t next = descAt + ((header[1] + 3) & ~3u);
        if (next > data.size() || next <= pos)
            return false;
        if (header[0] == sizeof kNoteName && std::memcmp(data.data() + nameAt, kNoteName, sizeof kNoteName) == 0 &&
            header[2] == platform::kVersionNoteType && header[1] >= sizeof version.parts) {
            std::memcpy(version.parts, data.data() + descAt, sizeof version.parts);
            return true;
        }
        pos = next;
    }
    return false;
}

// False with ERROR_RESOURCE_TYPE_NOT_FOUND when the file is no 64-bit
// little-endian ELF file or carries no stamp.
bool ReadStamp(const std::string& hostPath, Version& version)
{
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    Elf64_Ehdr header{};
    const bool elf = ReadAt(in, 0, &header, sizeof header) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
                     header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_ident[EI_DATA] == ELFDATA2LSB &&
                     header.e_shentsize == sizeof(Elf64_Shdr) && header.e_shstrndx < header.e_shnum;
    std::vector<Elf64_Shdr> sections(elf ? header.e_shnum : 0);
    if (elf && ReadAt(in, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) {
        const Elf64_Shdr& names = sections[header.e_shstrndx];
        std::vector<char> nameTable(names.sh_size < (1u << 24) ? names.sh_size : 0);
        if (ReadAt(in, names.sh_offset, nameTable.data(), nameTable.size())) {
            nameTable.push_back('\0');
            for (const Elf64_Shdr& s : sections) {
                if (s.sh_name >= nameTable.size() || std::strcmp(&nameTable[s.sh_name], kNoteSection) != 0 ||
                    s.sh_size > 4096)
                    continue;
                std::vector<char> data(s.sh_size);
                if (ReadAt(in, s.sh_offset, data.data(), data.size()) && ParseNote(data, version))
                    return true;
            }
        }
    }
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return false;
}

// A path as given, else by the library name rule (so "…\LQDBF.DLL" works).
bool ResolveFile(const char* path, std::string& hostPath)
{
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (platform::HostPath(path, hostPath) && std::ifstream(hostPath).good())
        return true;
    platform::detail::ModuleFile file;
    if (!platform::detail::FindModuleFile(path, file) || file.bundle) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    hostPath = file.hostPath;
    return true;
}

bool VersionOfFile(const char* path, Version& version)
{
    std::string hostPath;
    return ResolveFile(path, hostPath) && ReadStamp(hostPath, version);
}

// The block GetFileVersionInfoA fills: a VS_VERSIONINFO root with its key and
// the fixed information, no string tables.
struct VersionBlock {
    WORD length;
    WORD valueLength;
    WORD type;
    char16_t key[16];  // u"VS_VERSION_INFO"
    WORD padding;
    VS_FIXEDFILEINFO fixed;
};
static_assert(offsetof(VersionBlock, fixed) % 4 == 0);

VersionBlock MakeBlock(const Version& v)
{
    VersionBlock b{};
    b.length = sizeof(VersionBlock);
    b.valueLength = sizeof(VS_FIXEDFILEINFO);
    std::memcpy(b.key, u"VS_VERSION_INFO", sizeof b.key);
    b.fixed.dwSignature = VS_FFI_SIGNATURE;
    b.fixed.dwStrucVersion = 0x00010000;
    b.fixed.dwFileVersionMS = static_cast<DWORD>(v.parts[0]) << 16 | v.parts[1];
    b.fixed.dwFileVersionLS = static_cast<DWORD>(v.parts[2]) << 16 | v.parts[3];
    b.fixed.dwProductVersionMS = b.fixed.dwFileVersionMS;
    b.fixed.dwProductVersionLS = b.fixed.dwFileVersionLS;
    b.fixed.dwFileFlagsMask = 0x3F;
    b.fixed.dwFileOS = VOS_NT_WINDOWS32;
    b.fixed.dwFileType = VFT_DLL;
    return b;
}

}  // namespace

namespace platform {

bool FileVersionOf(const char* path, WORD* major, WORD* minor, WORD* build, WORD* revision)
{
    Version v;
    if (!VersionOfFile(path, v))
        return false;
    WORD* out[] = {major, minor, build, revision};
    for (int i = 0; i < 4; ++i)
        if (out[i] != nullptr)
            *out[i] = v.parts[i];
    return true;
}

}  // namespace platform

extern "C" {

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle)
{
    if (handle != nullptr)
        *handle = 0;
    Version v;
    return VersionOfFile(fileName, v) ? sizeof(VersionBlock) : 0;
}

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD length, LPVOID data)
{
    Version v;
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!VersionOfFile(fileName, v))
        return FALSE;
    const VersionBlock block = MakeBlock(v);
    std::memcpy(data, &block, length < sizeof block ? length : sizeof block);
    if (length < sizeof block) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return TRUE;
}

// Only the root "\" is present; string tables and translations are not.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length)
{
    const auto* b = static_cast<const VersionBlock*>(block);
    if (b == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr ||
        std::memcmp(b->key, u"VS_VERSION_INFO", sizeof b->key) != 0 || b->valueLength != sizeof(VS_FIXEDFILEINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (std::strcmp(subBlock, "\\") != 0 && std::strcmp(subBlock, "/") != 0) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    *buffer = const_cast<VS_FIXEDFILEINFO*>(&b->fixed);
    *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}

}  // extern "C"
