// A set of item indexes kept as disjoint, non-adjacent closed ranges, so a
// virtual list's selection costs storage per run, not per item.
#pragma once

#include <algorithm>
#include <iterator>
#include <map>

namespace platform::user::lv {

class RangeSet {
public:
    bool Contains(int i) const {
        auto at = runs_.upper_bound(i);
        if (at == runs_.begin()) return false;
        --at;
        return i <= at->second;
    }

    void Add(int first, int last) {
        if (first > last) return;
        // Merge every run that touches or overlaps [first, last].
        auto at = runs_.upper_bound(first);
        if (at != runs_.begin() && std::prev(at)->second >= first - 1) --at;
        while (at != runs_.end() && at->first <= last + 1) {
            first = std::min(first, at->first);
            last = std::max(last, at->second);
            at = runs_.erase(at);
        }
        runs_[first] = last;
    }

    void Remove(int first, int last) {
        if (first > last) return;
        auto at = runs_.upper_bound(first);
        if (at != runs_.begin()) --at;
        while (at != runs_.end() && at->first <= last) {
            int runFirst = at->first, runLast = at->second;
            if (runLast < first) {
                ++at;
                continue;
            }
            at = runs_.erase(at);
            if (runFirst < first) runs_[runFirst] = first - 1;
            if (runLast > last) runs_[last + 1] = runLast;
        }
    }

    // Takes index `i` out: the members above it move down by one.
    void EraseAt(int i) {
        std::map<int, int> old;
        old.swap(runs_);
        for (auto [first, last] : old) {
            if (last < i) Add(first, last);
            else if (first > i) Add(first - 1, last - 1);
            else if (last > first) Add(first, last - 1);
        }
    }

    // Keeps only indexes below `count`.
    void Truncate(int count) { Remove(std::max(count, 0), kHighest); }
    void Clear() { runs_.clear(); }
    bool Empty() const { return runs_.empty(); }
    size_t Runs() const { return runs_.size(); }

    long long Size() const {
        long long n = 0;
        for (const auto& [first, last] : runs_) n += static_cast<long long>(last) - first + 1;
        return n;
    }

    // The smallest member above `i`, or -1.
    int After(int i) const {
        if (Contains(i + 1)) return i + 1;
        auto at = runs_.upper_bound(i);
        return at == runs_.end() ? -1 : at->first;
    }

private:
    static constexpr int kHighest = 0x7FFFFFFE;
    std::map<int, int> runs_;  // first -> last
};

}  // namespace platform::user::lv
