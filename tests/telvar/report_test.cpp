// Whole reports, byte for byte, for small studies worked out by hand.
#include <cstdint>
#include <string>
#include <utility>

#include "study.hpp"
#include "support/capture.hpp"
#include "telvar/accumulate.hpp"
#include "telvar/report.hpp"

namespace {

// The report of no trials, as the formats give it.
const char kEmptyReport[] =
    "\x1b\x0f"
    "\n"
    "               *** RESPONSE TIME (mean) ***\n"
    "L/R -----1 -----2 -----3 -----4 -----5 -----6 -----7 -----8 -----9 TOTAL\n"
    " 1                                                                    0.0\n"
    " 2                                                                    0.0\n"
    " 3                                                                    0.0\n"
    " 4                                                                    0.0\n"
    " 5                                                                    0.0\n"
    " 6                                                                    0.0\n"
    " 7                                                                    0.0\n"
    " 8                                                                    0.0\n"
    " 9                                                                    0.0\n"
    " T     0.0    0.0    0.0    0.0    0.0    0.0    0.0    0.0    0.0    0.0\n"
    "    LEFT HAND=   0.0  RIGHT HAND=   0.0\n"
    "    CORRECT=    0,  ERROR=    0\n"
    "\n"
    "\n"
    "                    *** RESPONSE TIME (STD.) ***\n"
    "L/R -----1 -----2 -----3 -----4 -----5 -----6 -----7 -----8 -----9  TOTAL\n"
    " 1                                                                    0.0\n"
    " 2                                                                    0.0\n"
    " 3                                                                    0.0\n"
    " 4                                                                    0.0\n"
    " 5                                                                    0.0\n"
    " 6                                                                    0.0\n"
    " 7                                                                    0.0\n"
    " 8                                                                    0.0\n"
    " 9                                                                    0.0\n"
    " T     0.0    0.0    0.0    0.0    0.0    0.0    0.0    0.0    0.0    0.0\n"
    "    LEFT HAND=   0.0 RIGHT HAND=   0.0\n"
    "\n"
    "\n"
    "      *** CORRECT RESPONSE (%) ***\n"
    "L/R --1 --2 --3 --4 --5 --6 --7 --8 --9 TOTAL\n"
    " 1                                        0\n"
    " 2                                        0\n"
    " 3                                        0\n"
    " 4                                        0\n"
    " 5                                        0\n"
    " 6                                        0\n"
    " 7                                        0\n"
    " 8                                        0\n"
    " 9                                        0\n"
    " T    0   0   0   0   0   0   0   0   0   0\n"
    "    LEFT HAND=  0.0  RIGHT HAND=  0.0\n";

class ReportTest : public StudyTest {};

// Pins the helpers that the later cases build on. A fresh expected_report must equal the literal
// text, and row() must reproduce literal lines, so a slip in either shows here and not as a
// puzzling failure in every case below.
TEST_F(ReportTest, NoTrialsPrintsZeroMarginsAndBlankCells) {
  EXPECT_EQ(expected_report().text(), kEmptyReport);
  // With width 4, cell k ends at column 3 + 4k: two columns of label, one blank, then
  // right-aligned fields. The first 0 is thus in column 7.
  EXPECT_EQ(row('T', 4, "0 0 0 0 0 0 0 0 0 0"), " T    0   0   0   0   0   0   0   0   0   0");
  // With width 7 the third cell ends at column 3 + 21 = 24. The dots before it hold their places
  // as blanks, which is what keeps 452.0 under its heading.
  EXPECT_EQ(row('4', 7, ". . 452.0 . . . . . . 0.0"),
            " 4                 452.0                                              0.0");
  // A configuration with a folder line and no file names is still a valid study: status 0, the
  // folder echoed with a backslash after it, then the report of no trials.
  put("study.cfg", "data\n");
  std::string out;
  ASSERT_EQ(run({"study"}, &out), 0);
  EXPECT_EQ(out, std::string(" data\\\n") + kEmptyReport);
}

// A row lists its ten cells, the margin last, as row() places them: "." is a blank.

void three_times(expected_report* r) {  // 400, 500 and 600 ms in one cell
  // Each of these functions starts from the report of no trials and replaces only the lines its
  // trials change. Index 0 is the T line, as row 0 is the margin in the accumulators, but the row
  // margin is written last here although the accumulators keep it in column 0.
  r->mean[3] = row('3', 7, ".   .   .   .   .   .   500.0 .   .   500.0");
  r->mean[0] = row('T', 7, "0.0 0.0 0.0 0.0 0.0 0.0 500.0 0.0 0.0 500.0");
  r->mean_hand = "    LEFT HAND=   0.0  RIGHT HAND= 500.0";
  r->counts = "    CORRECT=    3,  ERROR=    0";
  // The SD divides by n - 1: the squared deviations are 10000 + 0 + 10000, and 20000 / 2 = 10000,
  // whose root is 100.0. Dividing by 3 would give 81.6.
  r->sd[3] = row('3', 7, ".   .   .   .   .   .   100.0 .   .   100.0");
  r->sd[0] = row('T', 7, "0.0 0.0 0.0 0.0 0.0 0.0 100.0 0.0 0.0 100.0");
  r->sd_hand = "    LEFT HAND=   0.0 RIGHT HAND= 100.0";
  r->pct[3] = row('3', 4, ". . . . . . 100 . . 100");
  r->pct[0] = row('T', 4, "0 0 0 0 0 0 100 0 0 100");
  r->pct_hand = "    LEFT HAND=  0.0  RIGHT HAND=100.0";
}

// No sd line is set, because a single time gives an SD of 0, and the report of no trials already
// has that cell blank and its margins 0.0.
void one_correct(expected_report* r) {  // its SD is blank, the margins' 0.0
  r->mean[2] = row('2', 7, ".   .   .   .   .   .   .   452.0 .   452.0");
  r->mean[0] = row('T', 7, "0.0 0.0 0.0 0.0 0.0 0.0 0.0 452.0 0.0 452.0");
  r->mean_hand = "    LEFT HAND=   0.0  RIGHT HAND= 452.0";
  r->counts = "    CORRECT=    1,  ERROR=    0";
  r->pct[2] = row('2', 4, ". . . . . . . 100 . 100");
  r->pct[0] = row('T', 4, "0 0 0 0 0 0 0 100 0 100");
  r->pct_hand = "    LEFT HAND=  0.0  RIGHT HAND=100.0";
}

// Three trials give the same SD table as none, so a blank SD cell does not mean that the cell has
// no trials; the mean table and the counts tell the two apart.
void equal_times(expected_report* r) {  // SD exactly 0.0: blank
  r->mean[5] = row('5', 7, "700.0 .   .   .   .   .   .   .   .   700.0");
  r->mean[0] = row('T', 7, "700.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 700.0");
  r->mean_hand = "    LEFT HAND= 700.0  RIGHT HAND=   0.0";
  r->counts = "    CORRECT=    3,  ERROR=    0";
  r->pct[5] = row('5', 4, "100 . . . . . . . . 100");
  r->pct[0] = row('T', 4, "100 0 0 0 0 0 0 0 0 100");
  r->pct_hand = "    LEFT HAND=100.0  RIGHT HAND=  0.0";
}

void one_of_101(expected_report* r) {  // 0 per cent: blank, its margins 0
  r->mean[4] = row('4', 7, ".   .   .   .   .   600.0 .   .   .   600.0");
  r->mean[0] = row('T', 7, "0.0 0.0 0.0 0.0 0.0 600.0 0.0 0.0 0.0 600.0");
  r->mean_hand = "    LEFT HAND=   0.0  RIGHT HAND= 600.0";
  r->counts = "    CORRECT=    1,  ERROR=  100";
}

void of_410(expected_report* r) {  // 400 of 410 is 97, the remainder dropped
  r->mean[6] = row('6', 7, ".   .   .   500.0 .   .   .   .   .   500.0");
  r->mean[0] = row('T', 7, "0.0 0.0 0.0 500.0 0.0 0.0 0.0 0.0 0.0 500.0");
  r->mean_hand = "    LEFT HAND=   0.0  RIGHT HAND= 500.0";
  r->counts = "    CORRECT=  400,  ERROR=   10";
  // 40000 / 410 is 97.56. Rounding would give 98 here, and the hand line shows 97.0 and not 97.6,
  // so the remainder goes before the one-decimal format is applied.
  r->pct[6] = row('6', 4, ". . . 97 . . . . . 97");
  r->pct[0] = row('T', 4, "0 0 0 97 0 0 0 0 0 97");
  r->pct_hand = "    LEFT HAND=  0.0  RIGHT HAND= 97.0";
}

// The two errors of 9-2 differ in kind: the first has flag 0, the second has flag 1 but a time of
// 3400 ms, above the limit of 3000.
void errors_only(expected_report* r) {  // 9-2 has only errors; 9-3 one correct
  r->mean[9] = row('9', 7, ".   .   800.0 .   .   .   .   .   .   800.0");
  r->mean[0] = row('T', 7, "0.0 0.0 800.0 0.0 0.0 0.0 0.0 0.0 0.0 800.0");
  r->mean_hand = "    LEFT HAND=   0.0  RIGHT HAND= 800.0";
  r->counts = "    CORRECT=    1,  ERROR=    2";
  // Errors without a correct trial leave 9-2 blank, yet they count in the row margin: 1 of 3 is
  // 33. The right hand has one correct trial of two, hence 50.0, and the left hand none of one.
  r->pct[9] = row('9', 4, ". . 100 . . . . . . 33");
  r->pct[0] = row('T', 4, "0 0 100 0 0 0 0 0 0 33");
  r->pct_hand = "    LEFT HAND=  0.0  RIGHT HAND= 50.0";
}

void hands(expected_report* r) {  // L left; R, blank and l right
  r->mean[1] = row('1', 7, ".   400.0 500.0 600.0 700.0 .   .   .   .   550.0");
  r->mean[0] = row('T', 7, "0.0 400.0 500.0 600.0 700.0 0.0 0.0 0.0 0.0 550.0");
  // The right hand pools 500, 600 and 700 ms, which gives the mean 600.0 here and the SD 100.0
  // below.
  r->mean_hand = "    LEFT HAND= 400.0  RIGHT HAND= 600.0";
  r->counts = "    CORRECT=    4,  ERROR=    0";
  // Each cell holds one trial, so only the margins have an SD. Around the mean 550 the squared
  // deviations of 400, 500, 600 and 700 sum to 50000; 50000 / 3 is 16666.7, whose root is 129.1.
  r->sd[1] = row('1', 7, ".   .   .   .   .   .   .   .   .   129.1");
  r->sd[0] = row('T', 7, "0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 129.1");
  r->sd_hand = "    LEFT HAND=   0.0 RIGHT HAND= 100.0";
  r->pct[1] = row('1', 4, ". 100 100 100 100 . . . . 100");
  r->pct[0] = row('T', 4, "0 100 100 100 100 0 0 0 0 100");
  r->pct_hand = "    LEFT HAND=100.0  RIGHT HAND=100.0";
}

void fractions(expected_report* r) {  // means and SDs that are not whole
  r->mean[7] = row('7', 7, ".   .   .   .   .   .   .     401.5 .   401.5");
  r->mean[8] = row('8', 7, ".   .   .   .   .   .   433.3 .     .   433.3");
  // Margins come from the pooled trials, not from the cell means: 2103 / 5 = 420.6, while the
  // average of 401.5 and 433.3 would be 417.4.
  r->mean[0] = row('T', 7, "0.0 0.0 0.0 0.0 0.0 0.0 433.3 401.5 0.0 420.6");
  r->mean_hand = "    LEFT HAND= 417.0  RIGHT HAND= 423.0";
  r->counts = "    CORRECT=    5,  ERROR=    0";
  r->sd[7] = row('7', 7, ".   .   .   .   .   .   .   0.7 .   0.7");
  r->sd[8] = row('8', 7, ".   .   .   .   .   .   0.6 .   .   0.6");
  // The total SD also covers the distance between the two cells: the squared deviations from 420.6
  // sum to 1217.2, and the root of 1217.2 / 4 is 17.4, though each cell's own SD is below 1.
  r->sd[0] = row('T', 7, "0.0 0.0 0.0 0.0 0.0 0.0 0.6 0.7 0.0 17.4");
  r->sd_hand = "    LEFT HAND=  22.6 RIGHT HAND=  18.2";
  r->pct[7] = row('7', 4, ". . . . . . . 100 . 100");
  r->pct[8] = row('8', 4, ". . . . . . 100 . . 100");
  r->pct[0] = row('T', 4, "0 0 0 0 0 0 100 100 0 100");
  r->pct_hand = "    LEFT HAND=100.0  RIGHT HAND=100.0";
}

std::string repeat(const char* line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

// One study and the function that turns the report of no trials into the one expected for it.
struct ReportCase {
  const char* name;
  std::string trials;  // the trial lines, LF line ends
  void (*expect)(expected_report*);
};

// A trial line holds two stimulus digits, a flag, a four-digit time and the hand: "2810452R" is
// pair 2-8, flag 1, 452 ms, right. The table must stay above the INSTANTIATE line, since its
// strings are built at start-up in the order of definition.
const ReportCase kReportCases[] = {
    {"three_times", "3710400R\n3710500R\n3710600R\n", three_times},
    {"one_correct", "2810452R\n", one_correct},
    {"equal_times", "5110700L\n5110700L\n5110700L\n", equal_times},
    {"one_of_101", repeat("4600500R\n", 100) + "4610600R\n", one_of_101},
    {"of_410", repeat("6400500R\n", 10) + repeat("6410500R\n", 400), of_410},
    {"errors_only", "9200045L\n9213400R\n9310800R\n", errors_only},
    {"hands", "1210400L\n1310500R\n1410600 \n1510700l\n", hands},
    {"fractions", "7810401L\n7810402R\n8710433L\n8710433R\n8710434 \n", fractions},
};

// GoogleTest finds this by the type of its argument, so it must stay in the namespace of
// ReportCase. It makes a failure show the case's name in place of the raw parameter.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class ReportCaseTest : public StudyTest, public ::testing::WithParamInterface<ReportCase> {};

// The same trials give the same report with CR LF or LF line ends, and with or
// without a line end after the last line.
TEST_P(ReportCaseTest, WholeReport) {
  const ReportCase& c = GetParam();
  expected_report r;
  c.expect(&r);
  // Two echoed lines come before the report: the folder with its backslash, and the first line of
  // the data file, each after a blank.
  std::string expected = " data\\\n H\n" + r.text();
  std::string lf = "H\n" + c.trials;
  // The four forms are CR LF, LF, and each of these with the last line end cut off: two bytes for
  // CR LF, one for LF.
  const std::string files[] = {crlf(lf), lf, crlf(lf).substr(0, crlf(lf).size() - 2),
                               lf.substr(0, lf.size() - 1)};
  put("study.cfg", "data\nA\n");
  // Only the data file changes between rounds. Counts left over from one round would show in the
  // next one's report.
  for (const std::string& bytes : files) {
    put("data/A.exp", bytes);
    std::string out;
    ASSERT_EQ(run({"study"}, &out), 0);
    EXPECT_EQ(out, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Studies, ReportCaseTest, ::testing::ValuesIn(kReportCases),
                         [](const ::testing::TestParamInfo<ReportCase>& p) {
                           // The name becomes part of the test's name, so each must be unique and
                           // hold only letters, digits and underscores.
                           return std::string(p.param.name);
                         });

// Counts past 16 bits, and percentages exact at the largest counts.
struct PercentCase {
  int32_t correct, errors;
  double pct;
};

// The percentage is cut to a whole number, so the doubles can be compared exactly: 39990 of 40000
// is 99.975 and gives 99.0, and 1 of 40001 gives 0.0.
TEST(ReportStatisticsTest, PercentagesAreExactForLargeCounts) {
  static const PercentCase cases[] = {
      {32767, 0, 100.0}, {32766, 1, 99.0}, {39990, 10, 99.0}, {70000, 0, 100.0}, {1, 40000, 0.0},
  };
  for (const PercentCase& c : cases) {
    // These tests have no fixture to reset the global accumulators, so each round clears them
    // itself.
    clear_accumulators();
    for (int32_t i = 0; i < c.correct; ++i) add_trial({2, 3, 1, 500, 'L'});
    for (int32_t i = 0; i < c.errors; ++i) add_trial({2, 3, 0, 500, 'L'});
    compute_statistics();
    EXPECT_EQ(accum.n_all[0][0], c.correct + c.errors);
    EXPECT_EQ(stats.pct_correct[2][3], c.pct) << c.correct << " of " << c.correct + c.errors;
    EXPECT_EQ(stats.pct_correct[0][0], c.pct);
    EXPECT_EQ(stats.hand_pct_correct[kLeft], c.pct);
    // The mean holds even with 40000 errors to one correct trial, as errors add to the counts but
    // not to the times.
    EXPECT_EQ(stats.rt_mean[2][3], 500.0);
  }
}

TEST(ReportStatisticsTest, CountsPastSixteenBitsPrint) {
  clear_accumulators();
  // Both arms are int16_t so that the conditional has that type too; braces would refuse an int
  // computed at run time for a 16-bit field.
  for (int i = 0; i < 40000; ++i) add_trial({1, 2, i < 39000 ? int16_t{1} : int16_t{0}, 500, 'R'});
  compute_statistics();
  const std::string out = testsupport::written_by(print_report);
  EXPECT_NE(out.find("\n    CORRECT=39000,  ERROR= 1000\n"), std::string::npos);
  EXPECT_NE(out.find("\n 1       97"), std::string::npos);  // 39000 of 40000: 97.5
}

// Counts beyond 32 bits, set straight into the accumulators (all trials of pair 2-3,
// left hand, 500 ms each): the counts line prints them whole, in fields that widen as
// printf's do, and the percentages hold.
struct LargeCountCase {
  int64_t correct, errors;
  const char* counts;
  const char* pct_row;  // row 2 of table 3
};

// The last case would print 5 if the count were cut to 32 bits, since 2^32 + 5 leaves 5.
TEST(ReportStatisticsTest, CountsPast32BitsPrintWhole) {
  static const LargeCountCase cases[] = {
      {99999, 100000, "    CORRECT=99999,  ERROR=100000", ". . 49 . . . . . . 49"},
      {INT32_MAX, 1, "    CORRECT=2147483647,  ERROR=    1", ". . 99 . . . . . . 99"},
      {int64_t{1} << 31, 0, "    CORRECT=2147483648,  ERROR=    0", ". . 100 . . . . . . 100"},
      {int64_t{1} << 31, int64_t{1} << 30, "    CORRECT=2147483648,  ERROR=1073741824",
       ". . 66 . . . . . . 66"},
      {(int64_t{1} << 32) + 5, 3, "    CORRECT=4294967301,  ERROR=    3", ". . 99 . . . . . . 99"},
  };
  for (const LargeCountCase& c : cases) {
    SCOPED_TRACE(c.counts);
    clear_accumulators();
    double k = static_cast<double>(c.correct);
    // The same four places that add_trial fills: the cell, its row margin, its column margin and
    // the grand total. They must agree, or the margins of the report would contradict its cells.
    for (auto [i, j] : {std::pair{2, 3}, {2, 0}, {0, 3}, {0, 0}}) {
      accum.n_all[i][j] = c.correct + c.errors;
      accum.n_correct[i][j] = c.correct;
      accum.n_error[i][j] = c.errors;
      accum.rt_sum[i][j] = 500.0 * k;
      // 250000 is 500 squared. Even for the largest count the sum is about 1.07e15, below 2^53, so
      // the double holds it exactly.
      accum.rt_sumsq[i][j] = 250000.0 * k;
    }
    accum.hand_all[kLeft] = c.correct + c.errors;
    accum.hand_correct[kLeft] = c.correct;
    accum.hand_rt_sum[kLeft] = 500.0 * k;
    accum.hand_rt_sumsq[kLeft] = 250000.0 * k;
    // print_report shows what this call derives from the accumulators, so it has to come after
    // they are set and before the printing.
    compute_statistics();
    const std::string out = testsupport::written_by(print_report);
    // The line ends on both sides make the search match a whole line, so a cut number or stray
    // characters beside it would fail.
    EXPECT_NE(out.find("\n" + std::string(c.counts) + "\n"), std::string::npos);
    EXPECT_NE(out.find("\n" + row('2', 4, c.pct_row) + "\n"), std::string::npos);
    EXPECT_NE(out.find("\n" + row('2', 7, ". . 500.0 . . . . . . 500.0") + "\n"), std::string::npos);
  }
}

}  // namespace
