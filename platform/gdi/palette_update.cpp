// UpdateColors: after a palette change, a palette device remaps the pixels
// already drawn. Our surfaces are true colour and keep exact colours.
#include "gdi_dc.h"
#include "platform/win_error.h"
#include "platform/win_gdi.h"

using platform::gdi::FindDc;

extern "C" PLATFORM_API BOOL UpdateColors(HDC dc) {
    if (!FindDc(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
