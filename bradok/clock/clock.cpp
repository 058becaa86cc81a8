// The clock module. While wait_key_timed or delay_ticks runs, tick_handler owns
// IRQ0 and the INT 08h vector; it re-arms counter 0 at every tick, counts ticks,
// runs the countdown or takes one key from the BIOS key buffer, and signals the
// waiting foreground through bit 7 of clock_status.
#include "bradok/clock/clock.hpp"

#include "pc98/dosrt.hpp"

// Counter-0 counts of the two ticks, for each input clock of the timer (0501h bit 7).
// A coarse tick runs in mode 3, so its count is the whole 10 ms: 24576 counts of
// 2.4576 MHz, 19968 of 1.9968 MHz. A fine tick runs in mode 0, where a new period
// begins only when tick_handler writes the count again: the count is the counting
// time (2384 counts, 970.05 us; 1904 counts, 953.53 us), and the interrupt response
// and the handler up to its rewrite fill the rest of the millisecond.
static const uint16_t coarse_count_2457khz = 24576;
static const uint16_t fine_count_2457khz = 2384;
static const uint16_t coarse_count_1996khz = 19968;
static const uint16_t fine_count_1996khz = 1904;

// The values the program is loaded with.
static const clock_vars clock_initial = {0, 0, coarse_count_2457khz, fine_count_2457khz, 0, 0, 0, 0, 0};

clock_vars clock_state = clock_initial;

static const uint8_t status_event = 0x80;
static const uint8_t mode_countdown = 0x04;
static const uint8_t mode_capture = 0x08;  // also selects the fine rate

// BIOS work area, segment 0.
static const uint16_t bios_system_info = 0x0501;  // bit 7: timer input clock 1.9968 MHz
static const uint16_t key_ring_start = 0x0502;
static const uint16_t key_ring_end = 0x0522;
static const uint16_t key_head = 0x0524;
static const uint16_t key_count = 0x0528;

static const unsigned pic_command = 0x00;
static const unsigned pic_mask = 0x02;
static const unsigned pit_counter0 = 0x71;
static const unsigned pit_control = 0x77;

void clock_reset() {
  clock_state = clock_initial;
}

void install_tick_handler() {
  if (peekb(0, bios_system_info) & 0x80) {
    clock_state.coarse_count = coarse_count_1996khz;
    clock_state.fine_count = fine_count_1996khz;
  }
  clock_state.reload_count =
      (clock_state.clock_mode & mode_capture) ? clock_state.fine_count : clock_state.coarse_count;

  REGS in = {};
  REGS out = {};
  SREGS seg = {};
  in.h.ah = 0x35;  // get vector: ES:BX
  in.h.al = 0x08;
  int86x(0x21, &in, &out, &seg);
  clock_state.saved_vector = static_cast<uint32_t>(seg.es) << 16 | out.x.bx;

  uint32_t handler = code_address(tick_handler);
  in = REGS{};
  in.h.ah = 0x25;  // set vector from DS:DX
  in.h.al = 0x08;
  in.x.dx = fp_off(handler);
  seg = SREGS{};
  seg.ds = fp_seg(handler);
  int86x(0x21, &in, &out, &seg);

  disable();
  outp(pic_mask, static_cast<uint8_t>(inp(pic_mask) & ~0x01));
  enable();
}

void remove_tick_handler() {
  disable();
  outp(pic_mask, static_cast<uint8_t>(inp(pic_mask) | 0x01));
  enable();

  REGS in = {};
  REGS out = {};
  SREGS seg = {};
  in.h.ah = 0x25;
  in.h.al = 0x08;
  in.x.dx = fp_off(clock_state.saved_vector);
  seg.ds = fp_seg(clock_state.saved_vector);
  int86x(0x21, &in, &out, &seg);
}

void tick_handler() {
  // Re-arm counter 0 before anything else: mode 0 for a fine tick, mode 3 for coarse.
  outp(pit_control, (clock_state.clock_mode & mode_capture) ? 0x30 : 0x36);
  outp(pit_counter0, static_cast<uint8_t>(clock_state.reload_count));
  outp(pit_counter0, static_cast<uint8_t>(clock_state.reload_count >> 8));

  // Held at 65535 rather than wrapping: a response of 65.536 s or more must not read
  // as a fast one.
  if (clock_state.tick_count != UINT16_MAX) clock_state.tick_count++;

  if (clock_state.clock_mode & mode_countdown) {
    // Held at the lowest value, so that a countdown started at -32768 cannot wrap to
    // 32767 and pause for minutes.
    if (clock_state.countdown > INT16_MIN) clock_state.countdown--;
    if (clock_state.countdown <= 0) clock_state.clock_status |= status_event;
  }

  if ((clock_state.clock_mode & mode_capture) && peekb(0, key_count) != 0) {
    uint16_t head = peekw(0, key_head);
    uint16_t key = peekw(0, head);
    head = static_cast<uint16_t>(head + 2);
    if (head >= key_ring_end) head = key_ring_start;
    pokew(0, key_head, head);
    pokeb(0, key_count, static_cast<uint8_t>(peekb(0, key_count) - 1));
    clock_state.clock_status |= status_event;
    clock_state.captured_key = key;
  }

  outp(pic_command, 0x20);  // non-specific EOI, the start tick's too
}

uint16_t wait_key_timed(key_response* result) {
  clock_state.tick_count = 0;
  clock_state.clock_mode |= mode_capture;
  clock_state.clock_status = 0;
  install_tick_handler();

  REGS regs = {};
  REGS out = {};
  int86(0x08, &regs, &out);  // the start tick: tick_count 1, a waiting key taken now

  while (!(clock_state.clock_status & status_event)) halt();

  clock_state.clock_mode &= static_cast<uint8_t>(~mode_capture);
  remove_tick_handler();

  result->key = clock_state.captured_key;
  result->ticks = clock_state.tick_count;
  return clock_state.tick_count;
}

void delay_ticks(int16_t n) {
  install_tick_handler();

  disable();
  clock_state.countdown = n;
  clock_state.clock_mode |= mode_countdown;
  clock_state.clock_status = 0;
  enable();

  REGS regs = {};
  REGS out = {};
  int86(0x08, &regs, &out);  // the start tick: countdown n - 1

  while (!(clock_state.clock_status & status_event)) halt();

  clock_state.clock_mode &= static_cast<uint8_t>(~mode_countdown);
  remove_tick_handler();
}
