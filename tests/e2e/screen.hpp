// What the end-to-end tests see of the live host: screenshots of an X display's
// root window, and the 640 x 400 frame read back from the letterboxed picture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/fit.hpp"

struct _XDisplay;

namespace e2e {

// A screenshot: 0xRRGGBB pixels, rows top down.
struct Shot {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// The frame as palette colour numbers (0 black ... 7 white, 4G + 2R + B); -1 for
// a colour that is none of the eight.
struct Frame {
  static constexpr int kW = 640, kH = 400;
  std::vector<int8_t> c = std::vector<int8_t>(kW * kH, -1);
  int at(int x, int y) const { return c[static_cast<size_t>(y) * kW + x]; }
  // Pixels of colour `colour` in the text cell (column, row), or in a box.
  int count_in_cell(int column, int row, int colour) const;
  int count_in_box(int x0, int y0, int x1, int y1, int colour) const;  // inclusive
  int count(int colour) const { return count_in_box(0, 0, kW - 1, kH - 1, colour); }
};

class Screen {
 public:
  Screen() = default;
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  bool open(const std::string& display);
  Shot grab() const;
  // The X screen's size in millimetres as the server reports it (xdpyinfo's figure).
  void size_mm(int* w, int* h) const;
  // A window manager is managing new windows: a probe window mapped now is taken
  // into a frame (reparented) within `ms` milliseconds.
  bool window_manager_ready(int ms) const;
  // Asks the window titled `title` to close, as a window manager's close button
  // does (WM_DELETE_WINDOW). False when there is no such window.
  bool close_window(const std::string& title) const;
  // Keys typed now go to the window titled `title` (it has the input focus).
  bool has_focus(const std::string& title) const;
  // Maps a window of one pixel in the screen's last corner and gives it the input
  // focus, as another program would hold it (it lives as long as this). False on error.
  bool hold_focus();
  // Opens a window titled `title` as a program starting up would (a notification, an
  // updater's prompt): mapped for the window manager to place and focus, and given
  // the input focus besides. It lives as long as this. False on error.
  bool open_window(const std::string& title);
  // Changes the screen's resolution to w x h through RandR, as a display's settings
  // do (its one output given a mode of that size). False on error.
  bool set_resolution(int w, int h);

 private:
  _XDisplay* dpy_ = nullptr;
  unsigned long holder_ = 0;
  unsigned long intruder_ = 0;
};

// Writes a screenshot as a binary PPM (for looking at a failure). False on error.
bool save_ppm(const Shot& s, const std::string& path);

// The frame from a screenshot in which it fills the rectangle r, each dot sampled at
// its centre (host::centre_px), so that a renderer's rounding does not matter.
Frame frame_from(const Shot& s, const host::FrameRect& r);

// The frame as 25 lines of 80 characters, one a text cell, for a log where the
// screenshot cannot be looked at. A cell of one colour shows its colour number ('0'
// to '7'); a cell of several shows its second commonest colour as a letter (k b r m
// g c y w for 0 to 7: green text on black is 'g', black text on white 'k'); '?'
// marks a cell with dots of none of the eight colours.
std::string describe(const Frame& f);

// A digit image of the pattern file: palette colour numbers, w x h.
struct Image {
  int w = 0, h = 0;
  std::vector<int8_t> c;
};
// The ten images of a pattern file (line k: the digit k); empty on failure.
std::vector<Image> read_patterns(const std::string& path);

}  // namespace e2e
