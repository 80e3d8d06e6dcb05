/*
 * Collects what an older index file can pass on to a new one: field sequences, the character-set
 * flag and the passwords. A version-1 index file is tried first and an .INF file only when that
 * one is missing or does not qualify. Both lead to a count and an offset, from which one shared
 * path reads the field entries and the sequences stored right behind them. Nothing is converted or
 * deleted unless the table was opened with the conversion flag.
 */
#include "old_index_info.h"

#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "own_index.h"
#include "platform/win_files.h"
#include "table_names.h"

namespace lqdbf {
namespace {

constexpr uint32_t kOldFieldEntrySize = 47;
constexpr uint32_t kOldMaxEntries = 256;

HANDLE OpenForReading(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Keeps the sequence of field i when the old entry i describes the same field.
void CarrySequences(DbfTable* t, const std::vector<uint8_t>& entries, const std::vector<uint8_t>& sequences,
                    uint32_t oldCount, OldIndexInfo* out) {
    const uint32_t F = static_cast<uint32_t>(t->fields.size());
    out->sequences.assign(F, SequenceEntry{});
    for (uint32_t i = 0; i < F && i < oldCount; ++i) {
        const uint8_t* e = entries.data() + kOldFieldEntrySize * i;
        const FieldDescriptor& d = t->fields[i];
        // Fields are matched by position, and type, length and decimals must all agree; names are
        // not compared. A field without a match keeps the default entry, so a field inserted in
        // front can cost the later ones their sequences.
        if (bytes::Get16(e) != d.valueType || bytes::Get16(e + 2) != d.declaredLength || bytes::Get16(e + 4) != d.decimals) continue;
        out->sequences[i] = ReadSequenceEntry(sequences.data() + kIdxSequenceSize * i);
    }
}

void DeleteInfFiles(const std::string& table) {
    // Keeps Windows from showing a dialog, for instance for a drive that is not ready; the
    // previous mode is put back at the end.
    const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
    DeleteFileA(WithExtension(table, ".INF").c_str());
    // Tries every name from .I00 to .IFF, since the existing ones are not known; a missing file
    // just makes its delete fail.
    for (int i = 0; i < 256; ++i) {
        char ext[8];
        std::snprintf(ext, sizeof ext, ".I%02X", i);
        DeleteFileA(WithExtension(table, ext).c_str());
    }
    SetErrorMode(mode);
}

}  // namespace

int didxReadOldInfo(DbfTable* t, OldIndexInfo* out) {
    *out = OldIndexInfo{};
    const std::string table = t->head.tableName;
    // A table on the default extension has its old file looked for as .VDX, any other under its
    // own extension.
    const std::string ext = IndexesOf(t).extension == ".LOO" ? ".VDX" : IndexesOf(t).extension;
    bool fromInf = false;
    uint32_t count = 0;
    uint64_t entryOffset = 0;
    HANDLE f = OpenForReading(WithExtension(table, ext.c_str()));
    if (f != INVALID_HANDLE_VALUE) {
        uint8_t head[97];
        // The 97 bytes read end with the count at 95. A file with another version word or a count
        // outside 1 to 256 is passed over for the .INF file.
        if (IdxReadAt(f, 0, head, sizeof head) && bytes::Get16(head) == 1 && bytes::Get16(head + 95) >= 1 &&
            bytes::Get16(head + 95) <= kOldMaxEntries) {
            count = bytes::Get16(head + 95);
            entryOffset = bytes::Get16(head + 18);
            std::memcpy(out->readOnlyPassword, head + 42, 17);
            std::memcpy(out->password, head + 59, 17);
            out->passwordsFound = true;
            uint32_t flags;
            std::memcpy(&flags, head + 38, 4);
            out->ansi = (flags & 1) != 0;
        } else {
            CloseHandle(f);
            f = INVALID_HANDLE_VALUE;
        }
    }
    if (f == INVALID_HANDLE_VALUE) {
        f = OpenForReading(WithExtension(table, ".INF"));
        if (f == INVALID_HANDLE_VALUE) return 0;
        uint8_t word[2];
        uint16_t at = 0;
        // The word at byte 6 gives the position of the count, and the entries follow it: a word of
        // 32 puts the count at 32 and the entries at 34.
        const bool ok = IdxReadAt(f, 6, word, 2) && (at = bytes::Get16(word), IdxReadAt(f, at, word, 2));
        count = ok ? bytes::Get16(word) : 0;
        if (count == 0 || count > kOldMaxEntries) {
            CloseHandle(f);
            return 0;
        }
        entryOffset = at + 2u;
        fromInf = true;
        out->ansi = true;
    }
    // Only reached when usable old information was found, so the caller can tell this apart from a
    // table that has none.
    if (!t->convertOldIndexInfo) {
        CloseHandle(f);
        return kIdxOldInfo;
    }
    // With 10 old and 7 current fields, all 470 bytes of entries are read, because their full size
    // locates the sequences, but only 7 sequences.
    const uint32_t kept = std::min<uint32_t>(count, static_cast<uint32_t>(t->fields.size()));
    std::vector<uint8_t> entries(static_cast<size_t>(kOldFieldEntrySize) * count);
    std::vector<uint8_t> sequences(static_cast<size_t>(kIdxSequenceSize) * kept);
    const bool read = IdxReadAt(f, entryOffset, entries.data(), static_cast<uint32_t>(entries.size())) &&
                      (kept == 0 || IdxReadAt(f, entryOffset + entries.size(), sequences.data(),
                                              static_cast<uint32_t>(sequences.size())));
    if (read) {
        CarrySequences(t, entries, sequences, kept, out);
    } else {
        out->sequences.clear();
        out->ansi = false;
    }
    CloseHandle(f);
    // Must come after the close, because the file was opened without delete sharing. An old index
    // file is left in place.
    if (fromInf) DeleteInfFiles(table);
    return 0;
}

}  // namespace lqdbf
