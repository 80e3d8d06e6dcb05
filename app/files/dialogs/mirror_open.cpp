// Filling the mirror tree from the engine's listings.
#include "mirror_open.h"

#include <sys/stat.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine_errors.h"
#include "error_report.h"
#include "message_box.h"
#include "mirror_folders.h"
#include "mirror_tree.h"
#include "platform/win_shell.h"
#include "preferences.h"
#include "qengine.h"
#include "qengine_ops.h"
#include "view_context.h"

namespace files {
namespace {

// Turns the engine's listings into the folders and files of the mirror tree. Listing fills a
// context, an engine call hands it to a callback of the tree for the items found, and the slots of
// the folders keep kind, level, connection and listing time between calls. MirrorRefreshFolder
// picks the listing by the folder's kind. MirrorFolderEntered runs one such step for a folder,
// while MirrorOpenPath makes the type folder, attaches the connection and repeats the step until
// the wanted path exists. A folder must be in the folder map before its slots can be set.
constexpr int kMarkerText = 10601;  // a type folder holding it lists no server part
constexpr int kServerTextSeparator = 32701;
// Bounds the refreshes in MirrorOpenPath, so a level that never appears cannot keep it looping.
constexpr int kOpenRounds = 27;

const DataSourceTypeRecord* TypeAt(int typeIndex) { return MirrorTypeRecord(typeIndex); }

// lstat does not follow links, so a link to a folder does not count as a folder.
bool IsFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Gives an empty string at the top ("/tmp" as well as "tmp"), which is what ends the loops that
// climb with it.
std::string Parent(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos || cut == 0 ? std::string() : path.substr(0, cut);
}

// The source name a mirror folder stands for: the recorded one when its
// name had to be changed, else its own name.
std::string SourceName(const std::string& path) {
    std::string name;
    if (MirrorShownSource(path, nullptr, &name)) return name;
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// `level` is that of the items about to arrive, one below `folder`. The engine receives the
// context by address, so the caller keeps it alive during the call and reads itemArrived
// afterwards.
MirrorEnumContext Listing(int typeIndex, const std::string& folder, int level, FileDlgRecord* owner) {
    MirrorEnumContext context;
    context.parent = folder;
    context.level = level;
    context.typeIndex = typeIndex;
    context.typeCode = TypeAt(typeIndex) ? TypeAt(typeIndex)->typeCode : 0;
    context.kind = MirrorFolderKind(typeIndex, level);
    context.parentEntry = reinterpret_cast<const MirrorEntry*>(MirrorGetProp(folder, kMirrorEntry));
    context.owner = owner;
    return context;
}

SlotWord Word(const void* pointer) { return reinterpret_cast<SlotWord>(pointer); }
// A function pointer does not convert to const void*, so callbacks need their own overload.
SlotWord Word(int (*callback)(const char*, SlotWord)) { return reinterpret_cast<SlotWord>(callback); }

// Whether a listing stamped `stamp` is older than `interval` seconds
// (preference 40302 when set).
bool Stale(uintptr_t stamp, uint32_t interval) {
    const uint32_t seconds = app::GetPreference(kPrefMirrorRefresh, interval);
    // The sum is made in 64 bits so that a large interval cannot wrap around. With a stamp of 1000
    // and 60 seconds, the listing is still fresh at 1060 and stale at 1061.
    return stamp == 0 || static_cast<uint64_t>(stamp) + seconds < MirrorTimeStampNow();
}

// Empties a listed folder before it is listed again, only inside the base
// its type folder (level 1) lies in.
void EmptyFolder(const std::string& path) {
    // Climbs to the level 1 folder above `path`. A path outside the folder map has level 0, which
    // stops the climb and makes the next test return before anything is deleted.
    std::string typeFolder = path;
    while (!typeFolder.empty() && MirrorGetProp(typeFolder, kMirrorLevel) > 1) typeFolder = Parent(typeFolder);
    if (MirrorGetProp(typeFolder, kMirrorLevel) != 1) return;
    // The folder itself stays, as it is filled again next. Subfolders deleted here keep their
    // place and slots in the folder map.
    MirrorClearFolder(Parent(typeFolder), path, false);
}

// The open connection a folder stands for (its own entry, else its parent's).
const MirrorEntry* OpenEntry(const std::string& path) {
    auto entry = reinterpret_cast<const MirrorEntry*>(MirrorGetProp(path, kMirrorEntry));
    if (!entry) entry = reinterpret_cast<const MirrorEntry*>(MirrorGetProp(Parent(path), kMirrorEntry));
    // Only the folder and its direct parent are asked, unlike MirrorFindConnection. A folder whose
    // own connection has no handle yields null; its parent is not tried instead.
    if (!entry || !entry->connection || !entry->connection->handle) return nullptr;
    return entry;
}

bool ListTables(int typeIndex, const std::string& path, const MirrorEntry& entry, FileDlgRecord* owner) {
    MirrorEnumContext context = Listing(typeIndex, path, static_cast<int>(MirrorGetProp(path, kMirrorLevel)) + 1, owner);
    // The entry may come from the parent folder, in which case the folder's own slot, which
    // Listing read, is 0.
    context.parentEntry = &entry;
    app::WaitCursorScope wait;
    XGetTables(typeIndex, entry.connection->handle, Word(&MirrorAddTable), Word(&context));
    // An empty listing is a listing too: it is not asked again at once.
    MirrorSetProp(path, kMirrorListedAt, MirrorTimeStampNow());
    return context.itemArrived;
}

// The categories of a server's folder, or its tables when it has none.
void ListCategoryLevel(const std::string& path, int typeIndex, FileDlgRecord* owner, bool force) {
    const DataSourceTypeRecord* type = TypeAt(typeIndex);
    const MirrorEntry* entry = OpenEntry(path);
    if (!type || !entry) return;
    MirrorEnumContext context = Listing(typeIndex, path, 3, owner);
    context.parentEntry = entry;
    context.quote = "\"";
    constexpr uint32_t kNoCategoriesCode = 19;
    if (type->typeCode != kNoCategoriesCode)
        XGetCategories(typeIndex, entry->connection->handle, Word(&MirrorAddCategory), Word(&context));
    // Once categories have arrived, the tables wait until one of those folders is refreshed. Types
    // without kNamesCatalog stop here too.
    if (context.itemArrived || !(type->kindFlags & kNamesCatalog)) return;
    // With kPkAlwaysList set, only a forced refresh goes on to the tables; otherwise the age of
    // the last listing decides.
    if (MirrorTypeProperty(typeIndex, kPkAlwaysList) != 0 && !force) return;
    if (!force && !Stale(MirrorGetProp(path, kMirrorListedAt), kMirrorCategoryInterval)) return;
    // Emptied before listing, so that tables the server no longer reports do not stay behind as
    // files.
    EmptyFolder(path);
    ListTables(typeIndex, path, *entry, owner);
}

// Whether the type's tables are listed category by category.
bool FillsCategories(uint32_t code) {
    return code == 14 || code == 18 || code == 19 || (code >= 202 && code <= 212) || (code >= 220 && code <= 299) ||
           (code >= 350 && code <= 352);
}

void FillCategory(const std::string& path, int typeIndex, FileDlgRecord* owner, bool force) {
    const DataSourceTypeRecord* type = TypeAt(typeIndex);
    if (!type || !FillsCategories(type->typeCode)) return;
    const uint32_t kind = static_cast<uint32_t>(MirrorGetProp(path, kMirrorKind));
    const MirrorEntry* entry = OpenEntry(path);
    // The other kind routed here, kMirrorKindTables2, is listed by server and category name. It
    // needs no open connection, which is why a missing entry is tested only after this branch.
    if (kind != kMirrorKindTables) {
        MirrorEnumContext context = Listing(typeIndex, path, static_cast<int>(MirrorGetProp(path, kMirrorLevel)) + 1, owner);
        context.flags |= 1;
        // Kept in named variables because the engine gets bare pointers into them, which must stay
        // valid during the call.
        const std::string category = SourceName(path), server = SourceName(Parent(path));
        XOpenSpecialCategory(typeIndex, Word(server.c_str()), Word(category.c_str()), Word(&MirrorAddCategory), Word(&context));
        return;
    }
    if (!entry) return;
    const SlotWord handle = entry->connection->handle;
    // Every table of the category: a pattern left by another listing is replaced.
    XSetConnectionProperty(typeIndex, handle, 2, Word("*"));
    XRefreshPKState(typeIndex);
    // A connection's own folder is no category of the server: its tables are
    // those of the connection's current category.
    if (reinterpret_cast<const MirrorEntry*>(MirrorGetProp(path, kMirrorEntry)) != entry) {
        const std::string category = SourceName(path);
        // ListTables passes only the handle, so the category has to be opened first. This happens
        // before the age test: the connection moves to the category even when its tables are not
        // listed again.
        XOpenCategory(typeIndex, handle, 1, Word(category.c_str()));
    }
    const bool always = MirrorTypeProperty(typeIndex, kPkAlwaysList) != 0;
    if (!force && !always && !Stale(MirrorGetProp(path, kMirrorListedAt), kMirrorTableInterval)) return;
    EmptyFolder(path);
    ListTables(typeIndex, path, *entry, owner);
}

}  // namespace

const DataSourceTypeRecord* MirrorTypeRecord(int typeIndex) {
    const app::EngineLink& engine = app::Engine();
    // The negative test comes before the cast, which would turn -1 into a huge index. Null past
    // the last type also lets a caller walk the table until it gets null.
    if (typeIndex < 0 || !engine.types || static_cast<uint32_t>(typeIndex) >= engine.typeCount) return nullptr;
    return &engine.types[typeIndex];
}

// 0 may be the driver's answer or mean that there was none; `answered` tells the two apart.
SlotWord MirrorTypeProperty(int typeIndex, int property, SlotWord argument, bool* answered) {
    SlotWord value = 0;
    const bool ok = TypeAt(typeIndex) && XGetPKProperty(typeIndex, property, argument, Word(&value)) == 0;
    if (answered) *answered = ok;
    return ok ? value : 0;
}

uint32_t MirrorFolderKind(int typeIndex, int level, const char* name) {
    // The driver takes level and name as two words behind one address; a null name travels as 0.
    const SlotWord argument[2] = {level, Word(name)};
    return static_cast<uint32_t>(MirrorTypeProperty(typeIndex, kPkFolderKind, Word(argument)));
}

std::string MirrorTypeText(int typeIndex) {
    const DataSourceTypeRecord* type = TypeAt(typeIndex);
    if (!type) return {};
    // strnlen bounds the read in case the fixed field is full and has no terminator. Of "Orders
    // (*.ord)|*.ord", the part before the bar is used to look for the folder name.
    const std::string filter(type->openFilter, strnlen(type->openFilter, sizeof type->openFilter));
    std::string name;
    if (MirrorTypeFolderName(filter.substr(0, filter.find('|')), &name) && !name.empty()) return name;
    return std::string(type->displayName, strnlen(type->displayName, sizeof type->displayName));
}

bool MirrorMakeTypeFolder(const std::string& base, int typeIndex, std::string* path) {
    const DataSourceTypeRecord* type = TypeAt(typeIndex);
    const std::string text = MirrorTypeText(typeIndex);
    if (!type || text.empty() || base.empty()) return false;
    std::string made;
    if (MirrorMakeFolder(base, text, &made) == kMirrorFolderFailed || !MirrorAddFolder(made)) return false;
    // Remembered so that a later run can remove the folder. Only the last component is stored:
    // FileDlgRemoveMirrorFolders joins it to the base and skips a name that holds a separator.
    app::RegWriteStringById(kKeyMirrorFolders, text.c_str(), made.substr(made.find_last_of('/') + 1).c_str());
    MirrorSetProp(made, kMirrorTypeCode, type->typeCode);
    MirrorSetProp(made, kMirrorKind, MirrorFolderKind(typeIndex, 1));
    if (path) *path = made;
    // Level 1 marks a type folder; EmptyFolder deletes nothing unless it finds one above or at the
    // path.
    return MirrorSetProp(made, kMirrorLevel, 1);
}

bool MirrorListServers(int typeIndex, const std::string& folder, FileDlgRecord* owner) {
    MirrorEnumContext context = Listing(typeIndex, folder, 2, owner);
    app::WaitCursorScope wait;
    XGetServers(typeIndex, Word(&MirrorAddCategory), Word(&context));
    return context.itemArrived;
}

bool MirrorListCategories(int typeIndex, const std::string& folder, FileDlgRecord* owner) {
    MirrorEnumContext context = Listing(typeIndex, folder, 2, owner);
    context.quote = "\"";
    app::WaitCursorScope wait;
    const int status = XGetSpecialCategories(typeIndex, 0, Word(&MirrorAddCategory), Word(&context));
    // Only "not supported" leads to the second way, which needs the connection that
    // MirrorAddConnection last stored for the type, with a handle. Other failures simply list
    // nothing.
    if (status == kEngineNotSupported) {
        const DataSourceTypeRecord* type = TypeAt(typeIndex);
        const EngineConnectionRecord* connection = type ? type->lastConnection : nullptr;
        if (connection && connection->handle)
            XGetCategories(typeIndex, connection->handle, Word(&MirrorAddCategory), Word(&context));
    }
    return context.itemArrived;
}

MirrorEntry* MirrorEntryFor(EngineConnectionRecord* connection, int typeIndex) {
    // Entries are handed out as folder slots: they stay where they are.
    static std::deque<MirrorEntry> entries;
    // The same connection and type always give the same entry, so FillCategory and MirrorTableName
    // can compare entries by address.
    for (MirrorEntry& entry : entries)
        if (entry.connection == connection && entry.typeIndexPlusOne == typeIndex + 1) return &entry;
    entries.push_back(MirrorEntry{connection, typeIndex + 1});
    return &entries.back();
}

bool MirrorAddConnection(EngineConnectionRecord* connection, int typeIndex, const std::string& parent, std::string* made) {
    auto* type = const_cast<DataSourceTypeRecord*>(TypeAt(typeIndex));
    if (!type || !connection) return false;
    // Stored before any folder is considered, so MirrorListCategories can use the connection even
    // if no folder is made for it.
    type->lastConnection = connection;
    MirrorEntry* entry = MirrorEntryFor(connection, typeIndex);
    // Having nothing to show is a success too; `made` is then left untouched.
    if (!(type->kindFlags & (kNamesServer | kNamesFile | kNamesCatalog)) || parent.empty()) return true;
    // Without folders per connection, the parent itself stands for the connection, replacing the
    // entry it held before.
    if (MirrorTypeProperty(typeIndex, kPkConnectionFolders) == 0) {
        if (made) *made = parent;
        return MirrorSetProp(parent, kMirrorEntry, reinterpret_cast<uintptr_t>(entry));
    }
    std::string name(connection->name, strnlen(connection->name, sizeof connection->name));
    if (MirrorTypeProperty(typeIndex, kPkKeepBlanks) == 0) {
        // A name of only blanks becomes empty here and is refused below.
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
    }
    std::string path;
    if (name.empty() || MirrorMakeFolder(parent, name, &path) == kMirrorFolderFailed) return false;
    // Must be asked before MirrorAddFolder, after which the answer would be true in any case.
    const bool fresh = !MirrorIsFolder(path);
    if (!MirrorAddFolder(path)) return false;
    const int level = static_cast<int>(MirrorGetProp(parent, kMirrorLevel)) + 1;
    MirrorSetProp(path, kMirrorTypeCode, type->typeCode);
    MirrorSetProp(path, kMirrorLevel, static_cast<uintptr_t>(level));
    MirrorSetProp(path, kMirrorEntry, reinterpret_cast<uintptr_t>(entry));
    MirrorSetProp(path, kMirrorKind, MirrorFolderKind(typeIndex, level, path.c_str()));
    if (fresh) MirrorSetProp(path, kMirrorListedAt, 0);
    if (made) *made = path;
    return true;
}

void MirrorRefreshFolder(const std::string& path, int typeIndex, FileDlgRecord* owner, uint32_t kind, bool force) {
    switch (kind) {
    case kMirrorKindTables:
    case kMirrorKindTables2: FillCategory(path, typeIndex, owner, force); return;
    case kMirrorKindCategories:
    case kMirrorKindServer: {
        bool answered = false;
        const SlotWord how = MirrorTypeProperty(typeIndex, kPkCategoryLevel, 0, &answered);
        // A driver that gave no answer lists nothing, whereas an answered 0 goes on to
        // ListCategoryLevel.
        if (!answered) return;
        // Here the server's source name is enough to ask for its categories, and no open
        // connection is required.
        if (how == 1) {
            MirrorEnumContext context = Listing(typeIndex, path, 3, owner);
            const std::string source = SourceName(path);
            app::WaitCursorScope wait;
            XGetSpecialCategories(typeIndex, Word(source.c_str()), Word(&MirrorAddCategory), Word(&context));
            return;
        }
        ListCategoryLevel(path, typeIndex, owner, force);
        return;
    }
    case kMirrorKindListed: {
        // Folders of this kind are listed again only for types with kPkAlwaysList; for others the
        // content stays as it is.
        if (MirrorTypeProperty(typeIndex, kPkAlwaysList) == 0) return;
        const DataSourceTypeRecord* type = TypeAt(typeIndex);
        if (!type) return;
        EmptyFolder(path);
        if (type->kindFlags & kNamesServer) MirrorListServers(typeIndex, path, owner);
        else if (type->kindFlags & kNamesCatalog) MirrorListCategories(typeIndex, path, owner);
        return;
    }
    default: return;
    }
}

// Works out the path as text; no folder is made.
std::string MirrorPathOfConnection(const std::string& base, const EngineConnectionRecord* connection) {
    if (!connection) return {};
    const int typeIndex = static_cast<int>(connection->typeIndex);
    const DataSourceTypeRecord* type = TypeAt(typeIndex);
    if (!type) return {};
    MirrorConnectionParts parts;
    parts.typeFolder = MirrorTypeText(typeIndex);
    parts.typeCode = type->typeCode;
    parts.connectKind = static_cast<int32_t>(MirrorTypeProperty(typeIndex, kPkConnectKind));
    // The server text may carry the rest of the connection's text (its
    // connection string, perhaps a password) after the separator: only the
    // server's name names a folder.
    std::string server(connection->server, strnlen(connection->server, sizeof connection->server));
    const std::string separator = app::UtilLoadText(kServerTextSeparator);
    // An empty separator would be found at position 0 and cut the server's name to nothing, hence
    // the first test.
    if (!separator.empty() && server.find(separator) != std::string::npos) server.resize(server.find(separator));
    parts.server = server;
    parts.connectionName.assign(connection->name, strnlen(connection->name, sizeof connection->name));
    if (parts.server.empty() && connection->handle) parts.specialCategory = MirrorCurrentCategory(typeIndex, connection->handle);
    const std::string marker = app::UtilLoadText(kMarkerText);
    // The same guard as for the separator: an empty marker would be found in every type folder's
    // name.
    parts.typeFolderMarked = !marker.empty() && parts.typeFolder.find(marker) != std::string::npos;
    return MirrorConnectionPath(base, parts);
}

std::string MirrorCurrentCategory(int typeIndex, SlotWord handle) {
    char text[261] = {};
    uint32_t length = sizeof text;
    if (XGetSpecialCurrentCat(typeIndex, handle, Word(&length), Word(text)) != 0) {
        // The length is passed by address and may have been changed by the first call, so size and
        // text are reset before the second. If that fails as well, whatever the buffer holds,
        // normally nothing, is returned.
        length = sizeof text;
        text[0] = '\0';
        XGetCurrentCat(typeIndex, handle, Word(&length), Word(text));
    }
    return std::string(text, strnlen(text, sizeof text));
}

void MirrorFolderEntered(FileDlgRecord* owner, const std::string& folder) {
    if (!MirrorIsFolder(folder)) return;
    int typeIndex = -1;
    // The entry stores the type index plus one, so that 0 can mean none.
    if (const MirrorEntry* entry = MirrorFindConnection(folder)) typeIndex = entry->typeIndexPlusOne - 1;
    const uintptr_t code = MirrorGetProp(folder, kMirrorTypeCode);
    // Without a connection at or above the folder, the first type with the folder's type code is
    // taken. If none matches, the index stays -1 and the function returns below.
    for (int i = 0; typeIndex < 0 && TypeAt(i); ++i)
        if (TypeAt(i)->typeCode == code) typeIndex = i;
    const DataSourceTypeRecord* type = TypeAt(typeIndex);
    if (!type) return;
    const uint32_t kind = static_cast<uint32_t>(MirrorGetProp(folder, kMirrorKind));
    std::error_code error;
    // Only a type folder that could be read and holds nothing gets its first listing here. If
    // reading it fails, the refresh by kind runs instead.
    if (MirrorGetProp(folder, kMirrorLevel) == 1 && std::filesystem::is_empty(folder, error) && !error) {
        if (type->kindFlags & kNamesServer) MirrorListServers(typeIndex, folder, owner);
        else if (type->kindFlags & kNamesCatalog) MirrorListCategories(typeIndex, folder, owner);
    } else {
        MirrorRefreshFolder(folder, typeIndex, owner, kind);
    }
    // Sent after the listing, so that a view reading the folder again finds the new items.
    SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATH, folder.c_str(), nullptr);
}

std::string MirrorTableName(const std::string& path) {
    const std::string folder = Parent(path);
    const auto kind = static_cast<uint32_t>(MirrorGetProp(folder, kMirrorKind));
    if (kind != kMirrorKindTables && kind != kMirrorKindTables2) return {};
    const MirrorEntry* entry = MirrorFindConnection(folder);
    if (!entry || !entry->connection) return {};
    const std::string table = SourceName(path);
    // In the connection's own folder the table name stands alone. In a category folder below it
    // the category comes first, as in "Sales\Orders".
    if (reinterpret_cast<const MirrorEntry*>(MirrorGetProp(folder, kMirrorEntry)) == entry) return table;
    return SourceName(folder) + "\\" + table;
}

// Empty means without connections, not without items: for most types, folders and files that have
// no entry are passed over. A folder that stands for a connection itself is never reported as
// empty.
bool MirrorFolderIsEmpty(const std::string& folder, int typeIndex) {
    // The groupware's databases: any item at all is a database connected to.
    constexpr uint32_t kCodeGroupwareDatabases = 18;
    const DataSourceTypeRecord* type = TypeAt(typeIndex);
    if (!type || MirrorGetProp(folder, kMirrorEntry) != 0) return false;
    const SlotWord kind = static_cast<SlotWord>(MirrorGetProp(folder, kMirrorKind));
    if (MirrorTypeProperty(typeIndex, kPkHoldsConnections, Word(&kind)) == 0) return false;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error))
        if (type->typeCode == kCodeGroupwareDatabases || MirrorGetProp(item.path().string(), kMirrorEntry) != 0) return false;
    // A folder that cannot be read is not reported as empty.
    return !error;
}

// Gives the deepest part of the path that exists, or the path itself. If only "/tmp/m/T" exists of
// "/tmp/m/T/S/C", the answer is "/tmp/m/T".
std::string MirrorExistingPart(const std::string& path) {
    for (std::string at = path; !at.empty(); at = Parent(at))
        if (IsFolder(at)) return at;
    return {};
}

bool MirrorOpenPath(const std::string& base, EngineConnectionRecord* connection, const std::string& wanted,
                    FileDlgRecord* owner) {
    if (!connection || wanted.empty()) return false;
    const int typeIndex = static_cast<int>(connection->typeIndex);
    const DataSourceTypeRecord* type = TypeAt(typeIndex);
    std::string typeFolder;
    if (!type || !MirrorMakeTypeFolder(base, typeIndex, &typeFolder)) return false;
    // Listed before the existing part is looked up, so that a server folder named in `wanted` can
    // already be there to take the connection.
    if (type->kindFlags & kNamesServer) MirrorListServers(typeIndex, typeFolder, owner);
    else if (type->kindFlags & kNamesCatalog) MirrorListCategories(typeIndex, typeFolder, owner);
    std::string existing = MirrorExistingPart(wanted);
    // Only a folder of the tree takes the connection.
    if (!MirrorIsFolder(existing)) return false;
    // A path already below the connection's folder gets no second one.
    const MirrorEntry* held = MirrorFindConnection(existing);
    if (!held || held->connection != connection) MirrorAddConnection(connection, typeIndex, existing);
    for (int round = 0; round < kOpenRounds; ++round) {
        // Looked up anew each round, because the last refresh may have made the next level. A path
        // that exists from the start is still refreshed once.
        existing = MirrorExistingPart(wanted);
        if (!MirrorIsFolder(existing)) return false;
        MirrorRefreshFolder(existing, typeIndex, owner, static_cast<uint32_t>(MirrorGetProp(existing, kMirrorKind)));
        if (MirrorExistingPart(wanted) == wanted) break;
    }
    // Checked again because the loop may also end by running out of rounds.
    return MirrorExistingPart(wanted) == wanted;
}

}  // namespace files
