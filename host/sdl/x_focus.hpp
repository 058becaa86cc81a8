// The live host's own dealings with the X server, beside SDL: taking the screen and
// the keyboard focus where no window manager does it (a kiosk PC running only an X
// server), and looking at the server's clock so that its key stamps can be trusted.
#pragma once
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "host/sdl/key_stamp.hpp"

namespace host {

// True when a window manager runs on the display's default screen (it holds the
// screen's WM_Sn selection).
bool window_manager_running(Display* dpy);

// The part of the screen the window is to cover, in root coordinates.
struct ScreenArea {
  int x = 0, y = 0, w = 0, h = 0;
};

// Makes `win` (mapped) cover `area`, on top, with the keyboard focus, and waits up
// to `wait_ms` for the focus to be there. A window manager is left to place and
// focus the window itself, and the focus is taken only if it has not given it
// within a second. True when the window has the focus.
bool take_screen_and_focus(Display* dpy, Window win, const ScreenArea& area, bool window_manager, int wait_ms);

// Waits up to `wait_ms` for `win` to cover `area` exactly (a window manager may
// take a moment to make it full screen). True when it does.
bool covers_screen(Display* dpy, Window win, const ScreenArea& area, int wait_ms);

// `count` looks at the server's clock through a connection of its own to `display`
// (empty when it cannot connect).
std::vector<XClockProbe> probe_x_clock(const std::string& display, int count);

}  // namespace host
