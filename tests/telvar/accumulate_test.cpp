#include "telvar/accumulate.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <type_traits>

#include "study.hpp"

namespace {

// The four places a trial of pair (r, c) goes to.
template <typename T>
bool at_four(const T table[10][10], int r, int c, std::type_identity_t<T> v) {
  return table[r][c] == v && table[r][0] == v && table[0][c] == v && table[0][0] == v;
}
// Every cell other than the four of (r, c) is zero.
template <typename T>
bool zero_elsewhere(const T table[10][10], int r, int c) {
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 10; ++j) {
      bool four = (i == r || i == 0) && (j == c || j == 0);
      if (!four && table[i][j] != 0) return false;
    }
  }
  return true;
}

class AccumulateTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_accumulators(); }
};

TEST_F(AccumulateTest, ACorrectTrialGoesToItsCellTheMarginsAndItsHand) {
  add_trial({2, 8, 1, 452, 'R'});
  EXPECT_TRUE(at_four(accum.n_all, 2, 8, 1));
  EXPECT_TRUE(at_four(accum.n_correct, 2, 8, 1));
  EXPECT_TRUE(at_four(accum.n_error, 2, 8, 0));
  EXPECT_TRUE(at_four(accum.rt_sum, 2, 8, 452.0));
  EXPECT_TRUE(at_four(accum.rt_sumsq, 2, 8, 204304.0));
  EXPECT_TRUE(zero_elsewhere(accum.n_all, 2, 8));
  EXPECT_TRUE(zero_elsewhere(accum.rt_sumsq, 2, 8));
  EXPECT_EQ(accum.hand_all[kRight], 1);
  EXPECT_EQ(accum.hand_correct[kRight], 1);
  EXPECT_EQ(accum.hand_rt_sum[kRight], 452.0);
  EXPECT_EQ(accum.hand_rt_sumsq[kRight], 204304.0);
  EXPECT_EQ(accum.hand_all[kLeft], 0);
  EXPECT_EQ(accum.hand_rt_sum[kLeft], 0.0);
}

struct OutcomeCase {
  int16_t flag, time_ms;
  bool correct;
};

TEST_F(AccumulateTest, CorrectOnlyWithFlagOneAndATimeFrom100To3000) {
  static const OutcomeCase cases[] = {
      {1, 100, true}, {1, 3000, true},  {1, 99, false}, {1, 3001, false}, {1, 0, false},
      {1, 9999, false}, {0, 500, false}, {2, 500, false}, {9, 500, false},
  };
  for (const OutcomeCase& c : cases) {
    clear_accumulators();
    add_trial({5, 3, c.flag, c.time_ms, 'L'});
    SCOPED_TRACE(testing::Message() << "flag " << c.flag << " time " << c.time_ms);
    EXPECT_TRUE(at_four(accum.n_all, 5, 3, 1));
    EXPECT_TRUE(at_four(accum.n_correct, 5, 3, c.correct ? 1 : 0));
    EXPECT_TRUE(at_four(accum.n_error, 5, 3, c.correct ? 0 : 1));
    double x = c.correct ? c.time_ms : 0.0;
    EXPECT_TRUE(at_four(accum.rt_sum, 5, 3, x));
    EXPECT_TRUE(at_four(accum.rt_sumsq, 5, 3, x * x));
    EXPECT_EQ(accum.hand_all[kLeft], 1);
    EXPECT_EQ(accum.hand_correct[kLeft], c.correct ? 1 : 0);
    EXPECT_EQ(accum.hand_rt_sum[kLeft], x);
  }
}

TEST_F(AccumulateTest, OnlyUpperCaseLIsTheLeftHand) {
  static const char hands[] = {'L', 'R', ' ', 'l', 'X'};
  for (char h : hands) add_trial({1, 2, 1, 400, h});
  EXPECT_EQ(accum.hand_all[kLeft], 1);
  EXPECT_EQ(accum.hand_all[kRight], 4);
  EXPECT_EQ(accum.hand_correct[kLeft], 1);
  EXPECT_EQ(accum.hand_correct[kRight], 4);
}

// Counts are 64-bit: a pool of more than 2^31 trial lines counts on. The four places
// of a cell and the hand start one short of 2^31.
TEST_F(AccumulateTest, CountsGoPast2To31) {
  const int64_t start = INT32_MAX;
  for (auto* table : {&accum.n_all, &accum.n_correct, &accum.n_error}) {
    for (auto [i, j] : {std::pair{2, 3}, {2, 0}, {0, 3}, {0, 0}}) (*table)[i][j] = start;
  }
  accum.hand_all[kLeft] = start;
  accum.hand_correct[kLeft] = start;
  add_trial({2, 3, 1, 500, 'L'});
  add_trial({2, 3, 0, 500, 'L'});
  EXPECT_TRUE(at_four(accum.n_all, 2, 3, start + 2));
  EXPECT_TRUE(at_four(accum.n_correct, 2, 3, start + 1));
  EXPECT_TRUE(at_four(accum.n_error, 2, 3, start + 1));
  EXPECT_EQ(accum.hand_all[kLeft], start + 2);
  EXPECT_EQ(accum.hand_correct[kLeft], int64_t{1} << 31);
}

class AccumulateFileTest : public StudyTest {
 protected:
  void SetUp() override {
    StudyTest::SetUp();
    clear_accumulators();
  }
  void read(const std::string& bytes) {
    put("r.exp", bytes);
    dos_file* f = dos_open_read("r.exp");
    ASSERT_NE(f, nullptr);
    accumulate_results(f);
    dos_close(f);
  }
};

TEST_F(AccumulateFileTest, LinesThatAreNoTrialLinesAreSkipped) {
  read(
      "\r\n"             // blank
      "3710\r\n"          // short
      "3710512\r\n"       // no hand column
      "H,Tue Mar 08\r\n"  // text
      "x710512R\r\n"      // first character not a digit
      "3 10512R\r\n"      // second character not a digit
      "3710512R\r\n"      // the one trial line
      "\x8f\xac\r\n");
  EXPECT_EQ(accum.n_all[0][0], 1);
  EXPECT_EQ(accum.n_correct[3][7], 1);
  EXPECT_EQ(accum.hand_all[kLeft] + accum.hand_all[kRight], 1);
}

// Lines that bradok never writes but that are trial lines all the same: their fields
// are taken from the character codes, and each counts.
struct OddLineCase {
  const char* line;
  int r, c;
  bool correct;
  char hand;
};

TEST_F(AccumulateFileTest, OddTrialLinesCountWithTheFieldsTheirCodesGive) {
  static const OddLineCase cases[] = {
      {"3750512R", 3, 7, false, kRight},  // flag 5
      {"12x0512R", 1, 2, false, kRight},  // flag 'x' - '0'
      {"1210 12R", 1, 2, false, kRight},  // time -1588
      {"121:512L", 1, 2, false, kLeft},   // time 10512
      {"121059:L", 1, 2, true, kLeft},    // time 0590 + 10 = 600
      {"1210600Rjunk", 1, 2, true, kRight},
  };
  for (const OddLineCase& k : cases) {
    SCOPED_TRACE(k.line);
    clear_accumulators();
    read(std::string("H\r\n") + k.line + "\r\n");
    EXPECT_TRUE(at_four(accum.n_all, k.r, k.c, 1));
    EXPECT_TRUE(at_four(accum.n_correct, k.r, k.c, k.correct ? 1 : 0));
    EXPECT_TRUE(at_four(accum.n_error, k.r, k.c, k.correct ? 0 : 1));
    EXPECT_TRUE(at_four(accum.rt_sum, k.r, k.c, k.correct ? 600.0 : 0.0));
    EXPECT_EQ(accum.hand_all[k.hand == kLeft ? kLeft : kRight], 1);
  }
}

// Digit 0 is no stimulus, but the line counts: the pair cell is itself a margin, so
// the trial lands on it twice ([0][2] is both the cell and the column margin).
TEST_F(AccumulateFileTest, ADigitZeroAddsToAMarginTwice) {
  read("H\r\n0210600R\r\n");
  EXPECT_EQ(accum.n_all[0][2], 2);
  EXPECT_EQ(accum.n_correct[0][2], 2);
  EXPECT_EQ(accum.n_all[0][0], 2);
  EXPECT_EQ(accum.rt_sum[0][2], 1200.0);
  EXPECT_EQ(accum.rt_sumsq[0][0], 720000.0);
  EXPECT_TRUE(zero_elsewhere(accum.n_all, 0, 2));
  EXPECT_EQ(accum.hand_all[kRight], 1);  // the hands count lines, once each
  EXPECT_EQ(accum.hand_rt_sum[kRight], 600.0);
  clear_accumulators();
  read("H\r\n0010600L\r\n");  // both digits 0: four times on the grand total
  EXPECT_EQ(accum.n_all[0][0], 4);
  EXPECT_EQ(accum.rt_sum[0][0], 2400.0);
  EXPECT_EQ(accum.hand_all[kLeft], 1);
}

TEST_F(AccumulateFileTest, AnOverLongLineIsReadInPiecesOfTenBytes) {
  // "3710400RXY" is taken (ten bytes); its remainder "Z3710500R" is skipped.
  // "2810452R2810600R": "2810452R28" is taken, the rest "10600R" is skipped.
  // "5110400R  5110500R": the remainder "5110500R" looks like a trial line, and it is
  // skipped too; so are all pieces after the first of a longer line.
  read("3710400RXYZ3710500R\r\n2810452R2810600R\r\n5110400R  5110500R\r\n"
       "6110400Rxx6110500Rxx6110600R\r\n");
  EXPECT_EQ(accum.n_all[0][0], 4);
  EXPECT_EQ(accum.rt_sum[3][7], 400.0);
  EXPECT_EQ(accum.rt_sum[2][8], 452.0);
  EXPECT_EQ(accum.rt_sum[5][1], 400.0);
  EXPECT_EQ(accum.rt_sum[6][1], 400.0);
}

TEST_F(AccumulateFileTest, CtrlZEndsTheTrials) {
  read("3710400R\r\n\x1a" "3710500R\r\n");
  EXPECT_EQ(accum.n_all[0][0], 1);
  EXPECT_EQ(accum.rt_sum[0][0], 400.0);
}

TEST_F(AccumulateFileTest, FilesPoolIntoTheSameAccumulators) {
  read("3710400R\r\n9200045L\r\n");
  read("3710600L\r\n");
  EXPECT_EQ(accum.n_all[3][7], 2);
  EXPECT_EQ(accum.n_error[9][2], 1);
  EXPECT_EQ(accum.rt_sum[3][7], 1000.0);
  EXPECT_EQ(accum.rt_sumsq[0][0], 520000.0);
  EXPECT_EQ(accum.hand_all[kLeft], 2);
  EXPECT_EQ(accum.hand_correct[kLeft], 1);
}

TEST_F(AccumulateFileTest, CountsAndSumsKeepTheirInvariants) {
  read("3710400R\r\n9200045L\r\n9213400R\r\n5110700L\r\n1510700l\r\n1513001R\r\n");
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 10; ++j) {
      EXPECT_EQ(accum.n_all[i][j], accum.n_correct[i][j] + accum.n_error[i][j]);
    }
  }
  EXPECT_EQ(accum.hand_all[kLeft] + accum.hand_all[kRight], accum.n_all[0][0]);
  EXPECT_EQ(accum.hand_correct[kLeft] + accum.hand_correct[kRight], accum.n_correct[0][0]);
  EXPECT_EQ(accum.hand_rt_sum[kLeft] + accum.hand_rt_sum[kRight], accum.rt_sum[0][0]);
  EXPECT_EQ(accum.n_all[0][0], 6);
  EXPECT_EQ(accum.n_correct[0][0], 3);
}

}  // namespace
