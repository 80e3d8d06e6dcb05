// Layout units (twips) per pixel of the screen the views are shown on, set
// whenever a view window's drawing context is made.
#pragma once

namespace app {

int& ScreenTwipsPerPixel();

}  // namespace app
