// telvar's accumulators: see accumulate.hpp.
#include "telvar/accumulate.hpp"

#include <cstring>

// Trial lines are parsed and pooled into this one record, file after file, so totals carry over
// until clear_accumulators zeroes them.
accumulators accum;

namespace {

// Left 3 and right 7 add v to [3][7], [3][0], [0][7] and [0][0], so margins need no later summing.
template <typename T>
void add4(T table[10][10], int16_t r, int16_t c, T v) {
  table[r][c] += v;
  table[r][0] += v;
  table[0][c] += v;
  table[0][0] += v;
}

}  // namespace

void clear_accumulators() { memset(&accum, 0, sizeof accum); }

void add_trial(const results::trial& t) {
  int16_t r = t.left;
  int16_t c = t.right;
  // Any code other than 'L' counts as the right hand.
  int16_t hand = t.hand == 'L' ? kLeft : kRight;
  int16_t flag = t.flag;
  add4(accum.n_all, r, c, int64_t{1});
  accum.hand_all[hand] += 1;
  // An out-of-range time makes even a flag 1 trial an error, which keeps n_all equal to n_correct
  // plus n_error in every cell.
  if (t.time_ms < results::kValidMin || t.time_ms > results::kValidMax) flag = 0;
  if (flag != 1) {
    add4(accum.n_error, r, c, int64_t{1});
    return;
  }
  double x = static_cast<double>(t.time_ms);
  double x2 = x * x;
  add4(accum.n_correct, r, c, int64_t{1});
  add4(accum.rt_sum, r, c, x);
  add4(accum.rt_sumsq, r, c, x2);
  accum.hand_correct[hand] += 1;
  accum.hand_rt_sum[hand] += x;
  accum.hand_rt_sumsq[hand] += x2;
}

void accumulate_results(dos_file* f) {
  char line[results::kTrialLineCapacity];
  results::trial t;
  size_t n;
  while (results::read_trial_line(f, line, &n)) {
    if (results::parse_trial(line, n, &t)) add_trial(t);
  }
}
