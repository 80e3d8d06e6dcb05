/*
 * Stores an area as a sorted list of half-open rectangles and does set arithmetic on it. Areas
 * come from one rectangle, from per-row spans or from combining two regions; the last two end in
 * Normalize, which brings the list into its banded form. Comparison and complexity rely on that
 * form, as they look only at the list and not at the area. Code that edits the rectangles must
 * therefore keep the form or normalize again.
 */
#include "region.h"

#include <algorithm>
#include <set>

namespace platform::gdi {

// A rectangle with no width or height, or with swapped edges, gives the empty region; the corners
// are not reordered here.
Region::Region(const RECT& r) {
    if (r.right > r.left && r.bottom > r.top) rects_.push_back(r);
}

// Builds a region from per-row spans (row i is y = top + i), merging
// consecutive rows with identical spans into one band.
Region Region::FromSpans(int top, const std::vector<std::vector<std::pair<int, int>>>& rows) {
    Region out;
    size_t i = 0;
    while (i < rows.size()) {
        size_t j = i + 1;
        while (j < rows.size() && rows[j] == rows[i]) ++j;
        // Rows i to j - 1 become one band: with top 10, three equal rows from i = 0 give top 10
        // and bottom 13. A row without spans adds nothing and leaves a gap.
        for (auto [l, r] : rows[i])
            if (r > l) out.rects_.push_back(RECT{l, top + static_cast<LONG>(i), r, top + static_cast<LONG>(j)});
        i = j;
    }
    out.Normalize();
    return out;
}

RECT Region::Box() const {
    if (rects_.empty()) return RECT{0, 0, 0, 0};
    // Starts from a real rectangle, since starting from zeros would pull the origin into the box.
    RECT b = rects_.front();
    for (const RECT& r : rects_) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

int Region::Complexity() const {
    if (rects_.empty()) return NULLREGION;
    return rects_.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool Region::Contains(int x, int y) const {
    for (const RECT& r : rects_)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

// The strict comparisons mean that rectangles sharing only an edge do not intersect, and an empty
// `q` meets nothing.
bool Region::Intersects(const RECT& q) const {
    for (const RECT& r : rects_)
        if (std::max(r.left, q.left) < std::min(r.right, q.right) && std::max(r.top, q.top) < std::min(r.bottom, q.bottom))
            return true;
    return false;
}

// Moving all rectangles by the same amount keeps their order and bands, so no Normalize is needed.
void Region::Offset(int dx, int dy) {
    for (RECT& r : rects_) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

namespace {
bool RectsContain(const std::vector<RECT>& rects, int x, int y) {
    for (const RECT& r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

bool CombineBits(int mode, bool a, bool b) {
    switch (mode) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    case RGN_DIFF: return a && !b;
    // Other modes keep operand `a` unchanged.
    default: return a;
    }
}
}  // namespace

// Grid decomposition: every cell between consecutive edges is wholly in or
// out of each operand, so testing one corner per cell decides it.
Region Region::Combine(const Region& a, const Region& b, int mode) {
    // The sets sort the edges and drop duplicates. For x ranges 0 to 10 and 5 to 15 the edges are
    // 0, 5, 10, 15, and RGN_AND keeps just the cell from 5 to 10.
    std::set<int> xs, ys;
    for (const auto* rs : {&a.rects_, &b.rects_})
        for (const RECT& r : *rs) {
            xs.insert(r.left);
            xs.insert(r.right);
            ys.insert(r.top);
            ys.insert(r.bottom);
        }
    std::vector<int> xv(xs.begin(), xs.end()), yv(ys.begin(), ys.end());
    Region out;
    // Written as yi + 1 < size because size() - 1 would wrap around when both operands are empty.
    for (size_t yi = 0; yi + 1 < yv.size(); ++yi) {
        int runStart = 0;
        bool inRun = false;
        for (size_t xi = 0; xi + 1 < xv.size(); ++xi) {
            bool in = CombineBits(mode, RectsContain(a.rects_, xv[xi], yv[yi]), RectsContain(b.rects_, xv[xi], yv[yi]));
            if (in && !inRun) runStart = xv[xi];
            if (!in && inRun) out.rects_.push_back(RECT{runStart, yv[yi], xv[xi], yv[yi + 1]});
            inRun = in;
        }
        // Closes a run that reaches the last edge, where no outside cell follows to end it.
        if (inRun) out.rects_.push_back(RECT{runStart, yv[yi], xv.back(), yv[yi + 1]});
    }
    out.Normalize();
    return out;
}

// Merges vertically adjacent bands whose spans are equal, so that equal
// areas always have one representation.
void Region::Normalize() {
    std::sort(rects_.begin(), rects_.end(), [](const RECT& p, const RECT& q) {
        return p.top != q.top ? p.top < q.top : p.left < q.left;
    });
    // Split into bands keyed by (top, bottom).
    std::vector<std::vector<RECT>> bands;
    for (const RECT& r : rects_) {
        if (bands.empty() || bands.back().front().top != r.top || bands.back().front().bottom != r.bottom)
            bands.push_back({});
        auto& band = bands.back();
        // Spans that touch within a band become one: 0 to 5 and 5 to 9 turn into 0 to 9.
        if (!band.empty() && band.back().right == r.left)
            band.back().right = r.right;
        else
            band.push_back(r);
    }
    std::vector<std::vector<RECT>> merged;
    for (auto& band : bands) {
        if (!merged.empty()) {
            auto& prev = merged.back();
            // Equal spans are not enough; the bands must also touch, or the merge would fill the
            // gap between them.
            bool same = prev.size() == band.size() && prev.front().bottom == band.front().top;
            for (size_t i = 0; same && i < band.size(); ++i)
                same = prev[i].left == band[i].left && prev[i].right == band[i].right;
            if (same) {
                // Lowering the bottom of the stored band lets the next band be compared with the
                // grown one, so a whole stack collapses in one pass.
                for (auto& r : prev) r.bottom = band.front().bottom;
                continue;
            }
        }
        merged.push_back(band);
    }
    rects_.clear();
    for (auto& band : merged) rects_.insert(rects_.end(), band.begin(), band.end());
}

bool Region::operator==(const Region& other) const {
    if (rects_.size() != other.rects_.size()) return false;
    for (size_t i = 0; i < rects_.size(); ++i) {
        const RECT &p = rects_[i], &q = other.rects_[i];
        if (p.left != q.left || p.top != q.top || p.right != q.right || p.bottom != q.bottom) return false;
    }
    return true;
}

}  // namespace platform::gdi
