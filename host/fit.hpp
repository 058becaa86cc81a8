// Where the 640 x 400 frame goes on a screen of w x h pixels: centred, the rest black,
// never smoothed (each screen pixel shows one dot).
//
// Original dots (the default): the picture at 4:3, as the PC-9801's monitors showed
// it, so each dot is 1.2 times as tall as wide. Where whole scale factors fit whose
// ratio is within 5 % of 1.2, every dot is x_scale by y_scale pixels (the pair of
// largest area; 3840 x 2160 gives 4 x 5). Otherwise the 4:3 picture is as large as
// fits and each pixel shows the dot under it, so dots differ by at most one pixel
// (x_scale and y_scale are 0).
// Square dots: as large as fits with the frame's own 8:5 aspect.
#pragma once
#include "pc98/frame.hpp"

namespace host {

struct FrameRect {
  int x, y, w, h;
  bool operator==(const FrameRect&) const = default;
};

enum class DotShape { kOriginal, kSquare };

struct FrameFit {
  FrameRect rect;
  int x_scale = 0, y_scale = 0;  // pixels a dot, when every dot has the same; else 0
  bool operator==(const FrameFit&) const = default;
};

constexpr int kFrameWidth = pc98::Frame::kWidth;
constexpr int kFrameHeight = pc98::Frame::kHeight;

// REQUIRES: w > 0, h > 0.
constexpr FrameRect fit_frame(int w, int h) {
  if (static_cast<long>(w) * kFrameHeight <= static_cast<long>(h) * kFrameWidth) {
    const int fh = static_cast<int>(static_cast<long>(w) * kFrameHeight / kFrameWidth);
    return FrameRect{0, (h - fh) / 2, w, fh};
  }
  const int fw = static_cast<int>(static_cast<long>(h) * kFrameWidth / kFrameHeight);
  return FrameRect{(w - fw) / 2, 0, fw, h};
}

// REQUIRES: w > 0, h > 0.
constexpr FrameFit fit_frame(int w, int h, DotShape shape) {
  if (shape == DotShape::kSquare) {
    const FrameRect r = fit_frame(w, h);
    const bool whole = r.w % kFrameWidth == 0 && r.w / kFrameWidth == r.h / kFrameHeight;
    return FrameFit{r, whole ? r.w / kFrameWidth : 0, whole ? r.w / kFrameWidth : 0};
  }
  // Whole factors sx, sy with |sy / sx - 1.2| <= 0.06, that is |50 sy - 60 sx| <= 3 sx.
  int best_x = 0, best_y = 0;
  for (int sx = 1; sx <= w / kFrameWidth; ++sx) {
    for (int sy = 1; sy <= h / kFrameHeight; ++sy) {
      const int off = 50 * sy - 60 * sx;
      if ((off < 0 ? -off : off) > 3 * sx) continue;
      if (sx * sy > best_x * best_y) {
        best_x = sx;
        best_y = sy;
      }
    }
  }
  if (best_x > 0) {
    const int fw = kFrameWidth * best_x, fh = kFrameHeight * best_y;
    return FrameFit{FrameRect{(w - fw) / 2, (h - fh) / 2, fw, fh}, best_x, best_y};
  }
  if (static_cast<long>(w) * 3 <= static_cast<long>(h) * 4) {
    const int fh = static_cast<int>(static_cast<long>(w) * 3 / 4);
    return FrameFit{FrameRect{0, (h - fh) / 2, w, fh}, 0, 0};
  }
  const int fw = static_cast<int>(static_cast<long>(h) * 4 / 3);
  return FrameFit{FrameRect{(w - fw) / 2, 0, fw, h}, 0, 0};
}

// The dot of the frame that screen pixel (px, py) inside r shows: the one under the
// pixel's centre, as a renderer samples to the nearest.
// REQUIRES: r.x <= px < r.x + r.w, r.y <= py < r.y + r.h.
constexpr int dot_x(const FrameRect& r, int px) {
  return static_cast<int>((2L * (px - r.x) + 1) * kFrameWidth / (2L * r.w));
}
constexpr int dot_y(const FrameRect& r, int py) {
  return static_cast<int>((2L * (py - r.y) + 1) * kFrameHeight / (2L * r.h));
}

// A pixel inside r that shows dot (x, y) well inside its span, however a renderer
// rounds, where every dot spans two pixels or more: the one under the dot's centre.
constexpr int centre_px(const FrameRect& r, int x) { return r.x + static_cast<int>((2L * x + 1) * r.w / (2L * kFrameWidth)); }
constexpr int centre_py(const FrameRect& r, int y) { return r.y + static_cast<int>((2L * y + 1) * r.h / (2L * kFrameHeight)); }

}  // namespace host
