#include "host/sdl/keymap.hpp"

#include <SDL.h>

#include "pc98/keys.hpp"

namespace host {

uint16_t key_word(int scancode, int32_t keycode, uint16_t mod) {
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
      break;
  }
  // Characters follow the host's layout (the keycode), the key code the character.
  char c = 0;
  if (keycode >= SDLK_a && keycode <= SDLK_z) {
    const bool upper = ((mod & KMOD_SHIFT) != 0) != ((mod & KMOD_CAPS) != 0);
    c = static_cast<char>((upper ? 'A' : 'a') + (keycode - SDLK_a));
  } else if (keycode >= SDLK_0 && keycode <= SDLK_9) {
    c = static_cast<char>('0' + (keycode - SDLK_0));
  } else if (keycode >= SDLK_KP_1 && keycode <= SDLK_KP_9) {
    c = static_cast<char>('1' + (keycode - SDLK_KP_1));
  } else if (keycode == SDLK_KP_0) {
    c = '0';
  } else if (keycode == SDLK_SPACE) {
    c = ' ';
  }
  return c ? pc98::keys::for_char(c).value_or(0) : 0;
}

bool is_interrupt(int32_t keycode, uint16_t mod) { return keycode == SDLK_c && (mod & KMOD_CTRL) != 0; }

}  // namespace host
