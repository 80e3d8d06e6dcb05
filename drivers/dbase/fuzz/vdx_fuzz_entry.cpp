/*
 * Builds one valid small table with its index file at first use and keeps both as bytes in memory.
 * Each input then cuts or patches a copy of the index bytes, writes both files back to the
 * process's own folder, and opens the table to search, list, insert and delete. Restoring the
 * table and index every time keeps changes made by one input from reaching the next. If the seed
 * cannot be made, inputs do nothing.
 */
#include "vdx_fuzz_entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "index_slots.h"
#include "qengine.h"
#include "slots.h"
#include "vlmrexpr.h"

namespace {

struct Seed {
    std::string folder;
    std::vector<uint8_t> table, index;
};

// A file that cannot be opened gives an empty result, which VdxFuzzOne and VdxFuzzSeedReady take
// as a missing seed.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[4096];
        while (size_t n = std::fread(chunk, 1, sizeof chunk, f)) bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return bytes;
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

FieldDescriptor Field(uint32_t type, uint32_t length, const char* name, uint32_t slot) {
    FieldDescriptor f{};
    f.valueType = type;
    f.declaredLength = length;
    std::snprintf(f.name, sizeof f.name, "%s", name);
    f.nativePosition = f.valueSlot = slot;
    return f;
}

void Insert(TableHandle* h, const char* name, double n) {
    // Zeroed space for one record plus 256 bytes. Field 0 must be the text and field 1 the number,
    // as MakeSeed creates them.
    std::vector<uint8_t> b(h->recordSize + 256, 0);
    auto* rb = reinterpret_cast<RecordBuffer*>(b.data());
    DataBuffInit(h->fieldCount, 4, rb);
    DataBuffSetValue(&h->fields[0], rb, static_cast<uint32_t>(b.size()), name);
    DataBuffSetValue(&h->fields[1], rb, static_cast<uint32_t>(b.size()), &n);
    InsertRecord(h, rb, 0);
}

int MakeIndex(TableHandle* h, uint32_t field, uint32_t type, uint16_t length) {
    uint8_t code[10] = {25, 21, static_cast<uint8_t>(type), 0, 0, 0, 0, 0, 0, 0};
    // The field number goes to bytes 3 to 6 and the length to bytes 7 and 8. They are unaligned
    // there, so memcpy is used instead of a typed store.
    std::memcpy(code + 3, &field, 4);
    std::memcpy(code + 7, &length, 2);
    ExpressionList* list = nullptr;
    if (exprCreateS(&list) != 0 || exprAddS(code, sizeof code, type, length, 1, &list) != 0) return -1;
    int32_t number = 0;
    const int r = Index(h, list, &number, 1, 0);
    // The list belongs to this function and is released whether or not Index succeeded.
    exprDelS(list);
    return r;
}

Seed MakeSeed() {
    Seed s;
    const char* tmp = std::getenv("TMPDIR");
    s.folder = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/lqdbf_vdx_" + std::to_string(getpid());
    std::string command = "mkdir -p '" + s.folder + "'";
    // An early return leaves the index bytes empty, which switches the fuzz runs off.
    if (std::system(command.c_str()) != 0) return s;
    const std::string table = s.folder + "/t.dbf";
    FieldDescriptor fields[2] = {Field(1, 8, "NAME", 0), Field(0, 5, "N", 1)};
    SlotWord block[5] = {0, 1, 0, 0, 0};
    TableHandle* h = nullptr;
    if (CreateTable(0, table.c_str(), 2, fields, &h, block, nullptr) != 0) return s;
    for (int i = 0; i < 300; ++i) {
        // Since 7 and 26 share no factor, the names run through all 26 letters before repeating: i
        // = 4 gives 28 % 26 = 2, so 'c'. With 300 rows, both keys get many duplicates.
        const char name[2] = {static_cast<char>('a' + i * 7 % 26), 0};
        Insert(h, name, i % 17);
    }
    MakeIndex(h, 0, 1, 8);
    MakeIndex(h, 1, 0, 5);
    uint32_t field = 0;
    WriteSequence(h, &field, 1, 5, INT32_MIN, INT32_MAX, 2, 0);
    CloseTable(h);
    // The files are read only after CloseTable, so that the driver has finished writing them.
    s.table = ReadAll(table);
    s.index = ReadAll(s.folder + "/t.VDX");
    return s;
}

void Exercise(TableHandle* h) {
    std::vector<uint8_t> kinds(4), out(1 << 16);
    GetIndexes(h, kinds.data());
    uint8_t key[12] = {0, 'k', 0};
    // Number 3 goes beyond the two MakeIndex calls of the seed, and each index is tried with
    // several search modes.
    for (SlotWord index = 1; index <= 3; ++index) {
        for (SlotWord mode : {0, 2, 5, 6, 7}) {
            int32_t count = 40;
            SearchIdx(h, index, key, mode, &count, out.data());
        }
        int32_t count = 30;
        List(h, index, nullptr, &count, out.data());
        count = 5;
        ReadFirst(h, index, &count, static_cast<SlotWord>(out.size()), reinterpret_cast<RecordBuffer*>(out.data()));
    }
    // Writing comes after the reads, so the patched index is first read as it stands and then
    // updated. The last search runs on index 2 after index 1 was deleted.
    Insert(h, "zz", 3);
    const uint32_t gone[1] = {2};
    DeleteRecord(h, 1, gone);
    int32_t value = 0;
    GetSequence(h, 1, &value);
    DeleteIndex(h, 1);
    int32_t count = 10;
    SearchIdx(h, 2, key, 5, &count, out.data());
}

const Seed& TheSeed() {
    // The driver must be started before the seed is made, and the order of these two statics
    // ensures that.
    static bool started = InitDB() == 0;
    static const Seed seed = started ? MakeSeed() : Seed{};
    return seed;
}

}  // namespace

bool VdxFuzzSeedReady() { return TheSeed().index.size() > 131 && TheSeed().table.size() > 32; }

int VdxFuzzOne(const uint8_t* data, size_t size) {
    const Seed& seed = TheSeed();
    if (seed.index.empty()) return 0;
    std::vector<uint8_t> index = seed.index;
    size_t at = 0;
    if (size >= 3 && (data[0] & 0x80)) {
        // A first byte with its high bit set asks for a cut. Bytes 0x80, 0x10, 0x00 keep the first
        // 16 bytes of a longer index; the + 1 lets the full length be chosen too.
        index.resize((data[1] | (data[2] << 8)) % (index.size() + 1));
        at = 3;
    }
    // Patches: a u16 offset (taken modulo the file size) and the byte to put there.
    for (; at + 3 <= size && !index.empty(); at += 3)
        index[(data[at] | (data[at + 1] << 8)) % index.size()] = data[at + 2];
    const std::string table = seed.folder + "/t.dbf";
    WriteAll(table, seed.table);
    WriteAll(seed.folder + "/t.VDX", index);
    std::remove((seed.folder + "/t.OYZ").c_str());
    TableHandle* h = nullptr;
    SlotWord block[5] = {0, 1, 0, 0, 0};
    if (OpenTable(0, table.c_str(), &h, block, nullptr) == 0) {
        Exercise(h);
        CloseTable(h);
    }
    return 0;
}
