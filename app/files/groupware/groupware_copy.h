// Copying a groupware database into a new one, and listing a groupware
// folder's entries for the copy dialog. Everything goes through the
// program's procedure table (groupware_files.h); the client must be loaded
// and started.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vorlo_client.h"

namespace files {

// The name a server list offers for the local data folder.
inline constexpr char kLocalServer[] = "Local";

// One row of the copy dialog's folder list: a folder as "[name]", a
// database as "file - description" with its size.
struct FolderEntry {
    std::string text;
    uint32_t size = 0;
    bool folder = false;
};

// The listing callback (slot 91): `context` is a std::vector<FolderEntry>.
// Every length in the summary is checked against the summary's own length;
// an entry that is neither a folder nor a described database is left out.
vorlo::Status VorloListFolderEntry(void* context, const uint8_t* second, const uint8_t* summary);

// The path the client opens for `relative` (starting with "\") on a server,
// or below the local data folder for "Local". Status of the client.
vorlo::Status VorloFolderPath(const std::string& server, const std::string& relative, std::string& path);

// Lists folder `relative` of a server (or "Local") into `entries`.
vorlo::Status VorloListFolder(const std::string& server, const std::string& relative,
                              std::vector<FolderEntry>& entries);

// Splits a database row's text: `source` is the text up to its first blank,
// `file` the part of that after its first "\" (all of it without one).
void VorloSplitDatabaseEntry(const std::string& text, std::string& source, std::string& file);

// Copies the source database (path relative to the server's root, or to
// the local data folder for "Local") into a new file: its settings, title
// and identity, its design, and the documents changed in the last `days`
// days (-1: all of them). 0, or the failing status with bits 14 and 15
// cleared; a failed copy leaves no target file behind.
uint32_t VorloCopyDatabase(const std::string& sourceServer, const std::string& sourcePath,
                           const std::string& targetServer, const std::string& targetFile, int days);

// The creation options a new database is offered and their default.
inline constexpr uint16_t kNewDatabaseOptions = 1 | 2 | 512 | 1024;
inline constexpr uint16_t kNewDatabaseDefault = 515;

// Creates an empty database `path` on `server` (empty: the local data
// folder), kept with `options`; the client's status.
uint32_t VorloCreateDatabase(const std::string& server, const std::string& path, uint16_t options);

}  // namespace files
