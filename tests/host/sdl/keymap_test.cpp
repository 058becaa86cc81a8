/*
 * Checks the two ways a keyboard event becomes key words, and the test for the interrupt key.
 * key_word() maps a scancode and returns 0 for keys that give nothing by themselves, while
 * text_key_words() turns UTF-8 text into one word per character typed. Character keys go through
 * the text path alone, so a layout's own characters come out right and a key is not counted twice.
 */
#include "host/sdl/keymap.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

// A word has the key code in its high byte and the character in its low byte: Enter is 0x1C0D,
// code 0x1C with carriage return 0x0D. Keys without a character have a low byte of 0.
struct KeyCase {
  const char* what;
  int scancode;
  uint16_t word;
};

const KeyCase kCases[] = {
    {"Muhenkan", 139, 0x5100},
    {"Henkan", 138, 0x3500},
    {"Left Alt", SDL_SCANCODE_LALT, 0x5100},
    {"Right Alt", SDL_SCANCODE_RALT, 0x3500},
    {"Enter", SDL_SCANCODE_RETURN, 0x1C0D},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, 0x1C0D},
    {"Backspace", SDL_SCANCODE_BACKSPACE, 0x0E08},
    {"right", SDL_SCANCODE_RIGHT, 0x3C1C},
    {"left", SDL_SCANCODE_LEFT, 0x3B1D},
    {"up", SDL_SCANCODE_UP, 0x3A1E},
    {"down", SDL_SCANCODE_DOWN, 0x3D1F},
    // Character keys give their words through text input only, so a key is never
    // taken twice.
    {"a", SDL_SCANCODE_A, 0},
    {"7", SDL_SCANCODE_7, 0},
    {"Space", SDL_SCANCODE_SPACE, 0},
    {"keypad 7", SDL_SCANCODE_KP_7, 0},
    {"apostrophe", SDL_SCANCODE_APOSTROPHE, 0},
    {"Escape has no part", SDL_SCANCODE_ESCAPE, 0},
    {"F1 has no part", SDL_SCANCODE_F1, 0},
    {"Left Shift alone", SDL_SCANCODE_LSHIFT, 0},
};

class KeyMapTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyMapTest, GivesTheKeyWord) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(key_word(c.scancode), c.word) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyMapTest, ::testing::ValuesIn(kCases));

struct TextCase {
  const char* what;
  const char* text;
  std::vector<uint16_t> words;
};

// Multi-byte characters count once: the six bytes of two kanji give two words. The stray-byte
// literal is split in two because the letter a is a hex digit and would otherwise join the \x82
// escape.
const TextCase kTexts[] = {
    {"a letter", "a", {0x1D61}},
    {"a capital", "T", {0x1454}},
    {"a digit", "7", {0x0737}},
    {"Shift+7 on a US layout", "&", {0x0626}},
    {"Shift+7 on a German layout", "/", {0x322F}},
    {"a name with punctuation", "O'B-r.x_y",
     {0x184F, 0x0727, 0x2D42, 0x0B2D, 0x1372, 0x312E, 0x2A78, 0x335F, 0x1579}},
    {"space", " ", {0x3420}},
    {"yen key characters", "\\|", {0x0D5C, 0x0D7C}},
    {"at sign and backquote", "@`", {0x1A40, 0x1A60}},
    // The fields refuse DEL with a beep: one for each character beyond ASCII.
    {"an accented letter and a katakana", "\xc3\xa9x\xe3\x82\xbd", {0x397F, 0x2A78, 0x397F}},
    {"two kanji committed at once by an input method", "\xe8\xa1\xa8\xe7\xa4\xba", {0x397F, 0x397F}},
    {"a character of four bytes", "\xf0\x9f\x98\x80", {0x397F}},
    {"a stray continuation byte", "\x82" "a", {0x1D61}},
    {"control characters are left out", "\r\x08\x1b\x7f", {}},
    {"nothing", "", {}},
};

class TextMapTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextMapTest, GivesTheKeyWords) {
  const TextCase& c = GetParam();
  EXPECT_EQ(text_key_words(c.text), c.words) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Texts, TextMapTest, ::testing::ValuesIn(kTexts));

TEST(TextMapAll, EveryPrintableCharacterIsTypedAsItself) {
  // The loop ends at 0x7E, so the last increment gives 0x7F, which still fits a signed char.
  for (char ch = 0x20; ch <= 0x7E; ++ch) {
    const std::vector<uint16_t> words = text_key_words(std::string(1, ch).c_str());
    ASSERT_EQ(words.size(), 1u) << ch;
    EXPECT_EQ(words[0] & 0xFF, static_cast<uint8_t>(ch)) << ch;
    // A key code of the main keys or the space bar, never NFER or XFER's.
    EXPECT_LE(words[0] >> 8, 0x34) << ch;
    EXPECT_NE(words[0] >> 8, 0x35) << ch;
  }
}

// Either Ctrl key will do and Shift may be held as well, but the key must be c and a Ctrl must be
// down.
TEST(KeyMapInterrupt, OnlyCtrlC) {
  EXPECT_TRUE(is_interrupt(SDLK_c, KMOD_LCTRL));
  EXPECT_TRUE(is_interrupt(SDLK_c, KMOD_RCTRL | KMOD_SHIFT));
  EXPECT_FALSE(is_interrupt(SDLK_c, KMOD_NONE));
  EXPECT_FALSE(is_interrupt(SDLK_d, KMOD_LCTRL));
}

}  // namespace
}  // namespace host
