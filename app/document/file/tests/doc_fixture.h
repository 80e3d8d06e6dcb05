// A document file context over a compound file in memory, with a recorder
// of the length messages the primitives report.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "doc_file.h"
#include "platform/vlmrans1.h"
#include "platform/win_memory.h"

namespace docfile_test {

// Gives each test a fresh compound file in memory as the root of the document context, and
// collects the length messages in a global list. SetUp clears that list, installs the recorder and
// resets the context before it creates the root; TearDown undoes this. Put and Get move raw stream
// bytes without the record primitives, while Frame, Head and Entry build the bytes of records and
// directories, including ones whose counts or lengths do not match their content.
struct Reported {
    int id;
    uint32_t count;
};
inline std::vector<Reported> reported;
inline void RecordReport(int id, uint32_t count) { reported.push_back({id, count}); }

inline constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

class DocFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        reported.clear();
        DocSetRecordReporter(RecordReport);
        DocResetContext();
        ILockBytes* bytes = nullptr;
        ASSERT_EQ(AnsCreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
        ASSERT_EQ(AnsStgCreateDocfileOnILockBytes(bytes, kCreate, 0, &DocContext().root), S_OK);
        // The storage keeps its own reference to the byte array, so this one can go; the memory
        // lives as long as the root.
        bytes->Release();
        ASSERT_TRUE(DocReserveReadBuffer(256));
    }
    void TearDown() override {
        DocResetContext();
        DocFreeReadBuffer();
        DocSetRecordReporter(nullptr);
    }

    IStorage* Root() { return DocContext().root; }

    // Raw bytes into a stream of a storage.
    static void Put(IStorage* where, const char* name, const std::vector<uint8_t>& data) {
        IStream* s = nullptr;
        ASSERT_EQ(where->CreateStream(name, kCreate, 0, 0, &s), S_OK);
        ULONG put = 0;
        // Empty data still leaves a stream behind, with length zero.
        if (!data.empty()) {
            ASSERT_EQ(s->Write(data.data(), static_cast<ULONG>(data.size()), &put), S_OK);
        }
        s->Release();
    }
    static std::vector<uint8_t> Get(IStorage* where, const char* name) {
        IStream* s = nullptr;
        std::vector<uint8_t> out;
        // A stream that cannot be opened gives an empty result, just as a zero-length one does.
        if (FAILED(where->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s))) return out;
        uint8_t chunk[4096];
        ULONG got = 0;
        while (SUCCEEDED(s->Read(chunk, sizeof chunk, &got)) && got) out.insert(out.end(), chunk, chunk + got);
        s->Release();
        return out;
    }
    // A record frame: u32 total, u16 type, payload.
    static std::vector<uint8_t> Frame(uint16_t type, const std::vector<uint8_t>& payload, int lengthDelta = 0) {
        std::vector<uint8_t> f(6);
        // lengthDelta changes the declared total but not the bytes: a payload of 4 with a delta of
        // 5 declares 15 while 10 are there.
        bytes::Put32(f.data(), static_cast<uint32_t>(payload.size() + 6 + lengthDelta));
        bytes::Put16(f.data() + 4, type);
        f.insert(f.end(), payload.begin(), payload.end());
        return f;
    }
    static std::vector<uint8_t> Head(uint16_t count, uint32_t next, const std::vector<DocDirectoryEntry>& e) {
        std::vector<uint8_t> h(6 + e.size() * 112);
        // The count is written as given and not taken from the entries, so a header can claim more
        // or fewer than it holds. Two entries make 6 + 2 * 112 = 230 bytes.
        bytes::Put16(h.data(), count);
        bytes::Put32(h.data() + 2, next);
        for (size_t i = 0; i < e.size(); ++i) DocEncodeEntry(e[i], &h[6 + i * 112]);
        return h;
    }
    static DocDirectoryEntry Entry(uint32_t id, const char* name = "", uint32_t value = 0, uint32_t changes = 0) {
        DocDirectoryEntry e{};
        e.recordId = id;
        e.changeCount = changes;
        // The entry starts zeroed and the last byte is never copied over, so a name that is too
        // long is cut but stays terminated.
        std::strncpy(e.name, name, sizeof e.name - 1);
        e.value = value;
        return e;
    }
    // A section storage in the root with the given HEADER bytes.
    IStorage* MakeSection(const char* name, const std::vector<uint8_t>& header) {
        IStorage* s = nullptr;
        EXPECT_EQ(Root()->CreateStorage(name, kCreate, 0, 0, &s), S_OK);
        Put(s, "HEADER", header);
        // The storage is returned open, and the caller owns the reference.
        return s;
    }
    std::vector<uint32_t> Ids() {
        uint16_t n = 0;
        DocDirectoryEntry* e = nullptr;
        uint32_t next = 0;
        EXPECT_EQ(DocReadCurrentDirectory(&n, &e, &next), 0);
        std::vector<uint32_t> ids;
        for (uint16_t i = 0; i < n; ++i) ids.push_back(e[i].recordId);
        // The directory read allocates the array and leaves it to the caller to free.
        delete[] e;
        return ids;
    }
};

}  // namespace docfile_test
