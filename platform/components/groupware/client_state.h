// The client's process-wide state: whether it was started, the open
// databases and documents by their 32-bit handles, and its own settings file
// (NVORLO.INI in the settings folder: [Client] DataFolder and UserName,
// [Servers] name=folder, [Environment] name=value).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "collection.h"
#include "formula_eval.h"
#include "store.h"

namespace vorlo {

struct OpenDatabase {
    Store store;
    std::string folder;  // set instead of the store when a server folder was opened
};

struct OpenDocument {
    Handle database = 0;
    StoredNote note;
    bool sealed = false;  // sealed items are hidden until unsealed
    std::map<uint32_t, Handle> valueBlocks;  // item number -> memory block handed out
};

struct OpenCollection {
    Handle viewDatabase = 0;
    Handle database = 0;
    uint32_t viewId = 0;
    uint64_t builtAt[2] = {};  // change stamps of the two stores when built
    Collection collection;
};

struct ClientState {
    std::recursive_mutex lock;
    bool started = false;
    Handle nextHandle = 1;
    std::map<Handle, std::unique_ptr<OpenDatabase>> databases;
    std::map<Handle, std::unique_ptr<OpenDocument>> documents;
    std::map<Handle, std::unique_ptr<OpenCollection>> collections;
    std::map<Handle, std::vector<uint8_t>> composites;  // composite text being built
    std::map<Handle, std::unique_ptr<CompiledFormula>> computes;
};

ClientState& Client();

// The open database of a handle, or null.
inline OpenDatabase* FindDatabase(Handle h) {
    auto& m = Client().databases;
    auto it = m.find(h);
    return it == m.end() ? nullptr : it->second.get();
}

// Settings of the client.
std::string SettingsFolder();
std::string ClientSetting(const char* section, const char* name);
std::string DataFolder();
// The folder a server name stands for; empty when it is not known.
std::string ServerFolder(const std::string& server);

// The file a database path names: "server!!file" on a known server, an
// absolute path as given, else a path in the data folder. Empty when the
// server is not known or the path leaves its folder.
std::string ResolveDatabasePath(const std::string& path, Status& status);

// Frees the memory blocks handed out for a document's items.
void ReleaseValueBlocks(OpenDocument& document);

}  // namespace vorlo
