// Helpers shared by the storage tests: owned interface pointers, a fresh
// temporary folder, a byte array in a vector, and stream shortcuts.
#pragma once

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/storage.h"

namespace storage_test {

// Owns one COM reference and releases it on destruction. Copying is deleted so that one reference
// has one owner, and the pointer constructor takes over the caller's reference without calling
// AddRef.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : p_(p) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { Reset(); }
    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    // Releases what is held before exposing the slot, so a Ref can be reused as an out-parameter
    // without leaking the earlier object.
    T** put() {
        Reset();
        return &p_;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// A fresh folder that TMPDIR and the settings folder point at for the test.
class TempDir {
public:
    TempDir() {
        // Computed once, because temp_directory_path() reads TMPDIR and the constructor changes it
        // below. Without the static, a second TempDir made while the first is alive would nest
        // inside the first one's folder.
        static const std::string base = std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/stgtest-XXXXXX";
        path_ = mkdtemp(pattern.data());
        setenv("TMPDIR", path_.c_str(), 1);
        setenv("VELLOMAR_CONFIG_DIR", path_.c_str(), 1);
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        // Points TMPDIR at the base folder again instead of the removed one: /tmp/stgtest-Ab12Cd
        // gives /tmp.
        setenv("TMPDIR", std::filesystem::path(path_).parent_path().c_str(), 1);
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A byte array over a vector the test can look at and damage.
class VectorLockBytes final : public ILockBytes {
public:
    explicit VectorLockBytes(std::vector<uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_ILockBytes) {
            *ppv = static_cast<ILockBytes*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is copied first because refs_ is gone after delete. The object must therefore
        // come from new.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT ReadAt(ULARGE_INTEGER off, void* pv, ULONG cb, ULONG* got) override {
        uint64_t o = off.QuadPart;
        // Clamps to the bytes present: with 10 bytes, reading 8 at offset 6 gives 4, and reading
        // at offset 10 gives 0. Both still return S_OK, so callers must look at the count.
        ULONG n = o >= bytes_.size() ? 0 : static_cast<ULONG>(std::min<uint64_t>(cb, bytes_.size() - o));
        if (n) std::memcpy(pv, bytes_.data() + o, n);
        if (got) *got = n;
        return S_OK;
    }
    HRESULT WriteAt(ULARGE_INTEGER off, const void* pv, ULONG cb, ULONG* put) override {
        // Writing past the end grows the array and fills the gap with zeros: 4 bytes at offset 10
        // of a 6-byte array make it 14 long, with bytes 6 to 9 zero.
        if (off.QuadPart + cb > bytes_.size()) bytes_.resize(off.QuadPart + cb);
        if (cb) std::memcpy(bytes_.data() + off.QuadPart, pv, cb);
        if (put) *put = cb;
        return S_OK;
    }
    HRESULT Flush() override { return S_OK; }
    HRESULT SetSize(ULARGE_INTEGER cb) override {
        bytes_.resize(cb.QuadPart);
        return S_OK;
    }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* st, DWORD) override {
        *st = STATSTG{};
        st->type = STGTY_LOCKBYTES;
        st->cbSize.QuadPart = bytes_.size();
        return S_OK;
    }
    // This is the live array, not a copy, so a WriteAt or SetSize that grows it can invalidate
    // pointers and iterators taken from it.
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    // Starts at one for the creator, so a Ref can adopt a new object directly.
    ULONG refs_ = 1;
    std::vector<uint8_t> bytes_;
};

inline constexpr DWORD kCreateMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
inline constexpr DWORD kOpenWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
inline constexpr DWORD kOpenRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

// Deterministic bytes that differ with the seed.
inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    // The + 1 keeps seed 0 away from state 0, which the xorshift steps below would never leave.
    // Seed 0 starts at x = 1, becomes 0x42021 after one round and yields 0x21 as its first byte.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return out;
}

inline HRESULT PutStream(IStorage* stg, const char* name, const std::vector<uint8_t>& bytes) {
    Ref<IStream> s;
    HRESULT hr = stg->CreateStream(name, kCreateMode, 0, 0, s.put());
    if (FAILED(hr)) return hr;
    ULONG put = 0;
    hr = s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &put);
    // A short write that reports success becomes E_FAIL, so a success code means the whole array
    // was written.
    if (SUCCEEDED(hr) && put != bytes.size()) hr = E_FAIL;
    return hr;
}

inline HRESULT GetStream(IStorage* stg, const char* name, std::vector<uint8_t>& out) {
    Ref<IStream> s;
    HRESULT hr = stg->OpenStream(name, nullptr, kOpenRead, 0, s.put());
    if (FAILED(hr)) return hr;
    STATSTG st{};
    hr = s->Stat(&st, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    // Sized from Stat, so the single Read below must fill it exactly. When opening or Stat fails,
    // out keeps its old contents.
    out.assign(st.cbSize.QuadPart, 0);
    ULONG got = 0;
    hr = s->Read(out.data(), static_cast<ULONG>(out.size()), &got);
    if (SUCCEEDED(hr) && got != out.size()) hr = E_FAIL;
    return hr;
}

// Names and types of a storage's elements in enumeration order.
inline std::vector<std::pair<std::string, DWORD>> ListElements(IStorage* stg) {
    std::vector<std::pair<std::string, DWORD>> out;
    Ref<IEnumSTATSTG> e;
    // A failed enumeration returns an empty list, just as an empty storage does.
    if (FAILED(stg->EnumElements(0, nullptr, 0, e.put()))) return out;
    STATSTG st;
    ULONG got = 0;
    while (e->Next(1, &st, &got) == S_OK && got == 1) {
        out.emplace_back(st.pwcsName, st.type);
        // The caller owns the name the enumerator allocated; emplace_back has already copied it
        // into a std::string.
        CoTaskMemFree(st.pwcsName);
    }
    return out;
}

}  // namespace storage_test
