// The digits' size in the subject's eye, for the line bradok prints when its window
// opens: their extent in dots (the digit drawn in each LIO image, its ground left out),
// shown through the frame's fit (fit.hpp) on a screen whose physical size the display
// reports, gives millimetres; the visual angle at distance d of a size s is
// 2 atan(s / 2d), about one degree a centimetre at 57 cm.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "host/fit.hpp"
#include "pc98/lio_image.hpp"

namespace host {

struct DotBox {
  int w = 0, h = 0;  // dots; 0 x 0 when nothing is drawn
  bool operator==(const DotBox&) const = default;
};

// The bounding box of the dots of an LIO image (pc98/lio_image.hpp) whose colour
// differs from its top left dot's, the image's ground. An image cut short by `bytes`
// counts as blank.
inline DotBox ink_box(const uint8_t* image, size_t bytes) {
  if (bytes < lio_image::kHeaderBytes) return {};
  const int w = lio_image::width(image), h = lio_image::height(image);
  if (w == 0 || h == 0 || bytes < lio_image::image_bytes(w, h)) return {};
  const auto colour = [&](int x, int y) { return lio_image::dot_colour(image, x, y); };
  const int ground = colour(0, 0);
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (colour(x, y) == ground) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  return DotBox{right - left + 1, bottom - top + 1};
}

inline DotBox union_box(DotBox a, DotBox b) { return DotBox{std::max(a.w, b.w), std::max(a.h, b.h)}; }

// A screen as the display reports it: its pixels, and its physical size (0: unknown).
// A fit on it is in its pixels (a window on it may be smaller than the screen).
struct ScreenSize {
  int px_w = 0, px_h = 0;
  double mm_w = 0, mm_h = 0;
};

constexpr double kViewingDistanceMm = 570;

inline double visual_angle_deg(double size_mm, double distance_mm = kViewingDistanceMm) {
  return 2 * std::atan(size_mm / (2 * distance_mm)) * 180 / 3.14159265358979323846;
}

struct ShownSize {
  double px_w = 0, px_h = 0;  // on average over the picture, where dots differ by a pixel
  std::optional<double> mm_w, mm_h;  // when the screen's size is known
};

inline ShownSize shown_size(const FrameFit& fit, DotBox dots, const ScreenSize& screen) {
  ShownSize s;
  s.px_w = static_cast<double>(dots.w) * fit.rect.w / kFrameWidth;
  s.px_h = static_cast<double>(dots.h) * fit.rect.h / kFrameHeight;
  if (screen.px_w > 0 && screen.px_h > 0 && screen.mm_w > 0 && screen.mm_h > 0) {
    s.mm_w = s.px_w * screen.mm_w / screen.px_w;
    s.mm_h = s.px_h * screen.mm_h / screen.px_h;
  }
  return s;
}

// The line bradok prints on standard error, without its line end.
inline std::string digit_size_line(const FrameFit& fit, DotBox dots, const ScreenSize& screen) {
  const ShownSize s = shown_size(fit, dots, screen);
  char line[256];
  if (!s.mm_w) {
    std::snprintf(line, sizeof line,
                  "bradok: the screen's physical size is unknown; the digits are up to %.0f x %.0f pixels "
                  "(%d x %d dots)",
                  s.px_w, s.px_h, dots.w, dots.h);
  } else {
    std::snprintf(line, sizeof line,
                  "bradok: the digits are up to %.1f mm wide and %.1f mm tall on this screen (%.2f x %.2f degrees "
                  "at 57 cm), from its reported size of %.0f x %.0f mm",
                  *s.mm_w, *s.mm_h, visual_angle_deg(*s.mm_w), visual_angle_deg(*s.mm_h), screen.mm_w, screen.mm_h);
  }
  return line;
}

}  // namespace host
