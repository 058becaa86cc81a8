// The machine's console on arbitrary bytes: text, escape sequences, Shift-JIS, and
// the INT DCh services with any registers (cursor moves off the screen, clears of
// any kind). Input: one flag byte (bit 0: compose the frame at the end, bit 1: read
// the screen back as text), then the stream. A 00h byte (which the console shows as
// nothing) introduces an INT DCh call: the next three bytes are AH, DL and DH, and
// CL is 10h unless bit 7 of AH is set (then CL is the low bits of AH).
// Checks: after every step the cursor stays on the text rows; at the end, while the
// function-key row is shown it is untouched by text, and no half of a two-cell
// character stands outside the row.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bradok/display/console.hpp"
#include "fuzz/support.hpp"
#include "host/headless/headless.hpp"
#include "pc98/machine.hpp"

namespace {

const fuzz::Check check{"console invariant broken"};

void check_cursor(const pc98::TextScreen& s) {
  check(s.cursor_column() >= 0 && s.cursor_column() < pc98::TextScreen::kColumns, "cursor column");
  check(s.cursor_row() >= 0 && s.cursor_row() < s.text_rows(), "cursor row");
}

void check_screen(const pc98::TextScreen& s, const pc98::TextScreen& fresh) {
  if (s.function_keys_shown()) {
    for (int c = 0; c < pc98::TextScreen::kColumns; ++c) {
      check(s.cell(24, c) == fresh.cell(24, c), "function-key row kept");
    }
  }
  for (int r = 0; r < pc98::TextScreen::kRows; ++r) {
    for (int c = 0; c < pc98::TextScreen::kColumns; ++c) {
      const pc98::TextCell& cell = s.cell(r, c);
      if (cell.part == pc98::TextCell::kLeftHalf) {
        check(c + 1 < pc98::TextScreen::kColumns, "left half in the last column");
      }
      if (cell.part == pc98::TextCell::kRightHalf) check(c > 0, "right half in the first column");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const pc98::TextScreen fresh;
  const uint8_t flags = data[0];
  host::HeadlessHost host;
  pc98::MachineConfig config;
  config.start = pc98::CivilTime{1990, 4, 1, 9, 0, 0, 0};
  pc98::Machine m(host, config);
  m.run([&] {
    for (size_t i = 1; i < size; ++i) {
      if (data[i] != 0x00) {
        con_putc(static_cast<char>(data[i]));
      } else if (i + 3 < size) {
        REGS r{};
        uint8_t ah = data[i + 1];
        r.h.ah = ah & 0x7F;
        r.h.cl = (ah & 0x80) ? (ah & 0x1F) : 0x10;
        r.h.dl = data[i + 2];
        r.h.dh = data[i + 3];
        int86(0xDC, &r, &r);
        i += 3;
      }
      check_cursor(m.text());
    }
    return 0;
  });
  check_cursor(m.text());
  check_screen(m.text(), fresh);
  if (flags & 1) (void)m.frame();
  if (flags & 2) {
    std::string text = m.text().utf8();
    check(!text.empty() && text.back() == '\n', "text snapshot");
  }
  return 0;
}
