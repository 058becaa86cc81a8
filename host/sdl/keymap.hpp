// The PC keyboard as the PC-98 keyboard: an SDL key press becomes the key word the
// keyboard BIOS stores (key code high byte, character code low byte, as the DOS
// console reads it). Muhenkan and Left Alt are NFER, Henkan and Right Alt XFER.
#pragma once
#include <cstdint>

namespace host {

// The key word for a press of the key with SDL scancode `scancode` and keycode
// `keycode` under the modifier state `mod` (SDL_Keymod bits), or 0 for a key that
// has no part in the experiment.
uint16_t key_word(int scancode, int32_t keycode, uint16_t mod);

// Ctrl+C typed in the window: the operator's request to end the run.
bool is_interrupt(int32_t keycode, uint16_t mod);

}  // namespace host
