// The graphics BIOS layer. Every operation writes its fields at the start of
// lio_block and raises the LIO function's interrupt with the block's address.
#include "bradok/display/lio.hpp"

#include "pc98/dosrt.hpp"

uint8_t* lio_block = nullptr;
uint8_t* lio_null_handler = nullptr;

static const uint16_t lio_block_size = 23;  // GCIRCLE's layout, the longest
static const uint16_t lio_rom_segment = 0xF990;
static const uint16_t lio_rom_table = 0x0006;

// INT C5h as lio_init found it, for lio_restore.
static uint16_t saved_c5_offset = 0;
static uint16_t saved_c5_segment = 0;
static uint8_t c5_saved = 0;

static void put_byte(uint16_t at, int16_t value) {
  lio_block[at] = static_cast<uint8_t>(value);
}

static void put_word(uint16_t at, int16_t value) {
  uint16_t v = static_cast<uint16_t>(value);
  lio_block[at] = static_cast<uint8_t>(v);
  lio_block[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A buffer in the data segment as offset word, then segment word; no buffer as 0:0.
static void put_far(uint16_t at, const uint8_t* buffer) {
  if (buffer == nullptr) {
    put_word(at, 0);
    put_word(at + 2, 0);
    return;
  }
  put_word(at, static_cast<int16_t>(dseg_offset(buffer)));
  put_word(at + 2, static_cast<int16_t>(dseg()));
}

int16_t lio_setup() {
  lio_block = static_cast<uint8_t*>(dseg_alloc(lio_block_size));
  lio_null_handler = static_cast<uint8_t*>(dseg_alloc(1));
  lio_null_handler[0] = 0xCF;  // IRET
  c5_saved = 0;
  return 0;
}

int16_t lio_call(uint8_t interrupt) {
  REGS in = {};
  REGS out = {};
  SREGS seg = {};
  uint16_t offset = dseg_offset(lio_block);
  in.h.ah = 0;
  in.x.bx = offset % 16;
  seg.es = static_cast<uint16_t>(dseg() + offset / 16);
  seg.ds = seg.es;
  int86x(interrupt, &in, &out, &seg);
  return out.h.ah;
}

int16_t lio_init() {
  for (uint16_t k = 0; k < 16; k++) {
    uint16_t entry = peekw(lio_rom_segment, static_cast<uint16_t>(lio_rom_table + 4 * k));
    pokew(0, static_cast<uint16_t>(0x0280 + 4 * k), entry);
    pokew(0, static_cast<uint16_t>(0x0282 + 4 * k), lio_rom_segment);
  }
  saved_c5_offset = peekw(0, 0x0314);
  saved_c5_segment = peekw(0, 0x0316);
  c5_saved = 1;
  pokew(0, 0x0314, dseg_offset(lio_null_handler));
  pokew(0, 0x0316, dseg());
  return lio_call(0xA0);  // GINIT
}

int16_t lio_restore() {
  if (!c5_saved) return 0;  // lio_init never ran: the vector is still the machine's
  pokew(0, 0x0314, saved_c5_offset);
  pokew(0, 0x0316, saved_c5_segment);
  c5_saved = 0;
  return 0;
}

int16_t lio_screen(int16_t mode, int16_t screen_switch, int16_t active_page, int16_t display_code) {
  put_byte(0, mode);
  put_byte(1, screen_switch);
  put_byte(2, active_page);
  put_byte(3, display_code);
  int16_t status = lio_call(0xA1);  // GSCREEN
  // The mode flip-flop is set after every screen switch, one that failed too; what
  // 08h selects is not known.
  outp(0x68, 0x08);
  return status;
}

int16_t lio_clear() {
  return lio_call(0xA5);  // GCLS
}

int16_t lio_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t palette, int16_t draw_code,
                 int16_t style_switch, int16_t line_style, int16_t tile_length, const uint8_t* tile) {
  put_word(0, x1);
  put_word(2, y1);
  put_word(4, x2);
  put_word(6, y2);
  put_byte(8, palette);
  put_byte(9, draw_code);
  put_byte(10, style_switch);
  put_word(11, line_style);
  put_byte(13, tile_length);
  put_far(14, tile);
  return lio_call(0xA7);  // GLINE
}

int16_t lio_circle(int16_t cx, int16_t cy, int16_t rx, int16_t ry, int16_t palette, int16_t flags,
                   int16_t start_x, int16_t start_y, int16_t end_x, int16_t end_y, int16_t paint,
                   const uint8_t* tile) {
  put_word(0, cx);
  put_word(2, cy);
  put_word(4, rx);
  put_word(6, ry);
  put_byte(8, palette);
  put_byte(9, flags);
  put_word(10, start_x);
  put_word(12, start_y);
  put_word(14, end_x);
  put_word(16, end_y);
  put_byte(18, paint);
  put_far(19, tile);
  return lio_call(0xA8);  // GCIRCLE
}

int16_t lio_get(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t* buffer, int16_t length) {
  put_word(0, x1);
  put_word(2, y1);
  put_word(4, x2);
  put_word(6, y2);
  put_far(8, buffer);
  put_word(12, length);
  return lio_call(0xAB);  // GGET
}

int16_t lio_put(int16_t x, int16_t y, const uint8_t* buffer, int16_t length, int16_t put_mode,
                int16_t colour_switch, int16_t fore_colour, int16_t back_colour) {
  put_word(0, x);
  put_word(2, y);
  put_far(4, buffer);
  put_word(8, length);
  put_byte(10, put_mode);
  put_byte(11, colour_switch);
  put_byte(12, fore_colour);
  put_byte(13, back_colour);
  return lio_call(0xAC);  // GPUT1
}
