// The text screen: 80 x 25 cells of character and attribute in front of the
// graphics. Attribute bits: b0 visible (0 = secret), b1 blink, b2 reverse,
// b3 underline, b4 vertical line, b5-b7 colour (b5 B, b6 R, b7 G: attr >> 5 is
// 0 black .. 7 white, as in the graphics palette). A Shift-JIS character takes two
// cells: the left one holds the code, the right one is marked as its second half.
// Row 24 holds the function-key row while it is shown.
// Sources: the attribute bits and the colour order are the text attribute's map in
// public hardware documentation; the function-key row is the DOS console's. The cells
// are our own record of what is shown, not the machine's text memory (which is not
// mapped): the Shift-JIS code and the halves' marks are our layout.
#pragma once
#include <cstdint>
#include <string>

namespace pc98 {

namespace attr {
constexpr uint8_t kVisible = 0x01;
constexpr uint8_t kBlink = 0x02;
constexpr uint8_t kReverse = 0x04;
constexpr uint8_t kUnderline = 0x08;
constexpr uint8_t kVerticalLine = 0x10;
constexpr uint8_t kColourMask = 0xE0;
constexpr uint8_t colour(int c) { return static_cast<uint8_t>(c << 5); }
constexpr int colour_of(uint8_t a) { return a >> 5; }
constexpr uint8_t kNormal = colour(7) | kVisible;  // white
}  // namespace attr

struct TextCell {
  enum Part : uint8_t { kSingle = 0, kLeftHalf = 1, kRightHalf = 2 };
  uint16_t code = 0x20;  // a byte, or the Shift-JIS code (lead << 8 | trail) of a left half
  uint8_t attr = attr::kNormal;
  Part part = kSingle;
  bool operator==(const TextCell&) const = default;
};

class TextScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  TextScreen();

  const TextCell& cell(int row, int column) const { return cells_[row][column]; }
  int cursor_column() const { return cursor_column_; }
  int cursor_row() const { return cursor_row_; }
  bool cursor_visible() const { return cursor_visible_; }
  bool function_keys_shown() const { return function_keys_shown_; }
  // Rows that text may use: 24 while the function-key row is shown, else 25.
  int text_rows() const { return function_keys_shown_ ? kRows - 1 : kRows; }
  // Changes whenever what the screen shows may have changed.
  uint64_t serial() const { return serial_; }

  // What a person reads on a row, as UTF-8, trailing blanks cut (secret cells and the
  // right halves of two-cell characters give nothing of their own).
  std::string row_utf8(int row) const;
  // The 25 rows, each followed by a LF.
  std::string utf8() const;
  // True when some row shows `utf8_text`.
  bool shows(const std::string& utf8_text) const;

  // Changes, for the console and the BIOS.
  void set_cell(int row, int column, const TextCell& c);
  void clear_rows(int first, int last);                 // inclusive, blank cells
  void clear_span(int row, int first_col, int last_col);  // inclusive
  void scroll_up();                                     // the text rows, by one
  void set_cursor(int column, int row);                 // clamped to the text rows
  void set_cursor_visible(bool on);
  void set_function_keys_shown(bool on);

 private:
  void draw_function_keys();
  TextCell cells_[kRows][kColumns];
  int cursor_column_ = 0;
  int cursor_row_ = 0;
  bool cursor_visible_ = true;
  bool function_keys_shown_ = true;
  uint64_t serial_ = 1;
};

}  // namespace pc98
