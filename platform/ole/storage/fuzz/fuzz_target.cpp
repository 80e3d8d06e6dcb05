// Opens arbitrary bytes as a compound file and uses everything it finds:
// walks every storage, reads every stream, changes the file and writes it
// back, then reads the result again. Damaged input must end in an error.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "test_support.h"

using storage_test::Ref;
using storage_test::VectorLockBytes;

namespace {

// Bounds the recursion in Walk, since a damaged directory may nest without end; depths 0 to 64 are
// still walked.
constexpr int kMaxDepth = 64;

// An element that fails to open is skipped and the walk goes on with the next one.
void Walk(IStorage* stg, int depth) {
    Ref<IEnumSTATSTG> e;
    if (depth > kMaxDepth || FAILED(stg->EnumElements(0, nullptr, 0, e.put()))) return;
    STATSTG st;
    ULONG got = 0;
    std::vector<uint8_t> buffer(4096);
    while (e->Next(1, &st, &got) == S_OK && got == 1) {
        if (st.type == STGTY_STREAM) {
            Ref<IStream> s;
            if (SUCCEEDED(stg->OpenStream(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.put()))) {
                ULONG n = 0;
                // Stops on an error or on an empty read, because Read reports the end of a stream
                // as success with a count of 0.
                while (SUCCEEDED(s->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &n)) && n > 0) {
                }
            }
        } else if (st.type == STGTY_STORAGE) {
            Ref<IStorage> sub;
            if (SUCCEEDED(stg->OpenStorage(st.pwcsName, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                           sub.put())))
                Walk(sub.get(), depth + 1);
        }
        // Next allocated the name; it is freed after the opens above have used it.
        CoTaskMemFree(st.pwcsName);
    }
}

// Results of the write, copy and commit are ignored, since a damaged file may fail at any step and
// the calls need only return.
void Change(IStorage* stg) {
    Ref<IStream> s;
    if (SUCCEEDED(stg->CreateStream("added", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.put()))) {
        static const char text[] = "fuzz";
        ULONG put = 0;
        s->Write(text, sizeof text, &put);
    }
    // Closes the new stream before CopyTo goes over the storage that holds it.
    s.Reset();
    Ref<IStorage> copy;
    Ref<ILockBytes> target(new VectorLockBytes());
    if (SUCCEEDED(StgCreateDocfileOnILockBytes(target.get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                               copy.put())))
        stg->CopyTo(0, nullptr, nullptr, copy.get());
    stg->Commit(STGC_DEFAULT);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Works on a copy, because libFuzzer does not allow the input to be changed and Change writes
    // to the file.
    Ref<ILockBytes> bytes(new VectorLockBytes(std::vector<uint8_t>(data, data + size)));
    {
        // The scope releases this storage before the same bytes are opened a second time.
        Ref<IStorage> stg;
        if (FAILED(StgOpenStorageOnILockBytes(bytes.get(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                              stg.put())))
            return 0;
        Walk(stg.get(), 0);
        Change(stg.get());
    }
    Ref<IStorage> again;
    if (SUCCEEDED(StgOpenStorageOnILockBytes(bytes.get(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                             again.put())))
        Walk(again.get(), 0);
    return 0;
}
