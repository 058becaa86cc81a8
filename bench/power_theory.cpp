// The power command beside theory, with many replications: for the SNARC slope of a
// single-task study (-10 ms/digit, no spread between subjects) at n = 6, 12, 24, the
// simulated power with its 95% Clopper-Pearson interval and the noncentral t's power
// for the effect size the same studies show (their mean estimate over the root mean of
// their variances); then with every effect 0, the rejection rate of four tests at
// alpha 0.05. tests/power/power_test.cpp makes the same checks with few replications.
//
// Usage: power_theory [R [J]]   (default 2,000 replications, 6 workers)
#include <boost/math/distributions/non_central_t.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "power/power.hpp"

namespace {

double t_test_power(double d, int n, double alpha) {
  const double df = n - 1;
  const double crit = boost::math::quantile(boost::math::students_t(df), 1 - alpha / 2);
  const boost::math::non_central_t t(df, d * std::sqrt(static_cast<double>(n)));
  return boost::math::cdf(complement(t, crit)) + boost::math::cdf(t, -crit);
}

}  // namespace

int main(int argc, char** argv) {
  using expdata::Effect;
  using expdata::Scope;
  const int replications = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  const int jobs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 6;
  const auto start = std::chrono::steady_clock::now();
  std::string error;

  power::PowerConfig c;
  c.sizes = {6, 12, 24};
  c.replications = replications;
  c.jobs = jobs;
  c.sim.seed = 2027;
  c.sim.model.snarc_ms = -10;
  c.tests = {{Effect::kSnarcSlope, Scope::kLarger}};
  const power::Tally t = power::run_power(c, nullptr, &error);
  if (!error.empty() || t.failed > 0) {
    std::fprintf(stderr, "power_theory: %s (%d failed)\n", error.c_str(), t.failed);
    return 1;
  }
  std::printf("snarc_slope:larger, -10 ms/digit, alpha 0.05, %d replications a size\n", replications);
  std::printf("%4s %8s %17s %8s %8s\n", "n", "power", "95% interval", "d", "theory");
  for (size_t k = 0; k < c.sizes.size(); ++k) {
    const double d = (t.sum_mean[k] / t.done[k]) / std::sqrt(t.sum_variance[k] / t.done[k]);
    const power::Interval i = power::clopper_pearson(t.rejected[k], t.done[k]);
    std::printf("%4d %8.3f   %6.3f - %6.3f %8.3f %8.3f\n", c.sizes[k], double(t.rejected[k]) / t.done[k], i.low, i.high,
                d, t_test_power(d, c.sizes[k], c.alpha));
  }

  power::PowerConfig z;
  z.sizes = {6, 12};
  z.replications = replications;
  z.jobs = jobs;
  z.sim.seed = 99;
  z.sim.model.distance_effect_ms = 0;
  z.tests = {{Effect::kDistanceSlope, Scope::kLarger}, {Effect::kSnarcSlope, Scope::kLarger},
             {Effect::kHand, Scope::kLarger}, {Effect::kSizeDistance, Scope::kLarger}};
  const power::Tally n = power::run_power(z, nullptr, &error);
  if (!error.empty() || n.failed > 0) {
    std::fprintf(stderr, "power_theory: %s (%d failed)\n", error.c_str(), n.failed);
    return 1;
  }
  std::printf("every effect 0: rejection rate at alpha 0.05, %d replications a size\n", replications);
  for (size_t k = 0; k < z.sizes.size(); ++k) {
    for (size_t j = 0; j < z.tests.size(); ++j) {
      const int x = n.rejected[k * z.tests.size() + j];
      const power::Interval i = power::clopper_pearson(x, n.done[k]);
      std::printf("%4d %-16s %8.3f   %6.3f - %6.3f\n", z.sizes[k], expdata::effect_name(z.tests[j].effect),
                  double(x) / n.done[k], i.low, i.high);
    }
  }
  std::printf("%.1f s with %d workers\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), jobs);
  return 0;
}
