// A stream element of a compound file, opened by a storage.
#include <new>

#include "objects.h"

namespace platform::cfb {
namespace {

constexpr uint64_t kMaxStreamSize = 0xFFFFFFFFull;  // version 3 keeps 32-bit sizes

// A handle on one stream with its own position. Content and size live in the shared Element, so a
// clone sees what this object writes at once.
class StreamObject final : public IStream, public RefCounted {
public:
    StreamObject(std::shared_ptr<CompoundFile> file, ElementPtr element, DWORD mode, uint64_t position)
        : file_(std::move(file)), element_(std::move(element)), mode_(mode), position_(position) {
        // Keeps the storage from opening or replacing the element meanwhile. Unlike in
        // StorageObject, element_ must not be null.
        ++element_->openCount;
    }
    ~StreamObject() override { --element_->openCount; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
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

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (pcbRead != nullptr) *pcbRead = 0;
        if (element_->detached) return STG_E_REVERTED;
        if (pv == nullptr && cb > 0) return STG_E_INVALIDPOINTER;
        size_t got = 0;
        HRESULT hr = file_->ReadStream(*element_, position_, pv, cb, &got);
        // Position and count follow what was really read, even when hr is a failure.
        position_ += got;
        if (pcbRead != nullptr) *pcbRead = static_cast<ULONG>(got);
        return hr;
    }

    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten != nullptr) *pcbWritten = 0;
        RETURN_IF_FAILED(CheckWritable());
        if (pv == nullptr && cb > 0) return STG_E_INVALIDPOINTER;
        // Returning before Resize keeps an empty write beyond the end from growing the stream.
        if (cb == 0) return S_OK;
        // Seek keeps position_ within the signed 64-bit range, so adding a 32-bit count cannot
        // wrap.
        uint64_t end = position_ + cb;
        if (end > kMaxStreamSize) return STG_E_MEDIUMFULL;
        // The maximum keeps a write in the middle from cutting off the rest. With size 10, writing
        // 4 bytes at 2 leaves 10; at 15 it gives 19, and bytes 10 to 14 become zero.
        RETURN_IF_FAILED(Resize(std::max(end, element_->size)));
        // The data pointer is taken after Resize, which may move the buffer.
        std::memcpy(element_->data.data() + position_, pv, cb);
        position_ = end;
        if (pcbWritten != nullptr) *pcbWritten = cb;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        if (element_->detached) return STG_E_REVERTED;
        int64_t base = 0;
        switch (origin) {
        case STREAM_SEEK_SET: break;
        case STREAM_SEEK_CUR: base = static_cast<int64_t>(position_); break;
        case STREAM_SEEK_END: base = static_cast<int64_t>(element_->size); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        // From the end of a 100-byte stream, a move of -20 gives 80. A target beyond the end is
        // allowed and does not change the size; a negative one fails and leaves the position
        // alone.
        int64_t target = base + move.QuadPart;
        if (target < 0) return STG_E_INVALIDFUNCTION;
        position_ = static_cast<uint64_t>(target);
        if (newPosition != nullptr) newPosition->QuadPart = position_;
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER size) override {
        RETURN_IF_FAILED(CheckWritable());
        if (size.QuadPart > kMaxStreamSize) return STG_E_MEDIUMFULL;
        // The position is not adjusted, so after shrinking it may lie beyond the end.
        return Resize(size.QuadPart);
    }

    HRESULT CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override {
        if (element_->detached) return STG_E_REVERTED;
        if (to == nullptr) return STG_E_INVALIDPOINTER;
        uint64_t read = 0, written = 0;
        HRESULT hr = CopyStreamBytes(this, to, cb.QuadPart, &read, &written);
        // The counts are reported even when the copy failed, so the caller knows how far it got.
        if (pcbRead != nullptr) pcbRead->QuadPart = read;
        if (pcbWritten != nullptr) pcbWritten->QuadPart = written;
        return hr;
    }

    // Changes become part of the file with the storage's commit.
    HRESULT Commit(DWORD) override { return element_->detached ? STG_E_REVERTED : S_OK; }
    HRESULT Revert() override { return element_->detached ? STG_E_REVERTED : S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    HRESULT Stat(STATSTG* st, DWORD flag) override {
        if (st == nullptr) return STG_E_INVALIDPOINTER;
        if (element_->detached) return STG_E_REVERTED;
        *st = STATSTG{};
        // *st was cleared above, so the fields not set here, such as the times, read as zero.
        if (flag != STATFLAG_NONAME && (st->pwcsName = TaskString(NameToAnsi(element_->name))) == nullptr)
            return STG_E_INSUFFICIENTMEMORY;
        st->type = STGTY_STREAM;
        st->cbSize.QuadPart = element_->size;
        st->grfMode = mode_;
        return S_OK;
    }

    // Shares the element but takes a position of its own, starting at the current one. It builds
    // the object directly, so the single-open check in the storage does not apply, though
    // openCount still rises.
    HRESULT Clone(IStream** out) override {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (element_->detached) return STG_E_REVERTED;
        *out = new (std::nothrow) StreamObject(file_, element_, mode_, position_);
        return *out ? S_OK : STG_E_INSUFFICIENTMEMORY;
    }

private:
    // A removed element is reported before missing write access, the same order as in
    // StorageObject.
    HRESULT CheckWritable() const {
        if (element_->detached) return STG_E_REVERTED;
        return IsWriteMode(mode_) && file_->writable() ? S_OK : STG_E_ACCESSDENIED;
    }

    // Materialize has to come first, because Write and the resize below work directly on
    // element_->data.
    HRESULT Resize(uint64_t size) {
        RETURN_IF_FAILED(file_->Materialize(*element_));
        try {
            element_->data.resize(size);
        } catch (const std::bad_alloc&) {
            return STG_E_INSUFFICIENTMEMORY;
        }
        // Set after the buffer has its new length, so that a failed allocation leaves size
        // matching the old content.
        element_->size = size;
        file_->MarkChanged();
        return S_OK;
    }

    std::shared_ptr<CompoundFile> file_;
    ElementPtr element_;
    DWORD mode_;
    // May be larger than the element's size; the gap is filled when something is written there.
    uint64_t position_;
};

}  // namespace

// The element must not be null. Streams opened through a storage start at position 0.
HRESULT MakeStreamObject(std::shared_ptr<CompoundFile> file, ElementPtr element, DWORD mode, IStream** out) {
    *out = new (std::nothrow) StreamObject(std::move(file), std::move(element), mode, 0);
    return *out ? S_OK : STG_E_INSUFFICIENTMEMORY;
}

}  // namespace platform::cfb
