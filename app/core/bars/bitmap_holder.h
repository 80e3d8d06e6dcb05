// A named bitmap of the program's resources: the holder owns its name and
// the class library's bitmap loaded by id.
#pragma once

#include <memory>
#include <string>

#include "platform/afx/afxgdi.h"

namespace app {

class ABitmapHolder {
public:
    // Loads bitmap `id` of the resource bundle; IsLoaded is false when the
    // bundle has none.
    ABitmapHolder(const char* name, UINT id);
    ABitmapHolder(const ABitmapHolder&) = delete;
    ABitmapHolder& operator=(const ABitmapHolder&) = delete;

    const std::string& Name() const { return name_; }
    bool IsLoaded() const { return bitmap_->m_hObject != nullptr; }
    CBitmap& Bitmap() { return *bitmap_; }

private:
    std::string name_;
    std::unique_ptr<CBitmap> bitmap_;
};

}  // namespace app
