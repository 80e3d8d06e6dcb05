/*
 * Keeps one private compound file per open document in a process-wide map keyed by the record's
 * address, and moves its contents between that file and the document file's script storage. A load
 * first drops what the document had, then offers the root to the neighbouring script module, and
 * copies element by element only when that module declines. A save asks the same module first and
 * otherwise copies the kept storage back whole. The hooks tell a script host of loads and
 * departures and let it stop a save.
 */
#include "script_storage.h"

#include <map>
#include <string>
#include <vector>

#include "doc_file.h"
#include "doc_layout.h"
#include "neighbours.h"
#include "platform/vlmrans1.h"
#include "schema.h"

namespace docio {
using namespace docfile;
namespace {

// A private temporary compound file, deleted with its last release.
constexpr DWORD kTemporaryMode = STGM_DELETEONRELEASE | STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kReadMode = STGM_READ | STGM_SHARE_EXCLUSIVE;

// Each entry holds one reference, released in DocForgetScriptStorage; an address left behind would
// be taken for a later record at the same place.
std::map<const DocumentRecord*, IStorage*>& Kept() {
    static std::map<const DocumentRecord*, IStorage*> kept;
    return kept;
}

ScriptStorageHooks& Hooks() {
    static ScriptStorageHooks hooks;
    return hooks;
}

IStorage* NewTemporary() {
    IStorage* storage = nullptr;
    if (FAILED(AnsStgCreateDocfile(nullptr, kTemporaryMode, 0, &storage))) return nullptr;
    return storage;
}

// Takes over the caller's reference. An existing entry would be overwritten without a release, so
// both callers first make sure the document has none.
void Keep(DocumentRecord* doc, IStorage* storage) {
    schema::DocSetKeptStorageFree(&DocForgetScriptStorage);
    Kept()[doc] = storage;
}

// The largest possible count makes CopyTo run to the end of the stream. A failed copy removes the
// target element, so no half-written stream stays behind.
bool CopyStream(IStorage* from, IStorage* to, const char* name) {
    IStream* in = nullptr;
    IStream* out = nullptr;
    bool ok = SUCCEEDED(from->OpenStream(name, nullptr, kReadMode, 0, &in)) &&
              SUCCEEDED(to->CreateStream(name, kSectionCreateMode, 0, 0, &out));
    if (ok) {
        ULARGE_INTEGER all;
        all.QuadPart = ~0ull;
        ok = SUCCEEDED(in->CopyTo(out, all, nullptr, nullptr));
    }
    if (in) in->Release();
    if (out) out->Release();
    if (!ok) to->DestroyElement(name);
    return ok;
}

}  // namespace

// A storage that cannot be enumerated counts as one, whatever it holds: one bad stream plus one
// sub-storage that will not open gives 2.
int DocCopyReadableElements(IStorage* from, IStorage* to) {
    IEnumSTATSTG* elements = nullptr;
    if (FAILED(from->EnumElements(0, nullptr, 0, &elements))) return 1;
    std::vector<STATSTG> found;
    STATSTG st{};
    ULONG got = 0;
    while (elements->Next(1, &st, &got) == S_OK && got == 1) found.push_back(st);
    elements->Release();
    int unreadable = 0;
    for (STATSTG& element : found) {
        const char* name = element.pwcsName;
        if (element.type == STGTY_STREAM) {
            if (!CopyStream(from, to, name)) ++unreadable;
        } else if (element.type == STGTY_STORAGE) {
            IStorage* in = nullptr;
            IStorage* out = nullptr;
            if (SUCCEEDED(from->OpenStorage(name, nullptr, kReadMode, nullptr, 0, &in)) &&
                SUCCEEDED(to->CreateStorage(name, kSectionCreateMode, 0, 0, &out)))
                unreadable += DocCopyReadableElements(in, out);
            else
                ++unreadable;
            if (in) in->Release();
            if (out) out->Release();
        }
        CoTaskMemFree(element.pwcsName);
    }
    return unreadable;
}

void DocSetScriptStorageHooks(const ScriptStorageHooks& hooks) { Hooks() = hooks; }

bool DocHoldsScripts(const DocumentRecord* doc) {
    IStorage* storage = DocScriptStorage(doc);
    IEnumSTATSTG* elements = nullptr;
    if (!storage || FAILED(storage->EnumElements(0, nullptr, 0, &elements))) return false;
    STATSTG st{};
    ULONG got = 0;
    const bool any = elements->Next(1, &st, &got) == S_OK && got == 1;
    if (any) CoTaskMemFree(st.pwcsName);
    elements->Release();
    return any;
}

bool DocScriptsAllowSave(DocumentRecord* doc) { return !Hooks().beforeSave || Hooks().beforeSave(doc) == 0; }

// Adds no reference: the map still owns the storage, so callers must not release the result.
IStorage* DocScriptStorage(const DocumentRecord* doc) {
    auto it = Kept().find(doc);
    return it == Kept().end() ? nullptr : it->second;
}

// Scripts already held are left as they are, and that also answers 0.
int DocNewScriptStorage(DocumentRecord* doc) {
    if (!doc) return 1;
    if (DocScriptStorage(doc)) return 0;
    IStorage* storage = NewTemporary();
    if (!storage) return 1;
    Keep(doc, storage);
    return 0;
}

void DocForgetScriptStorage(DocumentRecord* doc) {
    if (!doc) return;
    // Also a document without scripts: a script may have reached it, and
    // the script host lets go of what it keeps for it.
    if (Hooks().forgetting) Hooks().forgetting(doc);
    auto it = Kept().find(doc);
    if (it == Kept().end()) return;
    it->second->Release();
    Kept().erase(it);
}

// The old storage goes even when root is null or the file has no scripts, so nothing from an
// earlier load survives.
void DocLoadScriptStorage(DocumentRecord* doc, IStorage* root) {
    DocForgetScriptStorage(doc);
    if (!doc || !root || app::Neighbour().script->ScriptStorageLoad(doc, root)) return;
    // A file without scripts gets its storage when a script is first written.
    IStorage* script = nullptr;
    if (FAILED(root->OpenStorage(kScriptStorage, nullptr, kSectionReadMode, nullptr, 0, &script))) return;
    IStorage* copy = NewTemporary();
    const int unreadable = copy ? DocCopyReadableElements(script, copy) : 0;
    script->Release();
    if (!copy) return;
    Keep(doc, copy);
    if (Hooks().loaded) Hooks().loaded(doc, unreadable);
}

// When the script module takes the job, its status is the answer; a null document or root, or no
// kept storage, gives 0.
int DocSaveScriptStorage(DocumentRecord* doc, IStorage* root) {
    int status = 0;
    if (!doc || !root || app::Neighbour().script->ScriptStorageSave(doc, root, &status)) return status;
    IStorage* kept = DocScriptStorage(doc);
    if (!kept) return 0;
    IStorage* to = nullptr;
    HRESULT hr = root->CreateStorage(kScriptStorage, kSectionCreateMode, 0, 0, &to);
    if (SUCCEEDED(hr)) hr = kept->CopyTo(0, nullptr, nullptr, to);
    if (to) to->Release();
    return SUCCEEDED(hr) ? 0 : kDocWriteError;
}

}  // namespace docio
