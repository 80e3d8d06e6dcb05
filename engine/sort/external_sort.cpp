// The external merge sort: records collect in a run buffer, each full
// buffer is sorted (stably) and compacted into one run block of groups,
// runs are merged two at a time through two run files, and the final pass
// delivers into a sort file or a new index.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/engine_internal.h"
#include "expr_types.h"
#include "byte_order.h"
#include "index/key_compare.h"
#include "sort/text_prefix.h"
#include "platform/win_system.h"
#include "sort/sort_state.h"

namespace qengine {
namespace {

using bytes::Get32;
using bytes::Put32;

uint64_t g_memoryCap = 256ull << 20;

uint64_t AvailableMemory() {
    MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    const uint64_t total = status.dwTotalPhys;
    const uint64_t mib8 = 0x800000, mib12 = 0xC00000;
    const uint64_t floor = total <= mib8 ? 32768 : total <= mib12 ? 32768 + (total - mib8) / 20 : (total - mib12) / 3;
    return std::min<uint64_t>(std::max<uint64_t>(status.dwAvailPhys, floor), g_memoryCap);
}

uint32_t SortKeyBytes(const SortKeyRules& k, const void* key) {
    if (k.kind == static_cast<int32_t>(kValueText)) return StoredKeyLength(kIndexKeyText, k.keyLength, key);
    return k.keyLength;
}

// Big-endian 8-byte loads compare like unsigned bytes.
uint64_t LoadPrefix(const uint8_t* p, uint32_t n) {
    uint64_t v = 0;
    std::memcpy(&v, p, n < 8 ? n : 8);
    return __builtin_bswap64(v);
}

inline int CompareRaw(const uint8_t* a, const uint8_t* b, uint32_t n) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        const uint64_t x = LoadPrefix(a, 8), y = LoadPrefix(b, 8);
        if (x != y) return x < y ? -1 : 1;
    }
    if (n == 0) return 0;
    const uint64_t x = LoadPrefix(a, n), y = LoadPrefix(b, n);
    return x < y ? -1 : (x > y ? 1 : 0);
}

inline int CompareSortKeys(const SortKeyRules& k, const uint8_t* a, const uint8_t* b) {
    if (k.kind == kSortKeyRaw) return CompareRaw(a, b, k.keyLength);
    if (k.kind == kSortKeyList) return CompareKeys(kIndexKeyList, k.keyLength, k.list, a, b);
    return CompareKeys(k.kind, k.keyLength, nullptr, a, b);
}

bool PrefixedText(const SortKeyRules& k) {
    return k.kind == static_cast<int32_t>(kValueText) && TextCollationRanks().usable;
}

// Whether two keys are equal; text keys whose weight prefixes differ are
// known to differ without the full comparison.
inline bool SameKey(const SortKeyRules& k, bool prefixed, const uint8_t* a, const uint8_t* b) {
    if (prefixed && TextKeyPrefix(TextCollationRanks(), a) != TextKeyPrefix(TextCollationRanks(), b)) return false;
    return CompareSortKeys(k, a, b) == 0;
}

int Tick() {
    const HostCallbackTable& host = Engine().host;
    return host.progressStep && host.progressStep() != 0 ? -999 : 0;
}

// --- run blocks ----------------------------------------------------------

struct BlockView {
    const uint8_t* p;
    uint32_t size;
    uint32_t Groups() const { return Get32(p); }
    bool Continues() const { return Get32(p + 4) == 1; }
    uint32_t Offset(uint32_t g) const { return Get32(p + kRunBlockHead + kRunDirEntry * g); }
    uint32_t Count(uint32_t g) const { return Get32(p + kRunBlockHead + kRunDirEntry * g + 4); }
    uint32_t End(uint32_t g) const { return g == 0 ? size : Offset(g - 1); }
};

// Packs groups into blocks of B bytes; full blocks go to a callback.
class BlockWriter {
public:
    BlockWriter(RunBlockBytes& block, uint32_t dataLength) : block_(block), D_(dataLength) { Reset(); }

    template <typename Flush>
    int Put(const uint8_t* key, uint32_t keyBytes, const uint8_t* data, uint32_t count, bool continuation, Flush flush) {
        while (count > 0) {
            if (continuation && groups_ > 0) {
                const uint32_t room = Free() / D_;
                const uint32_t n = std::min(room, count);
                if (n > 0) AppendToLast(data, n);
                data += n * D_;
                count -= n;
            } else if (Free() >= keyBytes + D_ + kRunDirEntry) {
                if (groups_ == 0) Put32(block_.data() + 4, continuation ? 1 : 0);
                NewGroup(key, keyBytes);
                continuation = true;
                continue;
            }
            if (count == 0) break;
            const int r = Flush1(flush);
            if (r != 0) return r;
        }
        return 0;
    }

    template <typename Flush>
    int Finish(Flush flush) { return groups_ > 0 ? Flush1(flush) : 0; }

private:
    uint32_t Free() const { return low_ - kRunBlockHead - kRunDirEntry * groups_; }
    void Reset() {
        std::fill(block_.begin(), block_.begin() + 8, 0);
        groups_ = 0;
        low_ = static_cast<uint32_t>(block_.size());
    }
    void NewGroup(const uint8_t* key, uint32_t keyBytes) {
        low_ -= keyBytes;
        std::memcpy(block_.data() + low_, key, keyBytes);
        uint8_t* dir = block_.data() + kRunBlockHead + kRunDirEntry * groups_;
        Put32(dir, low_);
        Put32(dir + 4, 0);
        ++groups_;
        Put32(block_.data(), groups_);
    }
    // The last group moves down to take n more data parts at its end.
    void AppendToLast(const uint8_t* data, uint32_t n) {
        uint8_t* dir = block_.data() + kRunBlockHead + kRunDirEntry * (groups_ - 1);
        const uint32_t end = groups_ == 1 ? static_cast<uint32_t>(block_.size()) : Get32(dir - kRunDirEntry);
        const uint32_t size = end - low_;
        const uint32_t bytes = n * D_;
        std::memmove(block_.data() + low_ - bytes, block_.data() + low_, size);
        low_ -= bytes;
        std::memcpy(block_.data() + low_ + size, data, bytes);
        Put32(dir, low_);
        Put32(dir + 4, Get32(dir + 4) + n);
    }
    template <typename Flush>
    int Flush1(Flush flush) {
        const int r = flush(block_.data());
        Reset();
        return r;
    }

    RunBlockBytes& block_;
    uint32_t D_;
    uint32_t groups_ = 0;
    uint32_t low_ = 0;
};

// Reads the groups of one run: one in-memory block, or consecutive blocks
// of a run file.
class RunReader {
public:
    // `buffer` (B bytes) receives the blocks read from the file.
    RunReader(const ExternalSort& s, HANDLE file, uint64_t firstBlock, uint32_t blocks, const uint8_t* memory,
              uint8_t* buffer = nullptr)
        : s_(s), file_(file), next_(firstBlock), left_(blocks), buffer_(buffer) {
        if (memory) { view_ = {memory, s.blockSize}; left_ = 0; loaded_ = true; }
    }
    // Loads the next group; false at the run's end.
    int Advance(bool& more) {
        for (;;) {
            if (loaded_ && static_cast<uint32_t>(++group_) < view_.Groups()) { more = true; return 0; }
            if (left_ == 0) { more = false; return 0; }
            if (!ReadAt(file_, next_ * s_.blockSize, buffer_, s_.blockSize)) return -1015;
            view_ = {buffer_, s_.blockSize};
            ++next_;
            --left_;
            loaded_ = true;
            group_ = -1;
        }
    }
    const uint8_t* Key() const { return view_.p + view_.Offset(group_); }
    uint32_t Count() const { return view_.Count(group_); }
    uint32_t KeyBytes() const { return view_.End(group_) - view_.Offset(group_) - Count() * s_.dataLength; }
    const uint8_t* Data() const { return Key() + KeyBytes(); }

private:
    const ExternalSort& s_;
    HANDLE file_;
    uint64_t next_;
    uint32_t left_;
    uint8_t* buffer_;
    BlockView view_{nullptr, 0};
    bool loaded_ = false;
    int32_t group_ = -1;
};

// Emits groups in key order, marking those that carry on the last key.
class Emitter {
public:
    explicit Emitter(const ExternalSort& s) : s_(s), prefixed_(PrefixedText(s.key)) {}
    template <typename Put>
    int Emit(const RunReader& r, Put put) {
        const bool continuation = has_ && SameKey(s_.key, prefixed_, last_.data(), r.Key());
        if (!continuation) {
            if (last_.size() < r.KeyBytes()) last_.resize(r.KeyBytes());
            std::memcpy(last_.data(), r.Key(), r.KeyBytes());
            has_ = true;
        }
        return put(r.Key(), r.KeyBytes(), r.Data(), r.Count(), continuation);
    }

private:
    const ExternalSort& s_;
    std::vector<uint8_t> last_;
    bool has_ = false;
    bool prefixed_;
};

template <typename Put>
int MergeRuns(ExternalSort& s, RunReader& a, RunReader* b, Put put) {
    Emitter emitter(s);
    bool moreA = false, moreB = false;
    int r = a.Advance(moreA);
    if (r == 0 && b) r = b->Advance(moreB);
    while (r == 0 && (moreA || moreB)) {
        const bool takeA = moreA && (!moreB || CompareSortKeys(s.key, a.Key(), b->Key()) <= 0);
        RunReader& from = takeA ? a : *b;
        if ((r = emitter.Emit(from, put)) != 0) break;
        r = from.Advance(takeA ? moreA : moreB);
    }
    return r;
}

// --- in-memory run ---------------------------------------------------------

// Sorts the directory on a 16-byte prefix per record (two words) that
// orders as the key order does where prefixes differ (`prefixOf`); equal
// prefixes fall back to `rest` (the full comparison), then to the record
// offset, which keeps equal keys in arrival order as a stable sort would.
struct KeyPrefix {
    uint64_t first;
    uint64_t more;
};

template <typename Prefix, typename Rest>
void SortOnPrefixes(ExternalSort& s, Prefix prefixOf, Rest rest) {
    struct Entry {
        KeyPrefix prefix;
        uint64_t directory;
    };
    const uint8_t* base = s.records.data();
    std::vector<Entry, UninitializedAllocator<Entry>> entries(s.directory.size());
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = {prefixOf(base + (s.directory[i] >> 16)), s.directory[i]};
    std::sort(entries.begin(), entries.end(), [&](const Entry& x, const Entry& y) {
        if (x.prefix.first != y.prefix.first) return x.prefix.first < y.prefix.first;
        if (x.prefix.more != y.prefix.more) return x.prefix.more < y.prefix.more;
        const int c = rest(base + (x.directory >> 16), base + (y.directory >> 16));
        if (c != 0) return c < 0;
        return x.directory < y.directory;
    });
    for (size_t i = 0; i < entries.size(); ++i) s.directory[i] = entries[i].directory;
}

// Raw keys: their first 16 bytes, the rest compared only on a tie.
void SortRawDirectory(ExternalSort& s) {
    const uint32_t length = s.key.keyLength;
    SortOnPrefixes(
        s,
        [&](const uint8_t* key) {
            return KeyPrefix{LoadPrefix(key, length), length > 8 ? LoadPrefix(key + 8, length - 8) : 0};
        },
        [&](const uint8_t* a, const uint8_t* b) { return length > 16 ? CompareRaw(a + 16, b + 16, length - 16) : 0; });
}

// Whether a text key's prefix ranks every character of its text: the text
// ends (or its room does) within the first sixteen.
bool PrefixHoldsWholeText(const uint8_t* key, uint32_t room) {
    if ((key[0] & kValueBlankFlag) || room <= 16) return true;
    return std::memchr(key + 1, 0, 16) != nullptr;
}

// Text keys (flag byte, text, NUL) compare blanks first, then as lstrcmpiA
// does: character by character on the collation's weights, a shorter text
// before a longer one; the prefix holds the weight ranks of the first
// sixteen characters (TextKeyPrefix, TextKeyPrefixMore). A list key whose
// first part is such a text starts with the same bytes (at most `room` text
// bytes); a descending first part turns the prefix round.
// `textOnly`: the key is that text alone, so two keys whose prefixes are
// equal and hold their whole texts are equal without the full comparison
// (the many ties of a field of few values).
void SortTextDirectory(ExternalSort& s, bool ascending, uint32_t room, bool textOnly) {
    const CollationRanks& ranks = TextCollationRanks();
    const SortKeyRules& k = s.key;
    SortOnPrefixes(
        s,
        [&](const uint8_t* key) {
            const KeyPrefix p{TextKeyPrefix(ranks, key, room), TextKeyPrefixMore(ranks, key, room)};
            return ascending ? p : KeyPrefix{~p.first, ~p.more};
        },
        [&](const uint8_t* a, const uint8_t* b) {
            if (textOnly && PrefixHoldsWholeText(a, room) && PrefixHoldsWholeText(b, room)) return 0;
            return CompareSortKeys(k, a, b);
        });
}

// The code of a list part compared with case starts with this operator.
constexpr uint8_t kOpCaseSensitive = 24;

// The first part of a list key when it is text compared without case.
struct LeadingText {
    bool text = false;
    bool ascending = true;
    uint32_t room = 0;  // text bytes of the part's key
    bool only = false;  // the list's one part
};

LeadingText LeadingTextPart(const SortKeyRules& k) {
    if (k.kind != kSortKeyList || !k.list || !TextCollationRanks().usable) return {};
    const auto* list = reinterpret_cast<const uint8_t*>(k.list);
    if (Get32(list + kListCountOffset) == 0) return {};
    const uint8_t* part = list + kListPartsOffset;  // code offset, type, value length, code length, ascending
    const uint32_t codeOffset = Get32(part);
    if (Get32(part + 4) != kValueText || Get32(part + 12) == 0 || list[codeOffset] == kOpCaseSensitive) return {};
    const uint32_t room = Get32(part + 8);
    if (room == 0 || room >= k.keyLength) return {};
    return {true, Get32(part + 16) != 0, room, Get32(list + kListCountOffset) == 1};
}

void SortDirectory(ExternalSort& s) {
    if (s.key.kind == kSortKeyRaw) return SortRawDirectory(s);
    if (PrefixedText(s.key)) return SortTextDirectory(s, true, UINT32_MAX, true);
    if (const LeadingText lead = LeadingTextPart(s.key); lead.text)
        return SortTextDirectory(s, lead.ascending, lead.room, lead.only);
    const uint8_t* base = s.records.data();
    const SortKeyRules& k = s.key;
    auto less = [&](uint64_t x, uint64_t y) { return CompareSortKeys(k, base + (x >> 16), base + (y >> 16)) < 0; };
    std::stable_sort(s.directory.begin(), s.directory.end(), less);
}

// Sorts the run buffer's records into one run block in s.block.
void SortRun(ExternalSort& s) {
    const uint8_t* base = s.records.data();
    const SortKeyRules& k = s.key;
    SortDirectory(s);
    BlockWriter writer(s.block, s.dataLength);  // a run always fits one block: no flush
    std::memset(s.block.data(), 0, kRunBlockHead);
    const bool prefixed = PrefixedText(k);
    // The data parts of a group of equal keys are gathered and put at once:
    // putting them one by one moves the growing group each time.
    std::vector<uint8_t>& parts = s.groupParts;
    const uint8_t* groupKey = nullptr;
    uint32_t groupKeyBytes = 0, groupCount = 0;
    // Text keys whose weight prefixes differ differ; each key's prefix is
    // taken once, the group's kept from its first key.
    const CollationRanks& ranks = TextCollationRanks();
    uint64_t groupPrefix = 0;
    const auto putGroup = [&] {
        if (groupCount > 0)
            writer.Put(groupKey, groupKeyBytes, parts.data(), groupCount, false, [&](const uint8_t*) { return 0; });
        parts.clear();
        groupCount = 0;
    };
    for (uint64_t e : s.directory) {
        const uint8_t* key = base + (e >> 16);
        const uint32_t keyBytes = static_cast<uint32_t>(e & 0xFFFF);
        const uint64_t prefix = prefixed ? TextKeyPrefix(ranks, key) : 0;
        if (!groupKey || prefix != groupPrefix || CompareSortKeys(k, groupKey, key) != 0) {
            putGroup();
            groupKey = key;
            groupKeyBytes = keyBytes;
            groupPrefix = prefix;
        }
        parts.insert(parts.end(), key + keyBytes, key + keyBytes + s.dataLength);
        ++groupCount;
    }
    putGroup();
    s.recordBytes = 0;
    s.directory.clear();
    s.runBytes = kRunBlockHead;
}

int Spill(ExternalSort& s) {
    if (s.directory.empty()) return 0;
    if (s.runFiles[0].handle == INVALID_HANDLE_VALUE) {
        const int r = MakeTempFile(s.runFiles[0]);
        if (r != 0) return r;
    }
    SortRun(s);
    const uint64_t at = static_cast<uint64_t>(s.runLengths.size()) * s.blockSize;
    if (!WriteAt(s.runFiles[0].handle, at, s.block.data(), s.blockSize)) return -1017;
    s.runLengths.push_back(1);
    return 0;
}

// --- budget ------------------------------------------------------------------

void SizeBuffers(ExternalSort& s) {
    const uint64_t A = AvailableMemory();
    const uint64_t R = s.recordLength;
    const uint64_t L = s.indexFile ? s.indexFile->leafSize : 0;
    if (s.expected >= 0 && A > 10000) {
        const uint64_t f = static_cast<uint64_t>(s.expected) * (R + 8) + 8;
        if (f < 0xFFFFFFF8ull && std::max(L, f) + f < A - 10000) {
            s.blockSize = static_cast<uint32_t>(std::max<uint64_t>(f, 2 * R + 24));
            return;
        }
    }
    const uint64_t g = std::max<uint64_t>(A / 3, 10 * R + 88);
    s.blockSize = static_cast<uint32_t>(std::min<uint64_t>(std::max(g, L), 0x7FFF0000ull));
}

// --- final destinations ----------------------------------------------------------

int PutResult(ExternalSort& s, const uint8_t* data, uint32_t count) {
    const uint64_t bytes = static_cast<uint64_t>(count) * s.dataLength;
    if (s.resultInFile) {
        if (!WriteAt(s.resultFile.handle, s.resultBytes, data, static_cast<uint32_t>(bytes))) return -1017;
    } else {
        std::memcpy(s.result.data() + s.resultBytes, data, bytes);
    }
    s.resultBytes += bytes;
    return 0;
}

int StartResult(ExternalSort& s) {
    if (s.added > 0 && s.result.Allocate((static_cast<uint64_t>(s.added) + 10) * s.dataLength)) return 0;
    s.resultInFile = true;
    return MakeTempFile(s.resultFile);
}

// A sort into a sort file whose expected count was too small keeps its
// records in one run while the run buffer and the sort buffer both fit the
// memory budget: a sort that fits is done without any file. The run is
// given the whole budget at once (pages are only taken as records come), so
// that the records move once. False when even that is too small (the run
// then spills).
bool GrowRun(ExternalSort& s, uint64_t need) {
    if (s.mode != 0 || !s.runLengths.empty() || s.runGrown) return false;
    const uint64_t A = AvailableMemory();
    if (A < 10000) return false;
    const uint64_t grown = std::min<uint64_t>((A - 10000) / 2, 0x7FFF0000ull);
    if (grown < s.runBytes + need || grown <= s.blockSize) return false;
    try {
        RunBlockBytes().swap(s.block);
        s.block.resize(grown);
    } catch (const std::bad_alloc&) {
        s.block.resize(s.blockSize);  // the old size: the run spills as before
        return false;
    }
    s.blockSize = static_cast<uint32_t>(grown);
    s.runGrown = true;
    return true;
}

}  // namespace

uint64_t SortMemoryBudget() { return AvailableMemory(); }

uint64_t SetMemoryCap(uint64_t bytes) {
    const uint64_t old = g_memoryCap;
    g_memoryCap = bytes;
    return old;
}

int AddRecord(ExternalSort& s, const uint8_t* key, const uint8_t* data) {
    const uint32_t keyBytes = SortKeyBytes(s.key, key);
    const uint32_t need = keyBytes + s.dataLength + kRunDirEntry;
    if (s.runBytes + need > s.blockSize && !GrowRun(s, need)) {
        const int r = Spill(s);
        if (r != 0) return r;
    }
    const uint64_t at = s.recordBytes;
    s.recordBytes += keyBytes + s.dataLength;
    if (s.recordBytes > s.records.size()) {
        // Grown by doubling up to the block size, so a sort of few records
        // never takes (or touches) a buffer sized for many. The records so
        // far move with one copy (a resize would construct byte by byte).
        // With a count of records expected, the first buffer is sized for
        // them: its pages are not touched before records arrive.
        constexpr uint64_t kFirstRecordsBuffer = 1 << 16;
        const uint64_t forExpected =
            s.records.empty() && s.expected > 0 ? static_cast<uint64_t>(s.expected) * (keyBytes + s.dataLength) : 0;
        // A run grown past its estimate takes its whole size at once.
        const uint64_t grown =
            s.runGrown ? s.blockSize
                       : std::max({s.recordBytes, 2 * static_cast<uint64_t>(s.records.size()), kFirstRecordsBuffer,
                                   forExpected});
        SortBytes larger(std::min<uint64_t>(grown, std::max<uint64_t>(s.blockSize, s.recordBytes)));
        if (at > 0) std::memcpy(larger.data(), s.records.data(), at);
        s.records.swap(larger);
    }
    uint8_t* p = s.records.data() + at;
    const bool typedFixed = s.key.kind >= 0 && s.key.kind != kSortKeyRaw && s.key.kind != static_cast<int32_t>(kValueText);
    if (typedFixed && (key[0] & kValueBlankFlag)) {
        std::memset(p, 0, keyBytes);  // a blank typed key is its flag byte alone
        p[0] = key[0];
    } else {
        std::memcpy(p, key, keyBytes);
    }
    std::memcpy(p + keyBytes, data, s.dataLength);
    if (s.directory.empty() && s.expected > 0)
        s.directory.reserve(std::min<uint64_t>(static_cast<uint64_t>(s.expected), s.blockSize / need));
    s.directory.push_back(at << 16 | keyBytes);
    s.runBytes += need;
    ++s.added;
    return 0;
}

int RunMerge(ExternalSort& s) {
    int r = 0;
    if (s.runFiles[0].handle != INVALID_HANDLE_VALUE) {
        r = Spill(s);
    } else if (s.mode == 0) {
        // One run in memory: its records go to the result in sorted order,
        // without the sort buffer.
        SortDirectory(s);
        if ((r = StartResult(s)) != 0) return r;
        const uint8_t* base = s.records.data();
        for (const uint64_t e : s.directory)
            if ((r = PutResult(s, base + (e >> 16) + (e & 0xFFFF), 1)) != 0) return r;
        s.directory.clear();
        SortBytes().swap(s.records);
        return 0;
    } else {
        SortRun(s);
        s.memoryRun = s.added > 0;
    }
    if (r != 0) return r;

    GroupSink* sink = s.builder ? AsSink(s.builder.get()) : nullptr;
    if (!sink && (r = StartResult(s)) != 0) return r;
    auto put = [&](const uint8_t* key, uint32_t keyBytes, const uint8_t* data, uint32_t count, bool continuation) {
        return sink ? sink->Put(key, keyBytes, data, count, continuation) : PutResult(s, data, count);
    };

    if (s.memoryRun) {
        RunReader only(s, INVALID_HANDLE_VALUE, 0, 1, s.block.data());
        r = MergeRuns(s, only, nullptr, put);
    } else if (!s.runLengths.empty()) {
        if ((r = MakeTempFile(s.runFiles[1])) != 0) return r;
        s.records.resize(s.blockSize);  // the run buffer and the sort buffer now read runs
        if (s.runLengths.size() >= 3) s.output.resize(s.blockSize);
        int in = 0;
        uint32_t tick = 0;
        while (s.runLengths.size() >= 3) {
            std::vector<uint32_t> written;
            uint64_t inBlock = 0, outBlock = 0;
            for (size_t d = 0; d < s.runLengths.size(); d += 2) {
                const uint32_t lenA = s.runLengths[d];
                const uint32_t lenB = d + 1 < s.runLengths.size() ? s.runLengths[d + 1] : 0;
                RunReader a(s, s.runFiles[in].handle, inBlock, lenA, nullptr, s.block.data());
                RunReader b(s, s.runFiles[in].handle, inBlock + lenA, lenB, nullptr, s.records.data());
                inBlock += lenA + lenB;
                BlockWriter writer(s.output, s.dataLength);
                uint32_t blocks = 0;
                auto flush = [&](const uint8_t* block) {
                    if (!WriteAt(s.runFiles[1 - in].handle, (outBlock + blocks) * s.blockSize, block, s.blockSize))
                        return -1017;
                    ++blocks;
                    return 0;
                };
                r = MergeRuns(s, a, &b, [&](const uint8_t* k, uint32_t kb, const uint8_t* dp, uint32_t n, bool c) {
                    return writer.Put(k, kb, dp, n, c, flush);
                });
                if (r == 0) r = writer.Finish(flush);
                if (r != 0) return r;
                outBlock += blocks;
                written.push_back(blocks);
                if ((tick += 2 * static_cast<uint32_t>(d / 2)) > 50) {
                    tick = 0;
                    if ((r = Tick()) != 0) return r;
                }
            }
            s.runLengths = std::move(written);
            in = 1 - in;
        }
        RunReader a(s, s.runFiles[in].handle, 0, s.runLengths[0], nullptr, s.block.data());
        const uint32_t lenB = s.runLengths.size() > 1 ? s.runLengths[1] : 0;
        RunReader b(s, s.runFiles[in].handle, s.runLengths[0], lenB, nullptr, s.records.data());
        r = MergeRuns(s, a, &b, put);
    }
    if (r != 0) return r;
    if (sink && sink->Finish() != 0) return 1;
    return 0;
}

void SizeSortBuffers(ExternalSort& s) {
    SizeBuffers(s);
    s.block.resize(s.blockSize);
    s.records.clear();
    s.runBytes = kRunBlockHead;
}

}  // namespace qengine
