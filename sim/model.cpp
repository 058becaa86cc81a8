/*
 * Turns a study's parameters into simulated answers and waiting times. check_params and
 * check_spread vet the numbers, draw_subject varies them for one subject, and a ResponseModel
 * draws the behaviour: respond takes a pair's mean from mean_rt and its error chance from
 * wrong_key_chance, and ex_gaussian adds the noise. The mean and the error chance both rest on
 * averages over the digit pairs, computed once at first use. A model's draws all come from its one
 * generator, so the order of calls affects the results.
 */
#include "sim/model.hpp"

#include <algorithm>
#include <cmath>

#include "pc98/keys.hpp"

namespace sim {
namespace {

using facts::Task;

// Means over the 72 ordered pairs of distinct digits 1-9 (the experiment's test list):
// the centres of the model's terms.
struct PairMeans {
  double distance = 0;           // D
  double smaller_at[9] = {};     // S(d), d = 1..8
  double target[2] = {};         // T(task), by Task
  double inverse_distance = 0;   // mean of 1 / distance, for the error chance
};

PairMeans pair_means() {
  PairMeans m;
  int distance_sum = 0, target_sum[2] = {}, smaller_sum[9] = {}, at[9] = {};
  facts::for_each_pair([&](int left, int right) {
    const int d = facts::distance(left, right);
    distance_sum += d;
    m.inverse_distance += 1.0 / d;
    smaller_sum[d] += facts::smaller_digit(left, right);
    ++at[d];
    // Slot 0 is the smaller task and slot 1 the larger. mean_rt picks a slot by casting its Task,
    // so the enum's values must agree with this.
    target_sum[0] += facts::target_digit(Task::kSmaller, left, right);
    target_sum[1] += facts::target_digit(Task::kLarger, left, right);
  });
  m.distance = static_cast<double>(distance_sum) / facts::kPairs;
  m.inverse_distance /= facts::kPairs;
  for (int k = 0; k < 2; ++k) m.target[k] = static_cast<double>(target_sum[k]) / facts::kPairs;
  // Distinct digits are at least 1 apart, so slot 0 has no pairs and the loop skips it to avoid
  // dividing by zero. At d = 3 the smaller digit runs from 1 to 6, mean 3.5.
  for (int d = 1; d <= 8; ++d) m.smaller_at[d] = static_cast<double>(smaller_sum[d]) / at[d];
  return m;
}

const PairMeans& means() {
  static const PairMeans m = pair_means();
  return m;
}

bool share(double v) { return v >= 0.0 && v <= 1.0; }

constexpr double kWindowMin = facts::kMinValidRtMs, kWindowMax = facts::kMaxValidRtMs;
constexpr double kMinRtMean = 150, kMaxRtMean = 2900, kMaxEffect = 200;

}  // namespace

bool check_params(const ModelParams& p, std::string* error) {
  // The range test is negated as a whole so that NaN, which fails every comparison, is rejected as
  // well.
  if (!(p.rt_mean_ms >= kMinRtMean && p.rt_mean_ms <= kMaxRtMean)) {
    *error = "the mean response time must lie between 150 and 2900 ms";
    return false;
  }
  if (!(p.rt_sd_ms >= 0 && p.rt_sd_ms <= 1000) || !(p.rt_tau_ms >= 0 && p.rt_tau_ms <= 2000)) {
    *error = "the response time spread must lie between 0 and 1000 ms, the tail between 0 and 2000 ms";
    return false;
  }
  if (!(std::fabs(p.distance_effect_ms) <= kMaxEffect) || !(std::fabs(p.size_effect_ms) <= kMaxEffect) ||
      !(std::fabs(p.snarc_ms) <= kMaxEffect) || !(std::fabs(p.congruity_ms) <= kMaxEffect) ||
      !(std::fabs(p.hand_effect_ms) <= kMaxEffect) || !(std::fabs(p.semantic_congruity_ms) <= kMaxEffect)) {
    *error = "the distance, size, SNARC, congruity, hand and semantic congruity effects must lie between -200 and "
             "200 ms";
    return false;
  }
  if (!share(p.error_rate) || !share(p.fast_share) || !share(p.slow_share) || !share(p.other_key_share)) {
    *error = "the error rate and the shares are fractions from 0 to 1";
    return false;
  }
  // Every error brings its pair back, so a run ends only if correct answers are common.
  if (p.error_rate + p.fast_share + p.slow_share + p.other_key_share > 0.8) {
    *error = "the error rate and the shares of too fast, too slow and other keys add up to more than 0.8";
    return false;
  }
  return true;
}

bool check_spread(const SubjectSpread& s, std::string* error) {
  for (double v : {s.rt_mean_ms, s.distance_effect_ms, s.size_effect_ms, s.snarc_ms, s.congruity_ms,
                   s.hand_effect_ms}) {
    if (!(v >= 0 && v <= 1000)) {
      *error = "the spreads across subjects must lie between 0 and 1000 ms";
      return false;
    }
  }
  return true;
}

ModelParams draw_subject(const ModelParams& study, const SubjectSpread& spread, uint32_t seed) {
  std::seed_seq seq{seed, 0x73756A65u};  // not the trial generator's sequence
  std::mt19937 rng(seq);
  std::normal_distribution<double> unit(0.0, 1.0);
  auto draw = [&](double mean, double sd, double lo, double hi) {
    const double z = unit(rng);  // drawn whatever sd is, so each parameter keeps its draw
    // An effect of 190 with sd 10 and z = 2 comes to 210 and is cut to 200.
    return std::clamp(mean + sd * z, lo, hi);
  };
  ModelParams p = study;
  // The order of these draws is part of the result: one inserted in the middle would change the
  // later parameters for the same seed. Parameters not drawn here, such as semantic_congruity_ms
  // and the error shares, keep the study's values.
  p.rt_mean_ms = draw(study.rt_mean_ms, spread.rt_mean_ms, kMinRtMean, kMaxRtMean);
  p.distance_effect_ms = draw(study.distance_effect_ms, spread.distance_effect_ms, -kMaxEffect, kMaxEffect);
  p.size_effect_ms = draw(study.size_effect_ms, spread.size_effect_ms, -kMaxEffect, kMaxEffect);
  p.snarc_ms = draw(study.snarc_ms, spread.snarc_ms, -kMaxEffect, kMaxEffect);
  p.congruity_ms = draw(study.congruity_ms, spread.congruity_ms, -kMaxEffect, kMaxEffect);
  p.hand_effect_ms = draw(study.hand_effect_ms, spread.hand_effect_ms, -kMaxEffect, kMaxEffect);
  return p;
}

ResponseModel::ResponseModel(const ModelParams& p, uint32_t seed) : p_(p), rng_(seed) {}

// With the default parameters only the distance term is non-zero: (2, 5) has d = 3, a third below
// the mean 10/3, giving about 626.7 ms, while (1, 9) with d = 8 gives about 526.7.
double ResponseModel::mean_rt(Task task, int left, int right) const {
  const PairMeans& m = means();
  const int d = facts::distance(left, right);
  const double h = facts::target_side(task, left, right) == facts::Side::kRight ? 0.5 : -0.5;
  const double c = facts::smaller_on_right(left, right) ? 0.5 : -0.5;
  return p_.rt_mean_ms - p_.distance_effect_ms * (d - m.distance) +
         p_.size_effect_ms * (facts::smaller_digit(left, right) - m.smaller_at[d]) +
         p_.snarc_ms * (facts::target_digit(task, left, right) - m.target[static_cast<int>(task)]) * h +
         p_.congruity_ms * c - p_.hand_effect_ms * h +
         p_.semantic_congruity_ms * (facts::smaller_digit(left, right) - m.smaller_at[d]) *
             (task == Task::kSmaller ? 0.5 : -0.5);
}

double ResponseModel::wrong_key_chance(int distance) const {
  // Proportional to 1 / distance, scaled so that the mean over the pairs is the error rate.
  const double other = p_.fast_share + p_.slow_share + p_.other_key_share;
  // The mean of 1 / distance is about 0.457, so an error rate of 0.04 becomes about 0.087 at
  // distance 1 and 0.011 at distance 8.
  const double chance = p_.error_rate * (1.0 / distance) / means().inverse_distance;
  // The cap leaves at least a tenth of the answers correct at any distance. Where it applies, the
  // mean over the pairs falls below error_rate.
  return std::min(chance, std::max(0.0, 0.9 - other));
}

int ResponseModel::ex_gaussian(double mean) {
  const double tau = p_.rt_tau_ms;
  // The tail adds tau on average, so the normal part is centred that much lower: 620 - 110 = 510
  // ms by default.
  const double mu = mean - tau;
  std::normal_distribution<double> normal(mu, p_.rt_sd_ms > 0 ? p_.rt_sd_ms : 1e-9);
  std::exponential_distribution<double> tail(tau > 0 ? 1.0 / tau : 1.0);
  double rt = mean;
  // Redrawing keeps the distribution's shape inside the window, where clamping alone would pile
  // times up at its edges. The number of tries varies, and with it how far rng_ advances.
  for (int tries = 0; tries < 50; ++tries) {
    rt = normal(rng_) + (tau > 0 ? tail(rng_) : 0.0);
    if (rt >= kWindowMin && rt <= kWindowMax) break;
  }
  return static_cast<int>(std::lround(std::clamp(rt, kWindowMin, kWindowMax)));
}

int ResponseModel::lognormal(double median_ms, double sigma, int lo, int hi) {
  std::normal_distribution<double> normal(0.0, sigma);
  // The normal draw has median 0 and exp(0) is 1, so half the unclamped values lie below
  // median_ms.
  const double v = median_ms * std::exp(normal(rng_));
  return static_cast<int>(std::lround(std::clamp(v, double(lo), double(hi))));
}

Response ResponseModel::respond(Task task, int left, int right) {
  using pc98::keys::kNfer;
  using pc98::keys::kXfer;
  const int distance = facts::distance(left, right);
  const bool left_is_target = facts::target_side(task, left, right) == facts::Side::kLeft;
  const uint16_t right_key = left_is_target ? kNfer : kXfer;
  const uint16_t wrong_key = left_is_target ? kXfer : kNfer;
  const double mean = mean_rt(task, left, right);
  // One draw picks the outcome by where it falls among adjoining intervals. With the defaults
  // these are too fast below 0.01, too slow below 0.015, other key below 0.02, then the wrong key
  // for the width of its chance, and correct above that.
  const double u = uniform();
  double edge = p_.fast_share;
  if (u < edge) {
    // An anticipation: either answer key, before the digits could have been read.
    const uint16_t key = uniform() < 0.5 ? kNfer : kXfer;
    // The time lies from 40 ms to one below the valid minimum. The outcome is too fast even when
    // the key happens to be the right one.
    return {Outcome::kTooFast, key, std::uniform_int_distribution<int>(40, facts::kMinValidRtMs - 1)(rng_)};
  }
  if (u < (edge += p_.slow_share)) {
    const int rt = facts::kMaxValidRtMs + 1 + static_cast<int>(std::min(
                              6000.0, std::exponential_distribution<double>(1.0 / 700.0)(rng_)));
    // The key may be right or wrong, by the same chance as for an answer in time, but the outcome
    // stays too slow.
    return {Outcome::kTooSlow, uniform() < wrong_key_chance(distance) ? wrong_key : right_key, rt};
  }
  if (u < (edge += p_.other_key_share)) return {Outcome::kOtherKey, pc98::keys::kSpace, ex_gaussian(mean)};
  if (u < edge + wrong_key_chance(distance)) return {Outcome::kWrongKey, wrong_key, ex_gaussian(mean)};
  return {Outcome::kCorrect, right_key, ex_gaussian(mean)};
}

// These waits advance the same rng_ as respond, so an added or dropped call changes the answers
// that follow.
int ResponseModel::ready_delay_ms() { return lognormal(650, 0.35, 250, 4000); }
int ResponseModel::reading_delay_ms() { return lognormal(20000, 0.45, 6000, 90000); }
int ResponseModel::think_delay_ms() { return lognormal(1200, 0.4, 400, 6000); }
int ResponseModel::keystroke_delay_ms() { return lognormal(210, 0.35, 80, 1500); }

}  // namespace sim
