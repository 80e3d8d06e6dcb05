/*
 * Keeps a byte store on a file handle and opens such stores. OpenFileStore turns storage mode bits
 * into access and share flags, opens the file and hands the handle to a FileStore, which reads and
 * writes at explicit offsets and closes the handle when it is destroyed. Failed opens and writes
 * are translated to storage status codes by StgErrorFromWin32. SnapshotStore works through the
 * ByteStore interface alone, so its source need not be a file.
 */
#include "file_store.h"

#include <algorithm>
#include <new>

#include "platform/overlapped_at.h"
#include "platform/win_files.h"

namespace platform::cfb {
namespace {

constexpr size_t kMaxTransfer = 1u << 30;  // file calls take 32-bit counts

class FileStore final : public ByteStore {
public:
    FileStore(HANDLE file, std::string name, bool deleteOnRelease)
        : file_(file), name_(std::move(name)), deleteOnRelease_(deleteOnRelease) {}
    ~FileStore() override {
        // The handle must go first: ShareFromMode grants no delete sharing, so DeleteFileA would
        // fail while it is open.
        CloseHandle(file_);
        if (deleteOnRelease_) DeleteFileA(name_.c_str());
    }

    // Reaching the end of the file is a success with a smaller *got, so callers must check the
    // count. In a file of 700 bytes, asking for 512 at offset 512 gives S_OK and 188.
    HRESULT ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) override {
        *got = 0;
        auto* out = static_cast<uint8_t*>(buffer);
        while (*got < count) {
            DWORD piece = static_cast<DWORD>(std::min(count - *got, kMaxTransfer));
            DWORD read = 0;
            OVERLAPPED o = platform::OverlappedAt(offset + *got);
            if (!ReadFile(file_, out + *got, piece, &read, &o)) {
                // With an explicit offset, ReadFile reports a start at or past the end as this
                // error; here it just ends the loop.
                if (GetLastError() == ERROR_HANDLE_EOF) break;
                return STG_E_READFAULT;
            }
            *got += read;
            if (read < piece) break;
        }
        return S_OK;
    }

    HRESULT WriteAt(uint64_t offset, const void* buffer, size_t count) override {
        const auto* in = static_cast<const uint8_t*>(buffer);
        for (size_t done = 0; done < count;) {
            DWORD piece = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
            DWORD written = 0;
            OVERLAPPED o = platform::OverlappedAt(offset + done);
            if (!WriteFile(file_, in + done, piece, &written, &o)) return WriteError();
            // A short count without an error is taken to mean that the disk is full.
            if (written != piece) return STG_E_MEDIUMFULL;
            done += written;
        }
        return S_OK;
    }

    HRESULT Size(uint64_t* size) override {
        LARGE_INTEGER s{};
        if (!GetFileSizeEx(file_, &s)) return STG_E_READFAULT;
        *size = static_cast<uint64_t>(s.QuadPart);
        return S_OK;
    }

    HRESULT SetSize(uint64_t size) override {
        LARGE_INTEGER to{};
        to.QuadPart = static_cast<LONGLONG>(size);
        // The second call is skipped if the first fails, so WriteError reads the error of the call
        // that failed. Moving the file pointer does not disturb ReadAt and WriteAt, which pass
        // their own offsets.
        if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN) || !SetEndOfFile(file_)) return WriteError();
        return S_OK;
    }

    // The bytes are with the system once written; forcing them to the disk
    // on every commit would make each save wait for the device.
    HRESULT Flush() override { return S_OK; }

private:
    static HRESULT WriteError() {
        DWORD error = GetLastError();
        return error == ERROR_DISK_FULL ? STG_E_MEDIUMFULL : StgErrorFromWin32(error);
    }

    HANDLE file_;
    std::string name_;
    bool deleteOnRelease_;
};

DWORD ShareFromMode(DWORD mode) {
    // The share values are numbers in one field, not separate flags, so the masked field is
    // compared as a whole. A mode without share bits reaches the default and shares both reading
    // and writing.
    switch (mode & 0x70) {
    case STGM_SHARE_EXCLUSIVE: return 0;
    case STGM_SHARE_DENY_WRITE: return FILE_SHARE_READ;
    case STGM_SHARE_DENY_READ: return FILE_SHARE_WRITE;
    default: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    }
}

}  // namespace

HRESULT StgErrorFromWin32(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return STG_E_FILENOTFOUND;
    case ERROR_PATH_NOT_FOUND: return STG_E_PATHNOTFOUND;
    case ERROR_TOO_MANY_OPEN_FILES: return STG_E_TOOMANYOPENFILES;
    // A file in use elsewhere is access denied to the caller, which tells
    // "in use" apart from "unreadable" by exactly this result.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return STG_E_ACCESSDENIED;
    case ERROR_WRITE_PROTECT: return STG_E_DISKISWRITEPROTECTED;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return STG_E_FILEALREADYEXISTS;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return STG_E_INSUFFICIENTMEMORY;
    case ERROR_DISK_FULL: return STG_E_MEDIUMFULL;
    case ERROR_INVALID_NAME: return STG_E_INVALIDNAME;
    // Keeps the low 16 bits under the Win32 facility: error 6 becomes 0x80070006. The failure bit
    // is set even for error 0.
    default: return PLATFORM_HR(0x80070000u | (error & 0xFFFFu));
    }
}

HRESULT OpenFileStore(const std::string& name, DWORD stgMode, DWORD disposition, bool deleteOnRelease,
                      std::unique_ptr<ByteStore>* out) {
    // STGM_READ is zero and cannot be tested as a bit, so read access is requested in any mode, a
    // write-only one included.
    DWORD access = GENERIC_READ | ((stgMode & (STGM_WRITE | STGM_READWRITE)) ? GENERIC_WRITE : 0);
    HANDLE file = CreateFileA(name.c_str(), access, ShareFromMode(stgMode), nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return StgErrorFromWin32(GetLastError());
    out->reset(new (std::nothrow) FileStore(file, name, deleteOnRelease));
    if (!*out) {
        // No FileStore exists to own the handle, so it is closed here.
        CloseHandle(file);
        return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
}

HRESULT SnapshotStore(ByteStore& store, std::unique_ptr<ByteStore>* out) {
    try {
        uint64_t size = 0;
        HRESULT hr = store.Size(&size);
        if (FAILED(hr)) return hr;
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        size_t got = 0;
        hr = store.ReadAt(0, bytes.data(), bytes.size(), &got);
        if (FAILED(hr)) return hr;
        // The file may have shrunk between Size and ReadAt; cutting to got drops the zeros that no
        // read filled.
        bytes.resize(got);
        *out = std::make_unique<VectorStore>(std::move(bytes));
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
}

}  // namespace platform::cfb
