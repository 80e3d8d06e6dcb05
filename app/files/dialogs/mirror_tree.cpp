// The listing callbacks that build the mirror tree.
#include "mirror_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "mirror_folders.h"
#include "qengine_conn.h"

namespace files {
namespace {

// Either slash counts as an ending separator, so "a/" and "a\" get no second one; an empty folder
// gives "/" plus the name.
std::string Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
    return folder + "/" + name;
}

// Whether `path` is a name already shown for a table other than `source`,
// or a plain file of another table (one that is no shown name).
bool TakenInFolder(const std::string& path, const std::string& source) {
    std::string shownSource;
    // For a recorded shown name the source alone decides and the disk is not asked, so listing the
    // same table again gets its old name back instead of the next candidate.
    if (MirrorShownSource(path, nullptr, &shownSource)) return shownSource != source;
    struct stat info {};
    // lstat also finds a dangling link, so that name counts as taken too.
    return lstat(path.c_str(), &info) == 0;
}

struct TableCandidate {
    const std::string* folder;
    const std::string* source;
};

bool CandidateTaken(const std::string& candidate, const void* context) {
    const auto* table = static_cast<const TableCandidate*>(context);
    return TakenInFolder(Join(*table->folder, candidate), *table->source);
}

// Whether the engine lists `connection` and it is logged in.
bool ConnectionOpen(const EngineConnectionRecord* connection) {
    // The entry's connection may be gone already, so its pointer is only compared with the
    // engine's list; the handle is read from the list's own record after a match.
    for (const EngineConnectionRecord* c = GetConnectionList(); c; c = c->next)
        if (c == connection) return c->handle != 0;
    return false;
}

}  // namespace

MirrorFolderMade MirrorMakeFolder(const std::string& parent, const std::string& name, std::string* made) {
    if (parent.empty() || name.empty()) return kMirrorFolderFailed;
    std::string safe = name;
    // MirrorSafeName edits `safe` in place and must stay the left operand: the name is then final
    // before it is recorded, whichever of the two conditions holds.
    if (MirrorSafeName(safe) || MirrorShownSource(parent, nullptr, nullptr)) MirrorAddShownName(safe, name, parent);
    const std::string path = Join(parent, safe);
    struct stat info {};
    MirrorFolderMade result = kMirrorFolderFailed;
    // lstat does not follow links, so a link to a folder fails the S_ISDIR test as a plain file
    // does. mkdir makes one level only, so `parent` must exist.
    if (lstat(path.c_str(), &info) == 0) result = S_ISDIR(info.st_mode) ? kMirrorFolderExisted : kMirrorFolderFailed;
    else if (mkdir(path.c_str(), 0700) == 0) result = kMirrorFolderCreated;
    if (result != kMirrorFolderFailed && made) *made = path;
    return result;
}

int MirrorAddCategory(const char* name, SlotWord context) {
    auto* listing = reinterpret_cast<MirrorEnumContext*>(context);
    if (!listing || !name) return 1;
    if (*name) listing->itemArrived = true;
    std::string path;
    // An empty name or a folder that cannot be made is skipped with 0 and the listing goes on;
    // failing to enter the folder map stops it with 1.
    if (MirrorMakeFolder(listing->parent, name, &path) == kMirrorFolderFailed) return 0;
    // Must be asked before MirrorAddFolder enters the path, or no folder would ever count as new.
    const bool fresh = !MirrorIsFolder(path);
    if (!MirrorAddFolder(path)) return 1;
    MirrorSetProp(path, kMirrorTypeCode, listing->typeCode);
    MirrorSetProp(path, kMirrorKind, listing->kind);
    // An entry already set is kept, so a folder tied to one connection is not handed to its
    // parent's when the parent is listed again.
    if (!MirrorGetProp(path, kMirrorEntry))
        MirrorSetProp(path, kMirrorEntry, reinterpret_cast<uintptr_t>(listing->parentEntry));
    // A known folder keeps its stamp, so listing the parent again does not discard the age of the
    // child's own listing.
    if (fresh) MirrorSetProp(path, kMirrorListedAt, 0);
    return MirrorSetProp(path, kMirrorLevel, static_cast<uintptr_t>(listing->level)) ? 0 : 1;
}

std::string MirrorTableFileName(const std::string& folder, const std::string& name) {
    std::string shown = name;
    // Only the first blank is replaced: "  A" becomes "[ A". Since this runs before the dots test,
    // " ." ends as "[." while ".." ends as "__".
    if (!shown.empty() && shown.front() == ' ') shown.front() = '[';
    // ".", ".." or only dots and blanks would name a folder, not a file.
    if (shown.find_first_not_of(". ") == std::string::npos) shown.assign(shown.size(), '_');
    // Holds only addresses of the two arguments, so it is good for this call alone.
    const TableCandidate table{&folder, &name};
    return MirrorEncodeName(shown, &CandidateTaken, &table);
}

int MirrorAddTable(const char* name, SlotWord context) {
    auto* listing = reinterpret_cast<MirrorEnumContext*>(context);
    if (!listing || !name) return 1;
    if (!*name) return 0;
    const std::string shown = MirrorTableFileName(listing->parent, name);
    // Recorded before the file is made, so a shown file can be traced back to its table.
    if (shown != name) MirrorAddShownName(shown, name, listing->parent);
    const std::string path = Join(listing->parent, shown);
    // A new empty file; one already there (or anything else) is left alone.
    const int file = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file >= 0) close(file);
    listing->itemArrived = true;
    // Stamped with each table, so a listing cut short still leaves a time, while one that brings
    // no names leaves the stamp unchanged here.
    MirrorSetProp(listing->parent, kMirrorListedAt, MirrorTimeStampNow());
    return 0;
}

int MirrorSyncConnections(const std::string& base) {
    int forgotten = 0;
    for (const std::string& path : MirrorFolderList()) {
        const auto* entry = reinterpret_cast<const MirrorEntry*>(MirrorGetProp(path, kMirrorEntry));
        // Folders without an entry stand for no connection and are passed over. Several folders
        // can share one entry, so the count is of folders, not connections.
        if (!entry || ConnectionOpen(entry->connection)) continue;
        MirrorClearFolder(base, path, true);
        // Reset after the clearing, so the folder no longer refers to the closed connection's
        // entry and carries no listing time.
        MirrorSetProp(path, kMirrorEntry, 0);
        MirrorSetProp(path, kMirrorListedAt, 0);
        ++forgotten;
    }
    return forgotten;
}

bool MirrorTypeFolderName(const std::string& typeText, std::string* name) {
    const size_t open = typeText.find('(');
    if (!name || open == std::string::npos) return false;
    // For "Tables (x)" the bracket is at 7, the backward search from 6 stops at 5, and "Tables"
    // results. With nothing but blanks before the bracket the name is empty and the answer still
    // true.
    const size_t end = typeText.find_last_not_of(" \t", open == 0 ? std::string::npos : open - 1);
    *name = open == 0 || end == std::string::npos ? std::string() : typeText.substr(0, end + 1);
    return true;
}

bool MirrorCutToKind(std::string* path, uint32_t kind) {
    if (!path) return false;
    std::string at = *path;
    while (!at.empty()) {
        // The path itself is tested first, then each parent: "/m/a/b", "/m/a", "/m". The root is
        // never tested.
        if (MirrorIsFolder(at) && MirrorGetProp(at, kMirrorKind) == kind) {
            *path = at;
            return true;
        }
        const size_t up = at.find_last_of("\\/");
        if (up == std::string::npos || up == 0) break;
        at.resize(up);
    }
    return false;
}

std::string MirrorConnectionPath(const std::string& base, const MirrorConnectionParts& parts) {
    if (base.empty() || parts.connectionName.empty()) return {};
    constexpr uint32_t kCodeOdbc = 14, kCodeGroupware = 18;
    constexpr int32_t kKindListed = 3004;
    // Text without the mark is kept whole; text ending in the mark gives an empty part, which
    // later adds no level.
    const auto after = [](const std::string& text, char mark) {
        const size_t cut = text.find_last_of(mark);
        return cut == std::string::npos ? text : text.substr(cut + 1);
    };
    std::string typeFolder = parts.typeFolder, server = parts.server, connection = parts.connectionName;
    // The special category stands in only for an empty server and is taken whole, without the cut
    // at the backslash.
    if (server.empty()) server = parts.specialCategory;
    else if (parts.typeCode == kCodeOdbc || parts.typeCode == kCodeGroupware) server = after(server, '\\');
    if (parts.typeCode == kCodeGroupware) connection = after(connection, '@');
    // The cuts above need the raw text, so names are made safe only now, before they are joined;
    // `base` is used as given.
    MirrorSafeName(typeFolder);
    MirrorSafeName(server);
    MirrorSafeName(connection);
    std::string path = Join(base, typeFolder);
    const auto add = [&path](const std::string& name) {
        if (!name.empty()) path = Join(path, name);
    };
    // Code 14 with server "H\S" gives type/S when servers are not listed, but type/connection/S
    // for kind 3004 with an unmarked type folder. Code 18 uses the connection alone: "u@h" gives
    // type/h.
    if (parts.connectKind != kKindListed && parts.typeCode != kCodeGroupware) {
        add(server);
        if (parts.typeCode != kCodeOdbc) add(connection);
    } else {
        add(connection);
        if (parts.typeCode != kCodeGroupware && !parts.typeFolderMarked) add(server);
    }
    return path;
}

}  // namespace files
