/*
 * Deals with the X server directly to place the window, get it the keyboard focus, check that it
 * covers its area and sample the server's clock. The focus and coverage checks poll in 5 ms steps
 * up to the caller's limit, since the server and a window manager act in their own time. The clock
 * probe opens a connection of its own, apart from the window's event queue.
 */
#include "host/sdl/x_focus.hpp"

#include <X11/Xatom.h>

#include "host/sdl/realtime.hpp"

namespace host {
namespace {

// A refusal by the server (the window not yet viewable, say) is no reason to end
// the program, as Xlib's own handler would.
int ignore_error(Display*, XErrorEvent*) { return 0; }

bool has_focus(Display* dpy, Window win) {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  return focus == win;
}

void pause_ms(int ms) {
  const timespec t{0, static_cast<long>(ms) * 1000000};
  nanosleep(&t, nullptr);
}

}  // namespace

bool window_manager_running(Display* dpy) {
  const std::string name = "WM_S" + std::to_string(DefaultScreen(dpy));
  return XGetSelectionOwner(dpy, XInternAtom(dpy, name.c_str(), False)) != None;
}

bool take_screen_and_focus(Display* dpy, Window win, const ScreenArea& area, bool window_manager, int wait_ms) {
  // Xlib's error handler is process-wide and errors arrive late. This sync leaves earlier errors
  // to the old handler; the one before the restore collects those of the requests made here.
  XSync(dpy, False);
  int (*old)(Display*, XErrorEvent*) = XSetErrorHandler(ignore_error);
  if (!window_manager) {
    // Nobody answers the request for full screen: the window places itself.
    XMoveResizeWindow(dpy, win, area.x, area.y, static_cast<unsigned>(area.w), static_cast<unsigned>(area.h));
    XRaiseWindow(dpy, win);
  }
  bool focused = false;
  constexpr int kStep = 5;
  // A manager gets 1000 ms to give the focus by itself; after that, or from the first turn without
  // one, the focus is requested again each step, as a window not yet viewable is refused.
  const int leave_to_manager = window_manager ? 1000 : 0;
  for (int waited = 0;; waited += kStep) {
    if (waited >= leave_to_manager) XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
    XSync(dpy, False);
    focused = has_focus(dpy, win);
    if (focused || waited >= wait_ms) break;
    pause_ms(kStep);
  }
  XSync(dpy, False);
  XSetErrorHandler(old);
  return focused;
}

bool covers_screen(Display* dpy, Window win, const ScreenArea& area, int wait_ms) {
  constexpr int kStep = 5;
  for (int waited = 0;; waited += kStep) {
    XWindowAttributes a{};
    int x = -1, y = -1;
    Window child = None;
    // Translating to root coordinates matters because a manager may reparent the window into a
    // frame, which makes a.x and a.y relative to that frame.
    if (XGetWindowAttributes(dpy, win, &a) &&
        XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), 0, 0, &x, &y, &child) && x == area.x &&
        y == area.y && a.width == area.w && a.height == area.h)
      return true;
    if (waited >= wait_ms) return false;
    pause_ms(kStep);
  }
}

std::vector<XClockProbe> probe_x_clock(const std::string& display, int count) {
  std::vector<XClockProbe> probes;
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return probes;
  const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(dpy, w, PropertyChangeMask);
  const Atom atom = XInternAtom(dpy, "BRADOK_CLOCK_PROBE", False);
  XSync(dpy, False);
  for (int i = 0; i < count; ++i) {
    XClockProbe p;
    p.before_ns = monotonic_ns();
    const unsigned char byte = 'x';
    // Rewriting the same byte still raises a PropertyNotify carrying the server's time, so
    // server_ms was taken between before_ns and after_ns.
    XChangeProperty(dpy, w, atom, XA_STRING, 8, PropModeReplace, &byte, 1);
    XEvent ev;
    XWindowEvent(dpy, w, PropertyChangeMask, &ev);
    p.after_ns = monotonic_ns();
    p.server_ms = static_cast<uint32_t>(ev.xproperty.time);
    probes.push_back(p);
  }
  XDestroyWindow(dpy, w);
  XCloseDisplay(dpy);
  return probes;
}

}  // namespace host
