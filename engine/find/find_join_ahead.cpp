// The look-ahead of a scan with join steps.
#include "find/find_join_ahead.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "qengine.h"

namespace qengine::find {

int KeyScout::Gather(const JoinStep& s, size_t most, std::vector<uint8_t>* keys, size_t* count) {
    if (gathered_.keySize() != s.keySize) gathered_.Reset(s.keySize);
    gathered_.Clear();
    bool added = false;
    for (size_t k = 0; k < *count; ++k) gathered_.Insert(keys->data() + k * s.keySize, &added);
    while (!ended_ && *count < most) {
        const int r = direct_.Next();
        if (r == 1) ended_ = true;
        if (r != 0) return r == 1 ? 0 : r;
        // A record with a blank or unconvertible key field has no related records.
        if (!StepKeyOf(s, [&](size_t k) { return direct_.Value(s.fromFields[k]); }, &key_)) continue;
        if (s.known.Find(key_.data()) != KnownKeys::kNone) continue;
        gathered_.Insert(key_.data(), &added);
        if (!added) continue;
        keys->insert(keys->end(), key_.begin(), key_.end());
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
    s.known.Add(keys.data(), count, w.images.data(), w.images.size(), w.owners.data(), w.at.data(), w.ids.size());
    return 0;
}

}  // namespace qengine::find
