/*
 * Interprets a byte stream and applies it to a TextScreen. write() is a state machine that carries
 * an unfinished two-byte character or escape sequence over to the next call; complete characters
 * go to put(), complete ESC[ sequences to csi(), which hands on to the colour and clearing
 * methods. attr_ persists between characters and is stamped on those put() writes. The cursor
 * itself belongs to the screen, which also limits its range.
 */
#include "pc98/text_console.hpp"

#include <algorithm>

#include "pc98/sjis.hpp"

namespace pc98 {

void Console::write(uint8_t b) {
  switch (state_) {
    case State::kTrail:
      state_ = State::kText;
      if (sjis_trail(b)) {
        put(static_cast<uint16_t>(lead_ << 8 | b), true);
        return;
      }
      break;  // a lead byte without its trail is dropped; b is taken on its own
    case State::kEscape:
      if (b == '[') {
        state_ = State::kCsi;
        nparams_ = 0;
        param_seen_ = false;
        marker_ = 0;
        intermediate_ = false;
        std::fill(std::begin(params_), std::end(params_), 0);
      } else if (b < 0x20 || b > 0x2F) {
        state_ = State::kText;  // ESC and one final byte: consumed
      }
      return;  // intermediates (ESC ( B, ESC ) 3) keep the sequence going
    case State::kCsi:
      if (b >= '0' && b <= '9') {
        // Values stop at 9999 and parameters past the sixteenth are dropped, so a long sequence
        // overflows neither the number nor the array.
        if (nparams_ < kMaxParams) {
          params_[nparams_] = static_cast<uint16_t>(std::min(params_[nparams_] * 10 + (b - '0'), 9999));
        }
        param_seen_ = true;
        return;
      }
      if (b == ';') {
        if (nparams_ < kMaxParams) ++nparams_;
        param_seen_ = true;
        return;
      }
      if (b >= 0x3C && b <= 0x3F) {
        marker_ = b;
        return;
      }
      if (b >= 0x20 && b <= 0x2F) {
        intermediate_ = true;
        return;
      }
      state_ = State::kText;
      if (b >= 0x40 && b <= 0x7E) {
        // The last parameter has no semicolon after it and is counted here: 5;10H ends with
        // nparams_ at 2, while a plain H leaves it 0 and gets the defaults.
        if (param_seen_ && nparams_ < kMaxParams) ++nparams_;
        csi(b);
        return;
      }
      break;  // a control byte cuts the sequence short and is taken as it is
    case State::kText:
      break;
  }
  switch (b) {
    case 0x1B: state_ = State::kEscape; return;
    case '\r': s_.set_cursor(0, s_.cursor_row()); return;
    case '\n': newline(); return;
    // At column 0 the screen clamps the -1, so a backspace does not climb to the row above.
    case '\b': s_.set_cursor(s_.cursor_column() - 1, s_.cursor_row()); return;
    // Column 3 goes to 8 and column 8 to 16; from 72 on the tab stops at 79 instead of wrapping.
    case '\t': s_.set_cursor(std::min((s_.cursor_column() / 8 + 1) * 8, TextScreen::kColumns - 1), s_.cursor_row()); return;
    default: break;
  }
  if (b < 0x20 || b == 0x7F) return;
  if (sjis_lead(b)) {
    lead_ = b;
    state_ = State::kTrail;
    return;
  }
  put(b, false);
}

// Writing over one half of a two-cell character blanks its other half.
void Console::unlink_halves(int row, int col) {
  const TextCell& c = s_.cell(row, col);
  if (c.part == TextCell::kLeftHalf && col + 1 < TextScreen::kColumns) {
    s_.set_cell(row, col + 1, TextCell{});
  } else if (c.part == TextCell::kRightHalf && col > 0) {
    s_.set_cell(row, col - 1, TextCell{});
  }
}

void Console::put(uint16_t code, bool wide) {
  // The two halves must share a row, so a wide character at column 79 leaves that cell as it is
  // and starts on the next line.
  if (wide && s_.cursor_column() == TextScreen::kColumns - 1) {  // no room: next line
    s_.set_cursor(0, s_.cursor_row());
    newline();
  }
  int row = s_.cursor_row(), col = s_.cursor_column();
  unlink_halves(row, col);
  if (wide) {
    // The second cell may hold the left half of a character that reaches into col + 2; its right
    // half would be left behind.
    unlink_halves(row, col + 1);
    s_.set_cell(row, col, TextCell{code, attr_, TextCell::kLeftHalf});
    s_.set_cell(row, col + 1, TextCell{code, attr_, TextCell::kRightHalf});
    col += 2;
  } else {
    s_.set_cell(row, col, TextCell{code, attr_, TextCell::kSingle});
    col += 1;
  }
  // The wrap is immediate: filling column 79 of the last text row scrolls the screen at once.
  if (col >= TextScreen::kColumns) {
    s_.set_cursor(0, row);
    newline();
  } else {
    s_.set_cursor(col, row);
  }
}

void Console::newline() {
  // On the last text row the contents move up and the cursor stays where it is.
  if (s_.cursor_row() + 1 >= s_.text_rows()) {
    s_.scroll_up();
  } else {
    s_.set_cursor(s_.cursor_column(), s_.cursor_row() + 1);
  }
}

void Console::csi(uint8_t f) {
  int p0 = nparams_ > 0 ? params_[0] : 0;
  if (intermediate_) return;
  if (marker_ == '>') {
    if (f != 'h' && f != 'l') return;
    bool set = f == 'h';
    for (int i = 0; i < nparams_; ++i) {
      if (params_[i] == 1) s_.set_function_keys_shown(!set);
      if (params_[i] == 5) s_.set_cursor_visible(!set);
    }
    return;
  }
  if (marker_ != 0) return;
  switch (f) {
    case 'H':
    case 'f': {
      // A missing or zero coordinate means 1, and set_cursor() clamps large ones: ESC[99;99H lands
      // in the last column of the last text row.
      int row = nparams_ > 0 && params_[0] > 0 ? params_[0] : 1;
      int col = nparams_ > 1 && params_[1] > 0 ? params_[1] : 1;
      s_.set_cursor(col - 1, row - 1);
      break;
    }
    // The cursor is homed here and not in clear_display(), because clear_screen() shares that
    // method and must leave the cursor alone.
    case 'J': clear_display(p0); if (p0 == 2) s_.set_cursor(0, 0); break;
    case 'K': clear_line(p0); break;
    case 'm': sgr(); break;
    default: break;
  }
}

void Console::sgr() {
  // Colour numbers of the attribute (G R B) for SGR 30-37 and NEC 17-23.
  static constexpr uint8_t kAnsi[8] = {0, 2, 4, 6, 1, 3, 5, 7};
  // Indexed by p - 16, so 17 takes entry 1, which is 2: red, 0x40 in the attribute. Entry 0 is not
  // reached, as 16 is handled together with 8.
  static constexpr uint8_t kNec[8] = {0, 2, 1, 3, 4, 6, 5, 7};
  // A sequence without parameters runs the loop once with 0, so ESC[m resets the attribute.
  int n = nparams_ == 0 ? 1 : nparams_;
  for (int i = 0; i < n; ++i) {
    int p = nparams_ == 0 ? 0 : params_[i];
    if (p == 0) {
      attr_ = attr::kNormal;
    } else if (p == 4) {
      attr_ |= attr::kUnderline;
    } else if (p == 5) {
      attr_ |= attr::kBlink;
    } else if (p == 7) {
      attr_ |= attr::kReverse;
    } else if (p == 8 || p == 16) {
      attr_ &= static_cast<uint8_t>(~attr::kVisible);
    } else if (p >= 17 && p <= 23) {
      attr_ = static_cast<uint8_t>((attr_ & ~attr::kColourMask) | attr::colour(kNec[p - 16]) | attr::kVisible);
    } else if (p >= 30 && p <= 37) {
      // The visible bit is left as it was: after 8, text stays secret until a 0 or one of 17-23.
      attr_ = static_cast<uint8_t>((attr_ & ~attr::kColourMask) | attr::colour(kAnsi[p - 30]));
    } else if (p >= 40 && p <= 47) {
      attr_ = static_cast<uint8_t>((attr_ & ~attr::kColourMask) | attr::colour(kAnsi[p - 40]) | attr::kReverse);
    }
  }
}

void Console::clear_line(int how) {
  int row = s_.cursor_row(), col = s_.cursor_column();
  // Both partial clears include the cursor's own cell.
  if (how == 0) s_.clear_span(row, col, TextScreen::kColumns - 1);
  if (how == 1) s_.clear_span(row, 0, col);
  if (how == 2) s_.clear_span(row, 0, TextScreen::kColumns - 1);
}

void Console::clear_display(int how) {
  int row = s_.cursor_row(), last = s_.text_rows() - 1;
  if (how == 0) {
    clear_line(0);
    // On the last text row this range is empty, as is the one for how 1 on row 0; clear_rows()
    // then does nothing.
    s_.clear_rows(row + 1, last);
  } else if (how == 1) {
    s_.clear_rows(0, row - 1);
    clear_line(1);
  } else if (how == 2) {
    s_.clear_rows(0, last);
  }
}

void Console::clear_screen(int how) { clear_display(how); }

// Runs the bytes through a screen of its own and reads back row 0 alone, so text that wraps onto
// row 1 is not returned.
std::string shown_text(std::string_view bytes) {
  TextScreen screen;
  screen.set_function_keys_shown(false);
  Console console(screen);
  for (char c : bytes) console.write(static_cast<uint8_t>(c));
  return screen.row_utf8(0);
}

}  // namespace pc98
