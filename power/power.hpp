// `bradok-sim --power`: the power of the effects' tests by simulation. For each sample
// size, R simulated studies, every subject a whole run of bradok on the headless host,
// every study analysed by expdata's own estimator (StudyEffects and summarize, as
// `expdata effects` does) and each test's two-sided p against alpha. Replication r of
// any size is the study `bradok-sim --subjects N --seed SEED+r` would write (in the
// between-subjects design, one study per task: seeds SEED+2r with -es and SEED+2r+1
// with -el), so any of them can be written out and analysed by hand.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "expdata/effects.hpp"
#include "expdata/selection.hpp"
#include "sim/simulation.hpp"

namespace power {

struct Test {
  expdata::Effect effect;
  expdata::Scope scope;
};

enum class Design { kSingle, kWithin, kBetween };  // between: one group per task

struct PowerConfig {
  sim::SimConfig sim;  // bradok's options, the model, its spread, the first seed
  Design design = Design::kSingle;
  std::vector<int> sizes;  // subjects per group
  int replications = 100;
  double alpha = 0.05;
  std::vector<Test> tests;
  expdata::Unit unit = expdata::Unit::kSubject;
  expdata::Selection selection;
  int jobs = 0;  // 0: one per CPU this process may run on
  std::string tsv, figure;
};

// The seed of replication r's study (of its smaller group in the between design).
uint32_t replication_seed(const PowerConfig& c, int r);

// A results file as bradok wrote it: its name and its bytes.
struct ResultsBytes {
  std::string name;
  std::string bytes;
};

// One replication's results files at one size, every run's in the order of the runs,
// written and read back in memory (dos_memory_disk): nothing of them touches the file
// system. False when a run failed.
bool replication_files(const PowerConfig& c, int n, int r, std::vector<ResultsBytes>* files);

// One replication at one size, simulated as replication_files does and analysed by
// expdata's reader of results files' bytes and its estimator: each test's summary over
// the units. False when a run failed.
bool replicate(const PowerConfig& c, int n, int r, std::vector<expdata::EffectSummary>* out);

struct Tally {
  std::vector<int> done;      // per size: replications analysed
  std::vector<int> rejected;  // per size and test (size * tests + test): p < alpha
  std::vector<int> no_p;      // per size and test: the study gave no p (too few units)
  // Per size and test, over the replications with a p: the sums of the units' mean
  // estimate and of their variance (the SD squared), to set the power beside theory's.
  std::vector<double> sum_mean, sum_variance;
  int failed = 0;             // replications whose runs failed
  bool stopped = false;       // by SIGINT, SIGTERM or SIGHUP
  int stop_signal = 0;
};

// Every replication of every size, `jobs` worker processes taking them in a fixed
// order (the tally is the same for any number), each replication in memory. A
// progress line to `progress` when not null.
Tally run_power(const PowerConfig& c, FILE* progress, std::string* error);

// The exact 95% (Clopper-Pearson) interval of x successes in n trials.
struct Interval {
  double low = 0, high = 1;
};
Interval clopper_pearson(int x, int n, double level = 0.95);

// The options of --power, for bradok-sim --help.
void print_power_help(FILE* to);

// The whole command: argv as bradok-sim got it (with --power among it). Returns the
// exit status; a stop by signal re-raises it after printing what was done.
int power_main(int argc, char** argv);

}  // namespace power
