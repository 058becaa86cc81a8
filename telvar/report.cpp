// telvar's statistics and report: see report.hpp.
#include "telvar/report.hpp"

#include <cinttypes>
#include <cmath>
#include <cstdint>

#include "telvar/accumulate.hpp"

statistics stats;

namespace {

// Whole-number percentage, the remainder dropped; the product is exact in 64 bits for
// every k below 2^63 / 100 (9e16 trial lines).
double percent(int64_t k, int64_t n) { return static_cast<double>(100 * k / n); }

// Sample standard deviation from the sums, in this order of operations: K times M,
// times M, subtracted from Q, divided by K - 1, square root. REQUIRES: k >= 2.
double deviation(int64_t k, double m, double q) {
  double km = static_cast<double>(k) * m;
  return std::sqrt((q - km * m) / static_cast<double>(k - 1));
}

const char* const kBlank7 = "       ";
const char* const kBlank4 = "    ";

// One table of a digit-pair statistic: column header, rows 1 to 9, the T line.
void print_table(FILE* out, const double table[10][10], const char* label,
                 const char* total, const char* cell, const char* blank) {
  fputs("L/R", out);
  for (int d = 1; d <= 9; ++d) fprintf(out, label, d);
  fputs(total, out);
  for (int i = 1; i <= 9; ++i) {
    fprintf(out, " %1d ", i);
    for (int j = 1; j <= 9; ++j) {
      if (table[i][j] == 0.0) {
        fputs(blank, out);
      } else {
        fprintf(out, cell, table[i][j]);
      }
    }
    fprintf(out, cell, table[i][0]);
    fputc('\n', out);
  }
  fputs(" T ", out);
  for (int j = 1; j <= 9; ++j) fprintf(out, cell, table[0][j]);
  fprintf(out, cell, table[0][0]);
  fputc('\n', out);
}

}  // namespace

void compute_statistics() {
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 10; ++j) {
      int64_t n = accum.n_all[i][j];
      int64_t k = accum.n_correct[i][j];
      stats.pct_correct[i][j] = 0.0;
      stats.rt_mean[i][j] = 0.0;
      stats.rt_sd[i][j] = 0.0;
      if (n == 0 || k == 0) continue;
      stats.pct_correct[i][j] = percent(k, n);
      stats.rt_mean[i][j] = accum.rt_sum[i][j] / static_cast<double>(k);
      if (k >= 2) stats.rt_sd[i][j] = deviation(k, stats.rt_mean[i][j], accum.rt_sumsq[i][j]);
    }
  }
  for (int h = kLeft; h <= kRight; ++h) {
    int64_t n = accum.hand_all[h];
    int64_t k = accum.hand_correct[h];
    stats.hand_rt_mean[h] = k > 0 ? accum.hand_rt_sum[h] / static_cast<double>(k) : 0.0;
    stats.hand_rt_sd[h] = k >= 2 ? deviation(k, stats.hand_rt_mean[h], accum.hand_rt_sumsq[h]) : 0.0;
    stats.hand_pct_correct[h] = n > 0 ? percent(k, n) : 0.0;
  }
}

void print_report(FILE* out) {
  fputs("\x1b\x0f", out);

  fputs("\n               *** RESPONSE TIME (mean) ***\n", out);
  print_table(out, stats.rt_mean, " -----%1d", " TOTAL\n", " %6.1f", kBlank7);
  fprintf(out, "    LEFT HAND=%6.1f  RIGHT HAND=%6.1f\n", stats.hand_rt_mean[kLeft],
          stats.hand_rt_mean[kRight]);
  fprintf(out, "    CORRECT=%5" PRId64 ",  ERROR=%5" PRId64 "\n", accum.n_correct[0][0],
          accum.n_error[0][0]);

  fputs("\n\n                    *** RESPONSE TIME (STD.) ***\n", out);
  print_table(out, stats.rt_sd, " -----%1d", "  TOTAL\n", " %6.1f", kBlank7);
  fprintf(out, "    LEFT HAND=%6.1f RIGHT HAND=%6.1f\n", stats.hand_rt_sd[kLeft],
          stats.hand_rt_sd[kRight]);

  fputs("\n\n      *** CORRECT RESPONSE (%) ***\n", out);
  print_table(out, stats.pct_correct, " --%1d", " TOTAL\n", " %3.0f", kBlank4);
  fprintf(out, "    LEFT HAND=%5.1f  RIGHT HAND=%5.1f\n", stats.hand_pct_correct[kLeft],
          stats.hand_pct_correct[kRight]);
}

void report_statistics(FILE* out) {
  compute_statistics();
  print_report(out);
}
