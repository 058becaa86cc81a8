// The results file name from the answers, and the names that may stand as one.
#include <gtest/gtest.h>

#include <string>

#include "bradok/experiment/experiment.hpp"

namespace {

// Whole characters of the name are taken while they fit in three bytes. After "ab" a two-byte
// character would need a fourth, so run 1 gives ab1.exp.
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
    char out[16];
    // The return value is the length without the terminating zero, 8 for Yam2.exp.
    int16_t n = form_results_name(c.name, c.run, out, sizeof out);
    EXPECT_STREQ(out, c.file) << c.name;
    EXPECT_EQ(n, static_cast<int16_t>(std::string(c.file).size()));
  }
}

// Separators, control characters, the empty name and the dot names are turned down; blank, * and ?
// pass here, though name_fits_file_name refuses them.
TEST(ResultsNameTest, PlainNamesOnly) {
  const struct { const char* name; int16_t plain; } cases[] = {
      {"Yam2.exp", 1}, {".exp", 1}, {"a.b2.exp", 1}, {"\x82\xa0.exp", 1}, {"* ?.exp", 1},
      {"", 0}, {".", 0}, {"..", 0}, {"a/b.exp", 0}, {"a\\b.exp", 0}, {"a\tb.exp", 0},
      {"\x1b[m.exp", 0}, {"a\x7f.exp", 0}};
  for (const auto& c : cases) EXPECT_EQ(plain_file_name(c.name), c.plain) << c.name;
}

}  // namespace
