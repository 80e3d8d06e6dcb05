// A region as a set of non-overlapping rectangles, kept in y-x bands.
#pragma once

#include <vector>

#include "platform/win_gdi.h"

namespace platform::gdi {

class Region {
public:
    Region() = default;
    explicit Region(const RECT& r);

    static Region FromSpans(int top, const std::vector<std::vector<std::pair<int, int>>>& rows);

    bool Empty() const { return rects_.empty(); }
    const std::vector<RECT>& Rects() const { return rects_; }
    RECT Box() const;
    int Complexity() const;  // NULLREGION, SIMPLEREGION, COMPLEXREGION
    bool Contains(int x, int y) const;
    bool Intersects(const RECT& r) const;
    void Offset(int dx, int dy);

    static Region Combine(const Region& a, const Region& b, int mode);
    bool operator==(const Region& other) const;

private:
    std::vector<RECT> rects_;
    void Normalize();
};

}  // namespace platform::gdi
