// Server names per data-source type and category names per connection that
// the catalogue has listed once, offered again until the next logout.
#include <strings.h>

#include "odbc_driver.h"
#include "catalogue_cache.h"

namespace lqodbc {
namespace {

struct CacheEntry {
    uintptr_t key;
    std::string name;
};

struct CatalogueCache {
    std::vector<CacheEntry> servers;     // key: type code; names compared without case
    std::vector<CacheEntry> categories;  // key: connection; names compared exactly
};

CatalogueCache& Cache() {
    static CatalogueCache cache;
    return cache;
}

}  // namespace

void ClearCatalogueCache() { Cache() = CatalogueCache{}; }

void ForgetConnectionCategories(const OdbcConnection* c) {
    auto& list = Cache().categories;
    std::erase_if(list, [&](const CacheEntry& e) { return e.key == reinterpret_cast<uintptr_t>(c); });
}

bool CacheServer(int typeCode, const std::string& name) {
    for (const CacheEntry& e : Cache().servers)
        if (e.key == static_cast<uintptr_t>(typeCode) && strcasecmp(e.name.c_str(), name.c_str()) == 0) return false;
    Cache().servers.push_back({static_cast<uintptr_t>(typeCode), name.substr(0, 128)});
    return true;
}

std::vector<std::string> CachedServers(int typeCode) {
    std::vector<std::string> out;
    for (const CacheEntry& e : Cache().servers)
        if (e.key == static_cast<uintptr_t>(typeCode)) out.push_back(e.name);
    return out;
}

void CacheCategory(const OdbcConnection* c, const std::string& name) {
    for (const CacheEntry& e : Cache().categories)
        if (e.key == reinterpret_cast<uintptr_t>(c) && e.name == name) return;
    Cache().categories.push_back({reinterpret_cast<uintptr_t>(c), name.substr(0, 128)});
}

std::vector<std::string> CachedCategories(const OdbcConnection* c) {
    std::vector<std::string> out;
    for (const CacheEntry& e : Cache().categories)
        if (e.key == reinterpret_cast<uintptr_t>(c)) out.push_back(e.name);
    return out;
}

}  // namespace lqodbc
