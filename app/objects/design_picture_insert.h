// What Insert Picture puts on the design surface: a picture object read
// from a file the user picks among the importable picture types.
#pragma once

#include "model/view_records.h"

namespace objects {

// The design surface's insert maker: kind 1 (a picture file) makes a
// picture object from the chosen file; pasted and dropped objects are the
// OLE layer's and make nothing here. False when cancelled or unreadable.
bool MakeDesignInsert(int kind, void* data, views::ObjSlot* templ);

}  // namespace objects
