// What the program knows about the folders it makes in the temporary
// folder to show a server data source's servers, categories and tables:
// per folder five slots (type code, the driver's folder kind, the
// connection it stands for, its level, when it was last listed), and the
// source names of folders and files whose names had to be made valid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver_interface.h"
#include "qengine_sql.h"

namespace files {

// The slots of a mirror folder.
enum MirrorSlot : int {
    kMirrorTypeCode = 1,
    kMirrorKind = 2,
    kMirrorEntry = 3,      // a MirrorEntry*, or 0
    kMirrorLevel = 4,
    kMirrorListedAt = 5,   // MirrorTimeStamp of the last listing, 0: list again
};

// The connection a mirror folder stands for.
struct MirrorEntry {
    EngineConnectionRecord* connection = nullptr;
    int32_t typeIndexPlusOne = 0;
};

// Adds `path` to the folder map (slots zero) unless it is there; true
// when it is there afterwards.
bool MirrorAddFolder(const std::string& path);
// Every mirror folder's path as it was added.
std::vector<std::string> MirrorFolderList();
// Whether `path` is a mirror folder (compared case-insensitively).
bool MirrorIsFolder(const std::string& path);
// A slot's value; 0 for a path that is no mirror folder.
uintptr_t MirrorGetProp(const std::string& path, int slot);
// Sets a slot; false for a path that is no mirror folder or a bad slot.
bool MirrorSetProp(const std::string& path, int slot, uintptr_t value);
// The entry of the nearest mirror folder at or above `path` that stands
// for a connection, or null.
const MirrorEntry* MirrorFindConnection(const std::string& path);

// Makes a name valid as a file name in place ('*', '\'', '/', ':', '<',
// '>', '\\', '|' and bytes outside 0x20-0x7E and 0xA0-0xDF become '_';
// ".", ".." and names of only dots and blanks become all '_'); true when
// it changed.
bool MirrorSafeName(std::string& name);
// A table's name as a file name: '<' '>' ':' '"' '/' '\\' '|' and bytes
// outside the shown ranges replaced from a fixed table of substitutes,
// choosing others while `taken` answers true for a candidate (at most
// kMirrorEncodeCandidates of them, then the first with "_2", "_3"... added).
inline constexpr uint64_t kMirrorEncodeCandidates = 49;
std::string MirrorEncodeName(const std::string& name, bool (*taken)(const std::string& candidate, const void* context),
                             const void* context);

// Records `folder`\`shown` as standing for the source `name` (under the
// folder's own source when the folder is itself a shown name).
void MirrorAddShownName(const std::string& shown, const std::string& name, const std::string& folder);
// Whether `path` is a shown name; its source path and source name.
bool MirrorShownSource(const std::string& path, std::string* sourcePath, std::string* sourceName);
// Forgets a shown name (its file was deleted).
void MirrorRemoveShownName(const std::string& path);

// Forgets every mirror folder and shown name (tests; program end).
void MirrorForgetAll();

// Seconds since 1970 of a UTC time (so a listing's age is right across
// a month's end).
uint32_t MirrorTimeStamp(int year, int month, int day, int hour, int minute, int second);
uint32_t MirrorTimeStampNow();

}  // namespace files
