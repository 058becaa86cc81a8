// telvar's statistics and report: mean, standard deviation and percentage correct
// for every digit pair, margin and hand, printed as three tables.
#pragma once
#include <cstdio>

struct statistics {
  double rt_mean[10][10];
  double rt_sd[10][10];
  double pct_correct[10][10];  // a whole number
  double hand_rt_mean[2];
  double hand_rt_sd[2];
  double hand_pct_correct[2];
};

extern statistics stats;  // the program's one record

// Fills stats from accum: every cell and margin first, then both hands.
void compute_statistics();

// Prints the three tables of stats (and the counts of accum) to out.
void print_report(FILE* out);

// compute_statistics, then print_report.
void report_statistics(FILE* out);
