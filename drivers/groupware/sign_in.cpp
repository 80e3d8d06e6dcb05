// Sign-in and sign-out of local and server databases, the current category
// folder and the catalogue of a database's tables.
#include <unistd.h>

#include <cstring>
#include <string>

#include "LQVR_ids.h"
#include "byte_order.h"
#include "client/client_loader.h"
#include "design_list.h"
#include "desktop_list.h"
#include "type_records.h"
#include "vorlo_driver.h"
#include "vorlo_settings.h"
#include "vorlo_slots.h"
#include "vorlo_utilities.h"

namespace lqvorlo {
namespace {

using namespace vorlo;

constexpr size_t kNameRoom = 100;
// Counts the characters copied, while kNameRoom above also counts the closing NUL; that is why
// DBLogin passes kNameRoom - 1 and NetworkPath passes kFolderRoom as it is.
constexpr size_t kFolderRoom = 99;
constexpr uint16_t kDefaultFormId = 0x8004;

// A text that can't be converted comes back empty, so callers can't tell it from an empty name.
std::string FromClientName(const char* text) {
    std::string out;
    return FromClientText(text, out, 511) ? out : std::string();
}


// The database's network path by the sign-in type; -3001 for an unknown type.
int NetworkPath(VorloConnection& c, const std::string& name, std::string& server, std::string& file,
                std::string& path) {
    // The name is split at the first separator. With '!' as separator, "srv!orders.db" gives
    // server "srv" and database "orders.db"; without one the whole name is the database.
    const size_t mark = name.find(ServerSeparator());
    server.clear();
    if (c.sourceType == kTypeLocal) {
        // A server part in the name is dropped: `server` stays empty, and the path is then built
        // with a null server.
        file = mark == std::string::npos ? name : name.substr(mark + 1);
    } else if (c.sourceType == kTypeServer) {
        if (mark != std::string::npos) server = name.substr(0, mark);
        const std::string database = mark == std::string::npos ? name : name.substr(mark + 1);
        const std::string folder = Globals().currentCategory;
        // The connection keeps its own copy of the folder, because OpenCategory and RefreshPKState
        // may change the global one while the sign-in lasts.
        CopyWithEnd(c.folder, folder.data(), std::min(folder.size(), kFolderRoom));
        file = folder;
        // Folder "sales" and database "orders.db" give "sales\orders.db"; a folder that already
        // ends in a backslash gets no second one, and an empty folder leaves the database name
        // alone.
        if (!file.empty() && file.back() != '\\' && !database.empty()) file += '\\';
        file += database;
        // Without a database the folder alone must not pass as a file; emptied, it ends in
        // kErrNotSupported below.
        if (database.empty()) file.clear();
    } else if (c.sourceType == kTypeDesktop) {
        // The desktop entry's path is already the client's network path.
        const VorloDesktopList* list = Globals().state ? Globals().state->desktopList : nullptr;
        // Here the part before the separator is the one that counts: it is the title looked up in
        // the desktop list.
        const std::string title = mark == std::string::npos ? name : name.substr(0, mark);
        const int found = DesktopFind(list, title);
        if (found < 0) return MapClientStatus(0xFFFF, 0);
        const VorloDesktopEntry* e = DesktopEntryAt(list, static_cast<size_t>(found));
        CopyWithEnd(c.folder, e->title.data(), std::min(e->title.size(), kFolderRoom));
        char splitServer[256] = {}, splitFile[256] = {};
        // The split only supplies server and file for the names DBLogin shows and stores. The
        // database is opened by the entry's path, unchanged.
        ClientEntry<NetPathSplitFn>(kSlotNetPathSplit)(e->path.c_str(), splitServer, splitFile);
        if (!FromClientText(splitServer, server, 255) || !FromClientText(splitFile, file, 255)) return kErrNotFound;
        path = e->path;
        return kOk;
    } else {
        return kErrNotSupported;
    }
    if (file.empty()) return kErrNotSupported;
    std::string clientServer, clientFile;
    if (!ToClientText(server, clientServer, 511) || !ToClientText(file, clientFile, 511)) return kErrNotFound;
    char built[256] = {};
    if (Status s = ClientEntry<NetPathFn>(kSlotNetPath)(clientServer.empty() ? nullptr : clientServer.c_str(),
                                                        clientFile.c_str(), built))
        return MapClientStatus(s, 0);
    path = built;
    return kOk;
}

// The default form's name: the first entry of its "$TITLE"; empty on any failure.
void ReadDefaultFormName(VorloConnection& c) {
    // Emptied first, so that each early return below leaves an empty name.
    c.defaultFormName[0] = 0;
    uint32_t id = 0;
    Handle doc = 0;
    if (ClientEntry<SpecialIdFn>(kSlotSpecialId)(c.database, kDefaultFormId, &id) != 0 || id == 0) return;
    if (ClientEntry<DocOpenFn>(kSlotDocOpen)(c.database, id, 8, &doc) != 0) return;
    char first[101] = {};
    uint16_t length = 0;
    if (ClientEntry<ListFirstEntryFn>(kSlotListFirstEntry)(doc, "$TITLE", 6, 0, first, sizeof first, &length) == 0) {
        // The text is taken by the returned length, capped at 100 to stay inside `first`, and not
        // by a closing NUL.
        const std::string name = FromClientName(std::string(first, std::min<size_t>(length, 100)).c_str());
        CopyWithEnd(c.defaultFormName, name.data(), std::min<size_t>(name.size(), 100));
    }
    ClientEntry<DocCloseFn>(kSlotDocClose)(doc);
}

// The sign-in's time block: the client's daylight flag and zone in fields
// 8 and 9, where a time record carries them.
void ReadTimeZone(uint8_t block[40]) {
    std::memset(block, 0, 40);
    int32_t zone = 0, daylight = 0;
    ClientEntry<TimeZoneFn>(kSlotTimeZone)(&zone, &daylight);
    // Fields are four bytes wide: field 8 starts at byte 32 and field 9 at byte 36, which fills
    // the block's 40 bytes. The other fields stay 0.
    bytes::Put32(block + 32, static_cast<uint32_t>(daylight));
    bytes::Put32(block + 36, static_cast<uint32_t>(zone));
}

// Releases memory only. An open database handle is not closed here, so the caller has to close it
// first.
void FreeConnection(VorloConnection* c) {
    if (!c) return;
    FreeDesignList(c->designList);
    FreeDesignList(c->tempDesignList);
    FreeBlock(c);
}

}  // namespace

// Only the first character of the resource string counts; '!' stands in when the string is empty.
char ServerSeparator() {
    const std::string s = OwnString(IDS_VR_PATH_SEPARATOR, 1);
    return s.empty() ? '!' : s[0];
}

}  // namespace lqvorlo

using namespace lqvorlo;

// Builds the path, opens the database, fills in the connection's time, form and name fields and
// builds the design list last. `*out` is written only on success. For a server sign-in `name` is
// also an output: it receives the full name with server and folder.
VLMR_EXPORT int DBLogin(SlotWord typeCode, SlotWord, SlotWord, char* name, char* display, VorloConnection** out,
                        SlotWord, SlotWord) {
    if (const int r = EnsureClientLibrary(); r != 0) return r;
    if (!name || !out) return kErrBadArgument;
    if (typeCode == kTypeDesktop && !(Globals().state && Globals().state->desktopList)) {
        // No desktop file was read: the client's own message.
        MapClientStatus(42, 0);
        return 42;
    }
    if (typeCode != kTypeLocal && typeCode != kTypeServer && typeCode != kTypeDesktop) return kErrNotSupported;
    auto* c = static_cast<VorloConnection*>(AllocateBlock(sizeof(VorloConnection)));
    if (!c) return kErrNoMemory;
    c->sourceType = static_cast<uint16_t>(typeCode);
    std::string server, file, path;
    int result = kOk;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Runs again on the second attempt because the path depends on the current folder: with
        // folder "old", "old\orders.db" is tried first, then "orders.db". The connection's copy of
        // the folder is renewed with it.
        result = NetworkPath(*c, name, server, file, path);
        if (result != kOk) break;
        Handle db = 0;
        const Status s = ClientEntry<DbOpenFn>(kSlotDbOpen)(path.c_str(), &db);
        if (s == 0) {
            c->database = db;
            break;
        }
        // The two top bits of the status are masked off before the comparison, so a missing file
        // is recognised whether or not they are set.
        if ((s & 0x3FFF) == kStatusNoFile && attempt == 0 && !Globals().currentCategory.empty()) {
            // The folder may be stale: the database alone is tried once more.
            Globals().currentCategory.clear();
            continue;
        }
        result = (s & 0x3FFF) == kStatusNoFile ? kErrNotFound : MapClientStatus(s, 0);
        break;
    }
    // Any failure up to here means that no database is open, so freeing the connection is enough.
    if (result != kOk) {
        FreeConnection(c);
        return result;
    }
    ClientEntry<CurrentTimeFn>(kSlotCurrentTime)(c->loginTime);
    ReadTimeZone(c->timeZone);
    ReadDefaultFormName(*c);
    // The local server's display name may be filled in only now: NetworkPath needed the empty
    // server to build a local path.
    if (typeCode == kTypeLocal || (typeCode == kTypeDesktop && server.empty()))
        server = OwnString(IDS_VR_LOCAL_SERVER, 9);
    if (typeCode == kTypeServer) {
        const std::string full = server + ServerSeparator() + file;
        std::strcpy(name, full.c_str());
    }
    // The file name ends the path at a backslash or colon, and at the system's own "/".
    std::string fileName = FileNameOfPath(file.c_str());
    if (const size_t slash = fileName.rfind('/'); slash != std::string::npos) fileName.erase(0, slash + 1);
    CopyWithEnd(c->serverName, server.data(), std::min<size_t>(server.size(), kNameRoom - 1));
    CopyWithEnd(c->fileName, fileName.data(), std::min<size_t>(fileName.size(), kNameRoom - 1));
    // The shown text uses the whole names, while the connection's copies above are cut to 99
    // characters.
    if (display) {
        const std::string shown = fileName + OwnString(IDS_VR_DATABASE, 1) + server;
        std::strcpy(display, shown.c_str());
    }
    // The database is open by now, so a failure has to close it before the connection holding its
    // handle is freed.
    if (const int r = RebuildDesignList(*c, 0); r != kOk) {
        ClientEntry<DbCloseFn>(kSlotDbClose)(c->database);
        FreeConnection(c);
        return r;
    }
    *out = c;
    return kOk;
}

VLMR_EXPORT int DBLogout(VorloConnection* c) {
    if (!c) return kErrGeneral;
    // With tables still open nothing is released, and the connection stays usable for a later
    // call.
    if (c->openTableCount) return -7020;
    // Collections are closed while the databases are still open.
    if (c->designCollection) ClientEntry<CollectionCloseFn>(kSlotCollectionClose)(c->designCollection);
    if (c->tempDesignCollection) ClientEntry<CollectionCloseFn>(kSlotCollectionClose)(c->tempDesignCollection);
    FreeDesignList(c->designList);
    FreeDesignList(c->tempDesignList);
    if (c->database) ClientEntry<DbCloseFn>(kSlotDbClose)(c->database);
    if (c->tempDatabase) {
        // The temporary database goes with the sign-in, and its private folder with it.
        ClientEntry<DbCloseFn>(kSlotDbClose)(c->tempDatabase);
        ClientEntry<DbDeleteFn>(kSlotDbDelete)(c->tempDatabasePath);
        std::string folder = c->tempDatabasePath;
        // "/tmp/ab/x.db" is cut to "/tmp/ab"; a path without a slash becomes empty and no folder
        // is removed. The database has to be deleted first, since rmdir removes only an empty
        // folder.
        folder.resize(folder.find_last_of('/') == std::string::npos ? 0 : folder.find_last_of('/'));
        if (!folder.empty()) rmdir(folder.c_str());
    }
    FreeBlock(c);
    return kOk;
}

VLMR_EXPORT int GetCategories(SlotWord, SlotWord, SlotWord) { return kErrNotSupported; }

// Gives the entry's title for a desktop sign-in, folder and file name for other connections, and
// the global folder without a connection. As DBLogin fills the fields, the longest text is 99 + 1
// + 99 characters, so `text` needs 200 bytes; `length` leaves out the NUL.
VLMR_EXPORT int GetCurrentCat(VorloConnection* c, uint32_t* length, char* text) {
    std::string result;
    if (c && c->sourceType == kTypeDesktop) {
        result = c->folder;
    } else {
        result = c ? c->folder : Globals().currentCategory;
        if (c && c->fileName[0]) {
            // An empty folder still gets the backslash: "orders.db" is returned as "\orders.db".
            if (result.empty() || result.back() != '\\') result += '\\';
            result += c->fileName;
        }
    }
    if (text) std::strcpy(text, result.c_str());
    if (length) *length = static_cast<uint32_t>(result.size());
    return kOk;
}

// Only server sign-ins use a folder; the local and desktop types are accepted without effect. The
// folder is not checked here: a wrong one shows up in DBLogin, which drops it and tries again. A
// null folder clears the current one.
VLMR_EXPORT int OpenCategory(const uint16_t* typeCode, SlotWord, const char* folder) {
    if (!typeCode) return 1;
    if (*typeCode == kTypeLocal || *typeCode == kTypeDesktop) return kOk;
    if (*typeCode != kTypeServer) return 1;
    const std::string f = folder ? folder : "";
    Globals().currentCategory = f.substr(0, kFolderRoom);
    return kOk;
}

// After this, a server sign-in uses the database name alone until OpenCategory sets a folder
// again.
VLMR_EXPORT int RefreshPKState(SlotWord) {
    Globals().currentCategory.clear();
    return kOk;
}

// Offers the names in the design list's order. A non-zero result of the callback ends the listing
// and is returned to the caller.
VLMR_EXPORT int GetTables(VorloConnection* c, int (*callback)(const char* name, SlotWord value), SlotWord value) {
    if (!c || !c->designList || !callback) return kErrGeneral;
    const bool showHidden = ReadSettingNumber(kSettingShowHiddenViews, 0) != 0;
    const size_t count = DesignCount(c->designList);
    for (size_t i = 0; i < count; ++i) {
        const VorloDesignEntry* e = DesignEntryAt(c->designList, i);
        // Hidden entries are offered only when the setting asks for them, and then only forms and
        // views; other hidden classes stay out.
        const bool offered = !e->hidden || (showHidden && (e->noteClass == kClassForm || e->noteClass == kClassView));
        if (!offered) continue;
        // The name is a temporary cut to 255 characters, so the callback has to copy what it wants
        // to keep.
        if (const int r = callback(e->name.substr(0, 255).c_str(), value)) return r;
    }
    return kOk;
}
