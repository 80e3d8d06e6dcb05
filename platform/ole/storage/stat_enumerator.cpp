// Enumeration of a storage's elements, taken as a snapshot when it starts.
#include <new>

#include "objects.h"

namespace platform::cfb {
namespace {

// Clones share one snapshot through entries_, while each object keeps its own position in next_.
class StatEnumerator final : public IEnumSTATSTG, public RefCounted {
public:
    StatEnumerator(std::shared_ptr<std::vector<STATSTG>> entries, size_t next)
        : entries_(std::move(entries)), next_(next) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IEnumSTATSTG) {
            *ppv = static_cast<IEnumSTATSTG*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    HRESULT Next(ULONG celt, STATSTG* out, ULONG* fetched) override {
        // Without fetched the caller has just the return code to learn the count from, which is
        // enough for at most one element.
        if (out == nullptr || (celt > 1 && fetched == nullptr)) return STG_E_INVALIDPOINTER;
        ULONG n = 0;
        // With 5 entries and next_ at 3, Next(4) copies two, leaves next_ at 5 and returns
        // S_FALSE.
        for (; n < celt && next_ < entries_->size(); ++n, ++next_) {
            // The plain copy still points at the snapshot's name, so the next line must replace it
            // with a copy the caller can free.
            out[n] = (*entries_)[next_];
            if ((out[n].pwcsName = TaskString((*entries_)[next_].pwcsName)) == nullptr) {
                for (ULONG k = 0; k < n; ++k) CoTaskMemFree(out[k].pwcsName);
                if (fetched != nullptr) *fetched = 0;
                return STG_E_INSUFFICIENTMEMORY;
            }
        }
        if (fetched != nullptr) *fetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override {
        // next_ never passes the size, so this cannot wrap. With 2 left, Skip(4) stops at the end
        // and returns S_FALSE.
        size_t left = entries_->size() - next_;
        next_ += std::min<size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        next_ = 0;
        return S_OK;
    }
    // The clone starts at the current position and moves independently from then on.
    HRESULT Clone(IEnumSTATSTG** out) override {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        *out = new (std::nothrow) StatEnumerator(entries_, next_);
        return *out ? S_OK : STG_E_INSUFFICIENTMEMORY;
    }

private:
    std::shared_ptr<std::vector<STATSTG>> entries_;
    size_t next_;
};

// Owns the names of the snapshot; each Next hands out fresh copies.
struct OwnedEntries {
    void operator()(std::vector<STATSTG>* entries) const {
        for (auto& e : *entries) CoTaskMemFree(e.pwcsName);
        delete entries;
    }
};

}  // namespace

// Takes over the names in entries. If the enumerator cannot be allocated, the last shared_ptr goes
// on return and OwnedEntries frees them.
HRESULT MakeStatEnumerator(std::vector<STATSTG> entries, IEnumSTATSTG** out) {
    std::shared_ptr<std::vector<STATSTG>> shared(new std::vector<STATSTG>(std::move(entries)), OwnedEntries{});
    *out = new (std::nothrow) StatEnumerator(std::move(shared), 0);
    return *out ? S_OK : STG_E_INSUFFICIENTMEMORY;
}

}  // namespace platform::cfb
