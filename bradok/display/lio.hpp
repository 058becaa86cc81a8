// The graphics BIOS layer: one operation for each LIO function the program uses.
// Each fills the shared parameter block in the data segment and raises the
// function's interrupt; each returns the LIO's 8-bit status (0 = success).
#pragma once
#include <cstdint>

// The single parameter block (at least 23 bytes, in the data segment).
extern uint8_t* lio_block;
// One byte CFh (IRET) in the data segment, where lio_init points INT C5h.
extern uint8_t* lio_null_handler;

// Places lio_block and lio_null_handler in the data segment. Called once at
// start-up, before anything that uses them. Returns 0.
int16_t lio_setup();
// Points INT A0h..AFh at the ROM's entries and INT C5h at lio_null_handler (the
// previous C5h is kept), then GINIT.
int16_t lio_init();
// Puts the INT C5h vector back as lio_init found it. Called when the program ends.
int16_t lio_restore();

int16_t lio_call(uint8_t interrupt);
int16_t lio_screen(int16_t mode, int16_t screen_switch, int16_t active_page, int16_t display_code);
int16_t lio_clear();
int16_t lio_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t palette, int16_t draw_code,
                 int16_t style_switch, int16_t line_style, int16_t tile_length = 0,
                 const uint8_t* tile = nullptr);
int16_t lio_circle(int16_t cx, int16_t cy, int16_t rx, int16_t ry, int16_t palette, int16_t flags,
                   int16_t start_x, int16_t start_y, int16_t end_x, int16_t end_y, int16_t paint,
                   const uint8_t* tile = nullptr);
// REQUIRES: buffer lies in the data segment.
int16_t lio_get(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t* buffer, int16_t length);
int16_t lio_put(int16_t x, int16_t y, const uint8_t* buffer, int16_t length, int16_t put_mode,
                int16_t colour_switch, int16_t fore_colour, int16_t back_colour = 0);
