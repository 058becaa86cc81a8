#include "pc98/text_screen.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "pc98/sjis.hpp"

namespace pc98 {

TextScreen::TextScreen() { draw_function_keys(); }

std::string TextScreen::row_utf8(int row) const {
  std::string out;
  out.reserve(kColumns * 3);
  size_t keep = 0;
  for (int col = 0; col < kColumns; ++col) {
    const TextCell& c = cells_[row][col];
    if (c.part == TextCell::kRightHalf) continue;
    char32_t u = U' ';
    // Printable ASCII maps to itself, as sjis_to_unicode() has it, without the call.
    if (c.attr & attr::kVisible) u = c.code >= 0x20 && c.code <= 0x7E ? c.code : sjis_to_unicode(c.code);
    if (u == 0) u = U' ';
    append_utf8(out, u);
    if (u != U' ') keep = out.size();
  }
  out.resize(keep);
  return out;
}

std::string TextScreen::utf8() const {
  std::string out;
  for (int row = 0; row < kRows; ++row) {
    out += row_utf8(row);
    out += '\n';
  }
  return out;
}

bool TextScreen::shows(const std::string& utf8_text) const {
  for (int row = 0; row < kRows; ++row) {
    if (row_utf8(row).find(utf8_text) != std::string::npos) return true;
  }
  return false;
}

void TextScreen::set_cell(int row, int column, const TextCell& c) {
  TextCell& dst = cells_[row][column];
  if (dst == c) return;
  dst = c;
  ++serial_;
}

void TextScreen::clear_span(int row, int first_col, int last_col) {
  const int first = std::max(first_col, 0), last = std::min(last_col, kColumns - 1);
  if (first > last) return;
  // A cell has no padding: equal cells are equal bytes, and a blank row is compared
  // as memory.
  static_assert(std::has_unique_object_representations_v<TextCell>);
  static const std::array<TextCell, kColumns> blank_row{};
  TextCell* begin = &cells_[row][first];
  const size_t n = static_cast<size_t>(last - first + 1);
  if (std::memcmp(begin, blank_row.data(), n * sizeof(TextCell)) == 0) return;
  std::copy_n(blank_row.begin(), n, begin);
  ++serial_;
}

void TextScreen::clear_rows(int first, int last) {
  for (int row = std::max(first, 0); row <= std::min(last, kRows - 1); ++row) clear_span(row, 0, kColumns - 1);
}

void TextScreen::scroll_up() {
  int rows = text_rows();
  // Row by row: with all 25 rows in use there is no row `rows` to point into.
  for (int r = 1; r < rows; ++r) std::copy(std::begin(cells_[r]), std::end(cells_[r]), cells_[r - 1]);
  // Only text rows move, so a shown function-key row stays in place.
  std::fill(std::begin(cells_[rows - 1]), std::end(cells_[rows - 1]), TextCell{});
  ++serial_;
}

void TextScreen::set_cursor(int column, int row) {
  column = std::clamp(column, 0, kColumns - 1);
  row = std::clamp(row, 0, text_rows() - 1);
  if (column == cursor_column_ && row == cursor_row_) return;
  cursor_column_ = column;
  cursor_row_ = row;
  // Moving a hidden cursor changes nothing on the screen.
  if (cursor_visible_) ++serial_;
}

void TextScreen::set_cursor_visible(bool on) {
  if (on == cursor_visible_) return;
  cursor_visible_ = on;
  ++serial_;
}

void TextScreen::set_function_keys_shown(bool on) {
  if (on == function_keys_shown_) return;
  // Set before the cursor is moved, because set_cursor() clamps to text_rows(), which depends on
  // this flag.
  function_keys_shown_ = on;
  if (on) {
    draw_function_keys();
    if (cursor_row_ > kRows - 2) set_cursor(cursor_column_, kRows - 2);
  } else {
    clear_rows(kRows - 1, kRows - 1);
  }
  ++serial_;
}

// Ten blank key fields in reverse, in two groups of five (the labels are the DOS
// console's; ours are blank).
void TextScreen::draw_function_keys() {
  clear_rows(kRows - 1, kRows - 1);
  for (int i = 0; i < 10; ++i) {
    // Fields are six cells wide with a one-cell gap; the extra 4 parts the groups, so field 4
    // starts at column 29 and field 5 at 40.
    int col = 1 + i * 7 + (i >= 5 ? 4 : 0);
    for (int k = 0; k < 6; ++k) {
      set_cell(kRows - 1, col + k, TextCell{0x20, attr::kNormal | attr::kReverse, TextCell::kSingle});
    }
  }
}

}  // namespace pc98
