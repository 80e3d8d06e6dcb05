// A short fixed-seed run of the schema-records target: seeds are documents
// written by the section writers (current and older versions); mutations
// damage the compound file or one of its streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "conn_record.h"
#include "doc_file.h"
#include "doc_layout.h"
#include "docinfo.h"
#include "field_record.h"
#include "format_records.h"
#include "joins.h"
#include "platform/vlmrans1.h"
#include "platform/win_memory.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
namespace schemafuzz {
struct LastRead {
    int docInfo, calcFields, joins, formats, connections;
};
extern LastRead last;
}  // namespace schemafuzz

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

uint32_t DefaultPreference(int, uint32_t value) { return value; }

// Two calculated fields, joins 1-2 (one pair) and 2-3 (five pairs), two
// formats, a connection and DOCINFO, written by the section writers.
Bytes Seed(uint32_t version) {
    schema::SetPreferenceReader(&DefaultPreference);
    ILockBytes* lb = nullptr;
    EXPECT_EQ(AnsCreateILockBytesOnHGlobal(nullptr, TRUE, &lb), S_OK);
    DocResetContext();
    EXPECT_EQ(AnsStgCreateDocfileOnILockBytes(lb, kCreate, 0, &DocContext().root), S_OK);
    EXPECT_EQ(DocWriteVersion(DocContext().root, version), 0);
    DocContext().fileVersion = version;
    for (const char* s : {"DOCINFO", "CALCTABLE", "JOIN", "FORMAT", "LCONNECTION"})
        EXPECT_EQ(CreateSectionHeader(s), 0);

    DocumentRecord* doc = schema::DocCreate("seed", 0);
    doc->tableCount = 1;
    TableRecord* calc = doc->calcTable;
    dfreeGFixed(calc->fields);
    calc->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord) * 2));
    calc->fieldCount = 2;
    const uint8_t code[] = {25, 21, 0, 2, 0, 1, 0, 8, 0, 0};  // field 0x00010002
    for (uint16_t i = 0; i < 2; ++i) {
        FieldRecord& f = calc->fields[i];
        std::snprintf(f.name, sizeof f.name, "Calc%u", i + 1);
        auto* block = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, kFormulaHeadSize + sizeof code, doc->segment));
        block[kFormulaCodeLengthAt] = sizeof code;
        std::memcpy(block + kFormulaHeadSize, code, sizeof code);
        f.formula = block;
        f.summaryDefinition = SubAlloc(schema::kZeroFill, docrecords::kSummarySize, doc->segment);
    }
    EXPECT_EQ(docrecords::DocWriteCalcTable(doc, nullptr), 0);

    const uint16_t a = static_cast<uint16_t>(joins::JoinNew(doc));
    joins::JoinSetTables(doc, a, 1, 0, 2, 2);
    joins::JoinAddFieldPair(doc, a, MakeFieldId(1, 1), MakeFieldId(2, 1));
    const uint16_t b = static_cast<uint16_t>(joins::JoinNew(doc));
    joins::JoinSetTables(doc, b, 2, 0, 3, 0);
    for (uint16_t i = 1; i <= 5; ++i) joins::JoinAddFieldPair(doc, b, MakeFieldId(2, i), MakeFieldId(3, i));
    EXPECT_EQ(joins::JoinWriteSection(doc), 0);

    auto* entries = static_cast<formats::FormatEntry*>(
        SubAlloc(schema::kZeroFill, sizeof(formats::FormatEntry) * 2, doc->segment));
    entries[0].blob = formats::FormatNewBlob(1, 0, "0.00", 5, doc->segment);
    entries[1].blob = formats::FormatNewBlob(2, 7, "d/m/y", 6, doc->segment);
    doc->formatList = entries;
    doc->formatCount = 2;
    EXPECT_EQ(formats::FmtWriteSection(doc), 0);

    EXPECT_EQ(DocOpenSectionStorage("LCONNECTION"), 0);
    uint32_t id = 0;
    EXPECT_EQ(DocAddDirEntry(&id, 0), 0);
    docrecords::StoredConnection c{};
    c.typeCode = 150;
    std::strcpy(c.server, "srv");
    std::strcpy(c.user, "me");
    std::strcpy(c.typeName, "Sheets");
    EXPECT_EQ(docrecords::ConnWriteRecord(c), 0);

    EXPECT_EQ(DocOpenSectionStorage("DOCINFO"), 0);
    EXPECT_EQ(DocAddDirEntry(&id, 0), 0);
    docrecords::DocInfo info{};
    std::strcpy(info.path, "seed.vlm");
    info.tableCount = 4;
    info.joinCount = 2;
    info.formatCount = 2;
    info.passwordLength = 3;
    EXPECT_EQ(docrecords::DocInfoWrite(info), 0);

    formats::FormatFreeList(doc);
    schema::DocDestroy(doc, 1);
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
        if (st.type == STGTY_STREAM) {
            out.push_back(name);
        } else {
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
    static const uint32_t kSpecial[] = {0, 1, 2, 4, 5, 8, 0x7F, 0xFF, 0xFFFE, 0xFFFF, 0xFFFFFFFFu, 0x7FFFFFFFu};
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < edits && !b.empty(); ++i) {
        const size_t at = rng() % b.size();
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

TEST(SchemaFuzzSmoke, DamagedSectionsGiveStatuses) {
    const std::vector<Bytes> seeds = {Seed(docfile::kVersionCurrent), Seed(0x80000116u), Seed(0x80000010u)};
    // Undamaged, the current seed reads whole. The others carry current
    // records under older version numbers: readers of those versions
    // misread them, which is input like any other.
    for (const Bytes& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
    LLVMFuzzerTestOneInput(seeds[0].data(), seeds[0].size());
    {
        EXPECT_EQ(schemafuzz::last.docInfo, 1);
        EXPECT_EQ(schemafuzz::last.calcFields, 2);
        EXPECT_EQ(schemafuzz::last.joins, 2);
        EXPECT_EQ(schemafuzz::last.formats, 2);
        EXPECT_EQ(schemafuzz::last.connections, 1);
    }
    // Damaged records call the internal-error hook, which writes a line
    // each time: keep them out of the log.
    fflush(stderr);
    const int savedErr = dup(2);
    const int devNull = open("/dev/null", O_WRONLY);
    ASSERT_GE(devNull, 0);
    dup2(devNull, 2);
    close(devNull);
    std::mt19937 rng(20261213);
    for (int i = 0; i < 2000; ++i) {
        const Bytes& seed = seeds[rng() % seeds.size()];
        Bytes input = (i % 8 == 0) ? seed : MutateOneStream(seed, rng);
        if (i % 8 == 0) MutateBytes(input, rng);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    LLVMFuzzerTestOneInput(nullptr, 0);
    fflush(stderr);
    dup2(savedErr, 2);
    close(savedErr);
}

}  // namespace
