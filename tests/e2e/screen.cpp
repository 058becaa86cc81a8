/*
 * Talks to an X server through Xlib and RandR: it takes the root window's picture, finds windows
 * by title, moves the input focus and changes the resolution. A check on the picture runs from
 * open through grab and frame_from to the counting methods or describe; grab copies the pixels
 * out, so the later steps need no connection. The calls on the display share the connection in
 * dpy_, and open has to succeed first, as grab, size_mm and the window queries use it unchecked.
 * read_patterns stands apart and reads reference images from a file in the same colour numbers.
 */
#include "screen.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <unistd.h>

#include <cstdio>

namespace e2e {

// Both corners belong to the box, and nothing is clipped: the box has to lie within 640 x 400.
// Passing -1 as the colour counts the dots that are none of the eight.
int Frame::count_in_box(int x0, int y0, int x1, int y1, int colour) const {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += at(x, y) == colour;
  return n;
}

// A cell is 8 dots wide and 16 high: column 2, row 1 covers x 16 to 23 and y 16 to 31.
int Frame::count_in_cell(int column, int row, int colour) const {
  return count_in_box(column * 8, row * 16, column * 8 + 7, row * 16 + 15, colour);
}

// Closing the connection also makes the server destroy the windows that hold_focus and open_window
// created on it.
Screen::~Screen() {
  if (dpy_) XCloseDisplay(dpy_);
}

bool Screen::open(const std::string& display) {
  dpy_ = XOpenDisplay(display.c_str());
  return dpy_ != nullptr;
}

void Screen::size_mm(int* w, int* h) const {
  *w = DisplayWidthMM(dpy_, DefaultScreen(dpy_));
  *h = DisplayHeightMM(dpy_, DefaultScreen(dpy_));
}

// When no image comes back the Shot stays 0 x 0 without pixels; frame_from then leaves its dots at
// -1.
Shot Screen::grab() const {
  Shot s;
  XWindowAttributes a;
  const Window root = DefaultRootWindow(dpy_);
  XGetWindowAttributes(dpy_, root, &a);
  XImage* img = XGetImage(dpy_, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!img) return s;
  s.w = a.width;
  s.h = a.height;
  s.px.resize(static_cast<size_t>(s.w) * s.h);
  // With this layout a 32-bit word of the image already reads 0xRRGGBB and can be copied directly;
  // other layouts go through the slower XGetPixel.
  const bool fast = img->bits_per_pixel == 32 && img->red_mask == 0xFF0000 && img->green_mask == 0xFF00 &&
                    img->blue_mask == 0xFF && img->byte_order == LSBFirst;
  for (int y = 0; y < s.h; ++y) {
    // A row may end in padding, so its start comes from bytes_per_line and not from the width.
    const auto* row = reinterpret_cast<const uint32_t*>(img->data + static_cast<size_t>(y) * img->bytes_per_line);
    // The mask clears the top byte, whose content is not colour, so that pixels compare as plain
    // 0xRRGGBB.
    for (int x = 0; x < s.w; ++x)
      s.px[static_cast<size_t>(y) * s.w + x] =
          (fast ? row[x] : static_cast<uint32_t>(XGetPixel(img, x, y))) & 0xFFFFFF;
  }
  XDestroyImage(img);
  return s;
}

bool Screen::window_manager_ready(int ms) const {
  const Window probe = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 16, 16, 0, 0, 0);
  // Selected before the window is mapped, or the ReparentNotify could be sent before anyone
  // listens for it.
  XSelectInput(dpy_, probe, StructureNotifyMask);
  XMapWindow(dpy_, probe);
  XFlush(dpy_);
  bool managed = false;
  // Only the sleeps count towards the limit, in steps of 10 ms: with ms = 25 it sleeps three times
  // at most. With ms = 0 the answer is false at once.
  for (int waited = 0; !managed && waited < ms;) {
    while (!managed && XPending(dpy_)) {
      XEvent e;
      XNextEvent(dpy_, &e);
      managed = e.type == ReparentNotify && e.xreparent.window == probe;
    }
    if (!managed) {
      usleep(10000);
      waited += 10;
    }
  }
  XDestroyWindow(dpy_, probe);
  // True throws away the events still queued, so the probe's leftovers do not reach a later reader
  // of this connection.
  XSync(dpy_, True);
  return managed;
}

namespace {

// Searches depth first, a window before its children, for an exact title; 0 when there is none.
// The whole tree is walked because a window manager puts a program's window inside a frame, where
// it is no longer a child of the root.
Window find_window(Display* dpy, Window w, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(dpy, w, &name) && name) {
    const bool same = title == name;
    XFree(name);
    if (same) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = find_window(dpy, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

// Each channel has to be fully off or fully on: 0xFF00FF gives 2 + 1 = 3, 0x00FF00 gives 4, and
// 0x808080 gives -1.
int colour_number(uint32_t rgb) {
  const uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  for (uint32_t v : {r, g, b})
    if (v != 0 && v != 0xFF) return -1;
  return (g ? 4 : 0) | (r ? 2 : 0) | (b ? 1 : 0);
}

}  // namespace

bool Screen::close_window(const std::string& title) const {
  const Window w = find_window(dpy_, DefaultRootWindow(dpy_), title);
  if (!w) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window. True therefore
  // means that the request was sent, not that the window has closed.
  XSendEvent(dpy_, w, False, NoEventMask, &e);
  XFlush(dpy_);
  return true;
}

bool Screen::has_focus(const std::string& title) const {
  const Window w = find_window(dpy_, DefaultRootWindow(dpy_), title);
  if (!w) return false;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy_, &focus, &revert);
  // Without a window manager keys go to the window under the pointer: the full screen.
  if (focus == PointerRoot) return true;
  // The focus may lie on a window nested inside the titled one, so the parents are followed up to
  // the root. A focus of None ends the loop at once with false.
  for (Window x = focus; x != 0 && x != DefaultRootWindow(dpy_);) {
    if (x == w) return true;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, x, &root, &parent, &children, &n)) return false;
    if (children) XFree(children);
    x = parent;
  }
  return false;
}

bool Screen::hold_focus() {
  if (!dpy_) return false;
  const int screen = DefaultScreen(dpy_);
  XSetWindowAttributes a{};
  // Keeps a window manager from intercepting the map, so the window gets no frame and stays in its
  // corner: (1919, 1079) on a 1920 x 1080 screen.
  a.override_redirect = True;
  holder_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), DisplayWidth(dpy_, screen) - 1,
                          DisplayHeight(dpy_, screen) - 1, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect, &a);
  XMapRaised(dpy_, holder_);
  XSync(dpy_, False);
  XSetInputFocus(dpy_, holder_, RevertToParent, CurrentTime);
  XSync(dpy_, False);
  // Setting the focus returns no result, so the outcome is read back from the server.
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy_, &focus, &revert);
  return focus == holder_;
}

bool Screen::open_window(const std::string& title) {
  if (!dpy_) return false;
  intruder_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 100, 100, 300, 100, 1, 0, 0xFFFFFF);
  XStoreName(dpy_, intruder_, title.c_str());
  XSelectInput(dpy_, intruder_, StructureNotifyMask);
  XMapRaised(dpy_, intruder_);
  XEvent e;
  // A window manager may delay the mapping, and focusing a window that is not viewable is a
  // BadMatch error, hence the wait for MapNotify. Other structure events of this window are
  // dropped on the way.
  do XWindowEvent(dpy_, intruder_, StructureNotifyMask, &e);
  while (e.type != MapNotify);
  XSetInputFocus(dpy_, intruder_, RevertToParent, CurrentTime);
  XSync(dpy_, False);
  return true;
}

bool Screen::set_resolution(int w, int h) {
  if (!dpy_) return false;
  const Window root = DefaultRootWindow(dpy_);
  XRRScreenResources* res = XRRGetScreenResources(dpy_, root);
  if (!res || res->noutput < 1) return false;
  RROutput output = res->outputs[0];
  XRROutputInfo* info = XRRGetOutputInfo(dpy_, res, output);
  if (!info || info->crtc == None) return false;
  const RRCrtc crtc = info->crtc;
  RRMode mode = None;
  // Looks for a mode by size alone; where several have it, the last in the list is taken.
  for (int i = 0; i < res->nmode; ++i)
    if (static_cast<int>(res->modes[i].width) == w && static_cast<int>(res->modes[i].height) == h)
      mode = res->modes[i].id;
  if (mode == None) {
    std::string name = std::to_string(w) + "x" + std::to_string(h);
    XRRModeInfo m{};
    m.width = static_cast<unsigned>(w);
    m.height = static_cast<unsigned>(h);
    m.hTotal = m.width;
    m.vTotal = m.height;
    // The totals equal the visible size, without blanking, so 60 frames a second need 60 x w x h
    // dots: 28,800,000 for 800 x 600.
    m.dotClock = 60ul * m.width * m.height;
    m.name = name.data();
    m.nameLength = static_cast<unsigned>(name.size());
    mode = XRRCreateMode(dpy_, root, &m);
    XRRAddOutputMode(dpy_, output, mode);
  }
  // The screen cannot be smaller than its output: the output off, the screen resized,
  // the output on at the new mode; the physical size kept.
  const int mm_w = DisplayWidthMM(dpy_, DefaultScreen(dpy_)), mm_h = DisplayHeightMM(dpy_, DefaultScreen(dpy_));
  // While the server is grabbed no other client's request is served, so none acts on the state in
  // which the output is off.
  XGrabServer(dpy_);
  XRRSetCrtcConfig(dpy_, res, crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
  XRRSetScreenSize(dpy_, root, w, h, mm_w, mm_h);
  XRRSetCrtcConfig(dpy_, res, crtc, CurrentTime, 0, 0, mode, RR_Rotate_0, &output, 1);
  XUngrabServer(dpy_);
  XSync(dpy_, False);
  XRRFreeOutputInfo(info);
  XRRFreeScreenResources(res);
  return true;
}

bool save_ppm(const Shot& s, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", s.w, s.h);
  for (uint32_t p : s.px) {
    // Split by shifts, so the file gets red, green, blue whatever the machine's byte order.
    const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                  static_cast<unsigned char>(p)};
    std::fwrite(rgb, 1, 3, f);
  }
  return std::fclose(f) == 0;
}

Frame frame_from(const Shot& s, const host::FrameRect& r) {
  Frame f;
  for (int y = 0; y < Frame::kH; ++y)
    for (int x = 0; x < Frame::kW; ++x) {
      const int sx = host::centre_px(r, x), sy = host::centre_py(r, y);
      // A dot whose centre falls beyond the screenshot's right or bottom edge keeps the -1 it was
      // created with.
      if (sx < s.w && sy < s.h) f.c[static_cast<size_t>(y) * Frame::kW + x] = static_cast<int8_t>(colour_number(s.at(sx, sy)));
    }
  return f;
}

std::string describe(const Frame& f) {
  static constexpr char kLetters[] = "kbrmgcyw";
  std::string out;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      int counts[9] = {};  // colours 0 to 7, then none of them
      for (int y = row * 16; y < row * 16 + 16; ++y)
        for (int x = column * 8; x < column * 8 + 8; ++x) {
          const int c = f.at(x, y);
          ++counts[c >= 0 && c <= 7 ? c : 8];
        }
      if (counts[8] > 0) {
        out += '?';
        continue;
      }
      // With 100 black dots and 28 green ones, first is 0 and second is 4, which prints 'g'; 128
      // green dots leave second at -1 and print '4'. Equal counts go to the lower colour number.
      int first = 0;
      for (int c = 1; c < 8; ++c)
        if (counts[c] > counts[first]) first = c;
      int second = -1;
      for (int c = 0; c < 8; ++c)
        if (c != first && counts[c] > 0 && (second < 0 || counts[c] > counts[second])) second = c;
      out += second < 0 ? static_cast<char>('0' + first) : kLetters[second];
    }
    out += '\n';
  }
  return out;
}

std::vector<Image> read_patterns(const std::string& path) {
  std::vector<Image> images;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return images;
  std::vector<uint8_t> bytes;
  int hi = -1;
  // Turns the bytes of one line into an image. A line too short for its planes still adds an
  // image, with c empty, so that the index stays the digit.
  auto finish = [&]() {
    Image im;
    if (bytes.size() >= 4) {
      // Width and height come low byte first, then three bit planes: blue, red, green. 08 00 10 00
      // is 8 x 16, so a plane takes 16 bytes and the line needs 4 + 48.
      im.w = bytes[0] | bytes[1] << 8;
      im.h = bytes[2] | bytes[3] << 8;
      const int stride = (im.w + 7) / 8;
      const size_t plane = static_cast<size_t>(stride) * im.h;
      if (bytes.size() >= 4 + 3 * plane) {
        im.c.resize(static_cast<size_t>(im.w) * im.h);
        for (int y = 0; y < im.h; ++y)
          for (int x = 0; x < im.w; ++x) {
            // The leftmost dot is a byte's highest bit: x = 10 is bit 5 of the row's second byte.
            const size_t i = static_cast<size_t>(y) * stride + x / 8;
            const int bit = 7 - x % 8;
            const int b = bytes[4 + i] >> bit & 1, r = bytes[4 + plane + i] >> bit & 1,
                      g = bytes[4 + 2 * plane + i] >> bit & 1;
            im.c[static_cast<size_t>(y) * im.w + x] = static_cast<int8_t>(4 * g + 2 * r + b);
          }
      }
    }
    images.push_back(im);
    bytes.clear();
  };
  for (int ch; (ch = std::fgetc(f)) != EOF && images.size() < 10;) {
    if (ch == '\r') continue;
    if (ch == '\n') {
      finish();
      continue;
    }
    // Two hex digits, letters in capitals, make a byte: '3' waits in hi, then 'C' completes 0x3C.
    const int v = ch >= 'A' ? ch - 'A' + 10 : ch - '0';
    if (hi < 0) {
      hi = v;
    } else {
      bytes.push_back(static_cast<uint8_t>(hi << 4 | v));
      hi = -1;
    }
  }
  // The last line may end without a newline.
  if (images.size() < 10 && !bytes.empty()) finish();
  std::fclose(f);
  return images;
}

}  // namespace e2e
