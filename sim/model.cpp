#include "sim/model.hpp"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

// Over the 72 ordered pairs of distinct digits, distance d occurs 2 * (9 - d) times.
constexpr double kMeanDistance = 240.0 / 72.0;

double inverse_distance_mean() {
  double sum = 0;
  for (int d = 1; d <= 8; ++d) sum += 2.0 * (9 - d) / d;
  return sum / 72.0;
}

bool share(double v) { return v >= 0.0 && v <= 1.0; }

}  // namespace

bool check_params(const ModelParams& p, std::string* error) {
  if (!(p.rt_mean_ms >= 150 && p.rt_mean_ms <= 2900)) {
    *error = "the mean response time must lie between 150 and 2900 ms";
    return false;
  }
  if (!(p.rt_sd_ms >= 0 && p.rt_sd_ms <= 1000) || !(p.rt_tau_ms >= 0 && p.rt_tau_ms <= 2000)) {
    *error = "the response time spread must lie between 0 and 1000 ms, the tail between 0 and 2000 ms";
    return false;
  }
  if (!(std::fabs(p.distance_effect_ms) <= 200)) {
    *error = "the distance effect must lie between -200 and 200 ms";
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

ResponseModel::ResponseModel(const ModelParams& p, uint32_t seed)
    : p_(p), rng_(seed), inverse_distance_mean_(inverse_distance_mean()) {}

double ResponseModel::mean_rt(int distance) const {
  return p_.rt_mean_ms + p_.distance_effect_ms * (kMeanDistance - distance);
}

double ResponseModel::wrong_key_chance(int distance) const {
  // Proportional to 1 / distance, scaled so that the mean over the pairs is the error rate.
  const double other = p_.fast_share + p_.slow_share + p_.other_key_share;
  const double chance = p_.error_rate * (1.0 / distance) / inverse_distance_mean_;
  return std::min(chance, std::max(0.0, 0.9 - other));
}

int ResponseModel::ex_gaussian(double mean) {
  const double tau = p_.rt_tau_ms;
  const double mu = mean - tau;
  std::normal_distribution<double> normal(mu, p_.rt_sd_ms > 0 ? p_.rt_sd_ms : 1e-9);
  std::exponential_distribution<double> tail(tau > 0 ? 1.0 / tau : 1.0);
  double rt = mean;
  for (int tries = 0; tries < 50; ++tries) {
    rt = normal(rng_) + (tau > 0 ? tail(rng_) : 0.0);
    if (rt >= 100.0 && rt <= 3000.0) break;
  }
  return static_cast<int>(std::lround(std::clamp(rt, 100.0, 3000.0)));
}

int ResponseModel::lognormal(double median_ms, double sigma, int lo, int hi) {
  std::normal_distribution<double> normal(0.0, sigma);
  const double v = median_ms * std::exp(normal(rng_));
  return static_cast<int>(std::lround(std::clamp(v, double(lo), double(hi))));
}

Response ResponseModel::respond(int left, int right, bool left_is_target) {
  const int distance = std::abs(left - right);
  const uint16_t right_key = left_is_target ? kNferWord : kXferWord;
  const uint16_t wrong_key = left_is_target ? kXferWord : kNferWord;
  const double u = uniform();
  double edge = p_.fast_share;
  if (u < edge) {
    // An anticipation: either answer key, before the digits could have been read.
    const uint16_t key = uniform() < 0.5 ? kNferWord : kXferWord;
    return {Outcome::kTooFast, key, std::uniform_int_distribution<int>(40, 99)(rng_)};
  }
  if (u < (edge += p_.slow_share)) {
    const int rt = 3001 + static_cast<int>(std::min(
                              6000.0, std::exponential_distribution<double>(1.0 / 700.0)(rng_)));
    return {Outcome::kTooSlow, uniform() < wrong_key_chance(distance) ? wrong_key : right_key, rt};
  }
  if (u < (edge += p_.other_key_share)) return {Outcome::kOtherKey, kSpaceWord, ex_gaussian(mean_rt(distance))};
  if (u < edge + wrong_key_chance(distance))
    return {Outcome::kWrongKey, wrong_key, ex_gaussian(mean_rt(distance))};
  return {Outcome::kCorrect, right_key, ex_gaussian(mean_rt(distance))};
}

int ResponseModel::ready_delay_ms() { return lognormal(650, 0.35, 250, 4000); }
int ResponseModel::reading_delay_ms() { return lognormal(20000, 0.45, 6000, 90000); }
int ResponseModel::think_delay_ms() { return lognormal(1200, 0.4, 400, 6000); }
int ResponseModel::keystroke_delay_ms() { return lognormal(210, 0.35, 80, 1500); }

}  // namespace sim
