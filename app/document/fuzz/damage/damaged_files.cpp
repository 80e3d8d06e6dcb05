/*
 * Makes damaged variants of document files in memory and feeds them to a target function.
 * BeginMemoryFile and FinishMemoryFile bracket the writing of a seed file through the document
 * context and return its bytes, while OpenMemoryFile turns bytes back into a storage for reading.
 * RunDamaged passes the seeds through unchanged, then picks seeds at random and damages either the
 * whole file or one stream inside it. A single generator with a fixed start value drives all
 * choices, so the same seeds and counts give the same inputs again.
 */
#include "damaged_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "doc_file.h"
#include "platform/vlmrans1.h"
#include "platform/win_memory.h"

namespace docfuzz {

namespace {

constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr uint32_t kRandomSeed = 20261213;

// Copies as many bytes as Stat reports, since the memory block itself may be larger than the file.
// The handle still belongs to the lock bytes and is not freed here.
Bytes BytesOf(ILockBytes* file) {
    STATSTG st{};
    file->Stat(&st, STATFLAG_NONAME);
    HGLOBAL h = nullptr;
    GetHGlobalFromILockBytes(file, &h);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    Bytes out(p, p + st.cbSize.QuadPart);
    GlobalUnlock(h);
    return out;
}

// Walks the storage tree and lists streams by path, such as "FORMAT/name" for one inside a
// section. A storage that does not open is passed over.
void CollectStreams(IStorage* s, const std::string& prefix, std::vector<std::string>& out) {
    IEnumSTATSTG* e = nullptr;
    if (FAILED(s->EnumElements(0, nullptr, 0, &e))) return;
    STATSTG st;
    while (e->Next(1, &st, nullptr) == S_OK) {
        const std::string name = prefix + st.pwcsName;
        if (st.type == STGTY_STREAM) {
            out.push_back(name);
        } else {
            IStorage* sub = nullptr;
            if (SUCCEEDED(s->OpenStorage(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub))) {
                CollectStreams(sub, name + "/", out);
                sub->Release();
            }
        }
        // The enumerator allocates each name for the caller, so it is freed once per element,
        // after its last use.
        CoTaskMemFree(st.pwcsName);
    }
    e->Release();
}

// Standard error sent to /dev/null while it lives.
class QuietStderr {
public:
    QuietStderr() {
        // Text buffered so far still belongs on the real standard error, so it is flushed before
        // the descriptor changes.
        std::fflush(stderr);
        saved_ = dup(2);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, 2);
            close(devNull);
        }
    }
    ~QuietStderr() {
        // Flushed while the descriptor still points at /dev/null; otherwise buffered text would
        // appear after the restore.
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
        }
    }
    // A copy would restore and close the same saved descriptor a second time.
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

}  // namespace

// Puts an empty storage into the document context, resetting it first. The caller owns the
// returned reference and normally hands it to FinishMemoryFile; null means the context has no
// usable root.
ILockBytes* BeginMemoryFile() {
    ILockBytes* file = nullptr;
    if (AnsCreateILockBytesOnHGlobal(nullptr, TRUE, &file) != S_OK) return nullptr;
    DocResetContext();
    if (AnsStgCreateDocfileOnILockBytes(file, kCreate, 0, &DocContext().root) != S_OK) {
        file->Release();
        return nullptr;
    }
    return file;
}

Bytes FinishMemoryFile(ILockBytes* file) {
    if (!file) return {};
    // The document is closed before its bytes are copied, so that everything written has reached
    // the memory file. A failed close gives an empty result, and the reference is released either
    // way.
    const int closed = DocCloseFile(0, nullptr);
    Bytes out = closed == 0 ? BytesOf(file) : Bytes{};
    file->Release();
    return out;
}

// The caller releases both the root and the lock bytes. When only the storage fails to open, the
// result is null but *lockBytes is set and still has to be released.
IStorage* OpenMemoryFile(const uint8_t* data, size_t size, ILockBytes** lockBytes) {
    *lockBytes = nullptr;
    // A movable block of size 0 has no memory to lock, so at least one byte is requested.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!block) return nullptr;
    if (size) {
        std::memcpy(GlobalLock(block), data, size);
        GlobalUnlock(block);
    }
    if (FAILED(CreateILockBytesOnHGlobal(block, TRUE, lockBytes))) {
        // The lock bytes would have taken over the block; as they were not created, it is freed
        // here.
        GlobalFree(block);
        return nullptr;
    }
    ULARGE_INTEGER exact;
    // The block may be larger than requested, so the exact size is set to keep extra bytes out of
    // the file.
    exact.QuadPart = size;
    (*lockBytes)->SetSize(exact);
    IStorage* root = nullptr;
    if (FAILED(StgOpenStorageOnILockBytes(*lockBytes, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root)))
        return nullptr;
    return root;
}

void MutateBytes(Bytes& b, std::mt19937& rng) {
    // Counts, lengths and sizes at their edges, and the directory entry size.
    static const uint32_t kSpecial[] = {0,    1,      2,      4,           5,           6,   7,  8,
                                        0x7F, 0xFF,   0xFFFE, 0xFFFF,      0xFFFFFFFFu, 0x7FFFFFFFu, 112, 113};
    // One to three edits are made. A truncation at offset 0 empties the buffer, and the loop then
    // stops before taking a remainder by zero.
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < edits && !b.empty(); ++i) {
        const size_t at = rng() % b.size();
        switch (rng() % 4) {
        case 0: b[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        case 1: {
            const uint32_t v = kSpecial[rng() % std::size(kSpecial)];
            const size_t width = (rng() % 2) ? 2 : 4;
            // The value is written low byte first and cut off at the end of the buffer: 0xFFFE in
            // two bytes becomes FE FF.
            for (size_t k = 0; k < width && at + k < b.size(); ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
            break;
        }
        case 2: b.resize(at); break;
        default: b[at] = static_cast<uint8_t>(rng()); break;
        }
    }
}

// Damages the content of one stream and leaves the storage around it readable, so the input gets
// past the container and into the record readers. A file that does not open or has no streams
// comes back unchanged.
Bytes MutateOneStream(const Bytes& file, std::mt19937& rng) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, file.size());
    std::memcpy(GlobalLock(h), file.data(), file.size());
    GlobalUnlock(h);
    ILockBytes* lb = nullptr;
    CreateILockBytesOnHGlobal(h, TRUE, &lb);
    IStorage* root = nullptr;
    if (StgOpenStorageOnILockBytes(lb, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root) != S_OK) {
        lb->Release();
        return file;
    }
    std::vector<std::string> streams;
    CollectStreams(root, "", streams);
    if (streams.empty()) {
        root->Release();
        lb->Release();
        return file;
    }
    const std::string pick = streams[rng() % streams.size()];
    IStorage* parent = root;
    // The extra reference lets `parent` be released the same way whether it is the root or a
    // section storage.
    parent->AddRef();
    std::string leaf = pick;
    // Streams one storage deep (sections) are opened through their storage.
    if (size_t slash = pick.find('/'); slash != std::string::npos) {
        IStorage* sub = nullptr;
        root->OpenStorage(pick.substr(0, slash).c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                          &sub);
        parent->Release();
        // This is null if the section did not open; the checks below then skip the edit.
        parent = sub;
        leaf = pick.substr(slash + 1);
    }
    IStream* s = nullptr;
    if (parent) parent->OpenStream(leaf.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &s);
    if (s) {
        // Only the first 8192 bytes are taken, and the stream is emptied before they are written
        // back, so a longer stream also ends up cut to that length.
        Bytes content(8192);
        ULONG got = 0;
        s->Read(content.data(), static_cast<ULONG>(content.size()), &got);
        content.resize(got);
        MutateBytes(content, rng);
        ULARGE_INTEGER zero{};
        // The edited content may be shorter than before, so the old bytes are removed first. The
        // read also moved the position, hence the seek to the start.
        s->SetSize(zero);
        LARGE_INTEGER start{};
        s->Seek(start, STREAM_SEEK_SET, nullptr);
        if (!content.empty()) s->Write(content.data(), static_cast<ULONG>(content.size()), nullptr);
        s->Release();
    }
    if (parent) parent->Release();
    root->Release();
    // Taken after the root is released, so that the storage has finished writing into the lock
    // bytes.
    Bytes out = BytesOf(lb);
    lb->Release();
    return out;
}

void RunDamaged(const std::vector<Bytes>& seeds, int iterations, int wholeFileEvery, FuzzTarget target) {
    // The undamaged seeds run before standard error is silenced, so messages about them stay
    // visible.
    for (const Bytes& s : seeds) target(s.data(), s.size());
    if (seeds.empty()) return;
    QuietStderr quiet;
    std::mt19937 rng(kRandomSeed);
    for (int i = 0; i < iterations; ++i) {
        const Bytes& seed = seeds[rng() % seeds.size()];
        // With wholeFileEvery at 4, rounds 0, 4, 8 and so on damage the raw file, container
        // included. Zero or less turns this off.
        const bool wholeFile = wholeFileEvery > 0 && i % wholeFileEvery == 0;
        Bytes input = wholeFile ? seed : MutateOneStream(seed, rng);
        if (wholeFile) MutateBytes(input, rng);
        target(input.data(), input.size());
    }
    // The last call covers empty input with a null pointer, which the target has to accept.
    target(nullptr, 0);
}

}  // namespace docfuzz
