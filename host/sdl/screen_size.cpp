/*
 * Works out how many pixels and millimetres the screen under a window has, trying sources in turn.
 * On X11 the window's centre is looked up among the RandR outputs, and the X screen's own figures
 * serve when that lookup fails. With other drivers the millimetres are computed from SDL's dots
 * per inch.
 */
#include "host/sdl/screen_size.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace host {
namespace {

// The output of the RandR screen resources whose CRTC holds (x, y), with its size.
bool randr_output_at(Display* d, int x, int y, ScreenSize* out) {
  int event_base = 0, error_base = 0;
  if (!XRRQueryExtension(d, &event_base, &error_base)) return false;
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
  if (!res) return false;
  bool found = false;
  for (int i = 0; i < res->noutput && !found; ++i) {
    XRROutputInfo* o = XRRGetOutputInfo(d, res, res->outputs[i]);
    if (!o) continue;
    if (o->connection == RR_Connected && o->crtc != 0) {
      if (XRRCrtcInfo* c = XRRGetCrtcInfo(d, res, o->crtc)) {
        // The right and bottom edges are exclusive: with two 1920-wide monitors side by side, x =
        // 1920 belongs to the second only.
        if (x >= c->x && y >= c->y && x < c->x + static_cast<int>(c->width) &&
            y < c->y + static_cast<int>(c->height)) {
          // The output's millimetres are the monitor's own; a CRTC turned a quarter
          // shows them the other way round.
          const bool turned = (c->rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
          const auto mm_w = static_cast<double>(turned ? o->mm_height : o->mm_width);
          const auto mm_h = static_cast<double>(turned ? o->mm_width : o->mm_height);
          *out = ScreenSize{static_cast<int>(c->width), static_cast<int>(c->height), mm_w, mm_h};
          found = true;
        }
        XRRFreeCrtcInfo(c);
      }
    }
    XRRFreeOutputInfo(o);
  }
  XRRFreeScreenResources(res);
  // A matching output without millimetres counts as a failure, so the caller falls back although
  // *out was already written.
  return found && out->mm_w > 0 && out->mm_h > 0;
}

}  // namespace

ScreenSize reported_screen_size(SDL_Window* window) {
  ScreenSize s;
  SDL_SysWMinfo wm;
  // SDL checks this version before filling wm, so it has to be set first.
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(window, &wm) && wm.subsystem == SDL_SYSWM_X11) {
    Display* d = wm.info.x11.display;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    if (randr_output_at(d, x + w / 2, y + h / 2, &s)) return s;
    const int screen = DefaultScreen(d);
    return ScreenSize{DisplayWidth(d, screen), DisplayHeight(d, screen),
                      static_cast<double>(DisplayWidthMM(d, screen)), static_cast<double>(DisplayHeightMM(d, screen))};
  }
  const int display = SDL_GetWindowDisplayIndex(window);
  SDL_DisplayMode mode{};
  float hdpi = 0, vdpi = 0;
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 &&
      SDL_GetDisplayDPI(display, nullptr, &hdpi, &vdpi) == 0 && hdpi > 0 && vdpi > 0) {
    // Pixels over dots per inch give inches: 1920 at 96 dpi is 20 inches, or 508 mm.
    s = ScreenSize{mode.w, mode.h, mode.w / hdpi * 25.4, mode.h / vdpi * 25.4};
  }
  return s;
}

}  // namespace host
