// The look-ahead of a scan with join steps.
#include "find/find_join_ahead.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "qengine.h"

namespace qengine::find {

namespace {

// Records whose keys are made before they are looked up: the look-ups'
// slots are asked for meanwhile, so their reads from memory overlap.
constexpr size_t kKeysInFlight = 16;
// Records passed and not yet come to by the scan that are remembered: a
// scout far ahead (every key known) keeps no more than these.
constexpr size_t kMostPassed = size_t{1} << 16;
// Records one gathering passes at most: when every key is known, it still
// gives the scan their places.
constexpr size_t kStretch = size_t{1} << 14;

}  // namespace

int KeyScout::Gather(const JoinStep& s, size_t most, std::vector<uint8_t>* keys, size_t* count) {
    if (gathered_.keySize() != s.keySize) gathered_.Reset(s.keySize);
    gathered_.Clear();
    bool added = false;
    for (size_t k = 0; k < *count; ++k) gathered_.Insert(keys->data() + k * s.keySize, &added);
    // Records of a gathering that failed are never resolved; those the scan
    // came to are done with.
    passed_.resize(unresolved_);
    passed_.erase(passed_.begin(), passed_.begin() + static_cast<ptrdiff_t>(next_));
    next_ = 0;
    unresolved_ = passed_.size();
    const FlatKeyIndex& known = s.known.index();
    inFlight_.resize(kKeysInFlight * s.keySize);
    numbers_.resize(kKeysInFlight);
    uint64_t hashes[kKeysInFlight];
    for (size_t passed = 0; !ended_ && *count < most && passed < kStretch; passed += kKeysInFlight) {
        const bool remember = passed_.size() - next_ < kMostPassed;
        size_t made = 0;
        while (made < kKeysInFlight && !ended_) {
            const int r = direct_.Next();
            if (r == 1) ended_ = true;
            if (r < 0) return r;
            if (r != 0) break;
            // A record with a blank or unconvertible key field has no related records.
            if (!StepKeyOf(s, [&](size_t k) { return direct_.Value(s.fromFields[k]); }, &key_)) {
                if (remember) passed_.push_back({*direct_.id(), KnownKeys::kNone});
                continue;
            }
            std::memcpy(&inFlight_[made * s.keySize], key_.data(), s.keySize);
            numbers_[made] = *direct_.id();
            hashes[made] = known.Hash(key_.data());
            known.Prefetch(hashes[made]);
            gathered_.Prefetch(hashes[made]);
            ++made;
        }
        for (size_t m = 0; m < made; ++m) known.PrefetchKey(hashes[m]);
        for (size_t m = 0; m < made; ++m) {
            const uint8_t* key = &inFlight_[m * s.keySize];
            uint32_t place = known.Find(key, hashes[m]);
            if (place == KnownKeys::kNone) {
                place = kGathered | gathered_.Insert(key, hashes[m], &added);
                if (added) {
                    keys->insert(keys->end(), key, key + s.keySize);
                    ++*count;
                }
            }
            if (remember) passed_.push_back({numbers_[m], place});
        }
    }
    return 0;
}

void KeyScout::Resolve(const KnownKeys& known, const std::vector<uint8_t>& keys) {
    for (size_t i = unresolved_; i < passed_.size(); ++i) {
        Passed& p = passed_[i];
        if (p.place != KnownKeys::kNone && (p.place & kGathered))
            p.place = known.Find(keys.data() + static_cast<size_t>(p.place & ~kGathered) * known.keySize());
    }
    unresolved_ = passed_.size();
}

void KeyScout::Forget() {
    passed_.clear();
    next_ = unresolved_ = 0;
    last_ = {0, KnownKeys::kNone};
}

bool KeyScout::PlaceOf(uint32_t number, uint32_t* place) {
    // A scan may look the same record up again (another request).
    if (last_.number == number && number != 0) {
        *place = last_.place;
        return true;
    }
    while (next_ < unresolved_ && passed_[next_].number < number) ++next_;
    if (next_ == unresolved_ || passed_[next_].number != number) return false;
    last_ = passed_[next_++];
    *place = last_.place;
    return true;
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
