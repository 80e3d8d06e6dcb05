// VELLOMAR_VERSION_STAMP(major, minor, build, revision) puts a library's file
// version into the ELF note section ".note.vellomar.version", where
// platform::FileVersionOf and GetFileVersionInfoA read it without loading the
// library. Use it once, at namespace scope, in one source file of the library.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint32_t kVersionNoteType = 1;

// Layout of an ELF note: name and descriptor sizes, type, name padded to 4.
struct VersionNote {
    uint32_t nameSize;
    uint32_t descriptorSize;
    uint32_t type;
    char name[12];          // "Vellomar" and its NUL, padded
    uint16_t version[4];    // major, minor, build, revision (little-endian)
};

}  // namespace platform

#define VELLOMAR_VERSION_STAMP(major, minor, build, revision)                                            \
    extern "C" __attribute__((section(".note.vellomar.version"), used, aligned(4),                        \
                              visibility("hidden"))) const ::platform::VersionNote vellomar_version_note = { \
        9, 8, ::platform::kVersionNoteType, "Vellomar", {(major), (minor), (build), (revision)}}
