// The picture-position picker of the picture panel: an owner-drawn button
// in an area the panel hands over, showing an icon at one of three by
// three places; arrows and the mouse move it, and the place goes to the
// selected picture objects' flags.
#pragma once

#include <cstdint>

#include "platform/win_user.h"

namespace pbx {

inline constexpr int kPicturePosId = 2347;
inline constexpr UINT kMsgSetPicturePos = 1044;  // wparam horizontal, lparam vertical
inline constexpr int kPicturePosIcon = 30003;
// The picture panel's change mask: the position was changed in the picker.
inline constexpr uint32_t kPictureChangePosition = 0x1;

struct PicturePos {
    int horizontal = 0;      // 0 left, 1 centre, 2 right
    int vertical = 0;        // 0 top, 1 middle, 2 bottom
    int startHorizontal = -1, startVertical = -1;  // where a drag began
    bool dragging = false;
    HICON icon = nullptr;
    int iconWidth = 0, iconHeight = 0;
};
PicturePos& PicturePosState();

// Takes the button over (its procedure kept in the context to pass on
// what the picker does not handle). Messages it understands: WM_COMMAND
// with wparam -1 (the first place: lparam high word horizontal, low word
// vertical; loads the icon), WM_COMMAND with wparam 1 (lparam low word:
// another icon), and kMsgSetPicturePos.
void PbxInstallPicturePos(HWND button);
LRESULT CALLBACK PbxPicturePosWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace pbx
