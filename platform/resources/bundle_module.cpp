/*
 * Opens resource bundle files as modules, finds their entries by type and name, and hands out
 * handles to their data. OpenBundleModule reads and decodes a file, then records the module in one
 * process-wide registry guarded by a mutex. An HRSRC is the address of an entry inside an open
 * module, while an HGLOBAL is a 32-bit id that selects a registry slot, and both are checked
 * against the registry before use. The lock covers only each lookup, so the pointers and spans
 * returned stay valid just until CloseBundleModule, and callers must not close a bundle they are
 * still reading.
 */
#include "bundle_module.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "module_table.h"
#include "platform/win_error.h"
#include "platform/win_resources.h"

namespace platform::detail {

namespace {

// Resource handle ids live far above the memory table's ids so that the two
// never meet.
constexpr uint32_t kResourceHandleBase = 0xE0000000u;

// A null module marks the slot as free for reuse.
struct Slot {
    BundleModule* module = nullptr;
    const bundle::EntryView* entry = nullptr;
};

// The mutex guards the three containers. handleOfEntry is the inverse of slots: an entry has an id
// there exactly while a slot holds it, so both must change together.
struct Registry {
    std::mutex mutex;
    std::set<BundleModule*> open;
    std::vector<Slot> slots;  // handle id - kResourceHandleBase
    std::map<const bundle::EntryView*, uint32_t> handleOfEntry;
};

Registry& TheRegistry()
{
    static Registry* registry = new Registry;  // lives until exit, past static destructors
    return *registry;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return platform::SetLastErrorFromErrno(errno), false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    // open() with O_RDONLY succeeds on a directory, so anything but a regular file is turned away
    // here.
    if (ok && !S_ISREG(info.st_mode)) {
        errno = EISDIR;
        ok = false;
    }
    if (ok) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            // An interrupted read is retried before ok is updated, so a signal does not count as a
            // failure.
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (n == 0) errno = EIO;  // shrank while reading
            if (ok) done += static_cast<size_t>(n);
        }
    }
    // Saved first because close() may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (!ok) platform::SetLastErrorFromErrno(err);
    return ok;
}

// Compares addresses without reading through entry, so a pointer into a closed bundle can be
// tested without touching freed memory.
bool OwnsEntry(const BundleModule& module, const bundle::EntryView* entry)
{
    return !module.entries.empty() && entry >= module.entries.data() &&
           entry < module.entries.data() + module.entries.size();
}

}  // namespace

BundleModule* OpenBundleModule(const std::string& hostPath)
{
    auto module = std::make_unique<BundleModule>();
    module->hostPath = hostPath;
    if (!ReadWholeFile(hostPath, module->bytes)) return nullptr;
    std::string why;
    if (!bundle::DecodeBundle(module->bytes, module->entries, why)) {
        // The text in why is dropped; callers see just this code. A failed read has already set
        // its own error in ReadWholeFile.
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    // Registered before release(), so the unique_ptr still frees the module if the insertion
    // throws.
    registry.open.insert(module.get());
    return module.release();
}

void CloseBundleModule(BundleModule* module)
{
    if (module == nullptr) return;
    Registry& registry = TheRegistry();
    {
        std::lock_guard lock(registry.mutex);
        // A pointer that is not open, such as one closed before, is ignored without being
        // dereferenced.
        if (registry.open.erase(module) == 0) return;
        for (size_t i = 0; i < registry.slots.size(); ++i) {
            if (registry.slots[i].module != module) continue;
            // A later bundle's entry may land at the same address and would otherwise inherit this
            // old id.
            registry.handleOfEntry.erase(registry.slots[i].entry);
            // Emptied rather than erased, because ids are slot positions and erasing would shift
            // those of other bundles.
            registry.slots[i] = Slot{};
        }
    }
    delete module;
}

HMODULE BundleModuleHandle(BundleModule* module) { return reinterpret_cast<HMODULE>(module); }

BundleModule* ResolveBundle(HMODULE module)
{
    if (module == nullptr) return nullptr;
    if (BundleModule* bundle = BundleOf(module)) return bundle;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    // The cast value is only compared with registered pointers, not dereferenced.
    auto* candidate = reinterpret_cast<BundleModule*>(module);
    return registry.open.count(candidate) ? candidate : nullptr;
}

const bundle::EntryView* FindEntry(const BundleModule& module, const bundle::ResId& type, const bundle::ResId& name)
{
    auto typeLess = [](const bundle::EntryView& e, const bundle::ResId& t) { return e.type < t; };
    auto first = std::lower_bound(module.entries.begin(), module.entries.end(), type, typeLess);
    if (first == module.entries.end() || first->type != type) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    // Entries of later types count as not less, so the search stops at the end of this type's run.
    // Looking for (5, 9) among (5, 1), (5, 7), (6, 2) lands on (6, 2), which the type check below
    // rejects.
    auto it = std::lower_bound(first, module.entries.end(), name, [&](const bundle::EntryView& e, const bundle::ResId& n) {
        return e.type == type && e.name < n;
    });
    if (it == module.entries.end() || it->type != type || it->name != name) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return &*it;
}

std::span<const uint8_t> EntryData(const BundleModule& module, const bundle::EntryView& entry)
{
    return std::span<const uint8_t>(module.bytes).subspan(entry.offset, entry.size);
}

HGLOBAL ResourceHandleFor(BundleModule* module, const bundle::EntryView* entry)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto known = registry.handleOfEntry.find(entry);
    if (known != registry.handleOfEntry.end()) return U32ToHandle(known->second);
    auto freeSlot = std::find_if(registry.slots.begin(), registry.slots.end(),
                                 [](const Slot& s) { return s.module == nullptr; });
    // The end iterator is invalid once the vector grows, so the one insert() returns is used
    // instead.
    if (freeSlot == registry.slots.end()) freeSlot = registry.slots.insert(registry.slots.end(), Slot{});
    *freeSlot = Slot{module, entry};
    // Slot 2 gives 0xE0000002. Freed slots are taken first, so an id from a closed bundle can be
    // issued again.
    const uint32_t id = kResourceHandleBase + static_cast<uint32_t>(freeSlot - registry.slots.begin());
    registry.handleOfEntry[entry] = id;
    return U32ToHandle(id);
}

bool EntryOfHrsrc(HRSRC resource, BundleModule*& module, const bundle::EntryView*& entry)
{
    const auto* candidate = reinterpret_cast<const bundle::EntryView*>(resource);
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    for (BundleModule* open : registry.open) {
        if (OwnsEntry(*open, candidate)) {
            module = open;
            entry = candidate;
            return true;
        }
    }
    return false;
}

bool DataOfHandle(HGLOBAL handle, std::span<const uint8_t>& data)
{
    const uint32_t id = HandleToU32(handle);
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    // The lower bound is tested first because the unsigned subtraction would wrap for smaller ids.
    if (id < kResourceHandleBase || id - kResourceHandleBase >= registry.slots.size()) return false;
    const Slot& slot = registry.slots[id - kResourceHandleBase];
    if (slot.module == nullptr) return false;
    data = EntryData(*slot.module, *slot.entry);
    return true;
}

}  // namespace platform::detail
