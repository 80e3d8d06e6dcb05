// A short fixed-seed run of the document-file target: seeds are document
// skeletons written through the primitives; the mutations damage either the
// compound file itself or one of its streams (directories, record frames,
// strings, blocks, PRIVILEGES).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "doc_file.h"
#include "platform/vlmrans1.h"
#include "platform/win_memory.h"
#include "skeleton.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

Bytes BytesOf(ILockBytes* lb) {
    STATSTG st{};
    lb->Stat(&st, STATFLAG_NONAME);
    HGLOBAL h = nullptr;
    GetHGlobalFromILockBytes(lb, &h);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    Bytes out(p, p + st.cbSize.QuadPart);
    GlobalUnlock(h);
    return out;
}

// A skeleton plus a record of every primitive kind in the JOIN section.
Bytes Seed(uint32_t version) {
    ILockBytes* lb = nullptr;
    EXPECT_EQ(AnsCreateILockBytesOnHGlobal(nullptr, TRUE, &lb), S_OK);
    DocResetContext();
    EXPECT_EQ(AnsStgCreateDocfileOnILockBytes(lb, kCreate, 0, &DocContext().root), S_OK);
    EXPECT_EQ(docfile_test::WriteSkeleton("seed.vlm"), 0);
    EXPECT_EQ(DocWriteVersion(DocContext().root, version), 0);
    EXPECT_EQ(DocOpenSectionStorage(docfile::kJoin), 0);
    uint32_t id = 0;
    EXPECT_EQ(DocAddDirEntry(&id, 0), 0);
    uint8_t formula[22 + 11] = {};
    const uint8_t code[] = {25, 16, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0};
    formula[16] = 4;
    formula[20] = sizeof code;
    std::memcpy(formula + 22, code, sizeof code);
    EXPECT_EQ(DocBeginRecord(DocStringSize("join") + DocCountedBlockSize(formula) + 4 + 3 + 2 + 5 + 2, 6), 0);
    EXPECT_EQ(DocWriteString("join"), 0);
    EXPECT_EQ(DocWriteCountedBlock(formula), 0);
    EXPECT_EQ(DocWriteU32(3), 0);
    EXPECT_EQ(DocWriteBytes("abc", 3), 0);
    EXPECT_EQ(DocWriteU16(0x0101), 0);  // an archived text of 1 character follows
    EXPECT_EQ(DocWriteBytes("\x01\x00Z\x02hi", 5), 0);
    EXPECT_EQ(DocWriteU16(0xFFFF), 0);
    EXPECT_EQ(DocCloseFile(0, nullptr), 0);
    Bytes out = BytesOf(lb);
    lb->Release();
    return out;
}

void CollectStreams(IStorage* s, const std::string& prefix, std::vector<std::string>& out) {
    IEnumSTATSTG* e = nullptr;
    if (FAILED(s->EnumElements(0, nullptr, 0, &e))) return;
    STATSTG st;
    while (e->Next(1, &st, nullptr) == S_OK) {
        const std::string name = prefix + st.pwcsName;
        if (st.type == STGTY_STREAM) out.push_back(name);
        else {
            IStorage* sub = nullptr;
            if (SUCCEEDED(s->OpenStorage(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub))) {
                CollectStreams(sub, name + "/", out);
                sub->Release();
            }
        }
        CoTaskMemFree(st.pwcsName);
    }
    e->Release();
}

void MutateBytes(Bytes& b, std::mt19937& rng) {
    static const uint32_t kSpecial[] = {0, 1, 2, 5, 6, 7, 0x7F, 0xFF, 0xFFFF, 0xFFFFFFFFu, 0x7FFFFFFFu, 112, 113};
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < edits && !b.empty(); ++i) {
        size_t at = rng() % b.size();
        switch (rng() % 4) {
        case 0: b[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        case 1: {
            const uint32_t v = kSpecial[rng() % std::size(kSpecial)];
            const size_t width = (rng() % 2) ? 2 : 4;
            for (size_t k = 0; k < width && at + k < b.size(); ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
            break;
        }
        case 2: b.resize(at); break;
        default: b[at] = static_cast<uint8_t>(rng()); break;
        }
    }
}

// The seed with one of its streams damaged.
Bytes MutateOneStream(const Bytes& seed, std::mt19937& rng) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, seed.size());
    std::memcpy(GlobalLock(h), seed.data(), seed.size());
    GlobalUnlock(h);
    ILockBytes* lb = nullptr;
    CreateILockBytesOnHGlobal(h, TRUE, &lb);
    IStorage* root = nullptr;
    EXPECT_EQ(StgOpenStorageOnILockBytes(lb, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root), S_OK);
    std::vector<std::string> streams;
    CollectStreams(root, "", streams);
    const std::string pick = streams[rng() % streams.size()];
    IStorage* parent = root;
    parent->AddRef();
    std::string leaf = pick;
    if (size_t slash = pick.find('/'); slash != std::string::npos) {
        IStorage* sub = nullptr;
        root->OpenStorage(pick.substr(0, slash).c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                          &sub);
        parent->Release();
        parent = sub;
        leaf = pick.substr(slash + 1);
    }
    IStream* s = nullptr;
    parent->OpenStream(leaf.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &s);
    Bytes content(8192);
    ULONG got = 0;
    s->Read(content.data(), static_cast<ULONG>(content.size()), &got);
    content.resize(got);
    MutateBytes(content, rng);
    ULARGE_INTEGER zero{};
    s->SetSize(zero);
    LARGE_INTEGER start{};
    s->Seek(start, STREAM_SEEK_SET, nullptr);
    if (!content.empty()) s->Write(content.data(), static_cast<ULONG>(content.size()), nullptr);
    s->Release();
    parent->Release();
    root->Release();
    Bytes out = BytesOf(lb);
    lb->Release();
    return out;
}

TEST(DocfileFuzzSmoke, DamagedDocumentsGiveStatuses) {
    const std::vector<Bytes> seeds = {Seed(docfile::kVersionCurrent), Seed(0x80000020u), Seed(0x80000110u)};
    for (const Bytes& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
    // Damaged records call the support library's internal-error hook, which
    // writes a line each time: keep the thousands of them out of the log.
    fflush(stderr);
    const int savedErr = dup(2);
    const int devNull = open("/dev/null", O_WRONLY);
    ASSERT_GE(devNull, 0);
    dup2(devNull, 2);
    close(devNull);
    std::mt19937 rng(20261213);
    for (int i = 0; i < 2000; ++i) {
        const Bytes& seed = seeds[rng() % seeds.size()];
        Bytes input = (i % 4 == 0) ? seed : MutateOneStream(seed, rng);
        if (i % 4 == 0) MutateBytes(input, rng);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    LLVMFuzzerTestOneInput(nullptr, 0);
    fflush(stderr);
    dup2(savedErr, 2);
    close(savedErr);
}

}  // namespace
