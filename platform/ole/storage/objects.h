// The reference-counted objects handed out to callers, and the helpers they
// share.
#pragma once

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compound_file.h"
#include "element.h"

namespace platform::cfb {

#define RETURN_IF_FAILED(expr)       \
    do {                             \
        HRESULT hr_ = (expr);        \
        if (FAILED(hr_)) return hr_; \
    } while (0)

// Identifies our own objects behind an interface pointer (never handed out).
extern const IID kIidStorageImpl;
extern const IID kIidHGlobalStreamImpl;
extern const IID kIidHGlobalLockBytesImpl;

// `element` is null for the file's root storage.
HRESULT MakeStorageObject(std::shared_ptr<CompoundFile> file, ElementPtr element, DWORD mode, IStorage** out);
HRESULT MakeStreamObject(std::shared_ptr<CompoundFile> file, ElementPtr element, DWORD mode, IStream** out);
HRESULT MakeStatEnumerator(std::vector<STATSTG> entries, IEnumSTATSTG** out);

// A copy of `text` in task memory, or null when out of memory.
LPOLESTR TaskString(const std::string& text);
// Copies `count` bytes (or all, for UINT64_MAX) from one stream to another.
HRESULT CopyStreamBytes(IStream* from, IStream* to, uint64_t count, uint64_t* read, uint64_t* written);
bool IsWriteMode(DWORD mode);
HRESULT CheckAccessFlags(DWORD mode);

// Reference counting shared by all objects.
class RefCounted {
public:
    virtual ~RefCounted() = default;

protected:
    ULONG AddRefImpl() { return ++refs_; }
    ULONG ReleaseImpl() {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<ULONG> refs_{1};
};

}  // namespace platform::cfb
