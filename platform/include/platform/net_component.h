// The entry points of the Internet component (shared component 22), as the
// program binds them by name. The component shows its own open, save and
// options dialogs, downloads the file a location names and uploads the
// files the program produces; the program only ever sees local files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

namespace netcomp {

// Results beside 0 (success).
inline constexpr int kFailed = 1;
inline constexpr int kCancelled = 2;
inline constexpr int kNotReady = 3;

// NETSaveAs flags: a document (4) or published pages (12).
inline constexpr int kSaveDocument = 4;
inline constexpr int kSavePublish = 12;

// Type lists are entries separated by the byte 1: a description, then its
// default extension, then the next description.
inline constexpr char kTypeSeparator = '\1';
inline constexpr size_t kTypeListSize = 512;

// What the save callback is handed: the local file to produce (the
// callback writes its path, up to localSize - 1 characters), the chosen
// type's description, the extra files the callback adds (a list of full
// paths each ended by a zero byte, the list by another; owned by the
// program, null for none) and the chosen location's file name.
struct SaveRequest {
    char* localFile;
    size_t localSize;
    const char* typeDescription;
    char* extraFiles;
    const char* locationName;
};

// The optional texts of a store (user name, password); flag 1.
struct StoreOptions {
    const char* text1;
    const char* text2;
    uint32_t flag;
};

extern "C" {
// Help for context `id`; answers 1.
using HelpCallback = int (*)(int id);
// Copies the type list into `buffer` (of `size` bytes) and writes the
// default entry; answers 1.
using TypeCallback = int (*)(int kind, char* buffer, int size, int* defaultEntry);
// Produces the file(s) to upload; non-zero when they were produced.
using SaveCallback = int (*)(SaveRequest* request);

using InitFn = int (*)(const char* language, HelpCallback help);
using CleanFn = void (*)();
using AvailableFn = int (*)();
using OpenFn = int (*)(HWND owner, char* location, int locationSize, char* localFile, int localSize, char* third,
                       int thirdSize, uint16_t* chosenType, TypeCallback types, int flags);
using SaveAsFn = int (*)(HWND owner, char* location, int locationSize, char* localFile, char* third,
                         TypeCallback types, SaveCallback save, int flags);
using OptionsFn = void (*)(HWND owner);
// Downloads `location` into a fresh temporary file named in `localFile`.
using RetrieveFileFn = int (*)(const char* location, char* localFile, int localSize);
// Uploads `count` local files into the folder location `folder`.
using StoreMultipleFilesFn = int (*)(HWND owner, const char* folder, const char* const* files, int count,
                                     int reserved, const StoreOptions* options);
// The location dialog alone: the location typed, nothing transferred.
using BrowseFn = int (*)(HWND owner, char* location, int locationSize);
// The names in a folder location, one per line, in `buffer`; the listing
// stays until NETCloseBrowseDirectory.
using BrowseDirectoryFn = int (*)(const char* folder, char* buffer, int size);
using CloseBrowseDirectoryFn = void (*)();
}

// The local file buffer's size and the location buffers' sizes the
// program hands over.
inline constexpr int kLocationSize = 260;
inline constexpr int kLocalFileSize = 780;

}  // namespace netcomp
