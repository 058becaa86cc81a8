// The number-comparison effects of one subject-run (one results file) and their
// summaries across subject-runs. The quantities are those of trial_facts.hpp; this
// file adds how each is estimated:
//   - only trial lines of a pair the task shows (facts::task_pair) take part;
//   - the RT estimates use the scored-correct trials (expdata::scored_correct), each
//     trial one point, except the SNARC slope (one point per target digit);
//   - the error rate at a distance is over every trial line of that distance, the
//     repeated presentations of later passes included: the share of lines that are not
//     scored correct (an error flag or a time outside the window, as telvar counts);
//   - hands: 'L' is NFER, 'R' is XFER; other letters count for neither hand.
// An estimate a run cannot give is empty (NA) and is left out of the summaries.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "expdata/run.hpp"
#include "expdata/stats.hpp"
#include "results/trial_facts.hpp"

namespace expdata {

inline constexpr int kMaxDistance = 8;
inline constexpr int kMinDigit = 1;
inline constexpr int kMaxDigit = 9;

// The per-run estimates, in the order of their rows in the tables.
enum class Effect { kDistanceSlope, kSizeDistance, kSizeSmaller, kSnarcSlope, kCongruity };
inline constexpr int kEffectCount = 5;
inline constexpr std::array<Effect, kEffectCount> kEffects = {
    Effect::kDistanceSlope, Effect::kSizeDistance, Effect::kSizeSmaller, Effect::kSnarcSlope,
    Effect::kCongruity};

const char* effect_name(Effect e);   // "distance_slope", ... as in the TSV
const char* effect_unit(Effect e);   // "ms/unit", "ms/digit" or "ms"

struct Estimate {
  std::optional<double> value;  // ms or ms per unit; empty when the run cannot give it
  int n = 0;                    // scored-correct trials it rests on
};

struct DistanceCell {
  int lines = 0;    // trial lines of this distance
  int correct = 0;  // of them scored correct
  double rt_sum = 0;
  std::optional<double> mean_rt() const;     // of the scored-correct lines
  std::optional<double> error_rate() const;  // (lines - correct) / lines
};

struct RunEffects {
  std::string file;
  std::string subject;
  std::optional<facts::Task> task;
  int lines = 0;    // trial lines of task pairs
  int correct = 0;  // of them scored correct
  std::array<DistanceCell, kMaxDistance + 1> by_distance;  // [1..8]
  // dRT(d) = mean RT XFER - mean RT NFER of target digit d; empty unless both hands have
  // data at d (and the task is known).
  std::array<std::optional<double>, kMaxDigit + 1> drt;    // [1..9]
  std::optional<stats::Line> snarc_line;                   // the fit behind snarc_slope
  std::array<Estimate, kEffectCount> estimate;             // indexed by Effect

  const Estimate& operator[](Effect e) const { return estimate[static_cast<int>(e)]; }
};

// The RT distribution of the scored-correct answers by hand, pooled over runs, in bins
// of kRtBinMs from the window's start (the last bin holds the window's end).
inline constexpr int kRtBinMs = 50;
inline constexpr int kRtBins = (facts::kMaxValidRtMs - facts::kMinValidRtMs) / kRtBinMs;
struct HandHistogram {
  std::array<int64_t, kRtBins> nfer{};
  std::array<int64_t, kRtBins> xfer{};
};
int rt_bin(int rt_ms);  // REQUIRES: facts::in_window(rt_ms)

// Estimates every effect of one run; adds its scored-correct answers to *hands too
// when given.
RunEffects estimate_run(const Run& run, HandHistogram* hands = nullptr);

// A study as the effects see it: one RunEffects per subject-run, in input order, and the
// pooled histogram. Memory follows the number of runs, not of trial lines.
struct StudyEffects {
  std::vector<RunEffects> runs;
  HandHistogram hands;
  void add(const Run& run);
};

// The summary of one effect over the runs that give it.
stats::Summary summarize(const StudyEffects& s, Effect e);
// Of the mean RT and of the error rate at distance d (1..8) over the runs with data there.
stats::Summary summarize_rt(const StudyEffects& s, int distance);
stats::Summary summarize_error(const StudyEffects& s, int distance);
// Of dRT at target digit d over the runs with data there.
stats::Summary summarize_drt(const StudyEffects& s, int digit);
// The mean of the runs' SNARC lines (intercepts and slopes averaged); empty when none.
std::optional<stats::Line> mean_snarc_line(const StudyEffects& s);

const char* task_name(const std::optional<facts::Task>& task);  // "smaller", "larger" or "NA"

}  // namespace expdata
