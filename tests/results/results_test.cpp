#include "results/results.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/scratch.hpp"

namespace {

struct TrialLine {
  char left, right;
  int16_t correct;
  uint16_t time_ms;
  char hand;
  const char* line;
  int32_t read_ms;  // the time a reader takes from the line
};

const TrialLine kTrialLines[] = {
    {'3', '7', 1, 512, 'R', "3710512R\n", 512},
    {'9', '2', 0, 45, 'L', "9200045L\n", 45},
    {'1', '9', 0, 3400, ' ', "1903400 \n", 3400},  // neither answer key
    {'5', '4', 1, 0, 'L', "5410000L\n", 0},
    {'8', '6', 0, 9999, 'R', "8609999R\n", 9999},
    {'8', '6', 0, 10000, 'R', "8609999R\n", 9999},  // beyond the field: its largest
    {'8', '6', 0, 65535, 'R', "8609999R\n", 9999},
};

TEST(ResultsTest, FormatTrialWritesTheFixedColumns) {
  for (const TrialLine& c : kTrialLines) {
    char out[10];
    EXPECT_EQ(results::format_trial(out, sizeof out, c.left, c.right, c.correct, c.time_ms,
                                    c.hand),
              9u);
    EXPECT_STREQ(out, c.line);
  }
}

TEST(ResultsTest, FormatTrialNeedsRoomForTheWholeLine) {
  char out[9];
  EXPECT_EQ(results::format_trial(out, sizeof out, '3', '7', 1, 512, 'R'), 0u);
  EXPECT_STREQ(out, "");
}

TEST(ResultsTest, ParseReadsWhatFormatWrote) {
  for (const TrialLine& c : kTrialLines) {
    results::trial t;
    ASSERT_TRUE(results::parse_trial(c.line, 8, &t)) << c.line;
    EXPECT_EQ(t.left, c.left - '0');
    EXPECT_EQ(t.right, c.right - '0');
    EXPECT_EQ(t.flag, c.correct);
    EXPECT_EQ(t.time_ms, c.read_ms);
    EXPECT_EQ(t.hand, c.hand);
  }
}

struct ParseCase {
  std::string line;  // without its line end
  bool is_trial;
  int16_t left, right, flag;
  int32_t time_ms;
};

// Only the two digit positions and the length are tested; every other field is taken
// from the character codes as they stand.
const ParseCase kParseCases[] = {
    {"2810452R", true, 2, 8, 1, 452},
    {"2850452R", true, 2, 8, 5, 452},   // a flag other than 1 is read; it means an error
    {"2810452R9", true, 2, 8, 1, 452},  // what follows column 7 is not looked at
    {"0210600R", true, 0, 2, 1, 600},   // 0 is a digit
    {"2010452R", true, 2, 0, 1, 452},
    {"0010452R", true, 0, 0, 1, 452},
    {"12x0512R", true, 1, 2, 'x' - '0', 512},
    {"1210 12R", true, 1, 2, 1, -1588},  // ((0 * 10 + (' ' - '0')) * 10 + 1) * 10 + 2
    {"121:512L", true, 1, 2, 1, 10512},  // ':' - '0' is 10
    {"28104a2R", true, 2, 8, 1, 892},
    {"121\xff\xff\xff\xffR", true, 1, 2, 1, 229977},  // the largest: a byte's code is 0..255
    {std::string("121\0\0\0\0R", 8), true, 1, 2, 1, -53328},  // the smallest
    {"12\x81" "0512R", true, 1, 2, 0x81 - '0', 512},
    {"2810452", false, 0, 0, 0, 0},  // short of the hand column
    {"", false, 0, 0, 0, 0},
    {"x810452R", false, 0, 0, 0, 0},
    {"2x10452R", false, 0, 0, 0, 0},
    {" 810452R", false, 0, 0, 0, 0},
    {"\x91\xe5,Tue Mar 08 14:05:09 1988,Yamada,21,1", false, 0, 0, 0, 0},
};

TEST(ResultsTest, ParseTellsTrialLinesFromOthers) {
  for (const ParseCase& c : kParseCases) {
    results::trial t{};
    EXPECT_EQ(results::parse_trial(c.line.data(), c.line.size(), &t), c.is_trial) << c.line;
    if (!c.is_trial) continue;
    EXPECT_EQ(t.left, c.left) << c.line;
    EXPECT_EQ(t.right, c.right) << c.line;
    EXPECT_EQ(t.flag, c.flag) << c.line;
    EXPECT_EQ(t.time_ms, c.time_ms) << c.line;
    EXPECT_EQ(t.hand, c.line[7]) << c.line;
  }
}

// Lines in pieces of the read limit (10 bytes with the line end): what follows the
// first piece of a longer line is skipped to its line end, however many pieces.
TEST(ResultsTest, ReadTrialLineSkipsTheRemainderOfAnOverLongLine) {
  testsupport::ScratchDir scratch;
  ASSERT_TRUE(scratch.ok());
  std::string path = (scratch.path() / "r.exp").string();
  testsupport::write_file(path,
                          "3710400R\r\n"
                          "3710400RX\r\n"                   // 9 bytes and the line end fit
                          "3710400RXY\r\n"                  // 10: the line end is the remainder
                          "3710400R  3710500R\r\n"          // a remainder like a trial line
                          "3710400Rxx3710500Rxx3710600R\r\n"  // three pieces
                          "\r\n"
                          "12345678901");                   // the last, without a line end
  const char* expected[] = {"3710400R", "3710400RX", "3710400RXY", "3710400R  ",
                            "3710400Rxx", "", "1234567890"};
  dos_file* f = dos_open_read(path.c_str());
  ASSERT_NE(f, nullptr);
  char line[results::kTrialLineCapacity];
  size_t n = 99;
  for (const char* e : expected) {
    ASSERT_TRUE(results::read_trial_line(f, line, &n)) << e;
    EXPECT_EQ(std::string(line, n), e);
  }
  EXPECT_FALSE(results::read_trial_line(f, line, &n));
  dos_close(f);
}

TEST(ResultsTest, FormatHeaderJoinsFiveFields) {
  char out[80];
  const char* date = "Tue Mar 08 14:05:09 1988";
  EXPECT_EQ(results::format_header(out, sizeof out, results::kTaskCharLarger, date, "Yamada", "21",
                                   "1"),
            40u);  // 39 and the LF
  EXPECT_STREQ(out, "\x91\xe5,Tue Mar 08 14:05:09 1988,Yamada,21,1\n");
  EXPECT_EQ(results::format_header(out, sizeof out, results::kTaskCharSmaller, date, "", "", ""),
            31u);
  EXPECT_STREQ(out, "\x8f\xac,Tue Mar 08 14:05:09 1988,,,\n");
}

TEST(ResultsTest, FormatHeaderRefusesWhatDoesNotFit) {
  // The longest header: 43 bytes, its LF and the NUL need 45.
  const char* date = "Tue Mar 08 14:05:09 1988";
  char out[45];
  EXPECT_EQ(results::format_header(out, 45, results::kTaskCharLarger, date, "ABCDEFGHIJ", "99", "2"),
            44u);
  EXPECT_EQ(strlen(out), results::kHeaderMax + 1);
  EXPECT_EQ(results::format_header(out, 44, results::kTaskCharLarger, date, "ABCDEFGHIJ", "99", "2"),
            0u);
  EXPECT_STREQ(out, "");
}

}  // namespace

namespace {

// The date field: what the writer makes of the DOS clock's values, and the reader
// takes back.
TEST(ResultsTest, DateFieldWrittenAndReadBack) {
  struct Case {
    results::header_date in;
    const char* text;
    results::header_date back;  // what parse_date gives for text
  };
  static const Case cases[] = {
      {{1988, 3, 8, 14, 5, 9, 2}, "Tue Mar 08 14:05:09 1988", {1988, 3, 8, 14, 5, 9, 2}},
      {{2016, 2, 29, 23, 59, 60, 1}, "Mon Feb 29 23:59:60 2016", {2016, 2, 29, 23, 59, 60, 1}},
      {{2026, 12, 31, 0, 0, 0, 4}, "Thu Dec 31 00:00:00 2026", {2026, 12, 31, 0, 0, 0, 4}},
      // Out of range: each field cut to its width, a month outside 1-12 as Jan.
      {{12345, 13, 131, 7, 8, 9, 9}, "Tue Jan 31 07:08:09 2345", {2345, 1, 31, 7, 8, 9, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char out[results::kDateLength + 1];
    ASSERT_EQ(results::format_date(out, sizeof out, &c.in), 24u);
    EXPECT_STREQ(out, c.text);
    results::header_date d{};
    ASSERT_TRUE(results::parse_date(out, 24, &d));
    EXPECT_EQ(std::memcmp(&d, &c.back, sizeof d), 0);
  }
  char small[24];
  EXPECT_EQ(results::format_date(small, sizeof small, &cases[0].in), 0u);
  EXPECT_STREQ(small, "");
}

TEST(ResultsTest, DateFieldRefusesAnotherLayout) {
  static const char* const bad[] = {
      "Tue Mar 08 14:05:09 198",   "Tue Mar 08 14:05:09 19888", "Tue Mar  8 14:05:09 1988",
      "Tue Mar 08 14.05:09 1988",  "Tue Mzr 08 14:05:09 1988",  "tue Mar 08 14:05:09 1988",
      "Tue Mar 32 14:05:09 1988",  "Tue Mar 08 24:05:09 1988",  "Tue Mar 08 14:60:09 1988",
      "Tue Mar 08 14:05:61 1988",  "Tue Mar 00 14:05:09 1988",  "Tue Mar 08 14:05:09 19x8",
  };
  for (const char* text : bad) {
    results::header_date d{};
    EXPECT_FALSE(results::parse_date(text, std::strlen(text), &d)) << text;
  }
}

}  // namespace
