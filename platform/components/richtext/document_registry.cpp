// The documents the converter made, by handle, until they are released.
#include <cstdint>
#include <map>
#include <memory>

#include "text_document.h"

namespace rtext {

namespace {

struct Registry {
    std::map<uint32_t, std::unique_ptr<TextDocument>> documents;
    uint32_t next = 1;
};

Registry& Documents() {
    static Registry registry;
    return registry;
}

}  // namespace

uint32_t AdoptDocument(std::unique_ptr<TextDocument> document) {
    if (!document) return 0;
    Registry& r = Documents();
    if (r.next == 0) r.next = 1;  // after wrapping: 0 stays "no document"
    const uint32_t handle = r.next++;
    r.documents[handle] = std::move(document);
    return handle;
}

bool ReleaseDocument(uint32_t handle) { return Documents().documents.erase(handle) != 0; }

const TextDocument* FindDocument(uint32_t handle) {
    auto it = Documents().documents.find(handle);
    return it == Documents().documents.end() ? nullptr : it->second.get();
}

}  // namespace rtext
