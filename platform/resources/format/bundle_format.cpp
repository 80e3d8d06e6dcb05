/*
 * Converts between a list of resources and the bytes of a bundle file. EncodeBundle sorts the
 * entries, turns their ids into directory words backed by a shared name pool, lays out the aligned
 * data and writes the checksum last. DecodeBundle goes the other way: it settles size and checksum
 * first, then validates each directory entry before listing it. The views it returns hold offsets
 * rather than data, so a caller must keep the file's bytes to read any content. Resource lookup
 * elsewhere depends on the strict (type, name) order that both directions keep.
 */
#include "bundle_format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>

namespace platform::bundle {
namespace {

constexpr std::array<uint8_t, 4> kMagic = {'V', 'R', 'B', 0x1A};
// Set in a directory word that holds a pool offset. Resource numbers stop at 0xFFFF, so they never
// reach this bit.
constexpr uint32_t kNameFlag = 0x80000000u;

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Divides one byte by the reflected CRC-32 polynomial, a bit at a time. For i = 128, seven
        // shifts bring the set bit down to position 0 and the eighth step leaves 0xEDB88320.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr auto kCrcTable = MakeCrcTable();

// Writes the low byte first whatever the host's byte order; out must already be long enough.
void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v)
{
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t GetU16(std::span<const uint8_t> in, size_t at)
{
    return static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
}

// Does no range check, so callers must know that four bytes exist at this offset. The bytes 78 56
// 34 12 give 0x12345678.
uint32_t GetU32(std::span<const uint8_t> in, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | in[at + i];
    return v;
}

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
size_t AlignUp4(size_t n) { return (n + 3) & ~size_t{3}; }

// Names go to the pool once each; returns the directory word for an id.
uint32_t IdWord(const ResId& id, std::string& pool)
{
    if (id.IsNumber()) return id.number;
    std::string key = id.name;
    // The terminator is part of the search key, so FUNC cannot match the start of FUNCGROUP.
    key.push_back('\0');
    size_t at = pool.find(key);
    // A match inside another name is fine only where it starts a name.
    while (at != std::string::npos && at != 0 && pool[at - 1] != '\0') at = pool.find(key, at + 1);
    if (at == std::string::npos) {
        at = pool.size();
        pool += key;
    }
    // In a pool that starts with the 13 letters of UD_RES_YYYACC and its NUL, the next name sits
    // at 14 and becomes 0x8000000E.
    return kNameFlag | static_cast<uint32_t>(at);
}

bool IdFromWord(uint32_t word, std::span<const uint8_t> pool, ResId& id)
{
    if ((word & kNameFlag) == 0) {
        // Number 0 is refused, as is a word between 0x10000 and the name flag.
        if (word == 0 || word > 0xFFFF) return false;
        id = ResId::Number(static_cast<uint16_t>(word));
        return true;
    }
    const size_t at = word & ~kNameFlag;
    if (at >= pool.size()) return false;
    const auto* begin = pool.data() + at;
    const auto* end = std::find(begin, pool.data() + pool.size(), uint8_t{0});
    // The name must end inside the pool and must not be empty, since ResId takes an empty name to
    // mean a number.
    if (end == pool.data() + pool.size() || end == begin) return false;
    id.number = 0;
    id.name.assign(reinterpret_cast<const char*>(begin), reinterpret_cast<const char*>(end));
    return true;
}

}  // namespace

// A named id keeps number 0. The defaulted comparison looks at the number first, so names sort
// before numbers.
ResId ResId::Name(std::string_view text) { return ResId{0, UpperName(text)}; }

std::string ToString(const ResId& id) { return id.IsNumber() ? std::to_string(id.number) : id.name; }

std::string UpperName(std::string_view text)
{
    std::string out(text);
    for (char& ch : out) {
        // Plain char may be signed, which would make the range tests below fail for bytes from
        // 0x80 up.
        const auto c = static_cast<uint8_t>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
            ch = static_cast<char>(c - 0x20);
        } else if (c == 0x9A || c == 0x9C || c == 0x9E) {
            ch = static_cast<char>(c - 0x10);
        } else if (c == 0xFF) {
            ch = static_cast<char>(0x9F);
        }
    }
    return out;
}

uint32_t Crc32(std::span<const uint8_t> bytes)
{
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
    // The inversion at both ends belongs to the standard CRC-32; empty input gives 0.
    return c ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> EncodeBundle(std::vector<Entry> entries)
{
    // Equal pairs are not filtered out here, but DecodeBundle refuses a file that contains them.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.type, a.name) < std::tie(b.type, b.name);
    });

    std::string pool;
    std::vector<std::pair<uint32_t, uint32_t>> words;
    for (const Entry& e : entries) {
        // A separate statement fixes the order in which the two names enter the pool, so equal
        // input gives equal bytes.
        const uint32_t type = IdWord(e.type, pool);
        words.emplace_back(type, IdWord(e.name, pool));
    }

    const size_t poolOffset = kHeaderSize + kDirectoryEntrySize * entries.size();
    size_t dataAt = AlignUp4(poolOffset + pool.size());
    std::vector<size_t> offsets;
    for (const Entry& e : entries) {
        offsets.push_back(dataAt);
        // The last blob is padded too, which puts the trailer on a 4-byte boundary.
        dataAt = AlignUp4(dataAt + e.data.size());
    }
    const size_t total = dataAt + kTrailerSize;

    // Starting from zeros fills the flags, the reserved field and the padding without further
    // writes.
    std::vector<uint8_t> out(total, 0);
    std::copy(kMagic.begin(), kMagic.end(), out.begin());
    PutU16(out, 4, kFormatVersion);
    PutU32(out, 8, static_cast<uint32_t>(entries.size()));
    PutU32(out, 12, static_cast<uint32_t>(total));
    PutU32(out, 16, static_cast<uint32_t>(poolOffset));
    PutU32(out, 20, static_cast<uint32_t>(pool.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = kHeaderSize + kDirectoryEntrySize * i;
        PutU32(out, at, words[i].first);
        PutU32(out, at + 4, words[i].second);
        PutU32(out, at + 8, static_cast<uint32_t>(offsets[i]));
        PutU32(out, at + 12, static_cast<uint32_t>(entries[i].data.size()));
        std::copy(entries[i].data.begin(), entries[i].data.end(), out.begin() + offsets[i]);
    }
    std::memcpy(out.data() + poolOffset, pool.data(), pool.size());
    // Must stay the last write, because the checksum covers everything before it.
    PutU32(out, total - kTrailerSize, Crc32(std::span(out.data(), total - kTrailerSize)));
    return out;
}

bool DecodeBundle(std::span<const uint8_t> file, std::vector<EntryView>& entries, std::string& why)
{
    // A failure inside the loop below leaves the entries accepted so far, so the list is
    // meaningful only when the result is true.
    entries.clear();
    // Guarantees 36 bytes, which makes the fixed header reads below valid.
    if (file.size() < kHeaderSize + kTrailerSize) return why = "file too short", false;
    if (!std::equal(kMagic.begin(), kMagic.end(), file.begin())) return why = "not a resource bundle", false;
    if (GetU16(file, 4) != kFormatVersion) return why = "unsupported bundle version", false;
    if (GetU32(file, 12) != file.size()) return why = "file size does not match its header (truncated?)", false;
    const size_t crcAt = file.size() - kTrailerSize;
    if (Crc32(file.first(crcAt)) != GetU32(file, crcAt)) return why = "checksum mismatch (damaged file)", false;

    const uint64_t count = GetU32(file, 8);
    const uint64_t poolOffset = GetU32(file, 16);
    const uint64_t poolSize = GetU32(file, 20);
    // Computed in 64 bits, so a huge count cannot wrap around to a small directory size.
    const uint64_t directoryEnd = kHeaderSize + kDirectoryEntrySize * count;
    // Also bounds the loop below: the directory ends where the pool starts, and the pool ends
    // before the checksum.
    if (poolOffset != directoryEnd || poolOffset + poolSize > crcAt) return why = "bad directory layout", false;
    const auto pool = file.subspan(poolOffset, poolSize);
    const uint64_t dataStart = poolOffset + poolSize;

    for (uint64_t i = 0; i < count; ++i) {
        const size_t at = kHeaderSize + kDirectoryEntrySize * i;
        EntryView view;
        view.offset = GetU32(file, at + 8);
        view.size = GetU32(file, at + 12);
        if (!IdFromWord(GetU32(file, at), pool, view.type) || !IdFromWord(GetU32(file, at + 4), pool, view.name))
            return why = "bad resource id in directory", false;
        // The sum is widened because offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32
        // bits and pass.
        if (view.offset < dataStart || uint64_t{view.offset} + view.size > crcAt)
            return why = "resource data outside the file", false;
        // Each entry must be strictly greater than the one before, which is what a binary search
        // over the list needs.
        if (!entries.empty() && std::tie(entries.back().type, entries.back().name) >= std::tie(view.type, view.name))
            return why = "directory not sorted or holds duplicates", false;
        entries.push_back(std::move(view));
    }
    return true;
}

bool StringInBlock(std::span<const uint8_t> block, unsigned slot, std::string_view& text)
{
    size_t at = 0;
    // Slots vary in length, so the earlier ones must be walked to find the wanted one.
    for (unsigned i = 0; i <= slot; ++i) {
        if (at + 2 > block.size()) return false;
        const size_t length = GetU16(block, at);
        at += 2;
        if (at + length > block.size()) return false;
        // The text points into block and lives only as long as it. A slot of length 0 still
        // returns true, with empty text.
        if (i == slot) text = std::string_view(reinterpret_cast<const char*>(block.data() + at), length);
        at += length;
    }
    return true;
}

}  // namespace platform::bundle
