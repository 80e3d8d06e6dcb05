/*
 * Makes a named holder and loads its bitmap; a null name becomes empty.
 */
#include "bitmap_holder.h"

namespace app {

ABitmapHolder::ABitmapHolder(const char* name, UINT id)
    : name_(name ? name : ""), bitmap_(std::make_unique<CBitmap>()) {
    bitmap_->LoadBitmap(id);
}

}  // namespace app
