#include "script_storage.h"

#include <map>

#include "doc_file.h"
#include "doc_layout.h"
#include "neighbours.h"
#include "platform/vlmrans1.h"
#include "schema.h"

namespace docio {
using namespace docfile;
namespace {

// The SCRIPT storage of each document as read, in memory.
std::map<const DocumentRecord*, IStorage*>& Kept() {
    static std::map<const DocumentRecord*, IStorage*> kept;
    return kept;
}

IStorage* CopyInMemory(IStorage* source) {
    ILockBytes* bytes = nullptr;
    IStorage* copy = nullptr;
    const bool ok = SUCCEEDED(AnsCreateILockBytesOnHGlobal(nullptr, TRUE, &bytes)) &&
                    SUCCEEDED(AnsStgCreateDocfileOnILockBytes(bytes, kSectionCreateMode, 0, &copy)) &&
                    SUCCEEDED(source->CopyTo(0, nullptr, nullptr, copy));
    if (bytes) bytes->Release();  // the storage holds its byte array
    if (!ok && copy) {
        copy->Release();
        copy = nullptr;
    }
    return copy;
}

}  // namespace

void DocForgetScriptStorage(DocumentRecord* doc) {
    auto it = Kept().find(doc);
    if (it == Kept().end()) return;
    it->second->Release();
    Kept().erase(it);
}

void DocLoadScriptStorage(DocumentRecord* doc, IStorage* root) {
    DocForgetScriptStorage(doc);
    if (!doc || !root || app::Neighbour().script->ScriptStorageLoad(doc, root)) return;
    IStorage* script = nullptr;
    if (FAILED(root->OpenStorage(kScriptStorage, nullptr, kSectionReadMode, nullptr, 0, &script))) return;
    if (IStorage* copy = CopyInMemory(script)) {
        schema::DocSetKeptStorageFree(&DocForgetScriptStorage);
        Kept()[doc] = copy;
    }
    script->Release();
}

int DocSaveScriptStorage(DocumentRecord* doc, IStorage* root) {
    int status = 0;
    if (!doc || !root || app::Neighbour().script->ScriptStorageSave(doc, root, &status)) return status;
    auto it = Kept().find(doc);
    if (it == Kept().end()) return 0;
    IStorage* to = nullptr;
    HRESULT hr = root->CreateStorage(kScriptStorage, kSectionCreateMode, 0, 0, &to);
    if (SUCCEEDED(hr)) hr = it->second->CopyTo(0, nullptr, nullptr, to);
    if (to) to->Release();
    return SUCCEEDED(hr) ? 0 : kDocWriteError;
}

}  // namespace docio
