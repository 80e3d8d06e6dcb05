// A storage of a compound file: the root or a nested storage.
#include <new>

#include "objects.h"

namespace platform::cfb {
namespace {

// What CopyTo leaves out among the direct children of the copied storage.
struct Excludes {
    bool streams = false;
    bool storages = false;
    std::vector<std::u16string> names;  // NameKey form

    bool Skips(const Element& e) const {
        // A kind that is excluded as a whole needs no name comparison.
        if (e.isStorage ? storages : streams) return true;
        std::u16string key = NameKey(e.name);
        for (const auto& n : names)
            if (n == key) return true;
        return false;
    }
};

// A handle on one Element of the file's tree. A null element_ stands for the root, which is
// reached through file_ instead. Several handles can share one CompoundFile, and file_ keeps it
// alive for as long as any of them exists.
class StorageObject final : public IStorage, public RefCounted {
public:
    StorageObject(std::shared_ptr<CompoundFile> file, ElementPtr element, DWORD mode)
        : file_(std::move(file)), element_(std::move(element)), mode_(mode) {
        // openCount is the number of live objects on an element. OpenElement and CreateElement
        // refuse an element while it is above zero, so the destructor must balance this. The root
        // is not counted.
        if (element_) ++element_->openCount;
    }
    ~StorageObject() override {
        if (element_) --element_->openCount;
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        // The pointer stored is a StorageObject*, not an IStorage*, because IsWithin casts the
        // void* straight back to StorageObject*. The two must change together.
        if (riid == kIidStorageImpl) {
            *ppv = this;  // no reference: only for identifying our own storages
            return S_OK;
        }
        if (riid == IID_IUnknown || riid == IID_IStorage) {
            *ppv = static_cast<IStorage*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    HRESULT CreateStream(LPCOLESTR name, DWORD mode, DWORD, DWORD, IStream** out) override {
        ElementPtr created;
        // CreateElement also receives out, so that a null pointer is refused and *out cleared
        // before the tree is changed.
        RETURN_IF_FAILED(CreateElement(name, mode, false, &created, out));
        return MakeStreamObject(file_, std::move(created), mode, out);
    }

    HRESULT OpenStream(LPCOLESTR name, void*, DWORD mode, DWORD, IStream** out) override {
        ElementPtr found;
        RETURN_IF_FAILED(OpenElement(name, mode, false, &found, out));
        return MakeStreamObject(file_, std::move(found), mode, out);
    }

    HRESULT CreateStorage(LPCOLESTR name, DWORD mode, DWORD, DWORD, IStorage** out) override {
        ElementPtr created;
        RETURN_IF_FAILED(CreateElement(name, mode, true, &created, out));
        return MakeStorageObject(file_, std::move(created), mode, out);
    }

    HRESULT OpenStorage(LPCOLESTR name, IStorage*, DWORD mode, SNB, DWORD, IStorage** out) override {
        ElementPtr found;
        RETURN_IF_FAILED(OpenElement(name, mode, true, &found, out));
        return MakeStorageObject(file_, std::move(found), mode, out);
    }

    // Sets the class of dest, then copies the children. Elements already in dest under other names
    // stay, and what was copied before a failure is not taken back.
    HRESULT CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude, IStorage* dest) override {
        Element* self = Self();
        if (self == nullptr) return STG_E_REVERTED;
        if (dest == nullptr) return STG_E_INVALIDPOINTER;
        // Copying into itself or a storage below would add children to the tree while it is being
        // walked.
        if (IsWithin(dest, *self)) return STG_E_ACCESSDENIED;
        Excludes excludes;
        // Just these two interface ids have an effect; others in the list are ignored.
        for (DWORD i = 0; rgiidExclude != nullptr && i < ciidExclude; ++i) {
            excludes.streams |= rgiidExclude[i] == IID_IStream;
            excludes.storages |= rgiidExclude[i] == IID_IStorage;
        }
        // An SNB is an array of name pointers ended by a null. A name that NameFromAnsi rejects is
        // left out of the list rather than failing the copy.
        for (SNB n = snbExclude; n != nullptr && *n != nullptr; ++n) {
            std::u16string name;
            if (SUCCEEDED(NameFromAnsi(*n, name))) excludes.names.push_back(NameKey(name));
        }
        try {
            RETURN_IF_FAILED(dest->SetClass(self->clsid));
            return CopyElements(*self, dest, excludes);
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
    }

    HRESULT MoveElementTo(LPCOLESTR name, IStorage* dest, LPCOLESTR newName, DWORD flags) override {
        ElementPtr source;
        RETURN_IF_FAILED(Find(name, &source));
        if (dest == nullptr || newName == nullptr) return STG_E_INVALIDPOINTER;
        if (flags != STGMOVE_MOVE && flags != STGMOVE_COPY) return STG_E_INVALIDFLAG;
        // Checked before copying, so that a move that could not remove its source fails without
        // leaving a copy behind.
        if (flags == STGMOVE_MOVE) RETURN_IF_FAILED(CheckWritable());
        // A storage cannot go into itself or below: moving "a" into "a/b" is refused.
        if (source->isStorage && IsWithin(dest, *source)) return STG_E_ACCESSDENIED;
        try {
            RETURN_IF_FAILED(CopyElement(*source, dest, newName));
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        // The source is removed last, so a failed copy leaves it in place.
        return flags == STGMOVE_MOVE ? DestroyElement(name) : S_OK;
    }

    HRESULT Commit(DWORD) override {
        if (Self() == nullptr) return STG_E_REVERTED;
        // Nested storages are direct parts of their file; the file is written
        // when its root commits.
        if (element_ || !file_->writable()) return S_OK;
        // Reached just for the root of a writable file. A read-only file has nothing to write and
        // has already returned S_OK.
        return file_->Commit();
    }

    HRESULT Revert() override {
        if (Self() == nullptr) return STG_E_REVERTED;
        // Nested storages keep no state of their own to undo, so reverting takes effect at the
        // root.
        return element_ ? S_OK : file_->Revert();
    }

    // Stats all children up front, so later changes to the storage do not show in the enumeration.
    // Until MakeStatEnumerator takes them over, the collected names belong to this method, and
    // both error paths must free them.
    HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** out) override {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        Element* self = Self();
        if (self == nullptr) return STG_E_REVERTED;
        std::vector<STATSTG> entries;
        try {
            // With the room reserved, push_back cannot throw for lack of memory, which would lose
            // the name held in st but not yet in entries.
            entries.reserve(self->children.size());
            for (auto& [key, child] : self->children) {
                STATSTG st{};
                // The mode is 0 because the children are described without being opened.
                HRESULT hr = StatElement(*child, STATFLAG_DEFAULT, 0, &st);
                if (FAILED(hr)) {
                    for (auto& e : entries) CoTaskMemFree(e.pwcsName);
                    return hr;
                }
                entries.push_back(st);
            }
        } catch (const std::bad_alloc&) {
            for (auto& e : entries) CoTaskMemFree(e.pwcsName);
            return STG_E_INSUFFICIENTMEMORY;
        }
        return MakeStatEnumerator(std::move(entries), out);
    }

    // Open objects do not prevent removal, unlike in OpenElement. They hold their own ElementPtr,
    // and their methods answer STG_E_REVERTED once the element is marked detached.
    HRESULT DestroyElement(LPCOLESTR name) override {
        ElementPtr found;
        RETURN_IF_FAILED(Find(name, &found));
        RETURN_IF_FAILED(CheckWritable());
        // found keeps the element alive past the erase, so Detach can still use it. Self() cannot
        // be null here, since Find has succeeded.
        Self()->children.erase(NameKey(found->name));
        Detach(*found);
        Touch();
        return S_OK;
    }

    HRESULT RenameElement(LPCOLESTR oldName, LPCOLESTR newName) override {
        ElementPtr found;
        RETURN_IF_FAILED(Find(oldName, &found));
        RETURN_IF_FAILED(CheckWritable());
        std::u16string name;
        RETURN_IF_FAILED(NameFromAnsi(newName, name));
        Element* self = Self();
        std::u16string key = NameKey(name);
        // If both names give the same key, the entry under that key is the element itself and not
        // a clash.
        if (key != NameKey(found->name) && self->children.count(key) != 0) return STG_E_ACCESSDENIED;
        // Children are stored under a key made from their name, so a rename must move the entry.
        // The erase has to come before found->name changes, or the old key would be lost.
        self->children.erase(NameKey(found->name));
        found->name = std::move(name);
        self->children.emplace(std::move(key), found);
        Touch();
        return S_OK;
    }

    // Null times leave the stored ones as they are, and the access time is not used. Touch then
    // stamps this storage, not the named element.
    HRESULT SetElementTimes(LPCOLESTR name, const FILETIME* created, const FILETIME*,
                            const FILETIME* modified) override {
        ElementPtr found;
        RETURN_IF_FAILED(Find(name, &found));
        RETURN_IF_FAILED(CheckWritable());
        if (created != nullptr) found->created = *created;
        if (modified != nullptr) found->modified = *modified;
        Touch();
        return S_OK;
    }

    HRESULT SetClass(REFCLSID clsid) override {
        RETURN_IF_FAILED(CheckWritable());
        Self()->clsid = clsid;
        Touch();
        return S_OK;
    }

    HRESULT SetStateBits(DWORD bits, DWORD mask) override {
        RETURN_IF_FAILED(CheckWritable());
        Element* self = Self();
        // Bits outside mask keep their value: state 0xC with bits 0x3 and mask 0x6 gives 0x8 | 0x2
        // = 0xA.
        self->stateBits = (self->stateBits & ~mask) | (bits & mask);
        Touch();
        return S_OK;
    }

    HRESULT Stat(STATSTG* st, DWORD flag) override {
        if (st == nullptr) return STG_E_INVALIDPOINTER;
        Element* self = Self();
        if (self == nullptr) return STG_E_REVERTED;
        if (element_) return StatElement(*self, flag, mode_, st);
        // The root reports the file's name instead of its element's, so it is described without a
        // name first. A file with no name leaves pwcsName null.
        RETURN_IF_FAILED(StatElement(*self, STATFLAG_NONAME, mode_, st));
        if (flag != STATFLAG_NONAME && !file_->name().empty() &&
            (st->pwcsName = TaskString(file_->name())) == nullptr)
            return STG_E_INSUFFICIENTMEMORY;
        return S_OK;
    }

private:
    // Returns null once the element is detached, which callers report as STG_E_REVERTED. The root
    // cannot be detached. Methods that pass CheckWritable or Find may use the result unchecked.
    Element* Self() const {
        if (!element_) return &file_->root();
        return element_->detached ? nullptr : element_.get();
    }

    // Both the mode of this handle and the file itself must allow writing.
    bool Writable() const { return IsWriteMode(mode_) && file_->writable(); }

    HRESULT CheckWritable() const {
        if (Self() == nullptr) return STG_E_REVERTED;
        return Writable() ? S_OK : STG_E_ACCESSDENIED;
    }

    // Call after a change, and once CheckWritable has passed, because Self() is dereferenced
    // unchecked. MarkChanged tells the file that it differs from what is stored.
    void Touch() {
        Self()->modified = CurrentFileTime();
        file_->MarkChanged();
    }

    // *st is cleared first, so a failed name allocation leaves no stray pointer for the caller to
    // free. The caller supplies the mode, as an element does not know how it was opened.
    static HRESULT StatElement(const Element& e, DWORD flag, DWORD mode, STATSTG* st) {
        *st = STATSTG{};
        if (flag != STATFLAG_NONAME && (st->pwcsName = TaskString(NameToAnsi(e.name))) == nullptr)
            return STG_E_INSUFFICIENTMEMORY;
        st->type = e.isStorage ? STGTY_STORAGE : STGTY_STREAM;
        st->cbSize.QuadPart = e.isStorage ? 0 : e.size;
        st->mtime = e.modified;
        st->ctime = e.created;
        st->grfMode = mode;
        st->clsid = e.clsid;
        st->grfStateBits = e.stateBits;
        return S_OK;
    }

    HRESULT Find(LPCOLESTR name, ElementPtr* found) const {
        Element* self = Self();
        if (self == nullptr) return STG_E_REVERTED;
        std::u16string wide;
        RETURN_IF_FAILED(NameFromAnsi(name, wide));
        // Names are compared by NameKey, so every insert, erase and lookup in children must use it
        // too.
        auto it = self->children.find(NameKey(wide));
        if (it == self->children.end()) return STG_E_FILENOTFOUND;
        *found = it->second;
        return S_OK;
    }

    // Checks shared by OpenStream and OpenStorage; Out lets one body clear either kind of pointer.
    // On success *found is set, but the element counts as open just when the caller builds its
    // object.
    template <class Out>
    HRESULT OpenElement(LPCOLESTR name, DWORD mode, bool storage, ElementPtr* found, Out** out) {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        RETURN_IF_FAILED(CheckAccessFlags(mode));
        RETURN_IF_FAILED(Find(name, found));
        // An element of the other kind is reported as missing. CopyElement relies on this when a
        // stream stands where a storage should go.
        if ((*found)->isStorage != storage) return STG_E_FILENOTFOUND;
        if (IsWriteMode(mode) && !Writable()) return STG_E_ACCESSDENIED;
        // An element can be opened once at a time, whatever sharing mode is asked for.
        if ((*found)->openCount > 0) return STG_E_ACCESSDENIED;
        return S_OK;
    }

    // Shared by CreateStream and CreateStorage. The checks come before any change, so a refused
    // call leaves children as they were.
    template <class Out>
    HRESULT CreateElement(LPCOLESTR name, DWORD mode, bool storage, ElementPtr* created, Out** out) {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        RETURN_IF_FAILED(CheckAccessFlags(mode));
        RETURN_IF_FAILED(CheckWritable());
        if (!IsWriteMode(mode)) return STG_E_INVALIDFLAG;
        std::u16string wide;
        RETURN_IF_FAILED(NameFromAnsi(name, wide));
        Element* self = Self();
        // Taken before wide is moved into the new element.
        std::u16string key = NameKey(wide);
        try {
            auto it = self->children.find(key);
            if (it != self->children.end()) {
                if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
                if (it->second->openCount > 0) return STG_E_ACCESSDENIED;
                // Detach must come before the erase, which may drop the last reference to the old
                // element. The erase must come before emplace, which does not overwrite an
                // existing key.
                Detach(*it->second);
                self->children.erase(it);
            }
            *created = storage ? NewStorage(std::move(wide)) : NewStream(std::move(wide));
            (*created)->parent = self;
            self->children.emplace(std::move(key), *created);
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        Touch();
        return S_OK;
    }

    // True when `dest` is one of our storages at or below `e`.
    static bool IsWithin(IStorage* dest, const Element& e) {
        // Storages of other implementations fail this query and count as outside. The pointer
        // carries no reference, so it must not be released. From there the parent links are
        // followed up: for "a/b/c" and e = "a", the third step matches.
        void* impl = nullptr;
        if (FAILED(dest->QueryInterface(kIidStorageImpl, &impl))) return false;
        for (const Element* d = static_cast<StorageObject*>(impl)->Self(); d != nullptr; d = d->parent)
            if (d == &e) return true;
        return false;
    }

    HRESULT CopyElements(const Element& from, IStorage* dest, const Excludes& excludes) {
        for (auto& [key, child] : from.children) {
            if (excludes.Skips(*child)) continue;
            // Copies keep their own names; MoveElementTo calls CopyElement directly to give a new
            // one.
            RETURN_IF_FAILED(CopyElement(*child, dest, NameToAnsi(child->name).c_str()));
        }
        return S_OK;
    }

    HRESULT CopyElement(const Element& from, IStorage* dest, LPCOLESTR name) {
        // STGM_CREATE lets the copy replace a stream of the same name in dest.
        constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
        if (!from.isStorage) {
            IStream* out = nullptr;
            RETURN_IF_FAILED(dest->CreateStream(name, kCreate, 0, 0, &out));
            HRESULT hr = CopyStreamContent(from, out);
            // Released on failure too; for one of our own streams this also lets the new element
            // be opened again.
            out->Release();
            return hr;
        }
        // Storages merge into a storage of the same name.
        IStorage* sub = nullptr;
        HRESULT hr = dest->OpenStorage(name, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub);
        // If a stream has the name, our own storages answer STG_E_FILENOTFOUND as well, and
        // STGM_CREATE then replaces it with a storage.
        if (hr == STG_E_FILENOTFOUND) hr = dest->CreateStorage(name, kCreate, 0, 0, &sub);
        if (FAILED(hr)) return hr;
        hr = sub->SetClass(from.clsid);
        // The full mask makes the state bits equal to the source's, clearing those a merged
        // storage had before.
        if (SUCCEEDED(hr)) hr = sub->SetStateBits(from.stateBits, ~DWORD{0});
        // Exclusions apply to the top level of CopyTo, so nested levels copy everything.
        if (SUCCEEDED(hr)) hr = CopyElements(from, sub, Excludes{});
        sub->Release();
        return hr;
    }

    // Reads through file_ without opening the source, so a stream that is open elsewhere can still
    // be copied. A stream of 600 KiB goes in pieces of 256, 256 and 88 KiB, and a smaller one gets
    // a buffer of just its size.
    HRESULT CopyStreamContent(const Element& from, IStream* to) {
        constexpr size_t kChunk = 256 * 1024;
        std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(kChunk, from.size)));
        for (uint64_t done = 0; done < from.size;) {
            size_t got = 0;
            RETURN_IF_FAILED(file_->ReadStream(const_cast<Element&>(from), done, buffer.data(),
                                               static_cast<size_t>(std::min<uint64_t>(kChunk, from.size - done)),
                                               &got));
            ULONG written = 0;
            RETURN_IF_FAILED(to->Write(buffer.data(), static_cast<ULONG>(got), &written));
            // A short write can come with a success code, so the count is checked as well.
            if (written != got) return STG_E_MEDIUMFULL;
            done += got;
        }
        return S_OK;
    }

    std::shared_ptr<CompoundFile> file_;
    ElementPtr element_;
    DWORD mode_;
};

}  // namespace

// A null element makes the object the root of file.
HRESULT MakeStorageObject(std::shared_ptr<CompoundFile> file, ElementPtr element, DWORD mode, IStorage** out) {
    *out = new (std::nothrow) StorageObject(std::move(file), std::move(element), mode);
    return *out ? S_OK : STG_E_INSUFFICIENTMEMORY;
}

}  // namespace platform::cfb
