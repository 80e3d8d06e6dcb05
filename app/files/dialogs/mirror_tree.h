// Building the mirror tree: the folders that stand for a data source's
// servers and categories and the empty files that stand for its tables,
// made from the names the engine lists through the two callbacks below.
#pragma once

#include <cstdint>
#include <string>

#include "driver_interface.h"
#include "mirror_names.h"

namespace files {

struct FileDlgRecord;

// What the listing callbacks are handed with each name.
struct MirrorEnumContext {
    std::string parent;                   // the folder listed into
    uint32_t flags = 0;                   // bit 0: the whole category path is listed
    int level = 2;                        // the level of new folders
    int typeIndex = -1;
    uint32_t typeCode = 0;
    uint32_t kind = 0;                    // the driver's folder kind of new folders
    const MirrorEntry* parentEntry = nullptr;
    FileDlgRecord* owner = nullptr;
    bool itemArrived = false;
    const char* quote = nullptr;          // a double quote for category listings
};

// Results of MirrorMakeFolder.
enum MirrorFolderMade : int { kMirrorFolderFailed = 0, kMirrorFolderCreated = 1, kMirrorFolderExisted = 2 };

// Makes the folder `parent`/`name` (the name made safe first, the source
// name recorded as a shown name when it changed or when the parent is a
// shown name itself). A link or a file in its place is refused. The path
// made goes to `made` when given.
MirrorFolderMade MirrorMakeFolder(const std::string& parent, const std::string& name, std::string* made = nullptr);

// The category callback: a folder for one listed server or category,
// entered in the folder map (slot 1 type code, 2 kind, 3 the parent's
// entry when unset, 4 level, 5 cleared when new). 0 goes on, 1 stops.
int MirrorAddCategory(const char* name, SlotWord context);

// The table callback: an empty file for one listed table (a leading blank
// shown as "[", the characters of MirrorEncodeName replaced, another
// candidate when the name is already shown for another table), the
// folder's listing time stamped. 0 goes on.
int MirrorAddTable(const char* name, SlotWord context);

// The file a listed table name is shown as inside `folder` (as
// MirrorAddTable names it), without making it.
std::string MirrorTableFileName(const std::string& folder, const std::string& name);

// A type's folder name from its type-list text: the text before the first
// '(' without trailing blanks; false (and `name` untouched) without '('.
bool MirrorTypeFolderName(const std::string& typeText, std::string* name);

// Cuts `path` back to the nearest mirror folder at or above it whose
// folder kind is `kind`; false (path untouched) when there is none.
bool MirrorCutToKind(std::string* path, uint32_t kind);

// What a live connection's mirror path is made of.
struct MirrorConnectionParts {
    std::string typeFolder;             // the type's folder name
    uint32_t typeCode = 0;
    int32_t connectKind = 0;            // the type's connect kind (3004: servers or categories listed)
    std::string server;                 // the connection's server text
    std::string specialCategory;        // the engine's special current category, used without server
    std::string connectionName;
    bool typeFolderMarked = false;      // the type folder's name holds the marker text
};

// The mirror path of a live connection under `base`: the type folder, then
// the server part (for codes 14 and 18 the part after the last '\') and
// the connection part (for code 18 the part after the last '@') in the
// order the connect kind gives, each made safe. Empty without a
// connection name.
std::string MirrorConnectionPath(const std::string& base, const MirrorConnectionParts& parts);

// Forgets the folders of connections that are gone: a folder whose entry's
// connection the engine no longer lists, or lists without a handle, is
// cleared and removed (only inside `base`) and loses its entry. Answers
// how many were forgotten.
int MirrorSyncConnections(const std::string& base);

}  // namespace files
