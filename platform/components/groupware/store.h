// One groupware database kept as one SQLite file: notes (documents and
// design notes) with their 32-bit and 16-byte ids, and their items.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/vorlo_client.h"

namespace vorlo {

inline constexpr int kStoreSchemaVersion = 1;

struct StoredItem {
    std::string name;
    uint16_t type = 0;
    uint16_t flags = 0;
    std::vector<uint8_t> value;  // without the type word
};

struct StoredNote {
    uint32_t id = 0;
    uint8_t unid[16] = {};
    uint16_t noteClass = kClassDocument;
    uint64_t modified = 0;
    std::vector<StoredItem> items;
};

class Store {
public:
    Store() = default;
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Makes a new database file; kStatusExists when the path is taken.
    static Status Create(const std::string& path, uint16_t dbClass);
    // Checks the file read-only before opening it for writing, so a damaged
    // or foreign file is never changed.
    Status Open(const std::string& path);

    // Changes whenever the file was written, by this store or another one.
    uint64_t ChangeStamp() const;

    Status Title(std::string& title) const;
    Status SetTitle(const std::string& title);
    Status DatabaseId(uint8_t id[8]) const;
    Status SetDatabaseId(const uint8_t id[8]);
    // Takes over the other store's own settings (its "vorlo_database" rows)
    // except its title, identity, schema and note counter.
    Status CopySettingsFrom(const Store& other);
    // Keeps a creation setting in "vorlo_database".
    Status SetSetting(const std::string& key, int64_t value);
    const std::string& path() const { return path_; }

    Status Load(uint32_t id, StoredNote& note) const;
    Status LoadByUnid(const uint8_t unid[16], StoredNote& note) const;
    // Writes the note with all its items; a note without an id gets one.
    Status Save(StoredNote& note);
    Status Delete(uint32_t id);
    // Notes of a class, in id order.
    Status List(uint16_t noteClass, std::vector<uint32_t>& ids) const;
    // Every note of a class with its items, in id order, in one pass; the
    // visitor's first nonzero status ends the scan.
    Status Scan(uint16_t noteClass, const std::function<Status(StoredNote&)>& visit) const;
    // The first note of a class whose $TITLE is the given text (any case).
    Status FindByTitle(uint16_t noteClass, const std::string& title, uint32_t& id) const;

private:
    Status Exec(const char* sql) const;
    sqlite3* db_ = nullptr;
    std::string path_;
};

// A fresh universal id.
void NewUnid(uint8_t unid[16]);
// The current time as the client's 8-byte stamp, read as a little-endian
// number; never the same twice and never below one given before, so that a
// note written in the hundredth a search began is found by the next search
// "since" it.
uint64_t NowStamp();

}  // namespace vorlo
