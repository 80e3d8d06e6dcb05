/*
 * Stores scripts as streams in a document's compound storage, where nested storages mirror the
 * object's ancestors. A module is opened by building the object's path, opening the storages along
 * it and then the stream; the resulting handle is read or written and must go back through
 * ScrCloseModule. Opened storages and handles are kept in process-wide lists, because elements
 * opened for exclusive use cannot simply be opened a second time. Writing also records the object
 * as changed until that record is cleared. Copying, renaming and deleting walk the same paths.
 */
#include "script_modules.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "message_box.h"
#include "platform/win_user.h"
#include "script_object.h"
#include "script_registry.h"
#include "script_storage.h"

namespace app::script {

namespace {

constexpr DWORD kOpenMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kCreateMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr uint16_t kDocChanged = 0x02;

// An opened storage on an object's path, shared by the handles below it.
struct CachedStorage {
    IStorage* storage = nullptr;
    // Equals the number of references taken here: the first comes from opening the storage, the
    // others from AddRef.
    int holders = 0;
};
using CacheKey = std::pair<IStorage*, std::string>;  // script storage, path from the top

std::map<CacheKey, CachedStorage>& Cache() {
    static std::map<CacheKey, CachedStorage> cache;
    return cache;
}

// The sets hold plain pointers and own nothing, so a wrapper has to be taken out with
// ScrForgetChangedScript before it goes away.
std::map<const DocumentRecord*, std::set<AScriptObject*>>& Changed() {
    static std::map<const DocumentRecord*, std::set<AScriptObject*>> changed;
    return changed;
}

std::string Suffix(int kind) { return kind == kModuleSource ? ".s" : ".o"; }

void ReleaseLevels(std::vector<CacheKey>& levels) {
    // Deepest level first, since a child storage becomes unusable once its parent is released.
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        auto found = Cache().find(*it);
        if (found == Cache().end()) continue;
        found->second.storage->Release();
        if (--found->second.holders == 0) Cache().erase(found);
    }
    levels.clear();
}

// Opens the storages of the path from the topmost ancestor down to the
// parent; the storage that holds the object's own elements, or null.
// Without `create` nothing is created on the way.
IStorage* OpenPath(IStorage* root, const std::vector<std::string>& path, bool create, std::vector<CacheKey>* levels) {
    IStorage* above = root;
    std::string key;
    // Entry 0 is the object itself and is not opened. For the path {"Button", "Form", "App"} the
    // loop opens App, then Form within it, under the keys "/App" and "/App/Form", and Form is
    // returned. A path of one name returns the root and takes no levels.
    for (size_t i = path.size(); i-- > 1;) {
        key += "/" + path[i];
        CacheKey cacheKey{root, key};
        auto cached = Cache().find(cacheKey);
        if (cached != Cache().end()) {
            // Another handle has this storage open already; opening it again would fail because of
            // the exclusive mode, so it is shared.
            cached->second.storage->AddRef();
            ++cached->second.holders;
        } else {
            IStorage* opened = nullptr;
            HRESULT hr = above->OpenStorage(path[i].c_str(), nullptr, kOpenMode, nullptr, 0, &opened);
            if (FAILED(hr) && create) hr = above->CreateStorage(path[i].c_str(), kCreateMode, 0, 0, &opened);
            if (FAILED(hr) || !opened) {
                // Gives back the levels taken so far, so a caller that gets null has nothing to
                // release.
                ReleaseLevels(*levels);
                return nullptr;
            }
            cached = Cache().emplace(cacheKey, CachedStorage{opened, 1}).first;
        }
        levels->push_back(cacheKey);
        above = cached->second.storage;
    }
    return above;
}

DocumentRecord* DocumentOf(const AScriptObject* wrapper) {
    return wrapper ? static_cast<DocumentRecord*>(wrapper->OwningDocument()) : nullptr;
}

}  // namespace

// Owns its stream and one hold on each storage in levels. The wrapper and the document are only
// referred to.
struct ScrModuleHandle {
    AScriptObject* wrapper = nullptr;
    DocumentRecord* document = nullptr;
    IStream* stream = nullptr;
    std::vector<CacheKey> levels;
    int kind = kModuleSource;
    bool write = false;
};

namespace {
// Handles enter when ScrOpenModule succeeds and leave in ScrCloseModule; readers search the list
// for a stream to clone.
std::vector<ScrModuleHandle*>& OpenHandles() {
    static std::vector<ScrModuleHandle*> open;
    return open;
}
}  // namespace

// The names run from the object up to its topmost named ancestor; the first ancestor without a
// name ends the walk. The result is empty for a null wrapper, for an object without a name, or
// after a name that is too long, for which the user is told.
std::vector<std::string> ScrScriptPath(const AScriptObject* wrapper) {
    std::vector<std::string> path;
    for (const AScriptObject* w = wrapper; w; w = w->Parent()) {
        std::string name = w->StorageName();
        if (name.empty()) break;
        // Escaping changes the name in place, so the message uses the copy made before it.
        const std::string shown = name;
        if (ScrEscapeName(name) < 0 || name.size() > kMaxStorageName) {
            ShowMessageId(kMsgNameTooLong, MB_OK | MB_ICONEXCLAMATION, {shown.c_str()});
            return {};
        }
        path.push_back(name);
    }
    return path;
}

ScrModuleHandle* ScrOpenModule(AScriptObject* wrapper, int kind, bool write) {
    if (!wrapper || !ScrWrapperLive(wrapper)) return nullptr;
    DocumentRecord* doc = DocumentOf(wrapper);
    if (!doc) return nullptr;
    // A writer needs a script storage to exist before the root is fetched; a reader takes what is
    // there and fails without one.
    if (write) docio::DocNewScriptStorage(doc);
    IStorage* root = docio::DocScriptStorage(doc);
    const std::vector<std::string> path = ScrScriptPath(wrapper);
    if (!root || path.empty()) return nullptr;
    auto handle = std::make_unique<ScrModuleHandle>();
    handle->wrapper = wrapper;
    handle->document = doc;
    handle->kind = kind;
    handle->write = write;
    IStorage* holder = OpenPath(root, path, write, &handle->levels);
    if (!holder) return nullptr;
    const std::string name = path.front() + Suffix(kind);
    HRESULT hr = E_FAIL;
    if (write) {
        // The create mode replaces an existing stream, so a writer begins with an empty module and
        // must write the whole content.
        hr = holder->CreateStream(name.c_str(), kCreateMode, 0, 0, &handle->stream);
    } else {
        // A module already open: a clone gives this reader its own position.
        for (ScrModuleHandle* open : OpenHandles()) {
            if (open->wrapper != wrapper || open->kind != kind || !open->stream) continue;
            hr = open->stream->Clone(&handle->stream);
            if (SUCCEEDED(hr)) {
                LARGE_INTEGER start{};
                // A clone starts at the position of the stream it was made from, so it is set back
                // to the beginning; the bytes themselves are shared.
                handle->stream->Seek(start, STREAM_SEEK_SET, nullptr);
            }
            break;
        }
        if (!handle->stream) hr = holder->OpenStream(name.c_str(), nullptr, kOpenMode, 0, &handle->stream);
    }
    if (FAILED(hr) || !handle->stream) {
        if (handle->stream) handle->stream->Release();
        ReleaseLevels(handle->levels);
        return nullptr;
    }
    OpenHandles().push_back(handle.get());
    return handle.release();
}

// Zero stands for an empty module, but also for a failed query or a size that does not fit 32
// bits.
uint32_t ScrModuleSize(ScrModuleHandle* handle) {
    if (!handle || !handle->stream) return 0;
    STATSTG st{};
    if (FAILED(handle->stream->Stat(&st, STATFLAG_NONAME))) return 0;
    return st.cbSize.QuadPart > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(st.cbSize.QuadPart);
}

// Reads on from the stream's current position, so repeated calls deliver successive pieces; fewer
// bytes than asked for are possible at the end.
uint32_t ScrReadModule(ScrModuleHandle* handle, void* buffer, uint32_t count) {
    if (!handle || !handle->stream || !buffer) return 0;
    ULONG read = 0;
    if (FAILED(handle->stream->Read(buffer, count, &read))) return 0;
    return read;
}

uint32_t ScrWriteModule(ScrModuleHandle* handle, const void* buffer, uint32_t count, uint32_t* done) {
    if (done) *done = 0;
    if (!handle || !handle->stream || (!buffer && count)) return kModuleWriteFailed;
    if (handle->document) {
        // The marks are set before the write, so they also stand after a failed write and after
        // one of zero bytes.
        handle->document->flags |= kDocChanged;
        Changed()[handle->document].insert(handle->wrapper);
    }
    ULONG written = 0;
    // A partial write counts as a failure, and done then stays 0. With count 0 the stream is not
    // touched and the call succeeds.
    if (count && (FAILED(handle->stream->Write(buffer, count, &written)) || written != count))
        return kModuleWriteFailed;
    if (done) *done = written;
    return 0;
}

void ScrCloseModule(ScrModuleHandle* handle) {
    if (!handle) return;
    auto& open = OpenHandles();
    // The handle leaves the list before its stream is released, so no later reader can try to
    // clone it. The stream goes before the storages that contain it.
    open.erase(std::remove(open.begin(), open.end(), handle), open.end());
    if (handle->stream) handle->stream->Release();
    ReleaseLevels(handle->levels);
    delete handle;
}

size_t ScrOpenModuleCount() { return OpenHandles().size(); }

// True only if the whole module was read; an empty module gives true and an empty text. If the
// module cannot be opened, the caller's string is left as it was; when it is too large or the read
// falls short, the string is cleared.
bool ScrReadModuleText(AScriptObject* wrapper, int kind, std::string* bytes) {
    ScrModuleHandle* handle = ScrOpenModule(wrapper, kind, false);
    if (!handle) return false;
    const uint32_t size = ScrModuleSize(handle);
    bool ok = size <= kMaxModuleSize;
    if (ok) {
        bytes->assign(size, '\0');
        ok = ScrReadModule(handle, bytes->data(), size) == size;
    }
    ScrCloseModule(handle);
    if (!ok) bytes->clear();
    return ok;
}

bool ScrWriteModuleText(AScriptObject* wrapper, int kind, const std::string& bytes) {
    ScrModuleHandle* handle = ScrOpenModule(wrapper, kind, true);
    if (!handle) return false;
    uint32_t done = 0;
    const bool ok = ScrWriteModule(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &done) == 0;
    ScrCloseModule(handle);
    return ok;
}

// Any zero byte rules the content out as script text; empty content passes.
bool ScrIsScriptText(const std::string& bytes) { return bytes.find('\0') == std::string::npos; }

std::vector<AScriptObject*> ScrChangedScripts(const DocumentRecord* doc) {
    auto it = Changed().find(doc);
    if (it == Changed().end()) return {};
    // The caller gets a copy, so it may forget scripts while going through the list.
    return {it->second.begin(), it->second.end()};
}

void ScrForgetChangedScript(AScriptObject* wrapper) {
    for (auto& [doc, set] : Changed()) set.erase(wrapper);
}

void ScrClearChangedScripts(const DocumentRecord* doc) { Changed().erase(doc); }

namespace {
void CopyElement(IStorage* from, IStorage* to, const std::string& name, const std::string& newName, bool storage) {
    // Removing the old element first means that a source that cannot be opened leaves none behind,
    // and that an element of the other kind is not in the way.
    to->DestroyElement(newName.c_str());
    if (storage) {
        IStorage* in = nullptr;
        IStorage* out = nullptr;
        if (SUCCEEDED(from->OpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &in)) &&
            SUCCEEDED(to->CreateStorage(newName.c_str(), kCreateMode, 0, 0, &out)))
            in->CopyTo(0, nullptr, nullptr, out);
        if (in) in->Release();
        if (out) out->Release();
        return;
    }
    IStream* in = nullptr;
    IStream* out = nullptr;
    if (SUCCEEDED(from->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &in)) &&
        SUCCEEDED(to->CreateStream(newName.c_str(), kCreateMode, 0, 0, &out))) {
        ULARGE_INTEGER all;
        // The largest possible count makes CopyTo run to the end of the stream.
        all.QuadPart = ~0ull;
        in->CopyTo(out, all, nullptr, nullptr);
    } else {
        // Nothing to copy: the destination keeps no element of that name.
    }
    if (in) in->Release();
    if (out) out->Release();
}
}  // namespace

void ScrCopyObjectScripts(IStorage* source, IStorage* destination, const AScriptObject* wrapper,
                          const std::string& newName) {
    const std::vector<std::string> path = ScrScriptPath(wrapper);
    if (!source || !destination || path.empty()) return;
    // With the new name "Button2", the streams of "Button" arrive as "Button2.o", "Button2.s" and
    // "Button2.e", and its storage, which holds the scripts of its children, as "Button2". An
    // empty new name keeps the old one.
    std::string target = newName.empty() ? path.front() : newName;
    if (!newName.empty() && ScrEscapeName(target) < 0) return;
    std::vector<CacheKey> fromLevels, toLevels;
    IStorage* from = OpenPath(source, path, false, &fromLevels);
    // The destination's storages are created only once the source path has opened, so a source
    // without that path leaves the destination unchanged.
    IStorage* to = from ? OpenPath(destination, path, true, &toLevels) : nullptr;
    if (from && to) {
        for (const char* suffix : {".o", ".s", ".e"}) {
            // Only elements the source has replace those of the destination.
            IStream* probe = nullptr;
            if (FAILED(from->OpenStream((path.front() + suffix).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                        &probe)))
                continue;
            // The probe must be closed before the copy, which opens the same element exclusively
            // again.
            probe->Release();
            CopyElement(from, to, path.front() + suffix, target + suffix, false);
        }
        IStorage* probe = nullptr;
        if (SUCCEEDED(from->OpenStorage(path.front().c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                        &probe))) {
            probe->Release();
            CopyElement(from, to, path.front(), target, true);
        }
    }
    ReleaseLevels(toLevels);
    ReleaseLevels(fromLevels);
}

// Gives 0 only for a name that cannot be escaped; having nothing to rename also counts as done.
// The path comes from the wrapper's present name, so this has to run while the wrapper still
// carries the old one.
int ScrRenameObjectScripts(const AScriptObject* wrapper, const std::string& newName) {
    std::string target = newName;
    if (ScrEscapeName(target) < 0) {
        ShowMessageId(kMsgNameTooLong, MB_OK | MB_ICONEXCLAMATION, {newName.c_str()});
        return 0;
    }
    DocumentRecord* doc = DocumentOf(wrapper);
    IStorage* root = doc ? docio::DocScriptStorage(doc) : nullptr;
    if (target.empty() || !root) return 1;
    const std::vector<std::string> path = ScrScriptPath(wrapper);
    if (path.empty()) return 1;
    std::vector<CacheKey> levels;
    if (IStorage* holder = OpenPath(root, path, false, &levels)) {
        for (const char* suffix : {".o", ".s", ".e"})
            holder->RenameElement((path.front() + suffix).c_str(), (target + suffix).c_str());
        // The storage of the same name holds the children's scripts, which thereby follow the
        // object.
        holder->RenameElement(path.front().c_str(), target.c_str());
    }
    ReleaseLevels(levels);
    return 1;
}

// Needs the wrapper's name and parents to be intact, since they lead to the elements.
void ScrDeleteObjectScripts(const AScriptObject* wrapper) {
    DocumentRecord* doc = DocumentOf(wrapper);
    IStorage* root = doc ? docio::DocScriptStorage(doc) : nullptr;
    const std::vector<std::string> path = ScrScriptPath(wrapper);
    if (!root || path.empty()) return;
    std::vector<CacheKey> levels;
    if (IStorage* holder = OpenPath(root, path, false, &levels)) {
        for (const char* suffix : {".o", ".s", ".e"}) holder->DestroyElement((path.front() + suffix).c_str());
        // Destroying the storage removes the scripts of all objects below this one as well.
        holder->DestroyElement(path.front().c_str());
    }
    ReleaseLevels(levels);
}

}  // namespace app::script
