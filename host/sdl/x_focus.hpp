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

// Makes `win` (mapped) cover the default screen, on top, with the keyboard focus,
// and waits up to `wait_ms` for the focus to be there. A window manager is left to
// place and focus the window itself, and the focus is taken only if it has not
// given it within a second. True when the window has the focus.
bool take_screen_and_focus(Display* dpy, Window win, bool window_manager, int wait_ms);

// `count` looks at the server's clock through a connection of its own to `display`
// (empty when it cannot connect).
std::vector<XClockProbe> probe_x_clock(const std::string& display, int count);

}  // namespace host
