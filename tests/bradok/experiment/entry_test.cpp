// The field editor on the test machine: what is stored, what the field shows, and
// the beeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bradok/display/console.hpp"
#include "machine_fixture.hpp"

namespace {

using pc98::Duration;
namespace keys = pc98::keys;

// The key code in the high byte is zero and only the character byte is set, so one two-byte
// character takes two of these keys in a row, lead byte first.
constexpr uint16_t byte_key(uint8_t b) { return keys::word(0x00, b); }  // a character from the input method

struct FieldCase {
  const char* what;
  std::vector<uint16_t> keys;  // Enter is added
  // Counted in bytes, not characters: five kana fill a field of 10 and the sixth is refused.
  int16_t max;
  int16_t digits_only;
  std::string stored;
  std::string shown;  // the row from the field's first column, UTF-8
  size_t beeps;
};

// The result of for_char is dereferenced unchecked, so s may hold only characters that have a key.
std::vector<uint16_t> ascii(const std::string& s) {
  std::vector<uint16_t> out;
  for (char c : s) out.push_back(*keys::for_char(c));
  return out;
}

std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<uint16_t> kA = {byte_key(0x82), byte_key(0xA0)};  // あ
const std::vector<uint16_t> kBs = {keys::kBackspace};
const std::vector<uint16_t> kDel = {keys::kDelete};

class FieldTest : public MachineTest, public testing::WithParamInterface<FieldCase> {};

// Runs edit_field once per case, with the keys queued beforehand, and compares the buffer, the
// screen row and the beeps.
TEST_P(FieldTest, TakesTheAnswer) {
  const FieldCase& c = GetParam();
  // Keys come 100 ms apart, longer than a 30 ms beep, so two refusals in a row count as two tones.
  pc98::Time t = testsupport::at_ms(100);
  for (uint16_t k : c.keys) {
    vm_.key_at(t, k);
    t = t + Duration::ms(100);
  }
  // A full field still waits for Enter, so it is queued in every case.
  vm_.key_at(t, keys::kReturn);
  char buffer[16];
  // With no zero bytes left in the buffer, even the empty answer passes only if edit_field writes
  // its own terminator.
  memset(buffer, 'x', sizeof buffer);
  bool cursor_during = false;
  // Latches whether the cursor was ever seen during the edit, which the state after the run cannot
  // tell.
  vm_.host.set_subject([&](pc98::Machine& m, pc98::Time, host::HeadlessHost&) {
    cursor_during = cursor_during || m.text().cursor_visible();
  });
  // The escape sequence hides the cursor first, so a cursor seen during the edit was turned on by
  // edit_field and also turned off by it.
  ASSERT_EQ(vm_.run([&] {
    con_printf("%s", "\x1b[>5h");
    edit_field(46, 12, c.max, buffer, c.digits_only);
  }), 0);
  EXPECT_EQ(std::string(buffer), c.stored);
  // Nothing but blanks stands before column 46, so the byte offset into the UTF-8 row equals the
  // column.
  EXPECT_EQ(vm_.row(12).substr(46), c.shown);
  EXPECT_EQ(vm_.tones().size(), c.beeps);
  for (const host::Tone& b : vm_.tones()) EXPECT_EQ(b.length, Duration::ms(30));
  EXPECT_TRUE(cursor_during);
  EXPECT_FALSE(vm_.machine.text().cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FieldTest,
    testing::Values(
        FieldCase{"empty", {}, 10, 0, "", "__________", 0},
        FieldCase{"a b BS c", ascii("ab") + kBs + ascii("c"), 10, 0, "ac", "ac________", 0},
        FieldCase{"eleventh", ascii("Yamadayamak"), 10, 0, "Yamadayama", "Yamadayama", 1},
        FieldCase{"BS empty", kBs, 10, 0, "", "__________", 1},
        FieldCase{"BS twice", ascii("a") + kBs + kBs, 10, 0, "", "__________", 1},
        FieldCase{"cursor keys", {keys::kLeft, keys::kRight, keys::kUp, keys::kDown, *keys::for_char('z')}, 10, 0,
                  "z", "z_________", 0},
        FieldCase{"any character", ascii("a.* ?"), 10, 0, "a.* ?", "a.* ?_____", 0},
        FieldCase{"letters in digits", ascii("x1y2"), 2, 1, "12", "12", 0},
        FieldCase{"only letters", ascii("ab"), 1, 1, "", "_", 0},
        FieldCase{"third digit", ascii("123"), 2, 1, "12", "12", 1},
        FieldCase{"any one digit", ascii("5"), 1, 1, "5", "5", 0},
        FieldCase{"kana in digits", kA + ascii("7"), 2, 1, "7", "7_", 0},
        // Two-byte characters are stored, shown and erased whole.
        FieldCase{"five kana", kA + kA + kA + kA + kA, 10, 0, "\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0",
                  "あああああ", 0},
        FieldCase{"sixth kana", kA + kA + kA + kA + kA + kA, 10, 0, "\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0",
                  "あああああ", 1},
        FieldCase{"kana at the tenth byte", ascii("abcdefghi") + kA, 10, 0, "abcdefghi", "abcdefghi_", 1},
        FieldCase{"kana then BS", ascii("a") + kA + kBs + ascii("b"), 10, 0, "ab", "ab________", 0},
        FieldCase{"kana BS BS", kA + ascii("c") + kBs + kBs, 10, 0, "", "__________", 0},
        FieldCase{"lead byte alone", {byte_key(0x82)}, 10, 0, "", "__________", 0},
        // DEL, which the live keyboard gives for a character it cannot type, is refused
        // with a beep in any field, full or not.
        FieldCase{"DEL in the name", ascii("ab") + kDel + ascii("c"), 10, 0, "abc", "abc_______", 1},
        FieldCase{"DEL twice", kDel + kDel + ascii("z"), 10, 0, "z", "z_________", 2},
        FieldCase{"DEL in a full field", ascii("Yamadayama") + kDel, 10, 0, "Yamadayama", "Yamadayama", 1},
        FieldCase{"DEL in digits", kDel + ascii("4"), 2, 1, "4", "4_", 1}),
    [](const testing::TestParamInfo<FieldCase>& p) {
      // Test names may hold only letters, digits and underscores, so "a b BS c" becomes a_b_BS_c.
      // The cast keeps isalnum defined for bytes above 7Fh.
      std::string name;
      for (const char* q = p.param.what; *q; q++) name += isalnum(static_cast<unsigned char>(*q)) ? *q : '_';
      return name;
    });

}  // namespace
