// telvar on arbitrary files: the configuration file and up to four results files,
// written into a scratch directory, then the whole in-process run (reading, pooling,
// report). Input: one byte choosing the command line, then the files' contents
// separated by "####": configuration, r0.exp, R1.EXP, r2.exp, r3.txt.
// Checks: the status is one of 0..3, nothing is printed for 1 and 2, and after a
// report the accumulators and the statistics keep their invariants (cells add up to
// the margins, a digit 0 counted twice; counts to the totals; statistics within their
// ranges).
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/support.hpp"
#include "telvar/accumulate.hpp"
#include "telvar/report.hpp"
#include "telvar/telvar.hpp"

namespace {

const fuzz::Check check{"invariant broken"};

// The margins are running totals. A trial of a pair (r, c), both 1..9, adds 1 to
// its cell and to each margin; one with a digit 0 lands on a margin twice (a trial
// (r, 0) adds 2 to [r][0] and to [0][0]; a trial (0, 0) adds 4 to [0][0]). So every
// margin is the sum of its cells plus an even surplus, and the surpluses, halved, and
// the cells add up to `lines`, the number of trials counted in the table.
void check_table(const int64_t t[10][10], int64_t lines, const char* what) {
  int64_t cells = 0, row_extra = 0, col_extra = 0;
  for (int i = 1; i < 10; ++i) {
    int64_t row = 0, col = 0;
    for (int j = 1; j < 10; ++j) {
      row += t[i][j];
      col += t[j][i];
      check(t[i][j] >= 0, what);
    }
    cells += row;
    int64_t dr = t[i][0] - row, dc = t[0][i] - col;
    check(dr >= 0 && dr % 2 == 0 && dc >= 0 && dc % 2 == 0, what);
    row_extra += dr / 2;
    col_extra += dc / 2;
  }
  int64_t zero_zero = t[0][0] - cells - 2 * row_extra - 2 * col_extra;
  check(zero_zero >= 0 && zero_zero % 4 == 0, what);
  check(cells + row_extra + col_extra + zero_zero / 4 == lines, what);
}

void check_invariants() {
  int64_t all = accum.hand_all[kLeft] + accum.hand_all[kRight];
  int64_t correct = accum.hand_correct[kLeft] + accum.hand_correct[kRight];
  check_table(accum.n_all, all, "n_all margins");
  check_table(accum.n_correct, correct, "n_correct margins");
  check_table(accum.n_error, all - correct, "n_error margins");
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 10; ++j) {
      check(accum.n_all[i][j] == accum.n_correct[i][j] + accum.n_error[i][j], "n_all = correct + error");
      double k = accum.n_correct[i][j];
      check(accum.rt_sum[i][j] >= 100.0 * k && accum.rt_sum[i][j] <= 3000.0 * k, "rt_sum range");
      double pct = stats.pct_correct[i][j], mean = stats.rt_mean[i][j], sd = stats.rt_sd[i][j];
      check(pct >= 0.0 && pct <= 100.0 && pct == std::floor(pct), "percentage");
      check(mean == 0.0 || (mean >= 100.0 && mean <= 3000.0), "mean range");
      check(sd >= 0.0 && sd <= 3000.0, "deviation range");  // NaN fails too
    }
  }
  check(correct <= all, "correct hands add up");
  for (int h = kLeft; h <= kRight; ++h) {
    check(stats.hand_rt_sd[h] >= 0.0 && stats.hand_pct_correct[h] <= 100.0, "hand statistics");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  fuzz::Inside inside(scratch);
  if (size == 0) return 0;
  const fuzz::StudyFiles study(data, size);

  char* text = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&text, &length);
  char prog[] = "telvar";
  char arg[16] = {};
  char* argv[] = {prog, arg, nullptr};
  int argc = 1;
  if (study.operand != nullptr) {
    std::snprintf(arg, sizeof arg, "%s", study.operand);
    argc = 2;
  }
  int16_t status = telvar_main(argc, argv, out);
  std::fclose(out);
  check(status >= 0 && status <= 3, "exit status");
  if (status == 0) {
    check_invariants();
    std::string_view report(text, length);
    check(report.ends_with("\n") && report.find("*** CORRECT RESPONSE (%) ***") != std::string_view::npos,
          "report printed whole");
  } else if (status != 3) {
    check(length == 0, "nothing printed without a configuration");
  }
  std::free(text);

  return 0;
}
