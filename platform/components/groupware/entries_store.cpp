// Databases, documents and design notes.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "byte_order.h"
#include "client_entries.h"
#include "client_state.h"

namespace vorlo {
namespace {

// Opens, creates, copies and deletes databases, and loads, edits and saves their notes as open
// documents. Handles lead into tables of the shared client state. A document holds its own copy of
// a note plus its database's handle, so edits reach the store only through a save, which needs
// that database still open. A database handle may instead stand for a folder, which has no open
// store, and several calls refuse it. The lookup helpers take no lock, so their callers must hold
// the client lock.
OpenDocument* FindDocument(Handle h) {
    auto& m = Client().documents;
    auto it = m.find(h);
    return it == m.end() ? nullptr : it->second.get();
}

Handle NewDocument(Handle database, StoredNote note) {
    ClientState& c = Client();
    // Databases, documents and computes draw from the same counter, so a document handle passed
    // where a database is expected does not match another object by chance.
    const Handle h = c.nextHandle++;
    auto doc = std::make_unique<OpenDocument>();
    doc->database = database;
    doc->note = std::move(note);
    // A stored document with sealed items opens sealed.
    for (const StoredItem& item : doc->note.items) doc->sealed |= (item.flags & kItemSealed) != 0;
    // The table owns the document through a pointer, so its address stays the same when other
    // documents are opened or closed.
    c.documents[h] = std::move(doc);
    return h;
}

std::string OwnPathWithId(const OpenDatabase& db, const uint8_t id[8]) {
    uint8_t own[8] = {};
    // An unreadable identity counts as no match, and the empty string tells the caller that
    // nothing was found.
    if (db.store.DatabaseId(own) != kStatusOk || std::memcmp(own, id, 8) != 0) return {};
    return db.store.path();
}

// The first database below the folder (in name order, subfolders included)
// with the identity, as the client writes a path below a server's folder.
std::string FolderDatabaseWithId(const std::string& folder, const uint8_t id[8]) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    // Files are gathered first and opened only after sorting, so when two databases share an
    // identity the result does not depend on directory order.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec) && strcasecmp(it->path().extension().c_str(), ".vkb") == 0)
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        Store store;
        uint8_t own[8] = {};
        // A file that does not open or has no readable identity is passed over, so one bad file
        // does not end the search.
        if (store.Open(file.string()) != kStatusOk || store.DatabaseId(own) != kStatusOk ||
            std::memcmp(own, id, 8) != 0)
            continue;
        std::string relative = std::filesystem::relative(file, folder, ec).string();
        // A file "sales/east.vkb" below the folder is returned as "sales\east.vkb".
        std::replace(relative.begin(), relative.end(), '/', '\\');
        return relative;
    }
    return {};
}

}  // namespace

// Gives the other entry files access to the lookup. The result is null for an unknown handle and
// stays valid until the document is closed, so it must not be kept after the lock is released.
OpenDocument* DocumentOf(Handle h) { return FindDocument(h); }

Status ClientDbOpen(const char* path, Handle* database) {
    if (!path || !database) return kStatusBadHandle;
    ClientState& c = Client();
    std::lock_guard guard(c.lock);
    if (!c.started) return kStatusNotStarted;
    Status s;
    const std::string file = ResolveDatabasePath(path, s);
    if (s) return s;
    // The entry joins the table only once the store or folder is ready, so a failed open leaves no
    // handle behind.
    auto db = std::make_unique<OpenDatabase>();
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec))
        db->folder = file;  // a folder of a server: only searched for its databases and folders
    else if ((s = db->store.Open(file)))
        return s;
    const Handle h = c.nextHandle++;
    c.databases[h] = std::move(db);
    *database = h;
    return kStatusOk;
}

// Documents opened from the database stay in their own table and must still be closed one by one.
Status ClientDbClose(Handle database) {
    ClientState& c = Client();
    std::lock_guard guard(c.lock);
    return c.databases.erase(database) ? kStatusOk : kStatusBadHandle;
}

Status ClientDbCreate(const char* path, uint16_t dbClass, uint16_t) {
    if (!path) return kStatusBadHandle;
    ClientState& c = Client();
    std::lock_guard guard(c.lock);
    if (!c.started) return kStatusNotStarted;
    Status s;
    const std::string file = ResolveDatabasePath(path, s);
    if (s) return s;
    std::error_code ec;
    // The error is not examined here: if the parent folder could not be made, creating the file
    // reports the failure.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    return Store::Create(file, dbClass);
}

Status ClientDbDelete(const char* path) {
    if (!path) return kStatusBadHandle;
    Status s;
    const std::string file = ResolveDatabasePath(path, s);
    if (s) return s;
    Store probe;
    // Only a database of ours is deleted.
    if ((s = probe.Open(file))) return s;
    return ::unlink(file.c_str()) == 0 ? kStatusOk : kStatusIo;
}

Status ClientDbCreateWithOptions(const char*, const char* server, uint16_t options, uint16_t, const char* path,
                                 uint32_t, const uint8_t*) {
    if (!path || !*path) return kStatusBadHandle;
    // A server and a path are joined with "!!": "hub" and "a.vkb" give "hub!!a.vkb". Without a
    // server the path is used alone.
    const std::string where = server && *server ? std::string(server) + "!!" + path : std::string(path);
    if (Status s = ClientDbCreate(where.c_str(), kClassDocument, 0)) return s;
    Status s;
    const std::string file = ResolveDatabasePath(where, s);
    if (s) return s;
    // Creation leaves no open store behind, so the new file is opened again to write the options.
    // If that fails the database still exists, without the setting.
    Store store;
    if ((s = store.Open(file))) return s;
    return store.SetSetting("options", options);
}

Status ClientDbNewUnid(Handle database, uint8_t unid[16]) {
    std::lock_guard guard(Client().lock);
    if (!FindDatabase(database) || !unid) return kStatusBadHandle;
    NewUnid(unid);
    return kStatusOk;
}

Status ClientDbSetTitle(Handle database, const char* title) {
    std::lock_guard guard(Client().lock);
    OpenDatabase* db = FindDatabase(database);
    if (!db || !title) return kStatusBadHandle;
    return db->store.SetTitle(title);
}

// Copies the notes of the classes in `classMask` that changed at or after `since`. Notes saved
// before an error stay in the destination.
Status ClientDbCopyDesign(Handle source, Handle destination, const uint8_t since[8], uint16_t classMask) {
    if (!since) return kStatusBadHandle;
    std::lock_guard guard(Client().lock);
    OpenDatabase* from = FindDatabase(source);
    OpenDatabase* to = FindDatabase(destination);
    if (!from || !to || !from->folder.empty() || !to->folder.empty()) return kStatusBadHandle;
    static const uint8_t kEarliest[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Eight 0xFF bytes mean no time limit. Read as a number they would be the largest stamp and
    // let almost nothing through, hence the separate test.
    const bool all = std::memcmp(since, kEarliest, 8) == 0;
    uint64_t after = 0;
    std::memcpy(&after, since, 8);
    // Each class bit gets its own scan, so a mask of 0x0005 scans 0x0001 and then 0x0004. The
    // counter must be wider than 16 bits: past 0x8000 a 16-bit value would wrap to 0 and the loop
    // would never end.
    for (uint32_t bit = 1; bit <= 0x8000; bit <<= 1) {
        if (!(classMask & bit)) continue;
        // The notes are collected before the first save, so nothing is written while the source is
        // being scanned, even when both handles name one database.
        std::vector<StoredNote> copies;
        if (Status s = from->store.Scan(static_cast<uint16_t>(bit), [&](StoredNote& note) -> Status {
                if (all || note.modified >= after) copies.push_back(std::move(note));
                return kStatusOk;
            }))
            return s;
        for (StoredNote& note : copies) {
            note.id = 0;  // a new note of the destination
            if (Status s = to->store.Save(note)) return s;
        }
    }
    return kStatusOk;
}

Status ClientDbFindById(Handle database, const uint8_t id[8], char* path, uint16_t size) {
    std::lock_guard guard(Client().lock);
    OpenDatabase* db = FindDatabase(database);
    if (!db || !id || !path || size == 0) return kStatusBadHandle;
    // The two cases give different paths: an open database returns its store's own path, a folder
    // the path relative to itself.
    const std::string found = db->folder.empty() ? OwnPathWithId(*db, id) : FolderDatabaseWithId(db->folder, id);
    if (found.empty()) return kStatusNotFound;
    // The terminator is copied too, so a path of 20 characters needs a size of 21.
    if (found.size() >= size) return kStatusBufferSmall;
    std::memcpy(path, found.c_str(), found.size() + 1);
    return kStatusOk;
}

Status ClientDbId(Handle database, uint8_t id[8]) {
    std::lock_guard guard(Client().lock);
    OpenDatabase* db = FindDatabase(database);
    if (!db || !id) return kStatusBadHandle;
    return db->store.DatabaseId(id);
}

Status ClientDbSetId(Handle database, const uint8_t id[8]) {
    std::lock_guard guard(Client().lock);
    OpenDatabase* db = FindDatabase(database);
    if (!db || !id || !db->folder.empty()) return kStatusBadHandle;
    return db->store.SetDatabaseId(id);
}

Status ClientDbTitleBlock(Handle database, char block[128]) {
    std::lock_guard guard(Client().lock);
    OpenDatabase* db = FindDatabase(database);
    if (!db || !block || !db->folder.empty()) return kStatusBadHandle;
    std::string title;
    if (Status s = db->store.Title(title)) return s;
    std::memset(block, 0, 128);
    // At most 127 bytes are copied into the cleared block, so the last byte stays 0 and a longer
    // title is cut.
    std::memcpy(block, title.data(), std::min<size_t>(title.size(), 127));
    return kStatusOk;
}

Status ClientDbCopySettings(Handle source, Handle destination) {
    std::lock_guard guard(Client().lock);
    OpenDatabase* from = FindDatabase(source);
    OpenDatabase* to = FindDatabase(destination);
    if (!from || !to || !from->folder.empty() || !to->folder.empty()) return kStatusBadHandle;
    return to->store.CopySettingsFrom(from->store);
}

Status ClientSpecialId(Handle database, uint16_t which, uint32_t* noteId) {
    std::lock_guard guard(Client().lock);
    OpenDatabase* db = FindDatabase(database);
    if (!db || !noteId) return kStatusBadHandle;
    std::vector<uint32_t> ids;
    const uint16_t cls = which == kSpecialDefaultForm ? kClassForm
                         : which == kSpecialDefaultView ? kClassView
                         : which == kSpecialIconNote ? kClassDesign
                                                     : 0;
    // An unknown `which` maps to class 0 and is reported as not found, the same as a database
    // without such a note.
    if (!cls) return kStatusNotFound;
    if (Status s = db->store.List(cls, ids)) return s;
    if (ids.empty()) return kStatusNotFound;
    *noteId = ids.front();
    return kStatusOk;
}

// Reads part of a note as raw bytes: the "$Object" item's value if there is one, otherwise a
// header built here from the note's fields.
Status ClientDesignHeader(Handle database, uint32_t noteId, uint32_t offset, void* buffer, uint32_t size) {
    std::lock_guard guard(Client().lock);
    OpenDatabase* db = FindDatabase(database);
    if (!db || !buffer) return kStatusBadHandle;
    StoredNote note;
    if (Status s = db->store.Load(noteId, note)) return s;
    // A note holding an object (the desktop's, say) is read from its bytes.
    for (const StoredItem& item : note.items)
        if (item.name == "$Object") {
            // The offset is tested first so that the subtraction cannot wrap. For a 100-byte
            // object, offset 90 with size 10 is accepted and size 11 is refused.
            if (offset > item.value.size() || size > item.value.size() - offset) return kStatusBadValue;
            std::memcpy(buffer, item.value.data() + offset, size);
            return kStatusOk;
        }
    // The class is at 0, the id at 4, the unid at 8, the modified time at 24 and the title from
    // 32. At most 29 title bytes are copied, so the last byte, 61, stays 0 and ends the text.
    uint8_t header[62] = {};
    bytes::Put16(header, note.noteClass);
    bytes::Put32(header + 4, note.id);
    std::memcpy(header + 8, note.unid, 16);
    bytes::Put64(header + 24, note.modified);
    for (const StoredItem& item : note.items)
        if (item.name == "$TITLE" && item.type == kTypeText)
            std::memcpy(header + 32, item.value.data(), std::min<size_t>(item.value.size(), 29));
    if (offset >= sizeof header) return kStatusBadValue;
    // Unlike an object, the header may be read past its end, and the rest is zero. Offset 32 with
    // size 64 copies 30 bytes and leaves 34 zeros.
    std::memset(buffer, 0, size);
    std::memcpy(buffer, header + offset, std::min<size_t>(size, sizeof header - offset));
    return kStatusOk;
}

Status ClientDocOpen(Handle database, uint32_t noteId, uint16_t, Handle* document) {
    std::lock_guard guard(Client().lock);
    OpenDatabase* db = FindDatabase(database);
    if (!db || !document) return kStatusBadHandle;
    StoredNote note;
    if (Status s = db->store.Load(noteId, note)) return s;
    *document = NewDocument(database, std::move(note));
    return kStatusOk;
}

Status ClientDocOpenByUnid(Handle database, const uint8_t unid[16], uint16_t, Handle* document) {
    std::lock_guard guard(Client().lock);
    OpenDatabase* db = FindDatabase(database);
    if (!db || !document || !unid) return kStatusBadHandle;
    StoredNote note;
    if (Status s = db->store.LoadByUnid(unid, note)) return s;
    *document = NewDocument(database, std::move(note));
    return kStatusOk;
}

// Makes the note in memory with a fresh unid; nothing is written to the database until the
// document is saved.
Status ClientDocCreate(Handle database, Handle* document) {
    std::lock_guard guard(Client().lock);
    if (!FindDatabase(database) || !document) return kStatusBadHandle;
    StoredNote note;
    NewUnid(note.unid);
    *document = NewDocument(database, std::move(note));
    return kStatusOk;
}

Status ClientDocDuplicate(Handle document, Handle* copy) {
    std::lock_guard guard(Client().lock);
    OpenDocument* doc = FindDocument(document);
    if (!doc || !copy) return kStatusBadHandle;
    // The copy keeps the id and unid of the original, along with any edits not yet saved.
    StoredNote note = doc->note;
    const bool sealed = doc->sealed;
    const Handle database = doc->database;
    *copy = NewDocument(database, std::move(note));
    // NewDocument derives the sealed state from the item flags alone. The original's current state
    // is put back here, or a copy of an unsealed document would come out sealed again.
    if (OpenDocument* made = FindDocument(*copy)) made->sealed = sealed;
    return kStatusOk;
}

Status ClientDocClose(Handle document) {
    ClientState& c = Client();
    std::lock_guard guard(c.lock);
    OpenDocument* doc = FindDocument(document);
    if (!doc) return kStatusBadHandle;
    // The value blocks are freed while the document still lists them, so value handles obtained
    // from its items end with the document.
    ReleaseValueBlocks(*doc);
    c.documents.erase(document);
    return kStatusOk;
}

Status ClientDocSave(Handle document, uint16_t) {
    std::lock_guard guard(Client().lock);
    OpenDocument* doc = FindDocument(document);
    // The database is looked up again by handle at each save, so a document whose database has
    // been closed gets a bad-handle status.
    OpenDatabase* db = doc ? FindDatabase(doc->database) : nullptr;
    if (!db) return kStatusBadHandle;
    return db->store.Save(doc->note);
}

Status ClientDocDelete(Handle database, uint32_t noteId, uint16_t) {
    std::lock_guard guard(Client().lock);
    OpenDatabase* db = FindDatabase(database);
    if (!db) return kStatusBadHandle;
    return db->store.Delete(noteId);
}

// `which` sets how much is written, and the caller's buffer must fit it: 16 bytes for the unid, 8
// for the modified time, or the size of a handle, an id or a class.
Status ClientDocGetHeader(Handle document, uint16_t which, void* value) {
    std::lock_guard guard(Client().lock);
    OpenDocument* doc = FindDocument(document);
    if (!doc || !value) return kStatusBadHandle;
    switch (which) {
        case kHeaderDatabase: std::memcpy(value, &doc->database, sizeof(Handle)); return kStatusOk;
        case kHeaderId: std::memcpy(value, &doc->note.id, sizeof(uint32_t)); return kStatusOk;
        case kHeaderUnid: std::memcpy(value, doc->note.unid, 16); return kStatusOk;
        case kHeaderClass: std::memcpy(value, &doc->note.noteClass, sizeof(uint16_t)); return kStatusOk;
        // The time is written in the fixed byte order of the codec, while the other numbers are
        // copied as they lie in memory.
        case kHeaderModified: bytes::Put64(static_cast<uint8_t*>(value), doc->note.modified); return kStatusOk;
        default: return kStatusBadValue;
    }
}

// Changes the open copy only, so a save is needed to store it. The modified time cannot be set and
// falls to the default case.
Status ClientDocSetHeader(Handle document, uint16_t which, const void* value) {
    std::lock_guard guard(Client().lock);
    OpenDocument* doc = FindDocument(document);
    if (!doc || !value) return kStatusBadHandle;
    switch (which) {
        case kHeaderUnid: std::memcpy(doc->note.unid, value, 16); return kStatusOk;
        case kHeaderClass: std::memcpy(&doc->note.noteClass, value, sizeof(uint16_t)); return kStatusOk;
        case kHeaderId: std::memcpy(&doc->note.id, value, sizeof(uint32_t)); return kStatusOk;
        case kHeaderDatabase: {
            Handle database = 0;
            std::memcpy(&database, value, sizeof(Handle));
            // The target must be an open database and not a folder, because a later save needs its
            // store.
            if (!FindDatabase(database) || !FindDatabase(database)->folder.empty()) return kStatusBadHandle;
            doc->database = database;
            // The old id belongs to the previous database. Clearing it makes the next save treat
            // the note as new, where a kept id could point at an unrelated note.
            doc->note.id = 0;
            return kStatusOk;
        }
        default: return kStatusBadValue;
    }
}

}  // namespace vorlo
