// A short fixed-seed run of the document-file target: seeds are document
// skeletons written through the primitives; the mutations damage either the
// compound file itself or one of its streams (directories, record frames,
// strings, blocks, PRIVILEGES).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "damaged_files.h"
#include "doc_file.h"
#include "platform/vlmrans1.h"
#include "platform/win_memory.h"
#include "skeleton.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using docfuzz::Bytes;

// A skeleton plus a record of every primitive kind in the JOIN section.
Bytes Seed(uint32_t version) {
    ILockBytes* file = docfuzz::BeginMemoryFile();
    EXPECT_NE(file, nullptr);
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
    return docfuzz::FinishMemoryFile(file);
}

TEST(DocfileFuzzSmoke, DamagedDocumentsGiveStatuses) {
    const std::vector<Bytes> seeds = {Seed(docfile::kVersionCurrent), Seed(0x80000020u), Seed(0x80000110u)};
    for (const Bytes& s : seeds) ASSERT_FALSE(s.empty());
    // Damaged records call the support library's internal-error hook, which
    // writes a line each time: the run keeps them out of the log.
    docfuzz::RunDamaged(seeds, 2000, 4, &LLVMFuzzerTestOneInput);
}

}  // namespace
