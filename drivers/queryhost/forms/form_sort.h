// The form import's one list ordering: a quicksort that exchanges the
// records held in a list's slots, pivot at the middle of each range.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace kldform {

// Orders items[first, last] by compare (negative: below). Records that
// compare below the pivot move in front of it; the left side is sorted
// recursively and the right side in the loop.
template <typename T, typename Compare>
void FormQuickSort(std::vector<T>& items, size_t first, size_t last, Compare compare) {
    while (first < last) {
        const size_t middle = first + (last - first) / 2;
        std::swap(items[first], items[middle]);
        size_t store = first;
        for (size_t i = first + 1; i <= last; ++i)
            if (compare(items[i], items[first]) < 0) std::swap(items[++store], items[i]);
        std::swap(items[first], items[store]);
        if (store > first) FormQuickSort(items, first, store - 1, compare);
        first = store + 1;
    }
}

template <typename T, typename Compare>
void FormSort(std::vector<T>& items, Compare compare) {
    if (items.size() > 1) FormQuickSort(items, 0, items.size() - 1, compare);
}

}  // namespace kldform
