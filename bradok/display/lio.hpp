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

// Raises INT `interrupt` (A0h + the LIO function's number) with DS:BX at lio_block.
int16_t lio_call(uint8_t interrupt);
// GSCREEN, then 08h to port 68h whatever the status. The program uses mode 3 (640 x 400,
// two pages, eight colours), screen_switch 0, active_page 0 or 1 (the page GCLS, GLINE,
// GCIRCLE, GGET and GPUT1 act on), and display_code 01h (page 0 shown), 11h (page 1
// shown) or 00h (no graphics shown, while both pages are prepared).
int16_t lio_screen(int16_t mode, int16_t screen_switch, int16_t active_page, int16_t display_code);
// GCLS: clears the active page.
int16_t lio_clear();
// GLINE from (x1, y1) to (x2, y2) in `palette` (0-7). draw_code 0 is a line, 1 a box's
// outline, 2 a filled box (the program's only use); style_switch 0 and line_style 0 draw
// solid; a tile pattern (tile_length bytes at `tile`, in the data segment) is not used.
int16_t lio_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t palette, int16_t draw_code,
                 int16_t style_switch, int16_t line_style, int16_t tile_length = 0,
                 const uint8_t* tile = nullptr);
// GCIRCLE centred at (cx, cy) with radii rx, ry in `palette`. flags and paint are passed
// on as they are (the program gives 20h and FFh for its filled fixation mark); the arc's
// start and end points and the tile pattern are not used.
int16_t lio_circle(int16_t cx, int16_t cy, int16_t rx, int16_t ry, int16_t palette, int16_t flags,
                   int16_t start_x, int16_t start_y, int16_t end_x, int16_t end_y, int16_t paint,
                   const uint8_t* tile = nullptr);
// GGET: the rectangle (x1, y1)-(x2, y2) of the active page into `buffer` as an LIO image
// (pc98/lio_image.hpp); `length` is the buffer's size, which the image must fit.
// REQUIRES: buffer lies in the data segment.
int16_t lio_get(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t* buffer, int16_t length);
// GPUT1: the LIO image at `buffer` (`length` bytes at most) onto the active page with its
// top left dot at (x, y). put_mode 0 replaces the dots; colour_switch 0 draws the image
// in its own colours, so fore_colour and back_colour are not used.
// REQUIRES: buffer lies in the data segment.
int16_t lio_put(int16_t x, int16_t y, const uint8_t* buffer, int16_t length, int16_t put_mode,
                int16_t colour_switch, int16_t fore_colour, int16_t back_colour = 0);
