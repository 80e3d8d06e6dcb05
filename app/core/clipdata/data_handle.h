// Taking the data of one clipboard format out of an OLE data object as a
// handle the caller owns.
#pragma once

#include "platform/win_dataobject.h"

namespace app {

// The data of `format` (a global memory block; a bitmap for CF_BITMAP; a
// METAFILEPICT block for CF_METAFILEPICT), or null when the object does not
// give it, gives no handle, or gives memory that cannot be read. Data the
// source keeps is copied and the source's medium released, so the caller
// always frees the handle. `medium` receives the medium the handle is in.
HANDLE OleGetDataHandle(IDataObject* data, CLIPFORMAT format, DVTARGETDEVICE* target, DWORD aspect,
                        STGMEDIUM* medium);

}  // namespace app
