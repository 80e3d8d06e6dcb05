/*
 * Implements the byte medium twice: over a vector in memory and over a caller's ILockBytes. In
 * both, a read past the end succeeds with a smaller `*got`, and ReadExact turns that shortage into
 * a corruption error for callers that need the full count. The vector store reports a failed
 * allocation as a full medium; the ILockBytes store passes on the object's own errors and splits
 * long transfers.
 */
#include "byte_store.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace platform::cfb {

HRESULT ReadExact(ByteStore& store, uint64_t offset, void* buffer, size_t count) {
    size_t got = 0;
    HRESULT hr = store.ReadAt(offset, buffer, count, &got);
    if (FAILED(hr)) return hr;
    return got == count ? S_OK : STG_E_DOCFILECORRUPT;
}

HRESULT VectorStore::ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) {
    *got = 0;
    // Also keeps the subtraction below from wrapping when the offset lies past the end.
    if (offset >= bytes_.size()) return S_OK;
    *got = static_cast<size_t>(std::min<uint64_t>(count, bytes_.size() - offset));
    std::memcpy(buffer, bytes_.data() + offset, *got);
    return S_OK;
}

HRESULT VectorStore::WriteAt(uint64_t offset, const void* buffer, size_t count) {
    try {
        // A write past the end grows the vector and fills a gap before `offset` with zeros: 10
        // bytes at offset 100 of an empty store give 110 bytes.
        if (offset + count > bytes_.size()) bytes_.resize(offset + count);
    } catch (const std::bad_alloc&) {
        return STG_E_MEDIUMFULL;
    }
    // An empty vector may have a null data pointer, which memcpy must not get even for zero bytes.
    if (count > 0) std::memcpy(bytes_.data() + offset, buffer, count);
    return S_OK;
}

HRESULT VectorStore::Size(uint64_t* size) {
    *size = bytes_.size();
    return S_OK;
}

HRESULT VectorStore::SetSize(uint64_t size) {
    try {
        bytes_.resize(size);
    } catch (const std::bad_alloc&) {
        return STG_E_MEDIUMFULL;
    }
    return S_OK;
}

namespace {

// ILockBytes takes 32-bit counts; larger transfers go in pieces.
constexpr size_t kMaxPiece = 1u << 30;

class LockBytesStore final : public ByteStore {
public:
    // `lb` must not be null; the reference taken here is given back by the destructor.
    explicit LockBytesStore(ILockBytes* lb) : lb_(lb) { lb_->AddRef(); }
    ~LockBytesStore() override { lb_->Release(); }

    HRESULT ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) override {
        *got = 0;
        auto* out = static_cast<uint8_t*>(buffer);
        while (*got < count) {
            // A 2.5 GiB request goes as pieces of 1, 1 and 0.5 GiB.
            ULONG piece = static_cast<ULONG>(std::min(count - *got, kMaxPiece));
            ULONG read = 0;
            ULARGE_INTEGER at;
            at.QuadPart = offset + *got;
            HRESULT hr = lb_->ReadAt(at, out + *got, piece, &read);
            if (FAILED(hr)) return hr;
            *got += read;
            // A short piece means the end of the medium, so the loop stops with success.
            if (read < piece) break;
        }
        return S_OK;
    }
    HRESULT WriteAt(uint64_t offset, const void* buffer, size_t count) override {
        const auto* in = static_cast<const uint8_t*>(buffer);
        size_t done = 0;
        while (done < count) {
            ULONG piece = static_cast<ULONG>(std::min(count - done, kMaxPiece));
            ULONG written = 0;
            ULARGE_INTEGER at;
            at.QuadPart = offset + done;
            HRESULT hr = lb_->WriteAt(at, in + done, piece, &written);
            if (FAILED(hr)) return hr;
            if (written != piece) return STG_E_MEDIUMFULL;
            done += written;
        }
        return S_OK;
    }
    HRESULT Size(uint64_t* size) override {
        STATSTG st{};
        // Without this flag Stat may return a name that the caller would have to free.
        HRESULT hr = lb_->Stat(&st, STATFLAG_NONAME);
        if (FAILED(hr)) return hr;
        *size = st.cbSize.QuadPart;
        return S_OK;
    }
    HRESULT SetSize(uint64_t size) override {
        ULARGE_INTEGER s;
        s.QuadPart = size;
        return lb_->SetSize(s);
    }
    HRESULT Flush() override { return lb_->Flush(); }

private:
    ILockBytes* lb_;
};

}  // namespace

std::unique_ptr<ByteStore> MakeLockBytesStore(ILockBytes* lockBytes) {
    return std::make_unique<LockBytesStore>(lockBytes);
}

}  // namespace platform::cfb
