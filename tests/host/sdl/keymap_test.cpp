#include "host/sdl/keymap.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

namespace host {
namespace {

struct KeyCase {
  const char* what;
  int scancode;
  int32_t keycode;
  uint16_t mod;
  uint16_t word;
};

const KeyCase kCases[] = {
    {"Muhenkan", 139, 0, KMOD_NONE, 0x5100},
    {"Henkan", 138, 0, KMOD_NONE, 0x3500},
    {"Left Alt", SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE, 0x5100},
    {"Right Alt", SDL_SCANCODE_RALT, SDLK_RALT, KMOD_NONE, 0x3500},
    {"Right Alt as AltGr", SDL_SCANCODE_RALT, SDLK_MODE, KMOD_MODE, 0x3500},
    {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, 0x1C0D},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, 0x1C0D},
    {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, 0x0E08},
    {"Space", SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, 0x3420},
    {"right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, 0x3C1C},
    {"left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, 0x3B1D},
    {"up", SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, 0x3A1E},
    {"down", SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, 0x3D1F},
    {"a", SDL_SCANCODE_A, SDLK_a, KMOD_NONE, 0x1D61},
    {"shift t", SDL_SCANCODE_T, SDLK_t, KMOD_LSHIFT, 0x1454},
    {"caps lock m", SDL_SCANCODE_M, SDLK_m, KMOD_CAPS, 0x2F4D},
    {"caps lock and shift m", SDL_SCANCODE_M, SDLK_m, KMOD_CAPS | KMOD_RSHIFT, 0x2F6D},
    {"q", SDL_SCANCODE_Q, SDLK_q, KMOD_NONE, 0x1071},
    {"p", SDL_SCANCODE_P, SDLK_p, KMOD_NONE, 0x1970},
    {"z on an AZERTY w key", SDL_SCANCODE_W, SDLK_z, KMOD_NONE, 0x297A},
    {"1", SDL_SCANCODE_1, SDLK_1, KMOD_NONE, 0x0131},
    {"0", SDL_SCANCODE_0, SDLK_0, KMOD_NONE, 0x0A30},
    {"shift 2 is still 2", SDL_SCANCODE_2, SDLK_2, KMOD_LSHIFT, 0x0232},
    {"keypad 7", SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM, 0x0737},
    {"keypad 0", SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM, 0x0A30},
    {"Escape has no part", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 0},
    {"F1 has no part", SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, 0},
    {"Left Shift alone", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_NONE, 0},
};

class KeyMapTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyMapTest, GivesTheKeyWord) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(key_word(c.scancode, c.keycode, c.mod), c.word) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyMapTest, ::testing::ValuesIn(kCases));

TEST(KeyMapInterrupt, OnlyCtrlC) {
  EXPECT_TRUE(is_interrupt(SDLK_c, KMOD_LCTRL));
  EXPECT_TRUE(is_interrupt(SDLK_c, KMOD_RCTRL | KMOD_SHIFT));
  EXPECT_FALSE(is_interrupt(SDLK_c, KMOD_NONE));
  EXPECT_FALSE(is_interrupt(SDLK_d, KMOD_LCTRL));
}

}  // namespace
}  // namespace host
