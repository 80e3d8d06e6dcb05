// Test helpers of the Paradox engine: a fresh folder per test, file bytes,
// and a table created and opened through the engine.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "px_cache.h"
#include "px_create.h"

class PxTempFolder {
public:
    // A fresh folder under `base` (a memory file system makes syncs cheap).
    explicit PxTempFolder(const char* base = "/tmp");
    ~PxTempFolder();
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::vector<uint8_t> Read(const std::string& name) const;
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    // The names of the files in the folder (hidden ones left out).
    std::set<std::string> Names() const;

private:
    std::string path_;
};

// Creates a table file from a field list (name, type text) and opens it.
lqpdx::PxFileContext* CreateAndOpen(const std::string& path, const std::vector<lqpdx::PxColumnDef>& fields,
                                    unsigned kind = lqpdx::kKindUnkeyed, int cacheSize = 8);
