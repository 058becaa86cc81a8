/*
 * Builds the picture from back to front in one RGB buffer: the graphics page overwrites every dot,
 * then text cells are drawn over it, then the cursor bar. The order matters because text writes
 * only the dots it needs and leaves the rest of the graphics showing. Glyph rows hold their
 * leftmost dot in bit 15 at either width, so one loop draws both.
 */
#include "pc98/frame.hpp"

#include <cstring>

#include "pc98/glyphs.hpp"
#include "pc98/sjis.hpp"

namespace pc98 {

namespace {
constexpr int kCellW = 8;
constexpr int kCellH = 16;

// Does no range check: the callers must keep x and y inside the frame.
void put(Frame* f, int x, int y, Rgb c) {
  uint8_t* p = &f->rgb[(static_cast<size_t>(y) * Frame::kWidth + x) * 3];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

void draw_graphics(const Graphics& g, int page, Frame* f) {
  if (page < 0) {
    std::memset(f->rgb.data(), 0, f->rgb.size());
    return;
  }
  const uint8_t* pb = g.plane(page, 0);
  const uint8_t* pr = g.plane(page, 1);
  const uint8_t* pg = g.plane(page, 2);
  uint8_t* out = f->rgb.data();
  // Plane bytes run on from line to line without gaps, as do the output dots, so no line
  // arithmetic is needed. A byte 80h in planes B and G alone gives one cyan dot and seven black
  // ones.
  for (int i = 0; i < Graphics::kPlaneBytes; ++i) {
    uint8_t b = pb[i], r = pr[i], gr = pg[i];
    for (int bit = 7; bit >= 0; --bit) {
      *out++ = (r >> bit) & 1 ? 255 : 0;
      *out++ = (gr >> bit) & 1 ? 255 : 0;
      *out++ = (b >> bit) & 1 ? 255 : 0;
    }
  }
}

// The character's dots (width 8 or 16), or an outlined box when the font has none.
Glyph glyph_for(const GlyphSet& font, const TextCell& c, int width) {
  char32_t u = sjis_to_unicode(c.code);
  Glyph g;
  g.width = static_cast<uint8_t>(width);
  if (u == 0 || u == U' ') return g;
  // The glyph found may have the other width. A narrow one then fills the left half of a wide
  // cell, and a wide one is cut to its left 8 dots.
  if (const Glyph* found = font.find(u, width == 16)) return *found;
  // The box spans rows 2 to 13, and columns 1 to 14 when wide or 1 to 6 when narrow.
  uint16_t edge = width == 16 ? 0x7FFE : 0x7E00;
  uint16_t side = width == 16 ? 0x4002 : 0x4200;
  for (int r = 2; r < 14; ++r) g.rows[r] = side;
  g.rows[2] = g.rows[13] = edge;
  return g;
}

void draw_cell(const GlyphSet& font, const TextCell& c, int row, int col, Frame* f) {
  if (!(c.attr & attr::kVisible)) return;  // secret: nothing shown (our reading)
  int width = c.part == TextCell::kLeftHalf ? 16 : 8;
  // A two-cell character in the last column is cut to 8 dots, as its right half would otherwise
  // land at the start of the next dot line.
  if (col * kCellW + width > Frame::kWidth) width = Frame::kWidth - col * kCellW;
  Rgb fg = palette(attr::colour_of(c.attr));
  bool reverse = c.attr & attr::kReverse;
  Glyph g = glyph_for(font, c, width);
  int x0 = col * kCellW, y0 = row * kCellH;
  for (int y = 0; y < kCellH; ++y) {
    uint16_t bits = g.rows[y];
    // Lines are merged into the glyph's dots, so in a reverse cell they come out black like the
    // character.
    if (c.attr & attr::kUnderline && y == kCellH - 1) bits = 0xFFFF;
    if (c.attr & attr::kVerticalLine) bits |= 0x8000;
    for (int x = 0; x < width; ++x) {
      bool dot = bits & (0x8000 >> x);
      if (reverse) {
        put(f, x0 + x, y0 + y, dot ? Rgb{} : fg);
      } else if (dot) {
        put(f, x0 + x, y0 + y, fg);
      }
    }
  }
}
}  // namespace

void compose_frame(const Graphics& g, int shown_page, const TextScreen& text, const std::string& font_dir,
                   Frame* out) {
  draw_graphics(g, shown_page, out);
  const GlyphSet* font = nullptr;
  for (int row = 0; row < TextScreen::kRows; ++row) {
    for (int col = 0; col < TextScreen::kColumns; ++col) {
      const TextCell& c = text.cell(row, col);
      if (c.part == TextCell::kRightHalf) continue;
      bool blank = c.code == 0x20 || c.code == 0;
      if (blank && !(c.attr & (attr::kReverse | attr::kUnderline | attr::kVerticalLine))) continue;
      // Loading waits for the first cell that needs it, so a blank screen reads no font files.
      if (!font) font = &GlyphSet::load(font_dir);
      draw_cell(*font, c, row, col, out);
    }
  }
  if (text.cursor_visible()) {  // a steady bar under the cursor's cell (our choice)
    int x0 = text.cursor_column() * kCellW, y0 = text.cursor_row() * kCellH;
    for (int y = kCellH - 2; y < kCellH; ++y) {
      for (int x = 0; x < kCellW; ++x) put(out, x0 + x, y0 + y, palette(7));
    }
  }
}

}  // namespace pc98
