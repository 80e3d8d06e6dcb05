// The look-ahead of a scan with join steps.
#include "find/find_join_ahead.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_set>

#include "core/record_buffer_layout.h"
#include "qengine.h"

namespace qengine::find {
namespace {

std::string_view KeyAt(const std::vector<uint8_t>& keys, size_t k, uint32_t keySize) {
    return {reinterpret_cast<const char*>(keys.data()) + k * keySize, keySize};
}

}  // namespace

int KeyScout::Gather(const JoinStep& s, size_t most, std::vector<uint8_t>* keys, size_t* count) {
    // The views below point into `keys`: it must not move while they live.
    keys->reserve(std::max(keys->size(), most * s.keySize));
    std::unordered_set<std::string_view> gathered;
    for (size_t k = 0; k < *count; ++k) gathered.insert(KeyAt(*keys, k, s.keySize));
    while (!ended_ && *count < most) {
        const int r = direct_.Next();
        if (r == 1) ended_ = true;
        if (r != 0) return r == 1 ? 0 : r;
        // A record with a blank or unconvertible key field has no related records.
        if (!StepKeyOf(s, [&](size_t k) { return direct_.Value(s.fromFields[k]); }, &key_)) continue;
        const std::string_view key(reinterpret_cast<const char*>(key_.data()), key_.size());
        if (s.known.find(key) != s.known.end() || gathered.count(key)) continue;
        keys->insert(keys->end(), key_.begin(), key_.end());
        gathered.insert(KeyAt(*keys, *count, s.keySize));
        ++*count;
    }
    return 0;
}

int FetchMatchesOfKeys(JoinStep& s, const std::vector<uint8_t>& keys, size_t count, FetchBuffers* work) {
    FetchBuffers& w = *work;
    int32_t toRecords = -1;
    if (XRecordCount(s.to, reinterpret_cast<SlotWord>(&toRecords), 0) != 0) toRecords = -1;
    w.ids.clear();
    w.owners.clear();
    if (const int r = StepMatchesByKey(s, keys, count, toRecords, &w.ids, &w.owners, &w.entries); r != 0) return r;
    // The records are read in record order (neighbours come in one read of
    // the driver) and handed to their keys in index order.
    w.byRecord.resize(w.ids.size());
    std::iota(w.byRecord.begin(), w.byRecord.end(), 0u);
    std::sort(w.byRecord.begin(), w.byRecord.end(), [&](uint32_t a, uint32_t b) { return w.ids[a] < w.ids[b]; });
    w.sorted.resize(w.ids.size());
    for (size_t i = 0; i < w.sorted.size(); ++i) w.sorted[i] = w.ids[w.byRecord[i]];
    w.at.assign(w.ids.size(), 0);
    w.images.clear();
    const int r = ReadRecordImages(s.to, reinterpret_cast<const uint8_t*>(w.sorted.data()), w.sorted.size(), 4, &w.batch,
                                   [&](size_t i, const uint8_t* image, uint32_t used) {
                                       w.at[w.byRecord[i]] = static_cast<uint32_t>(w.images.size());
                                       w.images.insert(w.images.end(), image, image + used);
                                   });
    if (r != 0) return r;
    std::vector<JoinStep::Matches> groups(count);
    for (size_t i = 0; i < w.ids.size(); ++i) {
        JoinStep::Matches& m = groups[w.owners[i]];
        const uint8_t* image = w.images.data() + w.at[i];
        m.offsets.push_back(static_cast<uint32_t>(m.images.size()));
        m.images.insert(m.images.end(), image, image + BufferUsed(image));
    }
    for (size_t k = 0; k < count; ++k) {
        const std::string_view key = KeyAt(keys, k, s.keySize);
        s.knownBytes += groups[k].images.size() + key.size() + 64;
        s.known.try_emplace(std::string(key), std::move(groups[k]));
    }
    return 0;
}

}  // namespace qengine::find
