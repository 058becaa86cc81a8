#include "pc98/lio_rom.hpp"

#include "pc98/lio_image.hpp"

#include <algorithm>
#include <cstdlib>
#include <type_traits>
#include <utility>
#include <vector>

namespace pc98 {

void LioRom::install() {
  uint32_t rom = Memory::linear(layout::kLioSegment, 0);
  for (int k = 0; k < 16; ++k) {
    mem_.write16(rom + kTable + 4 * k, entry_offset(k));
    mem_.write16(rom + kTable + 4 * k + 2, 0);
    mem_.write8(rom + entry_offset(k), 0xCF);
  }
}

LioRom::Result LioRom::call(int k, uint32_t b) {
  Result r;
  switch (k) {
    case 0x0:  // GINIT: mode 3, page 0 active; what is shown stays (our choice)
      mode_ = 3;
      active_ = 0;
      break;
    case 0x1: r.status = screen(b, r); break;
    case 0x5:  // GCLS
      g_.clear(active_);
      r.drew = true;
      break;
    case 0x7: r.status = line(b); r.drew = r.status == kOk; break;
    case 0x8: r.status = circle(b); r.drew = r.status == kOk; break;
    case 0xB: r.status = get(b); break;
    case 0xC: r.status = put(b); r.drew = r.status == kOk; break;
    default: r.status = kUnsupported;
  }
  return r;
}

// GSCREEN: 0 mode, 1 screen switch, 2 active page, 3 display code (bytes).
uint8_t LioRom::screen(uint32_t b, Result& r) {
  uint8_t mode = byte(b, 0), sw = byte(b, 1), page = byte(b, 2), disp = byte(b, 3);
  if (mode != 3 || page > 1 || (disp & ~0x11) != 0) return kBadArgument;
  int before = shown_page();
  mode_ = mode;
  screen_switch_ = sw;  // kept, no effect known
  active_ = page;
  display_ = disp;
  r.display_changed = shown_page() != before;
  return kOk;
}

// GLINE: 0 x1, 2 y1, 4 x2, 6 y2 (words); 8 palette; 9 draw code (0 line, 1 box,
// 2 filled box); 10 line-style switch; 11 line style (word); 13 tile length;
// 14 tile address. A non-zero style switch draws the dots whose bit of the line
// style is set, bit 15 first (our guess); tiles are not used: a filled box is solid.
uint8_t LioRom::line(uint32_t b) {
  int x1 = word(b, 0), y1 = word(b, 2), x2 = word(b, 4), y2 = word(b, 6);
  int colour = byte(b, 8), code = byte(b, 9);
  bool styled = byte(b, 10) != 0;
  uint16_t style = static_cast<uint16_t>(word(b, 11));
  if (colour > 7 || code > 2) return kBadArgument;
  if (!Graphics::on_page(x1, y1) || !Graphics::on_page(x2, y2)) return kBadArgument;
  int page = active_;
  int step = 0;
  auto dot = [&](int x, int y) {
    bool on = !styled || (style & (0x8000 >> (step & 15)));
    ++step;
    if (on) g_.set_dot(page, x, y, colour);
  };
  auto segment = [&](int ax, int ay, int bx, int by) {
    int dx = std::abs(bx - ax), sx = ax < bx ? 1 : -1;
    int dy = -std::abs(by - ay), sy = ay < by ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      dot(ax, ay);
      if (ax == bx && ay == by) break;
      int e2 = 2 * err;
      if (e2 >= dy) { err += dy; ax += sx; }
      if (e2 <= dx) { err += dx; ay += sy; }
    }
  };
  int left = std::min(x1, x2), right = std::max(x1, x2);
  int top = std::min(y1, y2), bottom = std::max(y1, y2);
  switch (code) {
    case 0: segment(x1, y1, x2, y2); break;
    case 1:
      segment(left, top, right, top);
      if (bottom > top) segment(right, top + 1, right, bottom);
      if (bottom > top && right > left) segment(right - 1, bottom, left, bottom);
      if (bottom > top + 1) segment(left, bottom - 1, left, top + 1);
      break;
    default:
      for (int y = top; y <= bottom; ++y) {
        if (!styled) {
          g_.fill_span(page, left, right, y, colour);
        } else {
          for (int x = left; x <= right; ++x) dot(x, y);
        }
      }
  }
  return kOk;
}

// GCIRCLE: 0 cx, 2 cy, 4 rx, 6 ry (words); 8 palette; 9 flags; 10-16 arc start and
// end (words); 18 paint; 19 tile address. Our guess at the rest: the whole ellipse
// is drawn whatever the flags and arc ends say, and a non-zero paint byte fills it
// in the palette colour (so radius 2 with paint FFh gives a round 21-dot mark). The
// ellipse must lie wholly on the page.
uint8_t LioRom::circle(uint32_t b) {
  int cx = word(b, 0), cy = word(b, 2), rx = word(b, 4), ry = word(b, 6);
  int colour = byte(b, 8);
  bool paint = byte(b, 18) != 0;
  if (colour > 7 || rx < 0 || ry < 0) return kBadArgument;
  if (!Graphics::on_page(cx - rx, cy - ry) || !Graphics::on_page(cx + rx, cy + ry)) return kBadArgument;
  int page = active_;
  // Half-width of the outline on each line dy = -ry..ry (midpoint ellipse).
  std::vector<int> half(static_cast<size_t>(ry) + 1, -1);
  auto mark = [&](int x, int y) { half[y] = std::max(half[y], x); };
  auto plot4 = [&](int x, int y) {
    g_.set_dot(page, cx + x, cy + y, colour);
    g_.set_dot(page, cx - x, cy + y, colour);
    g_.set_dot(page, cx + x, cy - y, colour);
    g_.set_dot(page, cx - x, cy - y, colour);
    mark(x, y);
  };
  if (rx == 0 || ry == 0) {
    for (int y = -ry; y <= ry; ++y) g_.fill_span(page, cx - rx, cx + rx, cy + y, colour);
    return kOk;
  }
  int64_t a2 = static_cast<int64_t>(rx) * rx, b2 = static_cast<int64_t>(ry) * ry;
  int x = 0, y = ry;
  int64_t px = 0, py = 2 * a2 * y;
  int64_t p = b2 - a2 * ry + a2 / 4;
  while (px < py) {
    plot4(x, y);
    ++x;
    px += 2 * b2;
    if (p < 0) {
      p += b2 + px;
    } else {
      --y;
      py -= 2 * a2;
      p += b2 + px - py;
    }
  }
  p = b2 * (2 * x + 1) * (2 * x + 1) / 4 + a2 * (static_cast<int64_t>(y) - 1) * (y - 1) - a2 * b2;
  while (y >= 0) {
    plot4(x, y);
    --y;
    py -= 2 * a2;
    if (p > 0) {
      p += a2 - py;
    } else {
      ++x;
      px += 2 * b2;
      p += a2 - py + px;
    }
  }
  if (paint) {
    for (int dy = 0; dy <= ry; ++dy) {
      if (half[dy] < 0) continue;
      g_.fill_span(page, cx - half[dy], cx + half[dy], cy + dy, colour);
      g_.fill_span(page, cx - half[dy], cx + half[dy], cy - dy, colour);
    }
  }
  return kOk;
}

// GGET: 0 x1, 2 y1, 4 x2, 6 y2 (words); 8 buffer (far); 12 buffer length (word).
// The buffer gets the rectangle as an LIO image (lio_image.hpp).
uint8_t LioRom::get(uint32_t b) {
  int x1 = word(b, 0), y1 = word(b, 2), x2 = word(b, 4), y2 = word(b, 6);
  uint32_t buf = far(b, 8);
  uint32_t length = mem_.read16(b + 12);
  if (x1 > x2 || y1 > y2 || !Graphics::on_page(x1, y1) || !Graphics::on_page(x2, y2)) return kBadArgument;
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  const size_t size = lio_image::image_bytes(w, h);
  if (size > length || !Memory::span_ok(buf, static_cast<uint32_t>(size))) return kBadArgument;
  uint8_t* out = mem_.data() + buf;
  lio_image::put_header(out, static_cast<uint16_t>(w), static_cast<uint16_t>(h));
  g_.copy_rect(active_, x1, y1, w, h, out + lio_image::kHeaderBytes);
  return kOk;
}

namespace {

// Bytes of the page, d, with the image's dots v under the mask m, as put mode Mode
// says: one byte, or eight as one word.
template <int Mode, typename T>
inline T combine(T d, std::type_identity_t<T> v, std::type_identity_t<T> m) {
  T r;
  if constexpr (Mode == 0) r = v;
  if constexpr (Mode == 1) r = static_cast<T>(~v);
  if constexpr (Mode == 2) r = static_cast<T>(d | v);
  if constexpr (Mode == 3) r = static_cast<T>(d & (v | ~m));
  if constexpr (Mode == 4) r = static_cast<T>(d ^ v);
  return static_cast<T>((d & ~m) | (r & m));
}

}  // namespace

// The image's planes onto the active page at (x, y), combined as the put mode says.
// Byte j of a page line (from x's byte) takes the image's bytes j - 1 and j shifted
// by x mod 8; only bytes 0, n - 1 and n can keep dots of the page beside the image's,
// so the bytes between are taken whole.
// REQUIRES: the image lies wholly on the page.
template <int Mode>
void LioRom::blit(const uint8_t* src, uint32_t w, uint32_t h, int x, int y) {
  const int n = static_cast<int>(lio_image::row_bytes(w));
  const int sh = x & 7, bx = x >> 3, back = 8 - sh;
  const uint8_t last_mask = lio_image::last_byte_mask(w);
  // The image's mask of byte k (nothing outside 0 .. n - 1), and the page's masks of the
  // edge bytes 0, n - 1 and n, the same on every line.
  auto mask_at = [&](int k) -> unsigned { return k < 0 || k >= n ? 0u : k == n - 1 ? last_mask : 0xFFu; };
  auto page_mask = [&](int j) {
    return static_cast<uint8_t>((sh ? mask_at(j - 1) << back : 0u) | mask_at(j) >> sh);
  };
  if (n == 8) {
    // Rows of eight bytes (the kit's 64-dot digits): a row is one word, shifted into
    // page bytes 0 to 7, with its last sh dots spilling into byte 8.
    const uint64_t image_mask = ~uint64_t{0} << 8 | last_mask;
    const uint64_t m_word = image_mask >> sh;
    const uint8_t m_spill = sh ? static_cast<uint8_t>(last_mask << back) : 0;
    for (int p = 0; p < Graphics::kPlanes; ++p) {
      uint8_t* pl = g_.plane(active_, p);
      for (uint32_t row = 0; row < h; ++row) {
        uint8_t* line = pl + (y + row) * Graphics::kBytesPerLine + bx;
        const uint64_t v = lio_image::load_dots64(src + (p * h + row) * 8) & image_mask;
        lio_image::store_dots64(line, combine<Mode>(lio_image::load_dots64(line), v >> sh, m_word));
        if (m_spill != 0) line[8] = combine<Mode>(line[8], static_cast<uint8_t>(v << back), m_spill);
      }
    }
    return;
  }
  const uint8_t m_first = page_mask(0), m_last = page_mask(n - 1), m_after = page_mask(n);
  for (int p = 0; p < Graphics::kPlanes; ++p) {
    uint8_t* pl = g_.plane(active_, p);
    for (uint32_t row = 0; row < h; ++row) {
      uint8_t* line = pl + (y + row) * Graphics::kBytesPerLine + bx;
      const uint8_t* s = src + (p * h + row) * n;
      const unsigned last = s[n - 1] & last_mask;  // the dots beyond the width are not drawn
      const unsigned first = n == 1 ? last : s[0];
      line[0] = combine<Mode>(line[0], static_cast<uint8_t>(first >> sh), m_first);
      if (sh == 0) {
        for (int j = 1; j < n - 1; ++j) line[j] = combine<Mode>(line[j], s[j], 0xFF);
      } else {
        // Each page byte takes the image's bits of two bytes: one 16-bit window shifted.
        for (int j = 1; j < n - 1; ++j)
          line[j] = combine<Mode>(line[j], static_cast<uint8_t>((s[j - 1] << 8 | s[j]) >> sh), 0xFF);
      }
      if (n > 1) {
        const unsigned before = n == 2 ? first : s[n - 2];
        line[n - 1] = combine<Mode>(line[n - 1], static_cast<uint8_t>((sh ? before << back : 0u) | last >> sh), m_last);
      }
      // With sh 0 nothing spills over, and byte n may lie past the line's end.
      if (m_after != 0) line[n] = combine<Mode>(line[n], static_cast<uint8_t>(last << back), m_after);
    }
  }
}

// GPUT1: 0 x, 2 y (words); 4 buffer (far); 8 buffer length (word); 10 put mode
// (0 replace, 1 replace by the complement, 2 OR, 3 AND, 4 XOR); 11 colour switch
// (0: the image's own colours; others not known here); 12 fore, 13 back colour.
// An image of width or height 0 draws nothing.
uint8_t LioRom::put(uint32_t b) {
  int x = word(b, 0), y = word(b, 2);
  uint32_t buf = far(b, 4);
  uint32_t length = mem_.read16(b + 8);
  uint8_t mode = byte(b, 10), colour_switch = byte(b, 11);
  if (mode > 4 || colour_switch != 0) return kBadArgument;
  if (length < lio_image::kHeaderBytes || !Memory::span_ok(buf, lio_image::kHeaderBytes)) return kBadArgument;
  const uint8_t* image = mem_.data() + buf;
  const uint32_t w = lio_image::width(image), h = lio_image::height(image);
  if (w == 0 || h == 0) return kOk;
  const size_t size = lio_image::image_bytes(w, h);
  if (size > length || !Memory::span_ok(buf, static_cast<uint32_t>(size))) return kBadArgument;
  if (!Graphics::on_page(x, y) || !Graphics::on_page(x + static_cast<int>(w) - 1, y + static_cast<int>(h) - 1))
    return kBadArgument;
  const uint8_t* src = image + lio_image::kHeaderBytes;
  switch (mode) {
    case 0: blit<0>(src, w, h, x, y); break;
    case 1: blit<1>(src, w, h, x, y); break;
    case 2: blit<2>(src, w, h, x, y); break;
    case 3: blit<3>(src, w, h, x, y); break;
    default: blit<4>(src, w, h, x, y); break;
  }
  return kOk;
}

}  // namespace pc98
