// Where the 640 x 400 frame goes in a window: as large as fits with its aspect kept,
// centred, the rest black.
#pragma once
#include "pc98/frame.hpp"

namespace host {

struct FrameRect {
  int x, y, w, h;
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

}  // namespace host
