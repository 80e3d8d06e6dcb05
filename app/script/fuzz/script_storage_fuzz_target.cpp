// Compound-file bytes in; the file's SCRIPT storage loaded into a
// document's private script storage as the document reader does, every
// module at its top and in the Document's storage read through the module
// handles of an object of that name, then the storage saved into a new file and loaded again.
// Any input gives statuses, never a crash, a hang or a leaked handle.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "damaged_files.h"
#include "doc_layout.h"
#include "platform/storage.h"
#include "script_document.h"
#include "script_modules.h"
#include "script_registry.h"
#include "script_storage.h"

namespace scriptfuzz {
int lastModules = 0;     // modules the last input's Document storage named
int lastReadable = 0;    // of those, read whole through the handles
int lastUnreadable = 0;  // elements the load could not copy
int modulesRead = 0;
}  // namespace scriptfuzz

namespace {

using namespace app::script;

// An object of the document whose storage name is given.
class NamedObject final : public AScriptObject {
public:
    NamedObject(std::string name, DocumentRecord* doc) : name_(std::move(name)), doc_(doc) {}
    std::string StorageName() const override { return name_; }
    void* OwningDocument() const override { return doc_; }

private:
    std::string name_;
    DocumentRecord* doc_;
};

// The names of the ".s" and ".o" streams of a storage (the root, or the
// Document's storage in it).
std::vector<std::string> ModuleNames(IStorage* root, bool inDocument) {
    std::vector<std::string> names;
    IStorage* document = root;
    if (inDocument && FAILED(root->OpenStorage(kDocumentStorageName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr,
                                               0, &document)))
        return names;
    if (!inDocument) document->AddRef();
    IEnumSTATSTG* elements = nullptr;
    if (SUCCEEDED(document->EnumElements(0, nullptr, 0, &elements))) {
        STATSTG st{};
        ULONG got = 0;
        while (elements->Next(1, &st, &got) == S_OK && got == 1) {
            const std::string name = st.pwcsName ? st.pwcsName : "";
            if (st.type == STGTY_STREAM && name.size() > 2 && name[name.size() - 2] == '.' &&
                (name.back() == 's' || name.back() == 'o'))
                names.push_back(name);
            CoTaskMemFree(st.pwcsName);
        }
        elements->Release();
    }
    document->Release();
    return names;
}

void ReadModules(DocumentRecord* doc) {
    IStorage* storage = docio::DocScriptStorage(doc);
    AScriptDocument* wrapper = ScrDocumentWrapper(doc, true);
    if (!storage || !wrapper) return;
    for (bool inDocument : {false, true}) {
        for (const std::string& stream : ModuleNames(storage, inDocument)) {
            ++scriptfuzz::lastModules;
            auto* object = new NamedObject(stream.substr(0, stream.size() - 2), doc);
            if (inDocument) object->SetParent(wrapper);
            ScrRegisterWrapper(object, !inDocument);
            std::string bytes;
            const int kind = stream.back() == 's' ? kModuleSource : kModuleObjectCode;
            if (ScrReadModuleText(object, kind, &bytes)) ++scriptfuzz::lastReadable;
            ScrReleaseWrapper(object);
        }
    }
    scriptfuzz::modulesRead += scriptfuzz::lastReadable;
}

void CountUnreadable(DocumentRecord*, int unreadable) { scriptfuzz::lastUnreadable = unreadable; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        docio::ScriptStorageHooks hooks;
        hooks.loaded = &CountUnreadable;
        hooks.forgetting = &ScrReleaseDocumentWrapper;
        docio::DocSetScriptStorageHooks(hooks);
        return true;
    }();
    (void)ready;
    scriptfuzz::lastModules = scriptfuzz::lastReadable = scriptfuzz::lastUnreadable = 0;
    DocumentRecord doc{};
    ILockBytes* bytes = nullptr;
    if (IStorage* root = docfuzz::OpenMemoryFile(data, size, &bytes)) {
        docio::DocLoadScriptStorage(&doc, root);
        root->Release();
    }
    if (bytes) bytes->Release();
    ReadModules(&doc);
    // What was loaded is saved into a new file and loads again.
    ILockBytes* file = nullptr;
    IStorage* saved = nullptr;
    if (CreateILockBytesOnHGlobal(nullptr, TRUE, &file) == S_OK &&
        StgCreateDocfileOnILockBytes(file, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &saved) == S_OK &&
        docio::DocSaveScriptStorage(&doc, saved) == 0) {
        DocumentRecord again{};
        docio::DocLoadScriptStorage(&again, saved);
        docio::DocForgetScriptStorage(&again);
    }
    if (saved) saved->Release();
    if (file) file->Release();
    docio::DocForgetScriptStorage(&doc);
    ScrReleaseDocumentWrapper(&doc);
    return ScrOpenModuleCount() == 0 ? 0 : -1;
}
