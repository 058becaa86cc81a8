// Graphics memory: two 640 x 400 pages of three planes (B, R, G), 80 bytes a line a
// plane, the leftmost dot in bit 7. A dot's colour is 4G + 2R + B: 0 black, 1 blue,
// 2 red, 3 magenta, 4 green, 5 cyan, 6 yellow, 7 white.
#pragma once
#include <cstdint>
#include <memory>

namespace pc98 {

class Graphics {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 400;
  static constexpr int kBytesPerLine = 80;
  static constexpr int kPlaneBytes = kBytesPerLine * kHeight;
  static constexpr int kPages = 2;
  static constexpr int kPlanes = 3;  // 0 B, 1 R, 2 G

  Graphics();

  static constexpr bool on_page(int x, int y) { return x >= 0 && x < kWidth && y >= 0 && y < kHeight; }

  uint8_t* plane(int page, int p) { return planes_.get() + (page * kPlanes + p) * kPlaneBytes; }
  const uint8_t* plane(int page, int p) const {
    return planes_.get() + (page * kPlanes + p) * kPlaneBytes;
  }

  // REQUIRES: page 0 or 1, on_page(x, y).
  int dot(int page, int x, int y) const;
  void set_dot(int page, int x, int y, int colour);
  // Dots x0..x1 (inclusive) of line y. REQUIRES: 0 <= x0 <= x1 < 640, 0 <= y < 400.
  void fill_span(int page, int x0, int x1, int y, int colour);
  void clear(int page);
  // The dots of the w x h rectangle at (x, y) as the three planes of an LIO image
  // (lio_image.hpp), without its header: lio_image::image_bytes(w, h) - 4 bytes at `out`,
  // the padding bits of each row clear.
  // REQUIRES: w, h > 0; the rectangle wholly on the page.
  void copy_rect(int page, int x, int y, int w, int h, uint8_t* out) const;

 private:
  std::unique_ptr<uint8_t[]> planes_;
};

}  // namespace pc98
