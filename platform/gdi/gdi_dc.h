// Device context state and the mapping between logical and device space.
#pragma once

#include <functional>
#include <optional>

#include "gdi_objects.h"
#include "platform/win_error.h"

namespace platform::gdi {

class MetafileRecorder;
struct PrintJob;

struct DcState {
    int mapMode = MM_TEXT;
    POINT windowOrg{0, 0};
    SIZE windowExt{1, 1};
    POINT viewportOrg{0, 0};
    SIZE viewportExt{1, 1};
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xffffff;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int polyFillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    UINT textAlign = 0;
    int charExtra = 0;
    POINT position{0, 0};
    POINT brushOrg{0, 0};
    std::optional<Region> clip;  // user clip, device coordinates
};

// type: OBJ_DC (window/device), OBJ_MEMDC or OBJ_METADC.
struct Dc : Object {
    Dc() : Object(OBJ_MEMDC) {}
    bool informationOnly = false;
    HBITMAP target = nullptr;      // device DC: the surface bitmap
    POINT origin{0, 0};            // device (0,0) inside the target
    std::optional<Region> visible; // device coordinates; none: whole target
    DcState state;
    std::vector<DcState> saved;
    MetafileRecorder* recorder = nullptr;
    std::shared_ptr<PrintJob> printer;  // printer DC or IC: its device and job

    // The bitmap drawing goes to; null for an information or metafile DC.
    // A printer DC takes the whole page as drawn on (it cannot know where
    // the caller draws): drawing that knows its box uses SurfaceToDraw, and
    // code that only reads the bitmap or its size, SurfaceToRead.
    std::shared_ptr<Bitmap> Surface() const;
    std::shared_ptr<Bitmap> SurfaceToDraw(const RECT& box) const;
    std::shared_ptr<Bitmap> SurfaceToRead() const;
    // Logical -> device (relative to `origin`) and back.
    POINT ToDevice(double x, double y) const;
    void ToDeviceF(double x, double y, double& dx, double& dy) const;
    POINT ToLogical(int x, int y) const;
    double ScaleX() const;  // device units per logical unit
    double ScaleY() const;
    int DeviceLength(int logical, bool vertical) const;
    int Dpi() const;  // device pixels per inch
    // Effective clip in target coordinates: visible ∩ user clip ∩ bitmap.
    Region EffectiveClip() const;
};

Dc* FindDc(HDC dc);
// The DC of a handle; an unknown handle sets ERROR_INVALID_HANDLE.
inline Dc* NeedDc(HDC dc) {
    Dc* d = FindDc(dc);
    if (!d) SetLastError(ERROR_INVALID_HANDLE);
    return d;
}
HDC AddDc(std::shared_ptr<Dc> dc);
void SelectDefaults(Dc& dc);
void ReleaseSelections(Dc& dc);
void AddSelections(const DcState& s);

RECT NormalizedRect(int left, int top, int right, int bottom);
// Converts a logical rectangle to device coordinates (target space), ordered.
RECT DeviceRect(const Dc& dc, int left, int top, int right, int bottom);

}  // namespace platform::gdi
