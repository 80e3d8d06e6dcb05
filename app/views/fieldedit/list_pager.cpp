/*
 * Holds a run of neighbouring values from a longer list and slides it by fetching from the text at
 * either end. first_ ties the held items to whole-list indexes, and the start and end flags stop
 * loads that could bring nothing. The length is estimated until the source is complete or the end
 * is reached, and scroll positions are computed from that estimate. Init must run first, because
 * the constructor loads nothing. Without a source the custom items are held whole and the page and
 * load methods return false.
 */
#include "list_pager.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace views {

namespace {

bool StartsWithNoCase(const std::string& item, const std::string& prefix) {
    if (prefix.size() > item.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(item[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool EqualNoCase(const std::string& a, const std::string& b) { return a.size() == b.size() && StartsWithNoCase(a, b); }

}  // namespace

ListPager::ListPager(ListItemSource* source, std::vector<std::string> custom, uint32_t visibleRows)
    : source_(source), custom_(std::move(custom)), visible_(visibleRows ? visibleRows : 1) {}

void ListPager::Init() {
    items_.clear();
    first_ = 0;
    flags_ = kListAtStart;
    if (!source_) {
        items_ = custom_;
        flags_ |= kListAtEnd | kListCustom;
    } else {
        ListFetch page = source_->Forward(nullptr, visible_);
        // A page shorter than asked for means the source ran out. The test precedes the removal of
        // empty values, so a dropped blank is not taken for the end.
        if (page.items.size() < visible_) flags_ |= kListAtEnd;
        for (std::string& item : page.items)
            if (!item.empty()) items_.push_back(std::move(item));
    }
    const auto loaded = static_cast<uint32_t>(items_.size());
    if (flags_ & kListAtEnd) {
        estimate_ = loaded;
        flags_ |= kListEstimateFixed;
    } else {
        // Half as much again is assumed to follow: 10 loaded items give an estimate of 15.
        estimate_ = loaded * 3 / 2;
    }
}

bool ListPager::NeedsScrollBar() {
    if (!source_) return items_.size() > visible_;
    uint32_t count = 0;
    const bool complete = source_->Complete(&count);
    return !complete || count > visible_;
}

bool ListPager::FirstPage() {
    if ((flags_ & kListAtStart) || !source_) return false;
    ListFetch page = source_->Forward(nullptr, visible_);
    items_ = std::move(page.items);
    // The window no longer touches the end unless the page reached it.
    flags_ &= static_cast<uint16_t>(~kListAtEnd);
    if (items_.size() < visible_) flags_ |= kListAtEnd;
    flags_ |= kListAtStart;
    first_ = 0;
    ReviseEstimate();
    return true;
}

bool ListPager::LastPage() {
    if ((flags_ & kListAtEnd) || !source_) return false;
    ListFetch page = source_->Backward(nullptr, visible_);
    items_ = std::move(page.items);
    first_ = page.first;
    flags_ = static_cast<uint16_t>((flags_ & ~kListAtStart) | kListAtEnd);
    if (first_ == 0) flags_ |= kListAtStart;
    ReviseEstimate();
    return true;
}

bool ListPager::LoadAfter(uint32_t n) {
    if ((flags_ & kListAtEnd) || !source_ || items_.empty() || n == 0) return false;
    flags_ &= static_cast<uint16_t>(~kListAtStart);
    // The fetch starts at the last held text, which normally comes back as the first item. Asking
    // for 2 therefore brings one new value, and callers wanting a page ask for one more.
    ListFetch page = source_->Forward(items_.back().c_str(), n);
    if (page.items.size() < n) flags_ |= kListAtEnd;
    auto from = page.items.begin();
    if (from != page.items.end() && *from == items_.back()) ++from;   // the held item itself
    const auto added = static_cast<size_t>(page.items.end() - from);
    if (added == 0) {
        ReviseEstimate();
        return false;
    }
    // As many items leave the top as arrive below, so the window keeps its size and first_ moves
    // by the number dropped. If more arrive than are held, all old items go.
    const size_t dropped = std::min(added, items_.size());
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(dropped));
    first_ += static_cast<uint32_t>(dropped);
    items_.insert(items_.end(), std::make_move_iterator(from), std::make_move_iterator(page.items.end()));
    ReviseEstimate();
    return true;
}

bool ListPager::LoadBefore(uint32_t n) {
    if ((flags_ & kListAtStart) || !source_ || items_.empty() || n == 0) return false;
    flags_ &= static_cast<uint16_t>(~kListAtEnd);
    ListFetch page = source_->Backward(items_.front().c_str(), n);
    if (page.items.size() < n) flags_ |= kListAtStart;
    auto to = page.items.end();
    if (to != page.items.begin() && *(to - 1) == items_.front()) --to;   // the held item itself
    const auto added = static_cast<size_t>(to - page.items.begin());
    if (added == 0) {
        ReviseEstimate();
        return false;
    }
    const size_t dropped = std::min(added, items_.size());
    items_.erase(items_.end() - static_cast<std::ptrdiff_t>(dropped), items_.end());
    items_.insert(items_.begin(), std::make_move_iterator(page.items.begin()), std::make_move_iterator(to));
    // The index is unsigned, so it stops at 0 instead of wrapping when more items arrive than
    // first_ counted.
    first_ = first_ > added ? first_ - static_cast<uint32_t>(added) : 0;
    if (first_ == 0) flags_ |= kListAtStart;
    ReviseEstimate();
    return true;
}

void ListPager::SetEstimateFromSource() {
    uint32_t count = 0;
    const bool complete = source_->Complete(&count);
    if (complete || (flags_ & kListAtEnd)) {
        // The estimate may not fall below the end of the held window, even if the source reports a
        // smaller count.
        estimate_ = std::max(count, first_ + static_cast<uint32_t>(items_.size()));
        flags_ |= kListEstimateFixed;
    } else if (count > estimate_) {
        estimate_ = count * 3 / 2;
    }
}

void ListPager::ReviseEstimate() {
    if (!source_) {
        estimate_ = static_cast<uint32_t>(items_.size());
        flags_ |= kListEstimateFixed;
        return;
    }
    SetEstimateFromSource();
}

int ListPager::ScrollPosition(uint32_t top) {
    if (!(flags_ & kListEstimateFixed)) ReviseEstimate();
    // The divisor is held at 1 or more: a list no longer than its window
    // (or an estimate below it) would divide by zero or wrap.
    auto divisor = [this] { return estimate_ > visible_ ? estimate_ - visible_ : 1u; };
    // With first_ 30, top 5, an estimate of 120 and 20 visible rows this is 35 * 100 / 100 = 35.
    // The product is 64-bit so that long lists do not overflow.
    uint64_t position = (uint64_t{first_} + top) * 100 / divisor();
    // While the length is open, a thumb beyond 80 moves the estimate. With first_ 90, top 0, 10
    // rows and an estimate of 110 the position is 90; the estimate becomes 135 and the position
    // 9000 / 125 = 72.
    if (position > 80 && !(flags_ & kListEstimateFixed)) {
        estimate_ = first_ * 3 / 2;
        position = uint64_t{first_} * 100 / divisor();
    }
    return static_cast<int>(std::min<uint64_t>(position, 100));
}

uint32_t ListPager::ThumbTarget(int position) const {
    const uint32_t span = estimate_ > visible_ ? estimate_ - visible_ : 0;
    const uint64_t p = static_cast<uint64_t>(std::clamp(position, 0, 100));
    // Adding 50 rounds to the nearest index: position 25 over a span of 30 gives 800 / 100 = 8.
    return static_cast<uint32_t>((p * span + 50) / 100);
}

// Moves in page steps while the target is far, then one item at a time. A load that brings nothing
// ends its loop, so an estimate beyond the real end cannot keep it running.
uint32_t ListPager::JumpTo(int position) {
    if (position <= 0) {
        FirstPage();
        return 0;
    }
    if (position >= 99) {
        LastPage();
        return items_.empty() ? 0 : static_cast<uint32_t>(items_.size()) - 1;
    }
    uint32_t target = ThumbTarget(position);
    if (target < first_) {
        while (!(flags_ & kListAtStart) && first_ >= visible_ && first_ - visible_ >= target)
            if (!LoadBefore(visible_ + 1)) break;
        while (target < first_)
            if (!LoadBefore(2)) break;
    } else {
        while (!(flags_ & kListAtEnd) && target >= first_ + visible_) {
            if (!LoadAfter(visible_ + 1)) break;
            // Loading can revise the estimate, so the same thumb position may now mean another
            // index.
            target = ThumbTarget(position);
        }
        while (first_ < target)
            if (!LoadAfter(2)) break;
    }
    return 0;
}

// Takes the first match in list order; an empty prefix matches the first held item.
int ListPager::FindHeld(const std::string& text, bool exact) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (exact ? items_[i] == text : StartsWithNoCase(items_[i], text)) return static_cast<int>(i);
    return -1;
}

int ListPager::Find(const std::string& text, bool exact, bool* found) {
    *found = false;
    int index = FindHeld(text, exact);
    if (index >= 0) {
        *found = true;
        return index;
    }
    const bool bothEnds = (flags_ & kListAtStart) && (flags_ & kListAtEnd);
    if (bothEnds || !source_ || text.empty()) return -1;
    const bool letter = std::isalpha(static_cast<unsigned char>(text[0])) != 0;
    const bool before = !items_.empty() && text.compare(items_.front()) <= 0 && !(flags_ & kListAtStart);
    const bool after = !items_.empty() && text.compare(items_.back()) >= 0 && !(flags_ & kListAtEnd);
    // A letter that sorts inside the held window but was not found there is reported missing
    // without a fetch.
    if (letter && !before && !after && !items_.empty()) return -1;
    // Both flags are cleared before the fetch; LastPage below would return at once if the end flag
    // were still set.
    flags_ &= static_cast<uint16_t>(~(kListAtStart | kListAtEnd));
    ListFetch page = source_->Forward(text.c_str(), visible_);
    if (page.items.size() < visible_) {
        LastPage();
        index = FindHeld(text, exact);
        *found = index >= 0;
        // A miss near the end still yields a place: with 20 items held and 3 fetched from the text
        // on, the index is 17, the first value not below it.
        if (index < 0) index = static_cast<int>(items_.size()) - static_cast<int>(page.items.size());
        return std::max(index, 0);
    }
    items_ = std::move(page.items);
    first_ = page.first;
    if (first_ == 0) flags_ |= kListAtStart;
    ReviseEstimate();
    index = FindHeld(text, exact);
    *found = index >= 0 && EqualNoCase(items_[static_cast<size_t>(index)], text);
    if (!exact && index >= 0) *found = true;
    return index;
}

}  // namespace views
