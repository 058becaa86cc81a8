/*
 * Reads the first keyboard layout from a property on the X root window and maps it to an option
 * string; an unreachable display, a missing property or an empty layout gives nullopt, which
 * selects "-ka".
 */
#include "host/sdl/keyboard_layout.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace host {

std::string first_layout(std::string_view rules_names) {
  // Skip rules and model.
  for (int field = 0; field < 2; ++field) {
    // Each field ends in NUL: "evdev\0pc105\0jp,us\0" is cut to "jp,us", then to "jp"; fewer than
    // two NULs give "".
    const size_t end = rules_names.find('\0');
    if (end == std::string_view::npos) return "";
    rules_names.remove_prefix(end + 1);
  }
  const std::string_view layouts = rules_names.substr(0, rules_names.find('\0'));
  return std::string(layouts.substr(0, layouts.find(',')));
}

std::optional<std::string> x_keyboard_layout(const char* display) {
  Display* dpy = XOpenDisplay(display);
  if (!dpy) return std::nullopt;
  std::optional<std::string> layout;
  // True creates no atom: None means the property was never set.
  const Atom names = XInternAtom(dpy, "_XKB_RULES_NAMES", True);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (names != None &&
      XGetWindowProperty(dpy, DefaultRootWindow(dpy), names, 0, 1024, False, XA_STRING, &type, &format, &count,
                         &after, &data) == Success &&
      type == XA_STRING && format == 8 && data) {
    std::string l = first_layout(std::string_view(reinterpret_cast<const char*>(data), count));
    if (!l.empty()) layout = std::move(l);
  }
  // Xlib owns this buffer; the layout was already copied out of it.
  if (data) XFree(data);
  XCloseDisplay(dpy);
  return layout;
}

const char* key_label_option(const std::optional<std::string>& layout) {
  return layout && *layout == "jp" ? "-kn" : "-ka";
}

}  // namespace host
