// The medium under a compound file: a flat array of bytes that can be read and
// written at any offset, resized and flushed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/storage.h"

namespace platform::cfb {

class ByteStore {
public:
    virtual ~ByteStore() = default;
    // Reads up to `count` bytes; `*got` is less at the end of the medium.
    virtual HRESULT ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) = 0;
    virtual HRESULT WriteAt(uint64_t offset, const void* buffer, size_t count) = 0;
    virtual HRESULT Size(uint64_t* size) = 0;
    virtual HRESULT SetSize(uint64_t size) = 0;
    virtual HRESULT Flush() = 0;
};

// Reads exactly `count` bytes or reports the file as damaged.
HRESULT ReadExact(ByteStore& store, uint64_t offset, void* buffer, size_t count);

// A store in a byte vector (temporary images, tests, fuzzing).
class VectorStore final : public ByteStore {
public:
    VectorStore() = default;
    explicit VectorStore(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    HRESULT ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) override;
    HRESULT WriteAt(uint64_t offset, const void* buffer, size_t count) override;
    HRESULT Size(uint64_t* size) override;
    HRESULT SetSize(uint64_t size) override;
    HRESULT Flush() override { return S_OK; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// A store over a caller's byte array object (holds a reference to it).
std::unique_ptr<ByteStore> MakeLockBytesStore(ILockBytes* lockBytes);

}  // namespace platform::cfb
