#include "results/results.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct TrialLine {
  char left, right;
  int16_t correct;
  uint16_t time_ms;
  char hand;
  const char* line;
};

const TrialLine kTrialLines[] = {
    {'3', '7', 1, 512, 'R', "3710512R\n"},
    {'9', '2', 0, 45, 'L', "9200045L\n"},
    {'1', '9', 0, 3400, ' ', "1903400 \n"},  // neither answer key
    {'5', '4', 1, 0, 'L', "5410000L\n"},
    {'8', '6', 0, 9999, 'R', "8609999R\n"},
    {'8', '6', 0, 10000, 'R', "8609999R\n"},  // beyond the field: its largest
    {'8', '6', 0, 65535, 'R', "8609999R\n"},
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
    EXPECT_EQ(t.row, c.left - '0');
    EXPECT_EQ(t.column, c.right - '0');
    EXPECT_EQ(t.flag, c.correct);
    EXPECT_EQ(t.time_ms, c.time_ms > 9999 ? 9999 : c.time_ms);
    EXPECT_EQ(t.hand, c.hand);
  }
}

struct ParseCase {
  const char* line;  // without its line end
  bool is_trial;
  int16_t flag, time_ms;
};

const ParseCase kParseCases[] = {
    {"2810452R", true, 1, 452},
    {"2850452R", true, 5, 452},   // a flag other than 1 is read; it means an error
    {"2810452R9", true, 1, 452},  // what follows column 7 is not looked at
    {"2810452", false, 0, 0},     // short of the hand column
    {"", false, 0, 0},
    {"0810452R", false, 0, 0},  // digit 0 is no stimulus
    {"2010452R", false, 0, 0},
    {"x810452R", false, 0, 0},
    {"28x0452R", false, 0, 0},
    {"281 452R", false, 0, 0},
    {"28104a2R", false, 0, 0},
    {"\x91\xe5,Tue Mar 08 14:05:09 1988,Yamada,21,1", false, 0, 0},
};

TEST(ResultsTest, ParseTellsTrialLinesFromOthers) {
  for (const ParseCase& c : kParseCases) {
    results::trial t{};
    EXPECT_EQ(results::parse_trial(c.line, strlen(c.line), &t), c.is_trial) << c.line;
    if (!c.is_trial) continue;
    EXPECT_EQ(t.flag, c.flag) << c.line;
    EXPECT_EQ(t.time_ms, c.time_ms) << c.line;
  }
}

TEST(ResultsTest, FormatHeaderJoinsFiveFields) {
  char out[80];
  const char* date = "Tue Mar 08 14:05:09 1988";
  EXPECT_EQ(results::format_header(out, sizeof out, results::kTaskLarger, date, "Yamada", "21",
                                   "1"),
            40u);  // 39 and the LF
  EXPECT_STREQ(out, "\x91\xe5,Tue Mar 08 14:05:09 1988,Yamada,21,1\n");
  EXPECT_EQ(results::format_header(out, sizeof out, results::kTaskSmaller, date, "", "", ""),
            31u);
  EXPECT_STREQ(out, "\x8f\xac,Tue Mar 08 14:05:09 1988,,,\n");
}

TEST(ResultsTest, FormatHeaderRefusesWhatDoesNotFit) {
  // The longest header: 43 bytes, its LF and the NUL need 45.
  const char* date = "Tue Mar 08 14:05:09 1988";
  char out[45];
  EXPECT_EQ(results::format_header(out, 45, results::kTaskLarger, date, "ABCDEFGHIJ", "99", "2"),
            44u);
  EXPECT_EQ(strlen(out), results::kHeaderMax + 1);
  EXPECT_EQ(results::format_header(out, 44, results::kTaskLarger, date, "ABCDEFGHIJ", "99", "2"),
            0u);
  EXPECT_STREQ(out, "");
}

}  // namespace
