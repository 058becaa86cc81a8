// The field editor on arbitrary key streams. Input: the field's column, row,
// maximum length (0..12) and digits_only byte, then keys of three bytes each (key
// code, character code, milliseconds after the previous key plus 35: longer than a
// beep, so no key is lost to a full key buffer); an Enter follows the last. The
// answer buffer is a heap block of exactly max + 1 bytes.
// Checks: no more than max bytes are stored and the answer is terminated; a digits
// field holds digits only; no Shift-JIS character is split; the answer and the
// number of beeps are those of the editing rules, worked out here from the
// characters the DOS console delivers; and when the field lies on the screen short
// of its last column and only printable characters were typed, the screen shows
// the answer followed by underscores up to the field's length.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bradok/clock/clock.hpp"
#include "bradok/experiment/experiment.hpp"
#include "fuzz/support.hpp"
#include "host/headless/headless.hpp"
#include "pc98/keys.hpp"
#include "pc98/machine.hpp"

namespace {

bool lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool trail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

const fuzz::Check check{"field editor check failed"};

// The editing rules over the characters the console delivers: Enter ends; Backspace
// removes the last character (both bytes of a two-byte one) or beeps in an empty
// field; the cursor keys 1Ch-1Fh do nothing; DEL beeps in any field; a digits field
// ignores non-digits; a lead byte takes the next character as its trail, or is
// dropped when that is no trail byte (which is then taken on its own); a character
// that does not fit beeps.
struct Model {
  std::vector<std::string> chars;  // the answer, character by character
  int beeps = 0;

  size_t length() const {
    size_t n = 0;
    for (const std::string& c : chars) n += c.size();
    return n;
  }
  std::string answer() const {
    std::string s;
    for (const std::string& c : chars) s += c;
    return s;
  }

  void run(const std::vector<uint8_t>& in, size_t max, bool digits_only) {
    size_t i = 0;
    while (i < in.size()) {
      uint8_t ch = in[i++];
      if (ch == 0x0D) return;
      if (ch == 0x08) {
        if (chars.empty()) {
          ++beeps;
        } else {
          chars.pop_back();
        }
        continue;
      }
      if (ch >= 0x1C && ch <= 0x1F) continue;
      if (ch == 0x7F) {
        ++beeps;
        continue;
      }
      if (digits_only && !(ch >= '0' && ch <= '9')) continue;
      if (!digits_only && lead(ch)) {
        if (i >= in.size()) return;
        uint8_t t = in[i];
        if (!trail(t)) continue;  // t is read again as a character of its own
        ++i;
        if (length() + 2 > max) {
          ++beeps;
        } else {
          chars.push_back(std::string{static_cast<char>(ch), static_cast<char>(t)});
        }
        continue;
      }
      if (length() < max) {
        chars.push_back(std::string(1, static_cast<char>(ch)));
      } else {
        ++beeps;
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int16_t column = data[0] % 86, row = data[1] % 28, max = data[2] % 13;
  const int16_t digits_only = data[3] % 3;  // 2 is "not 1": any character
  host::HeadlessHost host;
  pc98::MachineConfig config;
  config.start = pc98::CivilTime{1990, 4, 1, 9, 0, 0, 0};
  pc98::Machine m(host, config);

  std::vector<uint8_t> delivered;  // the characters DOS function 08h hands over
  pc98::Duration at = pc98::Duration::ms(1);
  for (size_t i = 4; i + 2 < size; i += 3) {
    at = at + pc98::Duration::ms(35 + data[i + 2]);
    // No key gives the character FFh: echoed through DOS function 06h it would be
    // taken as the request for direct console input.
    uint8_t ch = data[i + 1] == 0xFF ? 0xFE : data[i + 1];
    host.press(pc98::keys::word(data[i], ch), pc98::Time() + at);
    if (ch != 0) delivered.push_back(ch);
  }
  host.press(pc98::keys::kReturn, pc98::Time() + at + pc98::Duration::ms(5));
  delivered.push_back(0x0D);

  auto buffer = std::make_unique<char[]>(static_cast<size_t>(max) + 1);
  clock_reset();
  int status = m.run([&] {
    edit_field(column, row, max, buffer.get(), digits_only);
    return 0;
  });
  check(status == 0, "the field ends with its Enter");

  const std::string got(buffer.get());
  check(got.size() <= static_cast<size_t>(max), "no more than max bytes");
  if (digits_only == 1) {
    for (char ch : got) check(ch >= '0' && ch <= '9', "digits only");
  }
  for (size_t i = 0; i < got.size(); ++i) {
    if (lead(static_cast<uint8_t>(got[i]))) {
      check(i + 1 < got.size() && trail(static_cast<uint8_t>(got[i + 1])), "no split Shift-JIS character");
      ++i;
    }
  }
  Model model;
  model.run(delivered, static_cast<size_t>(max), digits_only == 1);
  check(got == model.answer(), "the answer the rules give");
  check(host.tones_until(m.now()).size() == static_cast<size_t>(model.beeps), "one beep for each refusal");

  bool printable = true;
  for (uint8_t ch : delivered) {
    if ((ch < 0x20 && ch != 0x08 && ch != 0x0D && !(ch >= 0x1C && ch <= 0x1F)) || ch == 0x7F) printable = false;
  }
  const pc98::TextScreen& text = m.text();
  // A field that reaches the last column wraps the cursor (and on the last row
  // scrolls the screen), as the console does with any text.
  if (printable && row < text.text_rows() && column + max < pc98::TextScreen::kColumns) {
    int c = column;
    for (const std::string& ch : model.chars) {
      const pc98::TextCell& cell = text.cell(row, c);
      if (ch.size() == 2) {
        check(cell.part == pc98::TextCell::kLeftHalf &&
                  cell.code == (static_cast<uint8_t>(ch[0]) << 8 | static_cast<uint8_t>(ch[1])),
              "a two-byte character shown");
        c += 2;
      } else {
        check(cell.part == pc98::TextCell::kSingle && cell.code == static_cast<uint8_t>(ch[0]), "a character shown");
        c += 1;
      }
    }
    for (; c < column + max; ++c) check(text.cell(row, c).code == '_', "the rest of the field underscored");
  }
  return 0;
}
