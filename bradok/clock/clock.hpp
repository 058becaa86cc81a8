// The clock module: the program's only source of time. Two blocking operations,
// driven by a private handler on IRQ0 that owns the timer only while one runs.
#pragma once
#include <cstdint>

struct key_response {
  uint16_t key;    // BIOS key word: high byte key code, low byte character code
  uint16_t ticks;  // fine ticks from the start tick (which counts as 1), at most 65535
};

// Counts fine ticks (about 1 ms) from the call until the timer handler takes the
// first key word from the BIOS key buffer. Fills *result, returns the tick count.
// The count stops at 65535 (about 65.5 s) instead of wrapping.
uint16_t wait_key_timed(key_response* result);
// Pauses n - 1 coarse ticks of 10 ms after the start tick (n <= 1 returns at once).
void delay_ticks(int16_t n);

// Inside the module; visible for tests.
void install_tick_handler();
void remove_tick_handler();
void tick_handler();

// The module's variables, in their order. Visible for tests; the program's other
// code never touches them.
struct clock_vars {
  uint32_t saved_vector;   // segment << 16 | offset
  uint16_t reload_count;
  uint16_t coarse_count;
  uint16_t fine_count;
  uint16_t tick_count;
  int16_t countdown;
  uint16_t captured_key;
  uint8_t clock_status;
  uint8_t clock_mode;
};
extern clock_vars clock_state;
// Back to the values the program is loaded with (for a new run in the same process).
void clock_reset();
