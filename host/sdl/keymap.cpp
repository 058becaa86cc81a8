#include "host/sdl/keymap.hpp"

#include <SDL.h>

#include "pc98/keys.hpp"

namespace host {

uint16_t key_word(int scancode) {
  // NFER and XFER are matched on the scancode: SDL gives Muhenkan and Henkan no
  // keycode of their own.
  switch (scancode) {
    case SDL_SCANCODE_INTERNATIONAL5:
    case SDL_SCANCODE_LALT:
      return pc98::keys::kNfer;
    case SDL_SCANCODE_INTERNATIONAL4:
    case SDL_SCANCODE_RALT:
      return pc98::keys::kXfer;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
    case SDL_SCANCODE_KP_ENTER:
      return pc98::keys::kReturn;
    case SDL_SCANCODE_BACKSPACE:
      return pc98::keys::kBackspace;
    case SDL_SCANCODE_UP:
      return pc98::keys::kUp;
    case SDL_SCANCODE_LEFT:
      return pc98::keys::kLeft;
    case SDL_SCANCODE_RIGHT:
      return pc98::keys::kRight;
    case SDL_SCANCODE_DOWN:
      return pc98::keys::kDown;
    default:
      return 0;
  }
}

std::vector<uint16_t> text_key_words(const char* utf8) {
  std::vector<uint16_t> words;
  for (const char* p = utf8; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte >= 0x80) {
      // One DEL a character: its first byte, not the continuation bytes 80h-BFh.
      if (byte >= 0xC0) words.push_back(pc98::keys::kDelete);
      continue;
    }
    if (byte < 0x20 || byte > 0x7E) continue;
    if (const auto w = pc98::keys::for_char(*p)) words.push_back(*w);
  }
  return words;
}

bool is_interrupt(int32_t keycode, uint16_t mod) { return keycode == SDLK_c && (mod & KMOD_CTRL) != 0; }

}  // namespace host
