/*
 * Keeps an element tree in step with the medium it came from. Reads go to a stream's memory copy
 * or, for untouched streams, through its extents to the medium. Commit rebuilds the whole image
 * and then points every non-empty stream at its new place, so extents match the medium's current
 * content. Revert replaces the tree with one read afresh.
 */
#include "compound_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "cfb_reader.h"
#include "cfb_writer.h"

namespace platform::cfb {

CompoundFile::CompoundFile(std::unique_ptr<ByteStore> store, DWORD mode, std::string name)
    : store_(std::move(store)), mode_(mode), name_(std::move(name)) {}

HRESULT CompoundFile::Create(std::unique_ptr<ByteStore> store, DWORD mode, std::string name,
                             std::shared_ptr<CompoundFile>* out) {
    std::shared_ptr<CompoundFile> file(new CompoundFile(std::move(store), mode, std::move(name)));
    // Commit builds from root_, so the tree must exist first. A mode without write access makes
    // creation fail there.
    file->root_ = NewStorage(u"Root Entry");
    file->root_->created = file->root_->modified = FILETIME{};
    HRESULT hr = file->Commit();
    if (FAILED(hr)) return hr;
    *out = std::move(file);
    return S_OK;
}

HRESULT CompoundFile::Open(std::unique_ptr<ByteStore> store, DWORD mode, std::string name,
                           std::shared_ptr<CompoundFile>* out) {
    std::shared_ptr<CompoundFile> file(new CompoundFile(std::move(store), mode, std::move(name)));
    HRESULT hr = ReadTree(*file->store_, &file->root_);
    if (FAILED(hr)) return hr;
    *out = std::move(file);
    return S_OK;
}

// A destructor cannot report failure, so the result of this last write is dropped; callers who
// need it must commit themselves.
CompoundFile::~CompoundFile() {
    if (changed_ && !transacted() && writable()) Commit();
}

HRESULT CompoundFile::Commit() {
    if (!writable()) return STG_E_ACCESSDENIED;
    std::vector<uint8_t> image;
    std::vector<Placement> placed;
    // The image must be complete before the first write, because unchanged streams are still read
    // from the medium it will overwrite.
    HRESULT hr = BuildImage(*root_, *store_, image, placed);
    if (FAILED(hr)) return hr;
    hr = store_->WriteAt(0, image.data(), image.size());
    if (SUCCEEDED(hr)) hr = store_->SetSize(image.size());
    if (SUCCEEDED(hr)) hr = store_->Flush();
    if (FAILED(hr)) return hr;
    // Only after a successful flush do streams let go of their memory copies and old extents.
    for (const Placement& p : placed) {
        Element& e = *p.stream;
        e.extents.assign(1, Extent{0, p.offset, e.size});
        e.inMemory = false;
        std::vector<uint8_t>().swap(e.data);
    }
    changed_ = false;
    return S_OK;
}

HRESULT CompoundFile::Revert() {
    if (!transacted()) return S_OK;
    ElementPtr fresh;
    // The fresh tree is read first, so a failure leaves the current one in use.
    HRESULT hr = ReadTree(*store_, &fresh);
    if (FAILED(hr)) return hr;
    for (auto& [key, child] : root_->children) Detach(*child);
    root_ = std::move(fresh);
    changed_ = false;
    return S_OK;
}

HRESULT CompoundFile::ReadStream(Element& stream, uint64_t offset, void* buffer, size_t count, size_t* got) {
    *got = 0;
    if (offset >= stream.size) return S_OK;
    count = static_cast<size_t>(std::min<uint64_t>(count, stream.size - offset));
    auto* out = static_cast<uint8_t*>(buffer);
    if (stream.inMemory) {
        std::memcpy(out, stream.data.data() + offset, count);
        *got = count;
        return S_OK;
    }
    // Finds the first extent beyond the offset and steps back one. With extents at 0, 512 and
    // 1024, offset 600 lands in the second, 88 bytes in.
    auto it = std::upper_bound(stream.extents.begin(), stream.extents.end(), offset,
                               [](uint64_t v, const Extent& e) { return v < e.streamOffset; });
    if (it == stream.extents.begin()) return STG_E_DOCFILECORRUPT;
    for (--it; *got < count && it != stream.extents.end(); ++it) {
        uint64_t within = offset + *got - it->streamOffset;
        size_t piece = static_cast<size_t>(std::min<uint64_t>(count - *got, it->length - within));
        HRESULT hr = ReadExact(*store_, it->mediumOffset + within, out + *got, piece);
        if (FAILED(hr)) return hr;
        *got += piece;
    }
    return *got == count ? S_OK : STG_E_DOCFILECORRUPT;
}

HRESULT CompoundFile::Materialize(Element& stream) {
    if (stream.inMemory) return S_OK;
    try {
        std::vector<uint8_t> bytes(stream.size);
        size_t got = 0;
        HRESULT hr = ReadStream(stream, 0, bytes.data(), bytes.size(), &got);
        if (FAILED(hr)) return hr;
        stream.data = std::move(bytes);
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    // The flag changes only once the bytes are in place, so a failed read leaves the stream served
    // by its extents.
    stream.inMemory = true;
    stream.extents.clear();
    return S_OK;
}

}  // namespace platform::cfb
