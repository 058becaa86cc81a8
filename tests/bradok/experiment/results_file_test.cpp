// The results file name from the answers, the names that may stand as one, and the
// date field of the header.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bradok/experiment/experiment.hpp"
#include "results/results.hpp"
#include "support/vm.hpp"

namespace {

TEST(ResultsNameTest, ThreeBytesOfTheNameAndTheRunNumber) {
  const struct { const char* name; const char* run; const char* file; } cases[] = {
      {"Yamada", "2", "Yam2.exp"},
      {"Li", "12", "Li12.exp"},
      {"Li", "", "Li.exp"},
      {"", "3", "3.exp"},
      {"", "", ".exp"},
      {"yAMada", "07", "yAM07.exp"},
      {"ab\x82\xa0", "1", "ab1.exp"},          // a two-byte character is not split
      {"\x82\xa0xy", "", "\x82\xa0x.exp"},
      {"a\x82\xa0z", "", "a\x82\xa0.exp"},
  };
  for (const auto& c : cases) {
    char out[kResultsNameSize];
    int16_t n = form_results_name(c.name, c.run, out, sizeof out);
    EXPECT_STREQ(out, c.file) << c.name;
    EXPECT_EQ(n, static_cast<int16_t>(std::string(c.file).size()));
  }
}

// The bytes of the name that begin the file name, character by character.
TEST(ResultsNameTest, NamesThatFitAFileName) {
  const struct { const char* name; int16_t fits; } cases[] = {
      {"Yamada", 1}, {"", 1}, {"Li", 1}, {"O'Brien", 1}, {"a-b_c", 1}, {"\x82\xa0", 1},
      {"Abc.d", 1}, {"Abc d", 1}, {"Abc*", 1},  // past the three bytes the file name takes
      // Two-byte characters whose second byte is 5Ch, the backslash's code.
      {"\x83\x5c", 1},        // ソ
      {"\x95\x5c", 1},        // 表
      {"\x8f\x5c\x94\x5c", 1},  // 十能: the second is not in the file name
      {"a\x94\x5c", 1},       // a能
      {"ab\x83", 1},           // a lone lead byte at the end is taken as one byte
      {"Li Wei", 0}, {" ab", 0}, {"a*", 0}, {"?", 0}, {"J.R", 0}, {".", 0}, {"..", 0},
      {"a/b", 0}, {"a\\b", 0}, {"a\tb", 0}, {"\x1b[m", 0}, {"a\x7f", 0},
      {"\x83\x5c\\", 0},      // ソ then a backslash of its own
  };
  for (const auto& c : cases) EXPECT_EQ(name_fits_file_name(c.name), c.fits) << c.name;
}

}  // namespace

// ---- The header's date field from the DOS date and time.

namespace {

TEST(DateTest, WeekdayMonthDayTimeYear) {
  const struct { pc98::CivilTime start; const char* date; } cases[] = {
      {{1988, 3, 8, 14, 5, 9, 0}, "Tue Mar 08 14:05:09 1988"},
      {{1990, 4, 1, 9, 0, 0, 0}, "Sun Apr 01 09:00:00 1990"},
      {{1999, 12, 31, 23, 59, 59, 99}, "Fri Dec 31 23:59:59 1999"},
      {{2024, 2, 29, 0, 0, 7, 0}, "Thu Feb 29 00:00:07 2024"},
      {{2026, 1, 17, 12, 30, 0, 0}, "Sat Jan 17 12:30:00 2026"},
  };
  for (const auto& c : cases) {
    pc98::MachineConfig config = testsupport::test_config();
    config.start = c.start;
    testsupport::Vm vm(config);
    char date[results::kDateLength + 1];
    memset(date, 'x', sizeof date);
    vm.run([&] { EXPECT_EQ(format_now_date(date), 24); });
    EXPECT_STREQ(date, c.date);
  }
}

}  // namespace
