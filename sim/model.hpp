// The simulated subject's behaviour: how long it takes to answer a pair of digits and
// with which key, how long it waits at the ready prompt, how fast it types. Response
// times are ex-Gaussian (a normal part plus an exponential tail) around a mean that
// carries the task's effects, in the terms of kit/task_facts.hpp.
//
// The mean response time of the pair (left, right) under `task`, with
//   d = facts::distance, s = facts::smaller_digit, t = facts::target_digit,
//   h = +1/2 when facts::target_side is the right (the XFER answer), -1/2 on the left,
//   c = +1/2 when facts::smaller_on_right, -1/2 otherwise,
//   k = +1/2 in the smaller task, -1/2 in the larger:
//
//   mean = rt_mean - distance_effect * (d - D)  + size_effect * (s - S(d))
//                  + snarc * (t - T(task)) * h  + congruity * c  - hand_effect * h
//                  + semantic_congruity * (s - S(d)) * k(task)
//
// where D, S(d) and T(task) are means over the 72 ordered pairs of distinct digits the
// experiment shows (D = 10/3; S(d) = (10 - d) / 2, the mean smaller digit at distance
// d; T = 10/3 for the smaller task, 20/3 for the larger). Centred so, every term is
// orthogonal to the others over the 72 pairs, and when each pair is answered
// correctly once each parameter is exactly what its estimator measures:
//   distance_slope = -distance_effect  (the parameter is "ms faster per unit")
//   size_smaller   =  size_effect      (size_distance = -distance_effect + size_effect / 2)
//                     + semantic_congruity * k(task), so its task difference, larger -
//                     smaller, is -semantic_congruity and the mean of the tasks size_effect
//   snarc_slope    =  snarc
// rt_mean is the mean over the pairs. Within one task the hand and the side of the
// smaller digit are the same thing (h = c in the smaller task, h = -c in the larger),
// so the hand and congruity terms are told apart only across the two tasks:
//   congruity (right - left)  = congruity - hand_effect  (smaller task)
//                             = congruity + hand_effect  (larger task)
//   hand (RT(XFER) - RT(NFER)) = -hand_effect + congruity (smaller task)
//                             = -hand_effect - congruity (larger task)
// so the mean of a subject's two tasks gives congruity = congruity and
// hand = -hand_effect (a positive hand effect: XFER, the right hand, is faster).
//
// These are means before the noise: each response time is drawn from the ex-Gaussian
// around the mean and truncated into the valid window (facts::kMinValidRtMs to
// kMaxValidRtMs, drawn again, up to 50 times, and then clamped), and recorded in whole
// ms. Truncation pulls the recorded mean towards the window's middle, so rt_mean is
// the mean of the untruncated distribution, not of the recorded correct times (with
// the defaults the two differ by well under a millisecond). Wrong-key answers take
// their times from the same distribution as the correct ones.
#pragma once
#include <cstdint>
#include <random>
#include <string>

#include "kit/task_facts.hpp"

namespace sim {

struct ModelParams {
  double rt_mean_ms = 620;         // mean correct response time over the 72 pairs
  double rt_sd_ms = 70;            // spread of the normal part
  double rt_tau_ms = 110;          // mean of the exponential tail (the slow answers)
  double distance_effect_ms = 20;  // each unit of distance |left - right| is this much faster
  double size_effect_ms = 0;       // each unit of the smaller digit, at equal distance, this much slower
  // Semantic congruity, the size effect's task difference: each unit of the smaller digit
  // half this slower in the smaller task and half this faster in the larger.
  double semantic_congruity_ms = 0;
  double snarc_ms = 0;             // slope of RT(XFER) - RT(NFER) per unit of the target digit
  double congruity_ms = 0;         // slower when the smaller digit is on the right
  double hand_effect_ms = 0;       // XFER (the right hand) this much faster than NFER
  double error_rate = 0.04;        // wrong answer key, mean over the pairs (more at small distances)
  double fast_share = 0.01;        // answers under 100 ms (too fast)
  double slow_share = 0.005;       // answers over 3000 ms (too slow)
  double other_key_share = 0.005;  // a key other than NFER and XFER (the space bar)
};

// Standard deviations across subjects of the parameters of the same name (ms).
struct SubjectSpread {
  double rt_mean_ms = 0;
  double distance_effect_ms = 0;
  double size_effect_ms = 0;
  double snarc_ms = 0;
  double congruity_ms = 0;
  double hand_effect_ms = 0;
};

// Checks the parameters; false with *error set when a run could not end or makes no sense.
bool check_params(const ModelParams& p, std::string* error);
bool check_spread(const SubjectSpread& s, std::string* error);

// One subject's parameters: each spread one drawn from a normal around the study's
// value with that standard deviation, from a generator of its own seeded by `seed`
// (so the trial draws of ResponseModel(…, seed) are the same whatever the spread).
// The draws are kept inside the ranges check_params allows.
ModelParams draw_subject(const ModelParams& study, const SubjectSpread& spread, uint32_t seed);

enum class Outcome { kCorrect, kWrongKey, kTooFast, kTooSlow, kOtherKey };

struct Response {
  Outcome outcome;
  uint16_t key_word;  // BIOS key word to press
  int rt_ms;          // the response time the program records
};

class ResponseModel {
 public:
  // REQUIRES: check_params(p) holds.
  ResponseModel(const ModelParams& p, uint32_t seed);

  // The answer to the pair (left, right), distinct digits 1-9, under `task`.
  Response respond(facts::Task task, int left, int right);

  // Mean correct response time of the pair (the formula above).
  double mean_rt(facts::Task task, int left, int right) const;
  // Chance of a wrong answer key at a distance of 1 to 8.
  double wrong_key_chance(int distance) const;

  int ready_delay_ms();                   // ready prompt seen -> the key that starts the trial
  int reading_delay_ms();                 // the instruction screen, before the first answer
  int think_delay_ms();                   // a question seen -> the first key of its answer
  int keystroke_delay_ms();               // between two keys of an answer
  bool coin() { return uniform() < 0.5; }

 private:
  int ex_gaussian(double mean);           // within the valid window, whole ms
  double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_); }
  int lognormal(double median_ms, double sigma, int lo, int hi);

  ModelParams p_;
  std::mt19937 rng_;
};

}  // namespace sim
