// A short fixed-seed run of the FIND reader's target: seeds are sections
// written by the record writer (the current form) and records in the forms
// of older files; mutations damage the compound file or one of its streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "damaged_files.h"
#include "doc_file.h"
#include "find/find_block.h"
#include "find_record.h"
#include "find_section.h"
#include "qengine.h"
#include "qengine_find.h"
#include "schema.h"
#include "vlmrexpr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
namespace findfuzz {
extern int lastStatus;
extern uint16_t lastCount;
extern int sectionsRead;
extern int findsRead;
}  // namespace findfuzz

namespace {

using docfuzz::Bytes;
using namespace qengine::find;

uint32_t SmokeDefaultPreference(int, uint32_t value) { return value; }

Bytes Section(uint32_t version, const std::function<void()>& write) {
    ILockBytes* file = docfuzz::BeginMemoryFile();
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(DocWriteVersion(DocContext().root, version), 0);
    EXPECT_EQ(CreateSectionStorages(), 0);
    write();
    return docfuzz::FinishMemoryFile(file);
}

FindOperand Number(double v) {
    FindOperand o{};
    o.type = kValueNumber;
    std::memcpy(o.value, &v, 8);
    return o;
}

// Two finds of the current form: conditions on both tables (a range, a
// text, a date), a sort, a special key list and a top/lowest key; and a
// stored sort.
Bytes CurrentSeed() {
    DocumentRecord* doc = schema::DocCreate("seed", 0);
    EXPECT_NE(doc, nullptr);
    EngineFind* f = FndAlloc(2, 4);
    int n = 0;
    const FindOperand none{kOperandNone, 0, 0, {}};
    const FindOperand low = Number(5), high = Number(9);
    EXPECT_EQ(FndAddExpr(&n, kOpRange, 1, 0, &low, &high, 0, &f), 0);
    Part(f, static_cast<uint32_t>(n))->connector = 2;
    // A text value as the engine stores it: a flag byte, the characters, a NUL.
    const uint32_t text = FndAllocVal(&f, 5);
    std::memcpy(qengine::find::Bytes(f) + text, "\0abc", 5);
    SetU32(f, kOffLowMark, text);
    FindOperand t{};
    t.type = kValueText;
    SetOperandWord(t, text);
    EXPECT_EQ(FndAddExpr(&n, kOpBeginsWith, 1, 1, &t, &none, 1, &f), 0);
    EXPECT_EQ(FndAddTblPtr(&f, 0, 1, 0), 0);
    FindOperand d{};
    d.type = kValueDate;
    SetOperandWord(d, 730000);
    EXPECT_EQ(FndAddExpr(&n, kOpGreater, 2, 2, &d, &none, 0, &f), 0);
    Part(f, static_cast<uint32_t>(n))->connector = 0x81;
    EXPECT_EQ(FndAddTblPtr(&f, 1, 2, static_cast<uint16_t>(n)), 0);
    uint8_t code[64];
    uint32_t length = sizeof code, position = 0;
    EXPECT_EQ(exprParse("1 + 2", &length, code, nullptr, nullptr, &position, nullptr), 0);
    auto list = [&] {
        ExpressionList* l = nullptr;
        EXPECT_EQ(exprCreateS(&l), 0);
        EXPECT_EQ(exprAddS(code, length, kValueNumber, 8, 1, &l), 0);
        return l;
    };
    const uint16_t a = finds::FindNewSlot(doc, false);
    finds::FindRecord* r = finds::FindAt(doc, a);
    r->refCount = 1;
    r->engineFind = f;
    r->fieldList = static_cast<uint32_t*>(SubAlloc(schema::kZeroFill, 16, doc->segment));
    r->fieldList[0] = 0x00010001;
    r->fieldList[1] = 0x00010002;
    r->fieldList[2] = 0x00020003;
    r->sort = list();
    r->specialKind = finds::kSpecialDistinct;
    r->specialKeys = list();
    r->topType = finds::kLowestCount;
    r->topCount = 3;
    r->topKey = list();
    finds::FindCopyName(r->name, "Seed");
    const uint16_t b = finds::FindNewSlot(doc, false);
    finds::FindAt(doc, b)->refCount = 1;
    finds::FindAt(doc, b)->kind = finds::kKindSortOnly;
    finds::FindAt(doc, b)->sort = list();
    const Bytes out = Section(0x80000136u, [&] { EXPECT_EQ(finds::FindSectionWrite(doc), 0); });
    finds::FindListDestroy(doc);
    schema::DocDestroy(doc, 1);
    return out;
}

// A record of a file that kept condition texts (version 0x1A).
Bytes TextSeed() {
    return Section(0x8000001Au, [] {
        EXPECT_EQ(DocOpenSectionStorage(docfile::kFind), 0);
        uint32_t id = 0;
        EXPECT_EQ(DocAddDirEntry(&id, 1), 0);
        EXPECT_EQ(DocBeginRecord(2 + 2 + 2 + 4 + 2 + 3 + 4 + 2, finds::kFindRecordType), 0);
        EXPECT_EQ(DocWriteU16(1), 0);
        EXPECT_EQ(DocWriteU16(0), 0);
        EXPECT_EQ(DocWriteU16(1), 0);
        EXPECT_EQ(DocWriteU32(0x00010002), 0);
        EXPECT_EQ(DocWriteU16(3), 0);
        EXPECT_EQ(DocWriteBytes(">10", 3), 0);
        EXPECT_EQ(DocWriteU32(0), 0);
        EXPECT_EQ(DocWriteU16(0), 0);
    });
}

TEST(FindFuzzSmoke, DamagedFindSectionsGiveStatuses) {
    schema::SetPreferenceReader(&SmokeDefaultPreference);
    const std::vector<Bytes> seeds = {CurrentSeed(), TextSeed()};
    for (const Bytes& s : seeds) ASSERT_FALSE(s.empty());
    // The seeds themselves read whole.
    LLVMFuzzerTestOneInput(seeds[0].data(), seeds[0].size());
    EXPECT_EQ(findfuzz::lastStatus, 0);
    EXPECT_EQ(findfuzz::lastCount, 2);
    LLVMFuzzerTestOneInput(seeds[1].data(), seeds[1].size());
    EXPECT_EQ(findfuzz::lastStatus, 0);
    EXPECT_EQ(findfuzz::lastCount, 1);
    findfuzz::sectionsRead = findfuzz::findsRead = 0;
    docfuzz::RunDamaged(seeds, 3000, 4, &LLVMFuzzerTestOneInput);
    // Most damage lands in the records, not in the file around them.
    EXPECT_GT(findfuzz::sectionsRead, 1000);
    EXPECT_GT(findfuzz::findsRead, 500);
    std::printf("sections read %d, finds read %d\n", findfuzz::sectionsRead, findfuzz::findsRead);
    schema::SetPreferenceReader(nullptr);
}

}  // namespace
