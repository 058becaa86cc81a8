// The DOS console on the text screen: the bytes of DOS character output, with the
// PC-9801 escape sequences acted on:
//   ESC[>1h / ESC[>1l   function-key row hidden / shown     ESC[>5h / ESC[>5l  cursor hidden / shown
//   ESC[J ESC[1J ESC[2J clear to the end / from the start / all (2J homes the cursor)
//   ESC[row;colH (or f) cursor to a 1-based place           ESC[K ESC[1K ESC[2K  clear in the line
//   ESC[...m            0 normal, 4 underline, 5 blink, 7 reverse, 8 secret,
//                       30-37 black red green yellow blue magenta cyan white,
//                       40-47 reverse in those colours, NEC 16 secret and 17-23 red blue
//                       magenta green yellow cyan white (these also make text visible)
// CR, LF (down one row, column kept), BS (left one, nothing erased), TAB (next
// multiple of 8). Shift-JIS characters take two cells. Lines wrap at column 80 and
// the screen scrolls at the last text row. Any other sequence or control byte is
// consumed and shows nothing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pc98/text_screen.hpp"

namespace pc98 {

class Console {
 public:
  explicit Console(TextScreen& screen) : s_(screen) {}

  void write(uint8_t byte);
  uint8_t attribute() const { return attr_; }

  // INT DCh, CL = 10h: AH = 0Ah with DL 0 (to the end), 1 (from the start), 2 (all).
  // The cursor stays where it is.
  void clear_screen(int how);

 private:
  enum class State : uint8_t { kText, kTrail, kEscape, kCsi };
  void put(uint16_t code, bool wide);
  void newline();
  void csi(uint8_t final_byte);
  void sgr();
  void clear_line(int how);
  void clear_display(int how);
  void unlink_halves(int row, int col);

  TextScreen& s_;
  uint8_t attr_ = attr::kNormal;
  State state_ = State::kText;
  uint8_t lead_ = 0;
  static constexpr int kMaxParams = 16;
  uint16_t params_[kMaxParams] = {};
  int nparams_ = 0;
  bool param_seen_ = false;
  uint8_t marker_ = 0;        // '<', '=', '>' or '?' after ESC[
  bool intermediate_ = false; // a byte 20h-2Fh in the sequence
};

// What a person reads of `bytes` printed at the start of an empty row by the console
// (escape sequences act and show nothing; Shift-JIS as UTF-8; trailing blanks cut):
// how a text the program prints is looked for on the screen.
std::string shown_text(std::string_view bytes);

}  // namespace pc98
