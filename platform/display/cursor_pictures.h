// The cursors a backend made from pictures, by id, with their pixels kept
// for CursorPicture.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/display.h"

namespace platform::display {

struct CursorPicture {
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<uint32_t> argb;
};

class CursorPictures {
public:
    // A new id for a copy of the pixels; 0 for an empty or oversized picture.
    int Add(const uint32_t* argb, int width, int height, int hotX, int hotY) {
        if (!argb || width <= 0 || height <= 0 || width > 256 || height > 256) return 0;
        int id = next_++;
        pictures_[id] = CursorPicture{width, height, hotX, hotY,
                                      std::vector<uint32_t>(argb, argb + static_cast<size_t>(width) * height)};
        return id;
    }
    bool Remove(int id) { return pictures_.erase(id) > 0; }
    const CursorPicture* Find(int id) const {
        auto it = pictures_.find(id);
        return it == pictures_.end() ? nullptr : &it->second;
    }

private:
    std::map<int, CursorPicture> pictures_;
    int next_ = kFirstPictureCursor;
};

}  // namespace platform::display
