// The simulated subject's behaviour: how long it takes to answer a pair of digits and
// with which key, how long it waits at the ready prompt, how fast it types. Response
// times are ex-Gaussian (a normal part plus an exponential tail), with a numerical
// distance effect on the mean: pairs far apart are answered faster.
#pragma once
#include <cstdint>
#include <random>
#include <string>

namespace sim {

struct ModelParams {
  double rt_mean_ms = 620;         // mean correct response time over the 72 pairs
  double rt_sd_ms = 70;            // spread of the normal part
  double rt_tau_ms = 110;          // mean of the exponential tail (the slow answers)
  double distance_effect_ms = 20;  // each unit of distance |left - right| is this much faster
  double error_rate = 0.04;        // wrong answer key, mean over the pairs (more at small distances)
  double fast_share = 0.01;        // answers under 100 ms (too fast)
  double slow_share = 0.005;       // answers over 3000 ms (too slow)
  double other_key_share = 0.005;  // a key other than NFER and XFER (the space bar)
};

// Checks the parameters; false with *error set when a run could not end or makes no sense.
bool check_params(const ModelParams& p, std::string* error);

enum class Outcome { kCorrect, kWrongKey, kTooFast, kTooSlow, kOtherKey };

struct Response {
  Outcome outcome;
  uint16_t key_word;  // BIOS key word to press
  int rt_ms;          // the response time the program records
};

constexpr uint16_t kNferWord = 0x5100;
constexpr uint16_t kXferWord = 0x3500;
constexpr uint16_t kSpaceWord = 0x3420;

class ResponseModel {
 public:
  // REQUIRES: check_params(p) holds.
  ResponseModel(const ModelParams& p, uint32_t seed);

  // The answer to the pair (left, right), digits 1-9, when the left one is (or is not)
  // the digit the task asks for.
  Response respond(int left, int right, bool left_is_target);

  // Mean correct response time for a numerical distance of 1 to 8.
  double mean_rt(int distance) const;
  // Chance of a wrong answer key at a distance of 1 to 8.
  double wrong_key_chance(int distance) const;

  int ready_delay_ms();                   // ready prompt seen -> the key that starts the trial
  int reading_delay_ms();                 // the instruction screen, before the first answer
  int think_delay_ms();                   // a question seen -> the first key of its answer
  int keystroke_delay_ms();               // between two keys of an answer
  bool coin() { return uniform() < 0.5; }

 private:
  int ex_gaussian(double mean);           // within [100, 3000]
  double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_); }
  int lognormal(double median_ms, double sigma, int lo, int hi);

  ModelParams p_;
  std::mt19937 rng_;
  double inverse_distance_mean_;  // mean of 1/distance over the 72 pairs
};

}  // namespace sim
