// Byte arrays and streams kept in one movable global memory block. The
// block's size is always the array's size, so callers that lock the block
// read exactly the bytes written.
#include <new>

#include "objects.h"
#include "platform/win_memory.h"

namespace platform::cfb {
namespace {

// Holds the memory that a stream and its clones share through shared_ptr, so it is freed, if at
// all, when the last of them goes. The block is locked just for the length of one copy, because
// movable memory has no fixed address between locks.
class GlobalBlock {
public:
    GlobalBlock(HGLOBAL handle, bool freeOnRelease)
        : handle_(handle), freeOnRelease_(freeOnRelease), size_(GlobalSize(handle)) {}
    ~GlobalBlock() {
        if (freeOnRelease_) GlobalFree(handle_);
    }
    HGLOBAL handle() const { return handle_; }
    uint64_t size() const { return size_; }

    // The new size is recorded after the reallocation has succeeded, so a failure leaves the old
    // block and size_ in step. The SIZE_MAX test keeps the cast from cutting off a 64-bit size
    // where SIZE_T has 32 bits.
    HRESULT Resize(uint64_t size) {
        if (size == size_) return S_OK;
        if (size > SIZE_MAX || GlobalReAlloc(handle_, static_cast<SIZE_T>(size), GMEM_MOVEABLE) == nullptr)
            return E_OUTOFMEMORY;
        size_ = size;
        return S_OK;
    }
    // Returns how much was copied, which is less than count near the end: with 10 bytes, 5 asked
    // for at offset 8 give 2. Testing the offset first keeps size_ - offset from wrapping around.
    size_t Read(uint64_t offset, void* buffer, size_t count) const {
        if (offset >= size_ || count == 0) return 0;
        count = static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
        auto* base = static_cast<const uint8_t*>(GlobalLock(handle_));
        if (base == nullptr) return 0;
        std::memcpy(buffer, base + offset, count);
        GlobalUnlock(handle_);
        return count;
    }
    // Grows the block to exactly the end of the write: 5 bytes at offset 8 of a 10-byte block make
    // it 13. A write of no bytes leaves the size alone, even when the offset lies past the end.
    HRESULT Write(uint64_t offset, const void* buffer, size_t count) {
        if (count == 0) return S_OK;
        // Growing must come before the lock, since reallocation may move the block and leave an
        // earlier pointer stale.
        if (offset + count > size_) RETURN_IF_FAILED(Resize(offset + count));
        auto* base = static_cast<uint8_t*>(GlobalLock(handle_));
        if (base == nullptr) return E_OUTOFMEMORY;
        std::memcpy(base + offset, buffer, count);
        GlobalUnlock(handle_);
        return S_OK;
    }

private:
    HGLOBAL handle_;
    // When false, freeing the handle is left to the caller, also for a block that NewBlock
    // allocated itself.
    bool freeOnRelease_;
    uint64_t size_;
};

// A null handle asks for a new block, which starts with no bytes and grows through
// GlobalBlock::Resize. The BOOL is compared with FALSE so that any nonzero value counts as true.
HRESULT NewBlock(HGLOBAL handle, BOOL freeOnRelease, std::shared_ptr<GlobalBlock>* out) {
    if (handle == nullptr) {
        handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_NODISCARD, 0);
        if (handle == nullptr) return E_OUTOFMEMORY;
    }
    try {
        *out = std::make_shared<GlobalBlock>(handle, freeOnRelease != FALSE);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// A position over a shared GlobalBlock. The bytes and their size belong to the block, so clones
// see each other's writes while each keeps its own place.
class HGlobalStream final : public IStream, public RefCounted {
public:
    HGlobalStream(std::shared_ptr<GlobalBlock> block, uint64_t position)
        : block_(std::move(block)), position_(position) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        // GetHGlobalFromStream casts this pointer back to HGlobalStream, so it must be stored as
        // this and not as an IStream pointer.
        if (riid == kIidHGlobalStreamImpl) {
            *ppv = this;  // no reference: only for identifying our own streams
            return S_OK;
        }
        if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    // Running out of bytes is not an error: the result is S_OK, and the count tells how far the
    // read got. The position advances by that count.
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (pv == nullptr && cb > 0) return STG_E_INVALIDPOINTER;
        size_t got = block_->Read(position_, pv, cb);
        position_ += got;
        if (pcbRead != nullptr) *pcbRead = static_cast<ULONG>(got);
        return S_OK;
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        // Cleared first so that a failed write reports 0 bytes; the position likewise moves after
        // the block has taken the data.
        if (pcbWritten != nullptr) *pcbWritten = 0;
        if (pv == nullptr && cb > 0) return STG_E_INVALIDPOINTER;
        RETURN_IF_FAILED(block_->Write(position_, pv, cb));
        position_ += cb;
        if (pcbWritten != nullptr) *pcbWritten = cb;
        return S_OK;
    }
    // Computes the target as a signed number so that a move before the start can be refused with
    // the position unchanged. A target past the end is accepted and does not grow the block; a
    // later write there does.
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        int64_t base = 0;
        switch (origin) {
        case STREAM_SEEK_SET: break;
        case STREAM_SEEK_CUR: base = static_cast<int64_t>(position_); break;
        case STREAM_SEEK_END: base = static_cast<int64_t>(block_->size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        int64_t target = base + move.QuadPart;
        if (target < 0) return STG_E_INVALIDFUNCTION;
        position_ = static_cast<uint64_t>(target);
        if (newPosition != nullptr) newPosition->QuadPart = position_;
        return S_OK;
    }
    // The position is left as it is; if shrinking puts it past the end, reads return 0 bytes.
    HRESULT SetSize(ULARGE_INTEGER size) override { return block_->Resize(size.QuadPart); }
    HRESULT CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override {
        if (to == nullptr) return STG_E_INVALIDPOINTER;
        uint64_t read = 0, written = 0;
        HRESULT hr = CopyStreamBytes(this, to, cb.QuadPart, &read, &written);
        // The counts are handed out whatever the result of the copy was.
        if (pcbRead != nullptr) pcbRead->QuadPart = read;
        if (pcbWritten != nullptr) pcbWritten->QuadPart = written;
        return hr;
    }
    // Writes go straight into the block, so there is nothing to commit, and Revert leaves the
    // bytes as they are.
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    // The flags are ignored because the stream has no name: pwcsName stays null and the caller has
    // nothing to free.
    HRESULT Stat(STATSTG* st, DWORD) override {
        if (st == nullptr) return STG_E_INVALIDPOINTER;
        *st = STATSTG{};
        st->type = STGTY_STREAM;
        st->cbSize.QuadPart = block_->size();
        st->grfMode = STGM_READWRITE;
        return S_OK;
    }
    HRESULT Clone(IStream** out) override {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        *out = new (std::nothrow) HGlobalStream(block_, position_);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    HGLOBAL handle() const { return block_->handle(); }

private:
    std::shared_ptr<GlobalBlock> block_;
    uint64_t position_;
};

// The same block seen as a byte array: callers pass the offset with each call, so no position is
// kept here.
class HGlobalLockBytes final : public ILockBytes, public RefCounted {
public:
    explicit HGlobalLockBytes(std::shared_ptr<GlobalBlock> block) : block_(std::move(block)) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        // As in HGlobalStream, no reference is added; GetHGlobalFromILockBytes relies on getting
        // this exact pointer type.
        if (riid == kIidHGlobalLockBytesImpl) {
            *ppv = this;
            return S_OK;
        }
        if (riid == IID_IUnknown || riid == IID_ILockBytes) {
            *ppv = static_cast<ILockBytes*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    HRESULT ReadAt(ULARGE_INTEGER offset, void* pv, ULONG cb, ULONG* pcbRead) override {
        if (pv == nullptr && cb > 0) return STG_E_INVALIDPOINTER;
        size_t got = block_->Read(offset.QuadPart, pv, cb);
        if (pcbRead != nullptr) *pcbRead = static_cast<ULONG>(got);
        return S_OK;
    }
    HRESULT WriteAt(ULARGE_INTEGER offset, const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten != nullptr) *pcbWritten = 0;
        if (pv == nullptr && cb > 0) return STG_E_INVALIDPOINTER;
        // Grows the block when the range ends past it; a failure returns here with the count still
        // 0.
        RETURN_IF_FAILED(block_->Write(offset.QuadPart, pv, cb));
        if (pcbWritten != nullptr) *pcbWritten = cb;
        return S_OK;
    }
    HRESULT Flush() override { return S_OK; }
    HRESULT SetSize(ULARGE_INTEGER size) override { return block_->Resize(size.QuadPart); }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* st, DWORD) override {
        if (st == nullptr) return STG_E_INVALIDPOINTER;
        *st = STATSTG{};
        st->type = STGTY_LOCKBYTES;
        st->cbSize.QuadPart = block_->size();
        return S_OK;
    }

    HGLOBAL handle() const { return block_->handle(); }

private:
    std::shared_ptr<GlobalBlock> block_;
};

}  // namespace
}  // namespace platform::cfb

using namespace platform::cfb;

extern "C" {

// The stream starts at position 0 over whatever an existing block holds, and GlobalSize of the
// handle becomes its length.
PLATFORM_API HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm) {
    if (ppstm == nullptr) return E_INVALIDARG;
    *ppstm = nullptr;
    std::shared_ptr<GlobalBlock> block;
    RETURN_IF_FAILED(NewBlock(hGlobal, fDeleteOnRelease, &block));
    *ppstm = new (std::nothrow) HGlobalStream(std::move(block), 0);
    return *ppstm ? S_OK : E_OUTOFMEMORY;
}

// Lends out the handle without passing on ownership: a block created with fDeleteOnRelease is
// still freed with its last stream.
PLATFORM_API HRESULT GetHGlobalFromStream(IStream* pstm, HGLOBAL* phglobal) {
    if (pstm == nullptr || phglobal == nullptr) return E_INVALIDARG;
    void* impl = nullptr;
    // A stream of another kind does not know this private id and ends as E_INVALIDARG. No Release
    // follows success, because the query added no reference.
    if (FAILED(pstm->QueryInterface(kIidHGlobalStreamImpl, &impl))) return E_INVALIDARG;
    *phglobal = static_cast<HGlobalStream*>(impl)->handle();
    return S_OK;
}

// Takes the handle on the same terms as CreateStreamOnHGlobal: null allocates an empty block, and
// fDeleteOnRelease decides who frees it.
PLATFORM_API HRESULT CreateILockBytesOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, ILockBytes** pplkbyt) {
    if (pplkbyt == nullptr) return E_INVALIDARG;
    *pplkbyt = nullptr;
    std::shared_ptr<GlobalBlock> block;
    RETURN_IF_FAILED(NewBlock(hGlobal, fDeleteOnRelease, &block));
    *pplkbyt = new (std::nothrow) HGlobalLockBytes(std::move(block));
    return *pplkbyt ? S_OK : E_OUTOFMEMORY;
}

// Works like GetHGlobalFromStream but with an id of its own, so that a stream is not mistaken for
// a byte array and cast to the wrong class.
PLATFORM_API HRESULT GetHGlobalFromILockBytes(ILockBytes* plkbyt, HGLOBAL* phglobal) {
    if (plkbyt == nullptr || phglobal == nullptr) return E_INVALIDARG;
    void* impl = nullptr;
    if (FAILED(plkbyt->QueryInterface(kIidHGlobalLockBytesImpl, &impl))) return E_INVALIDARG;
    *phglobal = static_cast<HGlobalLockBytes*>(impl)->handle();
    return S_OK;
}
}
