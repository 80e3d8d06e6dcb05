// Version stamps: ELF notes in the section ".note.vellomar.version", where
// platform::FileVersionOf and GetFileVersionInfoA read them without loading
// the file.
//
// VELLOMAR_VERSION_STAMP(major, minor, build, revision) writes the fixed file
// version numbers. VELLOMAR_FILE_VERSION_STAMP(translation, "text") writes
// the version strings: the translation (language in the high 16 bits, code
// page in the low; "\VarFileInfo\Translation" gives them as the two words
// language, code page) and the FileVersion text under it. Each is used at most
// once per file, at namespace scope, in one source file; the build writes the
// strings of every deliverable itself (cmake/FileVersion.cmake).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

constexpr uint32_t kVersionNoteType = 1;
constexpr uint32_t kVersionTextNoteType = 2;
// US English, Windows code page 1252: the translation the build stamps.
constexpr uint32_t kStampTranslation = 0x040904E4u;

// Layout of an ELF note: name and descriptor sizes, type, name padded to 4.
struct VersionNote {
    uint32_t nameSize;
    uint32_t descriptorSize;
    uint32_t type;
    char name[12];          // "Vellomar" and its NUL, padded
    uint16_t version[4];    // major, minor, build, revision (little-endian)
};

// The strings note: the translation, then the FileVersion text and its NUL
// (`textSize` bytes), padded to 4.
template <size_t textSize>
struct VersionTextNote {
    uint32_t nameSize;
    uint32_t descriptorSize;
    uint32_t type;
    char name[12];
    uint32_t translation;
    char text[(textSize + 3) & ~size_t(3)];
};

}  // namespace platform

// The notes of the section follow each other without gaps. Clang's
// AddressSanitizer would put a guard zone after each of them (GCC's leaves
// variables placed in a section of their own alone).
#if defined(__clang__)
#define VELLOMAR_STAMP_UNGUARDED __attribute__((no_sanitize("address")))
#else
#define VELLOMAR_STAMP_UNGUARDED
#endif

#define VELLOMAR_VERSION_STAMP(major, minor, build, revision)                                            \
    extern "C" VELLOMAR_STAMP_UNGUARDED __attribute__((section(".note.vellomar.version"), used, aligned(4), \
                              visibility("hidden"))) const ::platform::VersionNote vellomar_version_note = { \
        9, 8, ::platform::kVersionNoteType, "Vellomar", {(major), (minor), (build), (revision)}}

#define VELLOMAR_FILE_VERSION_STAMP(translation, text)                                                      \
    extern "C" VELLOMAR_STAMP_UNGUARDED                                                                   \
    __attribute__((section(".note.vellomar.version"), used, aligned(4), visibility("hidden")))            \
    const ::platform::VersionTextNote<sizeof(text)> vellomar_file_version_note = {                         \
        9, static_cast<uint32_t>(4 + sizeof(text)), ::platform::kVersionTextNoteType, "Vellomar", (translation), text}
