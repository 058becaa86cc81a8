// The physical size of the screen a window is on, as the display reports it. Under X:
// the RandR output that shows the window's centre (a monitor's EDID gives it), else
// the X screen's own size (which an X server without monitor information computes
// from an assumed resolution: Xvfb reports its -dpi, 100 unless told). Elsewhere,
// SDL's figure for the display's resolution. Unknown: mm_w and mm_h are 0.
#pragma once
#include "host/digit_size.hpp"

struct SDL_Window;

namespace host {

ScreenSize reported_screen_size(SDL_Window* window);

}  // namespace host
