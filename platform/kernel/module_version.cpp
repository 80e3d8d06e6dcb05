// File versions from the ELF note VELLOMAR_VERSION_STAMP writes, read from
// the file's section headers without loading it; and the version-information
// calls over them.
#include <elf.h>

#include <cstdio>
#include <cstring>
#include <string>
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

// What a file's stamps say: the fixed numbers and the version strings.
struct Version {
    bool hasFixed = false;
    WORD parts[4] = {};
    bool hasStrings = false;
    DWORD translation = 0;
    std::string fileVersion;
};

// Longest FileVersion text kept; a block's length is a 16-bit count.
constexpr size_t kMaxVersionText = 4096;

bool ReadAt(std::ifstream& in, uint64_t offset, void* out, size_t size)
{
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
    return static_cast<size_t>(in.gcount()) == size;
}

void TakeNote(uint32_t type, const char* desc, size_t size, Version& version)
{
    if (type == platform::kVersionNoteType && size >= sizeof version.parts) {
        std::memcpy(version.parts, desc, sizeof version.parts);
        version.hasFixed = true;
    } else if (type == platform::kVersionTextNoteType && size >= 4) {
        std::memcpy(&version.translation, desc, 4);
        const char* text = desc + 4;
        const size_t length = ::strnlen(text, size - 4);
        version.fileVersion.assign(text, length < kMaxVersionText ? length : kMaxVersionText);
        version.hasStrings = true;
    }
}

// True when the section holds at least one of our notes.
bool ParseNotes(const std::vector<char>& data, Version& version)
{
    for (size_t pos = 0; pos + 12 <= data.size();) {
        uint32_t header[3];
        std::memcpy(header, data.data() + pos, sizeof header);
        const size_t nameAt = pos + 12;
        const size_t descAt = nameAt + ((size_t{header[0]} + 3) & ~size_t{3});
        const size_t next = descAt + ((size_t{header[1]} + 3) & ~size_t{3});
        if (next > data.size() || next <= pos)
            break;
        if (header[0] == sizeof kNoteName && std::memcmp(data.data() + nameAt, kNoteName, sizeof kNoteName) == 0)
            TakeNote(header[2], data.data() + descAt, header[1], version);
        pos = next;
    }
    return version.hasFixed || version.hasStrings;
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
                    s.sh_size > 2 * kMaxVersionText)
                    continue;
                std::vector<char> data(s.sh_size);
                if (ReadAt(in, s.sh_offset, data.data(), data.size()) && ParseNotes(data, version))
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
// the fixed information (all zero without fixed numbers), then the version
// strings in our own compact form, which only VerQueryValueA reads: the
// translation and the FileVersion text with its NUL.
struct VersionBlock {
    WORD length;
    WORD valueLength;
    WORD type;
    char16_t key[16];  // u"VS_VERSION_INFO"
    WORD padding;
    VS_FIXEDFILEINFO fixed;
    WORD translation[2];  // language, code page: as "\VarFileInfo\Translation" gives them
    WORD hasStrings;
    WORD textSize;  // FileVersion text and its NUL
    WORD padding2;
    // char text[textSize] follows
};
static_assert(offsetof(VersionBlock, fixed) % 4 == 0);

size_t BlockSize(const Version& v) { return sizeof(VersionBlock) + v.fileVersion.size() + 1; }

std::vector<char> MakeBlock(const Version& v)
{
    VersionBlock b{};
    b.length = static_cast<WORD>(BlockSize(v));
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
    b.translation[0] = static_cast<WORD>(v.translation >> 16);
    b.translation[1] = static_cast<WORD>(v.translation & 0xFFFF);
    b.hasStrings = v.hasStrings ? 1 : 0;
    b.textSize = static_cast<WORD>(v.fileVersion.size() + 1);
    std::vector<char> bytes(BlockSize(v), '\0');
    std::memcpy(bytes.data(), &b, sizeof b);
    std::memcpy(bytes.data() + sizeof b, v.fileVersion.data(), v.fileVersion.size());
    return bytes;
}

// The parts of a query path ("\StringFileInfo\040904E4\FileVersion").
std::vector<std::string> PathParts(const char* subBlock)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = subBlock;; ++p) {
        if (*p == '\\' || *p == '\0') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
            if (*p == '\0')
                return parts;
        } else {
            part += *p;
        }
    }
}

bool SameKey(const std::string& a, const char* b) { return platform::NamesEqualNoCase(a, b); }

// Eight hexadecimal digits naming the block's translation (language, then
// code page), either case.
bool NamesTranslation(const std::string& part, const WORD translation[2])
{
    char expected[9];
    std::snprintf(expected, sizeof expected, "%04X%04X", translation[0], translation[1]);
    return part.size() == 8 && SameKey(part, expected);
}

BOOL Answer(void* value, UINT size, LPVOID* buffer, PUINT length)
{
    *buffer = value;
    *length = size;
    return TRUE;
}

}  // namespace

namespace platform {

bool FileVersionOf(const char* path, WORD* major, WORD* minor, WORD* build, WORD* revision)
{
    Version v;
    if (!VersionOfFile(path, v))
        return false;
    if (!v.hasFixed) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return false;
    }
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
    return VersionOfFile(fileName, v) ? static_cast<DWORD>(BlockSize(v)) : 0;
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
    const std::vector<char> block = MakeBlock(v);
    std::memcpy(data, block.data(), length < block.size() ? length : block.size());
    if (length < block.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return TRUE;
}

// The root "\" (the fixed information), "\VarFileInfo\Translation" and
// "\StringFileInfo\<translation>\FileVersion"; keys match without regard
// to case. A string's length counts its characters and the NUL.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length)
{
    auto* b = static_cast<VersionBlock*>(const_cast<void*>(block));
    if (b == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr ||
        std::memcmp(b->key, u"VS_VERSION_INFO", sizeof b->key) != 0 || b->valueLength != sizeof(VS_FIXEDFILEINFO) ||
        b->length < sizeof(VersionBlock) + b->textSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<std::string> parts = PathParts(subBlock);
    if (parts.empty() || (parts.size() == 1 && parts[0] == "/"))
        return Answer(&b->fixed, sizeof(VS_FIXEDFILEINFO), buffer, length);
    if (b->hasStrings) {
        if (parts.size() == 2 && SameKey(parts[0], "VarFileInfo") && SameKey(parts[1], "Translation"))
            return Answer(b->translation, sizeof b->translation, buffer, length);
        if (parts.size() == 3 && SameKey(parts[0], "StringFileInfo") && NamesTranslation(parts[1], b->translation) &&
            SameKey(parts[2], "FileVersion"))
            return Answer(reinterpret_cast<char*>(b + 1), b->textSize, buffer, length);
    }
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
}

}  // extern "C"
