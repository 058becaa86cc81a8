// The PC keyboard as the PC-98 keyboard: what the user types becomes the key word the
// keyboard BIOS stores (key code high byte, character code low byte, as the DOS
// console reads it). Keys without a character come from key presses: Muhenkan and
// Left Alt are NFER, Henkan and Right Alt XFER, plus Return, Backspace and the
// cursor keys. Characters come from SDL's text input, so they follow the user's
// layout (Shift+7 is "&" on a US layout, "/" on a German one): each printable ASCII
// character becomes the key word of the PC-98 key that types it. A character the
// PC-98 keyboard has no key for (Japanese from an input method, accented letters)
// becomes DEL, which the answer fields refuse with a beep, so it is not lost unheard.
#pragma once
#include <cstdint>
#include <vector>

namespace host {

// The key word for a press of the key with SDL scancode `scancode` when it is one of
// the keys without a character above, or 0 (character keys give their words
// through text_key_words).
uint16_t key_word(int scancode);

// The key words of the characters of SDL text input `utf8`, in order: printable
// ASCII (20h-7Eh) as its key, every character beyond ASCII as DEL; control
// characters are left out.
std::vector<uint16_t> text_key_words(const char* utf8);

// Ctrl+C typed in the window: the operator's request to end the run.
bool is_interrupt(int32_t keycode, uint16_t mod);

}  // namespace host
