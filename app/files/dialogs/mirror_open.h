// The mirror tree filled from the engine: a data-source type's folder with
// its servers or categories, the folders of live connections, the tables
// of a category, and the walk that makes a wanted mirror path exist.
#pragma once

#include <cstdint>
#include <string>

#include "mirror_names.h"
#include "qengine_sql.h"

namespace files {

struct FileDlgRecord;

// Engine answers the tree asks of a type's driver.
inline constexpr int kPkConnectKind = 9;       // the folder kind of the type's connections
inline constexpr int kPkHoldsConnections = 13;  // (a folder kind) 0: such folders hold no connection folders
inline constexpr int kPkFolderKind = 10;       // the folder kind of a {level, name}
inline constexpr int kPkHasOptions = 11;       // the type has an Options dialog
inline constexpr int kPkConnectionFolders = 14;  // connections get folders of their own
inline constexpr int kPkCategoryLevel = 18;    // how a server's folder is listed
inline constexpr int kPkKeepBlanks = 20;       // leading blanks of names are significant
inline constexpr int kPkAlwaysList = 23;       // listings are never kept
// The category-information kind of a table's description.
inline constexpr int kInfoKindDescription = 2;

// Folder kinds of the drivers.
inline constexpr uint32_t kMirrorKindTables = 3000;       // a category whose content is tables
inline constexpr uint32_t kMirrorKindCategories = 3001;   // a server whose content is categories
inline constexpr uint32_t kMirrorKindTables2 = 3002;
inline constexpr uint32_t kMirrorKindServer = 3003;
inline constexpr uint32_t kMirrorKindListed = 3004;       // servers or categories are listed here
inline constexpr uint32_t kMirrorKindGeneric = 3005;

// The preference holding the listings' refresh interval in seconds.
inline constexpr int kPrefMirrorRefresh = 40302;
inline constexpr uint32_t kMirrorCategoryInterval = 5000, kMirrorTableInterval = 500;

// Connection-naming flags of a type record.
inline constexpr uint32_t kNamesServer = 0x1, kNamesWhole = 0x2, kNamesFile = 0x4, kNamesCatalog = 0x8;

// The engine's record of a type; null for an index outside its table.
const DataSourceTypeRecord* MirrorTypeRecord(int typeIndex);

// An engine answer about the type (0 when the driver has none).
SlotWord MirrorTypeProperty(int typeIndex, int property, SlotWord argument = 0, bool* answered = nullptr);
// The folder kind the type's driver gives `level` (and `name`); 0 for none.
uint32_t MirrorFolderKind(int typeIndex, int level, const char* name = nullptr);
// The type's folder name: its type-list text up to "(", else its display
// name; empty for a type index outside the engine's table.
std::string MirrorTypeText(int typeIndex);

// The type's folder under `base`, made and entered in the folder map (slot
// 1 the type code, 2 the kind of level 1, 4 level 1) and remembered in the
// settings; its path goes to `path`. False when it cannot be made.
bool MirrorMakeTypeFolder(const std::string& base, int typeIndex, std::string* path);
// Lists the type's servers, or its categories, into `folder` as level-2
// folders; answers whether any name arrived.
bool MirrorListServers(int typeIndex, const std::string& folder, FileDlgRecord* owner);
bool MirrorListCategories(int typeIndex, const std::string& folder, FileDlgRecord* owner);

// Makes `connection` the type's current one and records it under `parent`:
// a folder of its own named for it when the type wants one (answered in
// `made`), else `parent` itself stands for it.
bool MirrorAddConnection(EngineConnectionRecord* connection, int typeIndex, const std::string& parent,
                         std::string* made = nullptr);
// The entry kept for a connection (made on first use; never freed).
MirrorEntry* MirrorEntryFor(EngineConnectionRecord* connection, int typeIndex);

// Renews the listing of one folder by its kind: tables of a category,
// categories (or tables) of a server, the servers of a type folder. A
// listing younger than the refresh interval is kept unless `force`.
void MirrorRefreshFolder(const std::string& path, int typeIndex, FileDlgRecord* owner, uint32_t kind, bool force = false);

// The mirror path of a live connection under `base` (see
// MirrorConnectionPath): the server's name is its text up to the separator
// (string 32701). Empty without a name.
std::string MirrorPathOfConnection(const std::string& base, const EngineConnectionRecord* connection);

// Makes the levels of `wanted` exist, starting from the type folder of
// `connection`'s type and listing each level in turn (at most 27 rounds);
// answers whether `wanted` exists as a mirror folder afterwards.
bool MirrorOpenPath(const std::string& base, EngineConnectionRecord* connection, const std::string& wanted,
                    FileDlgRecord* owner = nullptr);

// The connection's current category as its driver names it: the special
// one, else the plain one ("" for none).
std::string MirrorCurrentCategory(int typeIndex, SlotWord handle);

// The dialog entered `folder`: when it is a mirror folder its listing is
// renewed by its kind (a type folder without content lists its servers or
// categories) and the dialogs showing it are told to list it again.
void MirrorFolderEntered(FileDlgRecord* owner, const std::string& folder);

// The name a table file of a table-listing mirror folder is opened by
// through the folder's connection: the table's source name, after the
// folder's own source name (its catalog) and "\" unless the folder is the
// connection's own; "" for any other path.
std::string MirrorTableName(const std::string& path);

// Whether `folder` may hold connection folders of the type and holds none
// yet: it stands for no connection itself, the type's driver lets its kind
// hold them, and no item in it stands for a connection (for the groupware
// databases, no item at all).
bool MirrorFolderIsEmpty(const std::string& folder, int typeIndex);

// The longest part of `path` that exists as a folder ("" for none).
std::string MirrorExistingPart(const std::string& path);

}  // namespace files
