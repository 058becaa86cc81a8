// telvar's accumulators: counts and sums of every trial line of every listed results
// file, pooled by digit pair. A digit-pair table is indexed [left digit][right digit];
// row 0, column 0 and [0][0] hold the margins and the grand total, kept as running
// totals. Counts are 64-bit, so one analysis may pool any number of trial lines (the
// sums stay exact up to 2^53 / 3000^2, about a billion correct trials in one cell).
#pragma once
#include <cstdint>

#include "dos/dosfile.hpp"
#include "results/results.hpp"

enum { kLeft = 0, kRight = 1 };

struct accumulators {
  int64_t n_all[10][10];
  int64_t n_correct[10][10];
  int64_t n_error[10][10];
  double rt_sum[10][10];    // correct trials only, ms
  double rt_sumsq[10][10];  // ms squared
  int64_t hand_all[2];      // kLeft, kRight
  int64_t hand_correct[2];
  double hand_rt_sum[2];
  double hand_rt_sumsq[2];
};

extern accumulators accum;  // the program's one record

void clear_accumulators();

// Adds one trial: counted whatever its outcome; correct only with flag 1 and a time
// of 100 to 3000 ms. A digit 0 is no pair: its trial adds to the margin of row 0 or
// column 0 a second time (as the four places of a cell are defined). REQUIRES: row
// and column 0..9.
void add_trial(const results::trial& t);

// Reads the trial lines of a results file positioned after its header, up to its
// end, and adds each one. Lines that are not trial lines (results::parse_trial) and
// the remainders of over-long lines are skipped. The file is left open.
void accumulate_results(dos_file* f);
