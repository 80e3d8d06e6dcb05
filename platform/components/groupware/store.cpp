/*
 * Keeps notes and their items in an SQLite file. Create lays out a new file and closes it again,
 * so a Store can read or write only after Open, which checks the file before it keeps a
 * connection. Load and Scan rebuild notes row by row through AddItemRow, while Save and Delete
 * change a note and its items inside one transaction. SQLite results become a Status through
 * FromSqlite, and NowStamp gives each saved note its modified stamp.
 */
#include "store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <strings.h>

#include "byte_order.h"
#include "client_entries.h"
#include "value_codec.h"

namespace vorlo {
namespace {

// The value column of vorlo_database has no type because it holds numbers, texts and blobs alike.
// In items, seq keeps the order of a note's items. No foreign key ties items to notes, so code
// that removes a note must remove its items too.
constexpr const char* kSchema =
    "CREATE TABLE vorlo_database(key TEXT PRIMARY KEY, value);"
    "CREATE TABLE notes(id INTEGER PRIMARY KEY, unid BLOB NOT NULL UNIQUE, class INTEGER NOT NULL,"
    " modified INTEGER NOT NULL);"
    "CREATE TABLE items(note INTEGER NOT NULL, seq INTEGER NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL,"
    " flags INTEGER NOT NULL, value BLOB NOT NULL, PRIMARY KEY(note, seq));";

// A prepared statement that finalizes itself.
class Statement {
public:
    // When preparing fails, s_ stays null. SQLite answers binds and steps on a null statement with
    // an error code, so callers that skip ok() still see the failure at Step.
    Statement(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) == SQLITE_OK; }
    ~Statement() { sqlite3_finalize(s_); }
    bool ok() const { return ok_; }
    sqlite3_stmt* get() const { return s_; }
    int Step() const { return sqlite3_step(s_); }

private:
    sqlite3_stmt* s_ = nullptr;
    bool ok_ = false;
};

// The mask cuts an extended result code down to its primary one: 266 (0x10A) becomes 10 and ends
// as kStatusIo. A row, the end of the rows and plain success all become kStatusOk, so callers that
// must tell them apart compare the raw code first. A busy database also ends as kStatusIo.
Status FromSqlite(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_OK: case SQLITE_DONE: case SQLITE_ROW: return kStatusOk;
        case SQLITE_NOMEM: return kStatusNoMemory;
        case SQLITE_NOTADB: return kStatusNotVorlo;
        case SQLITE_CORRUPT: return kStatusDamaged;
        case SQLITE_CANTOPEN: return kStatusNoFile;
        default: return kStatusIo;
    }
}

// The file must be one of ours, of a schema version we read, and whole.
Status CheckStore(sqlite3* db) {
    {
        Statement s(db, "PRAGMA quick_check");
        if (!s.ok()) return FromSqlite(sqlite3_errcode(db));
        const int rc = s.Step();
        // An end without any row would map to kStatusOk, so it is turned into kStatusDamaged here.
        if (rc != SQLITE_ROW) return FromSqlite(rc) ? FromSqlite(rc) : kStatusDamaged;
        const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        if (!answer || std::strcmp(answer, "ok") != 0) return kStatusDamaged;
    }
    Statement v(db, "SELECT value FROM vorlo_database WHERE key = 'schema'");
    if (!v.ok()) return kStatusNotVorlo;
    if (v.Step() != SQLITE_ROW) return kStatusNotVorlo;
    // Only a newer schema is refused; an equal or older number passes.
    if (sqlite3_column_int(v.get(), 0) > kStoreSchemaVersion) return kStatusNewerStore;
    for (const char* table : {"notes", "items"}) {
        Statement t(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        sqlite3_bind_text(t.get(), 1, table, -1, SQLITE_STATIC);
        if (t.Step() != SQLITE_ROW) return kStatusNotVorlo;
    }
    return kStatusOk;
}

// Appends the item of a row whose columns from `at` are name, type, flags
// and value. A list whose lengths run past its bytes is damaged, not a
// shorter list.
Status AddItemRow(sqlite3_stmt* row, int at, StoredNote& note) {
    StoredItem item;
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(row, at));
    item.name = name ? name : "";
    item.type = static_cast<uint16_t>(sqlite3_column_int(row, at + 1));
    item.flags = static_cast<uint16_t>(sqlite3_column_int(row, at + 2));
    const auto* v = static_cast<const uint8_t*>(sqlite3_column_blob(row, at + 3));
    // An empty blob comes back as a null pointer with 0 bytes, which gives an empty value.
    item.value.assign(v, v + sqlite3_column_bytes(row, at + 3));
    // The entries are decoded only to check the list; the item keeps the raw bytes.
    std::vector<std::string_view> entries;
    if (item.type == kTypeTextList && !DecodeTextList(item.value.data(), item.value.size(), entries))
        return kStatusBadValue;
    note.items.push_back(std::move(item));
    return kStatusOk;
}

}  // namespace

void NewUnid(uint8_t unid[16]) {
    // Seeded once, at the first call; two draws of 64 bits then fill the 16 bytes.
    static std::mt19937_64 random{std::random_device{}()};
    bytes::Put64(unid, random());
    bytes::Put64(unid + 8, random());
}

// Gives stamps that strictly rise within this process, even when two calls fall into the same tick
// or the clock is set back: if the last stamp was 100 and the clock says 100 or 90, the result is
// 101. The lock covers the comparison and the update together, so two threads cannot get the same
// stamp.
uint64_t NowStamp() {
    static std::mutex lock;
    static uint64_t last = 0;
    uint8_t stamp[8];
    ClientCurrentTime(stamp);
    uint64_t now = bytes::Get64(stamp);
    std::lock_guard guard(lock);
    if (now <= last) now = last + 1;
    last = now;
    return now;
}

Store::~Store() {
    if (db_) sqlite3_close(db_);
}

Status Store::Exec(const char* sql) const {
    return FromSqlite(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

// Builds the file in one transaction, so the tables and the rows that CheckStore and Title look
// for appear together. The Store itself stays unopened.
Status Store::Create(const std::string& path, uint16_t dbClass) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return kStatusExists;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE,
                             nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, and it has to be closed
        // as well.
        sqlite3_close(db);
        return FromSqlite(rc);
    }
    uint8_t id[8];
    uint8_t unid[16];
    NewUnid(unid);
    // The database id is the first half of a fresh universal id.
    std::memcpy(id, unid, sizeof id);
    rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        Statement s(db, "INSERT INTO vorlo_database(key, value) VALUES ('schema', ?), ('class', ?), ('dbid', ?),"
                        " ('title', '')");
        sqlite3_bind_int(s.get(), 1, kStoreSchemaVersion);
        sqlite3_bind_int(s.get(), 2, dbClass);
        sqlite3_bind_blob(s.get(), 3, id, sizeof id, SQLITE_TRANSIENT);
        rc = s.Step();
        // Step reports success as SQLITE_DONE, while the tests below expect SQLITE_OK.
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Without removing the half-made file, a second try would stop at kStatusExists.
    if (rc != SQLITE_OK) {
        ::unlink(path.c_str());
        return FromSqlite(rc);
    }
    return kStatusOk;
}

// Expects a Store that has no connection yet. db_ and path_ are set for use only when every check
// has passed; after a failure db_ is null.
Status Store::Open(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kStatusNoFile;
    sqlite3* check = nullptr;
    // The check runs on a read-only connection of its own, so a file that is refused is not opened
    // for writing.
    int rc = sqlite3_open_v2(path.c_str(), &check, SQLITE_OPEN_READONLY, nullptr);
    Status s = rc == SQLITE_OK ? CheckStore(check) : FromSqlite(rc);
    sqlite3_close(check);
    if (s) return s;
    rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        return FromSqlite(rc);
    }
    // Waits up to 2000 ms for another connection's lock before a call fails as busy.
    sqlite3_busy_timeout(db_, 2000);
    path_ = path;
    return kStatusOk;
}

// Combines two counters: data_version changes when another connection commits, and the total
// counts the rows this connection changed. Version 2 with 5 own changes gives (2 << 32) ^ 5 =
// 8589934597. Compare the results only for equality and only from the same open Store, as both
// counters belong to its connection.
uint64_t Store::ChangeStamp() const {
    Statement v(db_, "PRAGMA data_version");
    const uint64_t version = v.Step() == SQLITE_ROW ? static_cast<uint64_t>(sqlite3_column_int64(v.get(), 0)) : 0;
    return (version << 32) ^ static_cast<uint64_t>(sqlite3_total_changes64(db_));
}

Status Store::Title(std::string& title) const {
    Statement s(db_, "SELECT value FROM vorlo_database WHERE key = 'title'");
    // Create writes this row, so its absence means damage, while an empty title is valid.
    if (!s.ok() || s.Step() != SQLITE_ROW) return kStatusDamaged;
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    title = t ? t : "";
    return kStatusOk;
}

Status Store::SetTitle(const std::string& title) {
    // An UPDATE adds no row; it relies on the one Create wrote.
    Statement s(db_, "UPDATE vorlo_database SET value = ? WHERE key = 'title'");
    sqlite3_bind_text(s.get(), 1, title.c_str(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
    return FromSqlite(s.Step());
}

Status Store::DatabaseId(uint8_t id[8]) const {
    Statement s(db_, "SELECT value FROM vorlo_database WHERE key = 'dbid'");
    // The length is checked because exactly 8 bytes are copied into the caller's array.
    if (!s.ok() || s.Step() != SQLITE_ROW || sqlite3_column_bytes(s.get(), 0) != 8) return kStatusDamaged;
    std::memcpy(id, sqlite3_column_blob(s.get(), 0), 8);
    return kStatusOk;
}

Status Store::SetDatabaseId(const uint8_t id[8]) {
    Statement s(db_, "UPDATE vorlo_database SET value = ? WHERE key = 'dbid'");
    sqlite3_bind_blob(s.get(), 1, id, 8, SQLITE_TRANSIENT);
    return FromSqlite(s.Step());
}

// Copies all settings but those that belong to the target itself: its title, id, schema version
// and note id counter. The class is copied too. Keys that only the target has are kept, and after
// a failure the keys already written stay.
Status Store::CopySettingsFrom(const Store& other) {
    Statement read(other.db_, "SELECT key, value FROM vorlo_database"
                              " WHERE key NOT IN ('title', 'dbid', 'schema', 'last_note_id')");
    if (!read.ok()) return kStatusDamaged;
    int rc;
    while ((rc = read.Step()) == SQLITE_ROW) {
        Statement write(db_, "INSERT OR REPLACE INTO vorlo_database(key, value) VALUES (?, ?)");
        // Binding the value as read keeps its type, be it number, text or blob.
        sqlite3_bind_value(write.get(), 1, sqlite3_column_value(read.get(), 0));
        sqlite3_bind_value(write.get(), 2, sqlite3_column_value(read.get(), 1));
        if (Status st = FromSqlite(write.Step())) return st;
    }
    return rc == SQLITE_DONE ? kStatusOk : kStatusDamaged;
}

Status Store::SetSetting(const std::string& key, int64_t value) {
    Statement s(db_, "INSERT OR REPLACE INTO vorlo_database(key, value) VALUES (?, ?)");
    sqlite3_bind_text(s.get(), 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s.get(), 2, value);
    return FromSqlite(s.Step());
}

Status Store::Load(uint32_t id, StoredNote& note) const {
    Statement n(db_, "SELECT unid, class, modified FROM notes WHERE id = ?");
    sqlite3_bind_int64(n.get(), 1, id);
    const int rc = n.Step();
    if (rc == SQLITE_DONE) return kStatusNotFound;
    if (rc != SQLITE_ROW) return FromSqlite(rc);
    if (sqlite3_column_bytes(n.get(), 0) != 16) return kStatusDamaged;
    // The caller's note is cleared only once the header row has proved good, so kStatusNotFound
    // leaves it as it was.
    note = StoredNote{};
    note.id = id;
    std::memcpy(note.unid, sqlite3_column_blob(n.get(), 0), 16);
    note.noteClass = static_cast<uint16_t>(sqlite3_column_int(n.get(), 1));
    note.modified = static_cast<uint64_t>(sqlite3_column_int64(n.get(), 2));
    Statement i(db_, "SELECT name, type, flags, value FROM items WHERE note = ? ORDER BY seq");
    sqlite3_bind_int64(i.get(), 1, id);
    int step;
    while ((step = i.Step()) == SQLITE_ROW)
        if (Status s = AddItemRow(i.get(), 0, note)) return s;
    // The loop ends with SQLITE_DONE after the last item, which maps to kStatusOk.
    return FromSqlite(step);
}

// Reads the notes of a class with their items in one query instead of one Load per note. The order
// by note id keeps a note's rows together, so a note is complete when the id changes: for rows of
// notes 4, 4 and 7, note 4 is visited on reaching 7, and note 7 after the loop. A nonzero status
// from visit ends the scan and is returned. The visitor may change or empty the note, since it is
// rebuilt afterwards.
Status Store::Scan(uint16_t noteClass, const std::function<Status(StoredNote&)>& visit) const {
    Statement s(db_,
                "SELECT n.id, n.unid, n.modified, i.name, i.type, i.flags, i.value FROM notes n"
                " LEFT JOIN items i ON i.note = n.id WHERE n.class = ? ORDER BY n.id, i.seq");
    sqlite3_bind_int(s.get(), 1, noteClass);
    StoredNote note;
    bool open = false;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        const auto id = static_cast<uint32_t>(sqlite3_column_int64(s.get(), 0));
        if (!open || note.id != id) {
            if (open)
                if (Status r = visit(note)) return r;
            if (sqlite3_column_bytes(s.get(), 1) != 16) return kStatusDamaged;
            note = StoredNote{};
            note.id = id;
            note.noteClass = noteClass;
            std::memcpy(note.unid, sqlite3_column_blob(s.get(), 1), 16);
            note.modified = static_cast<uint64_t>(sqlite3_column_int64(s.get(), 2));
            open = true;
        }
        // The LEFT JOIN gives a note without items one row of nulls; it is still visited, with an
        // empty item list.
        if (sqlite3_column_type(s.get(), 3) != SQLITE_NULL)
            if (Status r = AddItemRow(s.get(), 3, note)) return r;
    }
    if (rc != SQLITE_DONE) return FromSqlite(rc);
    return open ? visit(note) : kStatusOk;
}

Status Store::LoadByUnid(const uint8_t unid[16], StoredNote& note) const {
    Statement n(db_, "SELECT id FROM notes WHERE unid = ?");
    sqlite3_bind_blob(n.get(), 1, unid, 16, SQLITE_TRANSIENT);
    const int rc = n.Step();
    if (rc == SQLITE_DONE) return kStatusNotFound;
    if (rc != SQLITE_ROW) return FromSqlite(rc);
    return Load(static_cast<uint32_t>(sqlite3_column_int64(n.get(), 0)), note);
}

// Writes the whole note, replacing what was stored under its id; an id of 0 asks for a new one.
// The write lock is taken at the start, so no other connection can be given the same id between
// reading the counter and storing it.
Status Store::Save(StoredNote& note) {
    if (Status s = Exec("BEGIN IMMEDIATE")) return s;
    auto fail = [&](int rc) {
        Exec("ROLLBACK");
        // A code that maps to kStatusOk still has to come back as a failure here, hence kStatusIo.
        return FromSqlite(rc) ? FromSqlite(rc) : kStatusIo;
    };
    note.modified = NowStamp();
    if (!note.id) {
        // A new note never takes the id of a deleted one: the highest id
        // ever given is kept beside the notes.
        Statement last(db_,
                       "SELECT max(coalesce((SELECT value FROM vorlo_database WHERE key = 'last_note_id'), 0),"
                       " coalesce((SELECT max(id) FROM notes), 0))");
        if (last.Step() != SQLITE_ROW) return fail(SQLITE_ERROR);
        // With a stored counter of 12 and a highest note id of 9, the new id is 13.
        note.id = static_cast<uint32_t>(sqlite3_column_int64(last.get(), 0) + 1);
        Statement keep(db_, "INSERT OR REPLACE INTO vorlo_database(key, value) VALUES ('last_note_id', ?)");
        sqlite3_bind_int64(keep.get(), 1, note.id);
        if (const int rc = keep.Step(); rc != SQLITE_DONE) return fail(rc);
    }
    {
        Statement n(db_, "INSERT OR REPLACE INTO notes(id, unid, class, modified) VALUES (?4, ?1, ?2, ?3)");
        sqlite3_bind_blob(n.get(), 1, note.unid, 16, SQLITE_TRANSIENT);
        sqlite3_bind_int(n.get(), 2, note.noteClass);
        sqlite3_bind_int64(n.get(), 3, static_cast<sqlite3_int64>(note.modified));
        sqlite3_bind_int64(n.get(), 4, note.id);
        const int rc = n.Step();
        if (rc != SQLITE_DONE) return fail(rc);
    }
    {
        // All old items go first, so those dropped from the note vanish and seq can start at 0
        // again.
        Statement d(db_, "DELETE FROM items WHERE note = ?");
        sqlite3_bind_int64(d.get(), 1, note.id);
        if (const int rc = d.Step(); rc != SQLITE_DONE) return fail(rc);
    }
    Statement ins(db_, "INSERT INTO items(note, seq, name, type, flags, value) VALUES (?, ?, ?, ?, ?, ?)");
    int seq = 0;
    for (const StoredItem& item : note.items) {
        // A statement that has been stepped takes new bindings only after a reset.
        sqlite3_reset(ins.get());
        sqlite3_bind_int64(ins.get(), 1, note.id);
        sqlite3_bind_int(ins.get(), 2, seq++);
        sqlite3_bind_text(ins.get(), 3, item.name.c_str(), static_cast<int>(item.name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(ins.get(), 4, item.type);
        sqlite3_bind_int(ins.get(), 5, item.flags);
        // An empty value is an empty blob, never NULL.
        static const uint8_t kEmpty = 0;
        // A null pointer would bind NULL whatever the length, and the NOT NULL column would refuse
        // it.
        sqlite3_bind_blob(ins.get(), 6, item.value.empty() ? &kEmpty : item.value.data(),
                          static_cast<int>(item.value.size()), SQLITE_TRANSIENT);
        if (const int rc = ins.Step(); rc != SQLITE_DONE) return fail(rc);
    }
    return Exec("COMMIT");
}

Status Store::Delete(uint32_t id) {
    if (Status s = Exec("BEGIN IMMEDIATE")) return s;
    Statement n(db_, "DELETE FROM notes WHERE id = ?");
    sqlite3_bind_int64(n.get(), 1, id);
    // Deleting an id that does not exist also ends with SQLITE_DONE; only the change count shows
    // that nothing was there.
    if (n.Step() != SQLITE_DONE || sqlite3_changes(db_) == 0) {
        Exec("ROLLBACK");
        return kStatusNotFound;
    }
    Statement i(db_, "DELETE FROM items WHERE note = ?");
    sqlite3_bind_int64(i.get(), 1, id);
    i.Step();
    return Exec("COMMIT");
}

// Appends to ids without clearing it, in rising id order.
Status Store::List(uint16_t noteClass, std::vector<uint32_t>& ids) const {
    Statement s(db_, "SELECT id FROM notes WHERE class = ? ORDER BY id");
    sqlite3_bind_int(s.get(), 1, noteClass);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) ids.push_back(static_cast<uint32_t>(sqlite3_column_int64(s.get(), 0)));
    return FromSqlite(rc);
}

// Returns the lowest id whose title fits, ignoring case; id is left alone when none does.
Status Store::FindByTitle(uint16_t noteClass, const std::string& title, uint32_t& id) const {
    Statement s(db_, "SELECT n.id, i.value FROM notes n JOIN items i ON i.note = n.id"
                     " WHERE n.class = ? AND i.name = '$TITLE' AND i.type = 1280 ORDER BY n.id");
    sqlite3_bind_int(s.get(), 1, noteClass);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        const auto* v = static_cast<const char*>(sqlite3_column_blob(s.get(), 1));
        const std::string t(v ? v : "", static_cast<size_t>(sqlite3_column_bytes(s.get(), 1)));
        // The lengths are compared first, as strncasecmp over the stored length alone would take
        // "Inbox" for "Inbox2".
        if (t.size() == title.size() && strncasecmp(t.c_str(), title.c_str(), t.size()) == 0) {
            id = static_cast<uint32_t>(sqlite3_column_int64(s.get(), 0));
            return kStatusOk;
        }
    }
    return rc == SQLITE_DONE ? kStatusNotFound : FromSqlite(rc);
}

}  // namespace vorlo
