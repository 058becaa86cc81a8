/*
 * Estimates the settings of a simulated reaction-time study from recorded runs and writes them as
 * JSON. StudyFit::add counts every task-pair trial for the error and key shares, and keeps the
 * selected correct trials per subject and task; finish then needs all runs added. It takes each
 * subject's residuals from a plane on distance and smaller digit, fits ex-Gaussians to them singly
 * and with a common shape, and uses the common shape's variance as the trial noise. That noise,
 * scaled by each subject's design, is subtracted from the variance of the subjects' estimates to
 * leave the true spread between them. fitted_json turns the result into text.
 */
#include "expdata/fit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <numeric>

#include <boost/math/special_functions/erf.hpp>
#include <nlohmann/json.hpp>

namespace expdata {
namespace {

// log Phi(z), with the asymptotic form far in the lower tail where erfc underflows.
double log_normal_cdf(double z) {
  // At the switch log Phi(-30) is about -454.3. The lower branch drops a factor near 1 - 1/z^2, so
  // the two forms differ there by only about 0.001.
  if (z > -30) return std::log(0.5 * boost::math::erfc(-z / std::numbers::sqrt2));
  return -0.5 * z * z - std::log(-z) - 0.5 * std::log(2 * std::numbers::pi);
}

// Nelder-Mead on D parameters: the minimum of f from `start`, with `step` the first
// simplex's sides.
template <size_t D>
std::array<double, D> minimize(const std::function<double(const std::array<double, D>&)>& f,
                               std::array<double, D> start, std::array<double, D> step) {
  using P = std::array<double, D>;
  // s holds the simplex's D + 1 corners and v the value of f at each; every change to a corner
  // must update both.
  std::array<P, D + 1> s;
  std::array<double, D + 1> v;
  for (size_t i = 0; i <= D; ++i) {
    s[i] = start;
    if (i > 0) s[i][i - 1] += step[i - 1];
    v[i] = f(s[i]);
  }
  // The point at t on the line from c to p: 0 is c, 1 is p, -1 mirrors p through c, -2 goes twice
  // as far, and 0.5 lies halfway.
  auto along = [](const P& c, const P& p, double t) {
    P r;
    for (size_t k = 0; k < D; ++k) r[k] = c[k] + t * (p[k] - c[k]);
    return r;
  };
  for (int iter = 0; iter < 4000; ++iter) {
    std::array<size_t, D + 1> idx;
    std::iota(idx.begin(), idx.end(), size_t{0});
    std::sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return v[a] < v[b]; });
    // Sorted through copies, so that from here on s[0] is the best corner and s[D] the worst.
    std::array<P, D + 1> s2;
    std::array<double, D + 1> v2;
    for (size_t i = 0; i <= D; ++i) s2[i] = s[idx[i]], v2[i] = v[idx[i]];
    s = s2, v = v2;
    // The test looks at the values only, relative to the best one. A simplex that has shrunk at a
    // poor place passes it too, which is why the callers restart.
    if (std::fabs(v[D] - v[0]) < 1e-10 * (1 + std::fabs(v[0]))) break;
    // The centre of the D best corners; the worst is left out because it is the one being moved.
    P c{};
    for (size_t i = 0; i < D; ++i)
      for (size_t k = 0; k < D; ++k) c[k] += s[i][k] / D;
    const P r = along(c, s[D], -1);
    const double fr = f(r);
    if (fr < v[0]) {
      const P e = along(c, s[D], -2);
      const double fe = f(e);
      if (fe < fr) s[D] = e, v[D] = fe;
      else s[D] = r, v[D] = fr;
    } else if (fr < v[D - 1]) {
      s[D] = r, v[D] = fr;
    } else {
      // The mirrored point is no better than the second worst corner. If it still beats the worst,
      // try halfway towards it, otherwise halfway back towards the worst corner.
      const P k = fr < v[D] ? along(c, s[D], -0.5) : along(c, s[D], 0.5);
      const double fk = f(k);
      if (fk < std::min(fr, v[D])) {
        s[D] = k, v[D] = fk;
      } else {
        // No trial point helped, so every corner moves halfway to the best one, which itself
        // stays.
        for (size_t i = 1; i <= D; ++i) s[i] = along(s[0], s[i], 0.5), v[i] = f(s[i]);
      }
    }
  }
  // The last iteration may have replaced a corner without sorting again, so the best is looked up.
  return s[std::min_element(v.begin(), v.end()) - v.begin()];
}

double mean_of(std::span<const double> x) { return std::accumulate(x.begin(), x.end(), 0.0) / x.size(); }

// Divides by n - 1; a single value gives 0 instead of 0 / 0.
double variance_of(std::span<const double> x) {
  const double m = mean_of(x);
  double ss = 0;
  for (double v : x) ss += (v - m) * (v - m);
  return x.size() > 1 ? ss / (x.size() - 1) : 0;
}

// The estimates' sampling variance in one task's cell, for a trial noise of variance 1.
struct Weights {
  double distance = 0, size = 0, hand = 0, layout = 0;
  double snarc_a = 0, snarc_sxx = 0;  // snarc: a / sxx^2
  bool ok = false;
};
Weights weights_of(const Cell& c) {
  Weights w;
  const stats::Sums2& s = c.size;
  if (s.n < 3) return w;
  // Centred sums of squares and products, from the raw sums; x1 is the distance and x2 the smaller
  // digit.
  const double s11 = s.x11 - s.x1 * s.x1 / s.n, s22 = s.x22 - s.x2 * s.x2 / s.n, s12 = s.x12 - s.x1 * s.x2 / s.n;
  const double det = s11 * s22 - s12 * s12;
  // s11 is 0 when all trials have one distance, and det is 0 when distance and smaller digit lie
  // on a line; the slopes are then undetermined and ok stays false.
  if (s11 <= 0 || det <= 0) return w;
  // The variance of a slope on distance alone: distances 1, 2 and 3 give s11 = 2 and a weight of
  // 0.5. The size weight below is that of a coefficient fitted together with distance.
  w.distance = 1 / s11;
  w.size = s11 / det;
  if (c.xfer_line.n > 0 && c.nfer_line.n > 0) w.hand = 1 / c.xfer_line.n + 1 / c.nfer_line.n;
  // The variance of a difference of two independent means: 50 trials in each layout give 0.02 +
  // 0.02 = 0.04.
  if (c.right_layout.n > 0 && c.left_layout.n > 0) w.layout = 1.0 / c.right_layout.n + 1.0 / c.left_layout.n;
  std::vector<int> digits;
  for (int d = kMinDigit; d <= kMaxDigit; ++d)
    if (c.nfer[d].n > 0 && c.xfer[d].n > 0) digits.push_back(d);
  double mean = 0;
  for (int d : digits) mean += static_cast<double>(d) / digits.size();
  // Each digit's point is a difference between the hands with variance 1/n + 1/n, and the slope
  // weighs it by (d - mean) / sxx. The division by sxx squared waits for unit_weight, which first
  // adds up the tasks. With fewer than two usable digits sxx stays 0.
  for (int d : digits) {
    w.snarc_a += (d - mean) * (d - mean) * (1.0 / c.nfer[d].n + 1.0 / c.xfer[d].n);
    w.snarc_sxx += (d - mean) * (d - mean);
  }
  w.ok = true;
  return w;
}

// One effect the model has: its option, expdata's estimate and the sign between them.
struct ModelEffect {
  const char* option;
  const char* spread;
  Effect effect;
  // Multiplies expdata's estimate to give the option's value: a distance slope of -4 becomes a
  // distance effect of 4.
  double sign;
  // When set, finish uses only subjects whose estimate has the scope kBoth.
  bool needs_both;
};
constexpr ModelEffect kModelEffects[] = {
    {"distance-effect", "subject-sd-distance", Effect::kDistanceSlope, -1, false},
    {"size-effect", "subject-sd-size", Effect::kSizeSmaller, 1, false},
    {"snarc", "subject-sd-snarc", Effect::kSnarcSlope, 1, false},
    {"congruity", "subject-sd-congruity", Effect::kCongruity, 1, true},
    {"hand-effect", "subject-sd-hand", Effect::kHand, -1, true},
};

// The sampling variance (noise variance 1) of effect e of a subject with these cells.
std::optional<double> unit_weight(Effect e, const std::vector<const Cell*>& cells) {
  std::vector<Weights> w;
  for (const Cell* c : cells) w.push_back(weights_of(*c));
  // One unusable cell rules out the whole subject for this effect, even if the other task's cell
  // is good.
  for (const Weights& x : w)
    if (!x.ok) return std::nullopt;
  // Halving a sum quarters its variance: weights of 0.04 and 0.04 give 0.02.
  const double k = w.size() == 2 ? 0.25 : 1;  // "both" is the mean of the two tasks' estimates
  // The slope is shared by the tasks, not averaged over them, so the sums are pooled and k does
  // not apply.
  if (e == Effect::kSnarcSlope) {
    double a = 0, sxx = 0;  // one slope over both tasks' centred points
    for (const Weights& x : w) a += x.snarc_a, sxx += x.snarc_sxx;
    if (sxx <= 0) return std::nullopt;
    return a / (sxx * sxx);
  }
  double Weights::*of = e == Effect::kDistanceSlope ? &Weights::distance
                        : e == Effect::kSizeSmaller ? &Weights::size
                        : e == Effect::kHand        ? &Weights::hand
                        : e == Effect::kCongruity   ? &Weights::layout
                                                    : nullptr;
  if (of == nullptr) return std::nullopt;
  double sum = 0;
  for (const Weights& x : w) sum += x.*of;
  return k * sum;
}

FittedSetting mean_setting(const std::string& name, std::span<const double> v) {
  FittedSetting s;
  s.name = name;
  s.value = mean_of(v);
  s.se = std::sqrt(variance_of(v) / v.size());
  return s;
}

// The spread between subjects of estimates v, each with sampling variance noise[i].
FittedSetting spread_setting(const std::string& name, std::span<const double> v, std::span<const double> noise) {
  // The observed variance is the true one plus the mean sampling variance. With nine estimates of
  // variance 100 and a mean noise of 36, between is 64 and the value 8; var_se is 100 * sqrt(2 /
  // 8) = 50 and se 50 / 16 = 3.125. Needs at least two estimates, as n - 1 is a divisor.
  FittedSetting s;
  s.name = name;
  s.spread = true;
  const double total = variance_of(v);
  const double between = total - mean_of(noise);
  // finish turns this flag into a note, so that a spread of 0 is not read as a measured one.
  s.floored = between < 0;
  s.value = std::sqrt(std::max(0.0, between));
  // The sample variance's SE, for normal estimates.
  s.var_se = total * std::sqrt(2.0 / (v.size() - 1));
  // The SE of a square root is that of the variance over twice the root. This has no value at 0,
  // where the root of the variance's SE stands in.
  s.se = s.value > 0 ? s.var_se / (2 * s.value) : std::sqrt(s.var_se);
  return s;
}

// A proportion with its binomial SE: 5 of 100 lines give 0.05 and about 0.022. No lines give 0 for
// both.
FittedSetting share_setting(const char* name, double count, double lines) {
  FittedSetting s;
  s.name = name;
  s.value = lines > 0 ? count / lines : 0;
  s.se = lines > 0 ? std::sqrt(s.value * (1 - s.value) / lines) : 0;
  return s;
}

// Residuals from fitted slopes are e - He, e the trial noise and H the fit's hat matrix
// (mean leverage h): their variance is (1 - h) that of e and their third cumulant about
// (1 - 3h) its own, the normal part taking the difference. The distribution fitted to
// them is mapped back to that of e through these two cumulants.
std::optional<ExGaussian> without_leverage(std::optional<ExGaussian> g, double h) {
  // At h = 1/3 the factor 1 - 3h reaches 0 and tau would grow without bound, so from 0.3 on the
  // fit is left as it is.
  if (!g || h <= 0 || h >= 0.3) return g;
  // An ex-Gaussian's third cumulant is 2 tau^3, hence the cube root: h = 0.02 turns a tau of 100
  // into 100 / cbrt(0.94), about 102.
  const double tau = g->tau / std::cbrt(1 - 3 * h);
  const double variance = (g->sigma * g->sigma + g->tau * g->tau) / (1 - h);
  // The larger tau can use up the whole variance; the floor keeps sigma above 0, since the density
  // divides by it.
  const double sigma = std::sqrt(std::max(variance - tau * tau, 1e-6));
  return ExGaussian{g->mean() - tau, sigma, tau};
}

}  // namespace

// Summed in logs because for a small tau the exponential part would overflow while Phi underflows.
// Sigma and tau must be positive.
double ex_gaussian_log_density(double x, const ExGaussian& g) {
  const double z = (x - g.mu) / g.sigma - g.sigma / g.tau;
  return -std::log(g.tau) + (g.mu - x) / g.tau + g.sigma * g.sigma / (2 * g.tau * g.tau) + log_normal_cdf(z);
}

// Maximum likelihood, started from the moments. Gives nothing for fewer than 10 values or when
// they do not vary.
std::optional<ExGaussian> fit_ex_gaussian(std::span<const double> x) {
  if (x.size() < 10) return std::nullopt;
  const double m = mean_of(x), var = variance_of(x);
  if (!(var > 0)) return std::nullopt;
  double m3 = 0;
  for (double v : x) m3 += std::pow(v - m, 3) / x.size();
  // The moments' start: skew = 2 tau^3 / sd^3, kept inside what an ex-Gaussian can have.
  const double sd = std::sqrt(var);
  const double skew = std::clamp(m3 / (sd * sd * sd), 0.2, 1.8);
  // A skew of 0.25 gives tau0 = sd / 2, which leaves sigma0^2 = 0.75 var.
  const double tau0 = sd * std::cbrt(skew / 2);
  const double sigma0 = std::sqrt(std::max(var - tau0 * tau0, 0.05 * var));
  // Searched on mu, log sigma and log tau, so that both stay positive.
  auto nll = [&](const std::array<double, 3>& p) {
    const ExGaussian g{p[0], std::exp(p[1]), std::exp(p[2])};
    // The penalty is huge but finite: a NaN would break the ordering that the sort in minimize
    // relies on.
    if (!(g.sigma > 1e-3 && g.tau > 1e-3 && g.sigma < 1e5 && g.tau < 1e5)) return 1e300;
    double s = 0;
    for (double v : x) s -= ex_gaussian_log_density(v, g);
    return std::isfinite(s) ? s : 1e300;
  };
  std::array<double, 3> p = {m - tau0, std::log(sigma0), std::log(tau0)};
  // Restarted from its own result, so that a collapsed simplex is not taken for the end.
  for (int round = 0; round < 3; ++round) p = minimize<3>(nll, p, {sd * 0.2, 0.2, 0.2});
  return ExGaussian{p[0], std::exp(p[1]), std::exp(p[2])};
}

// One sigma and tau for all groups, but a location for each. The search runs over the two shared
// parameters only; for each pair tried, profile finds the best locations, so the number of groups
// does not add dimensions to the simplex. No group may be empty, as its mean would be NaN.
std::optional<ExGaussian> fit_common_ex_gaussian(const std::vector<std::vector<double>>& groups) {
  std::vector<double> centred;
  for (const std::vector<double>& g : groups) {
    const double m = mean_of(g);
    for (double v : g) centred.push_back(v - m);
  }
  const std::optional<ExGaussian> start = fit_ex_gaussian(centred);
  if (!start) return std::nullopt;
  // Overwritten by each call of profile, so it belongs to the last sigma and tau tried.
  std::vector<double> location(groups.size());
  // The log-likelihood is concave in a group's location: Newton's steps, kept within sigma.
  auto profile = [&](double sigma, double tau) {
    double total = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
      double mu = mean_of(groups[i]) - tau;
      for (int step = 0; step < 30; ++step) {
        // The first and second derivative of the group's log-likelihood in mu.
        double g = 0, h = 0;
        for (double x : groups[i]) {
          const double z = (x - mu) / sigma - sigma / tau;
          // The ratio phi(z) / Phi(z), taken through logs because both underflow far in the lower
          // tail.
          const double mills = std::exp(-0.5 * z * z - 0.5 * std::log(2 * std::numbers::pi) - log_normal_cdf(z));
          g += 1 / tau - mills / sigma;
          h -= mills * (z + mills) / (sigma * sigma);
        }
        // A curvature that has rounded to 0 gives no step, which also ends the loop.
        const double move = h < 0 ? std::clamp(-g / h, -sigma, sigma) : 0;
        mu += move;
        if (std::fabs(move) < 1e-6) break;
      }
      location[i] = mu;
      for (double x : groups[i]) total -= ex_gaussian_log_density(x, {mu, sigma, tau});
    }
    return total;
  };
  auto nll = [&](const std::array<double, 2>& p) {
    const double sigma = std::exp(p[0]), tau = std::exp(p[1]);
    if (!(sigma > 1e-3 && tau > 1e-3 && sigma < 1e5 && tau < 1e5)) return 1e300;
    const double v = profile(sigma, tau);
    return std::isfinite(v) ? v : 1e300;
  };
  std::array<double, 2> p = {std::log(start->sigma), std::log(start->tau)};
  for (int round = 0; round < 2; ++round) p = minimize<2>(nll, p, {0.1, 0.1});
  // The search's last evaluation need not be at its best point, so the locations are computed
  // again for the result.
  profile(std::exp(p[0]), std::exp(p[1]));
  // The mu returned is the plain mean of the groups' locations; a large group counts no more than
  // a small one.
  return ExGaussian{mean_of(location), std::exp(p[0]), std::exp(p[1])};
}

StudyFit::StudyFit(Selection sel) : sel_(sel), effects_(Unit::kSubject, sel) {}

// Counts first, then keeps points. The shares take every task-pair trial, also from runs without a
// task, while the cells and points need the task and the selection.
void StudyFit::add(const Run& run) {
  effects_.add(run);
  for (const Trial& t : run.trials) {
    if (!facts::task_pair(t.left, t.right)) continue;
    const int d = facts::distance(t.left, t.right);
    ++all_lines_;
    ++lines_[d];
    // A trial falls into one class at most, and timing goes first: a wrong answer that is also too
    // fast counts as too fast, not as an error.
    if (t.rt_ms < facts::kMinValidRtMs) ++fast_;
    else if (t.rt_ms > facts::kMaxValidRtMs) ++slow_;
    else if (t.hand != 'L' && t.hand != 'R') ++other_;
    else if (t.flag != results::kFlagCorrect) ++wrong_[d];
  }
  if (!run.task) return;
  // Keeps the subjects in order of first appearance, which is also their order in the output.
  if (std::find(order_.begin(), order_.end(), run.subject) == order_.end()) order_.push_back(run.subject);
  UnitData& u = units_[{run.subject, static_cast<int>(*run.task)}];
  add_run(run, sel_, std::nullopt, &u.cell);
  for (const Trial& t : run.trials) {
    if (!facts::task_pair(t.left, t.right)) continue;
    // finish subtracts the means in u.cell from these points, so both have to come from the same
    // selection of trials.
    if (t.flag != results::kFlagCorrect || t.rt_ms < sel_.window_lo || t.rt_ms > sel_.window_hi) continue;
    u.points.push_back({static_cast<double>(t.rt_ms), facts::distance(t.left, t.right),
                        facts::smaller_digit(t.left, t.right)});
  }
}

// Builds the settings in stages, each needing the one before: residuals, RT distributions, trial
// noise, then effects and spreads. When too few subjects remain or the pooled fit fails it returns
// early, with the reason in notes and no settings.
Fitted StudyFit::finish() {
  Fitted f;
  f.selection = describe(sel_);
  effects_.finish();

  // Each unit's residuals from its plane on distance and smaller digit.
  struct SubjectResiduals {
    std::vector<double> r;
    double mean = 0;
    int slopes = 0;  // the planes' slopes taken out
  };
  std::vector<SubjectResiduals> residuals;
  std::vector<std::string> names;
  for (const std::string& name : order_) {
    SubjectResiduals s;
    double sum = 0;
    for (int task = 0; task < 2; ++task) {
      auto it = units_.find({name, task});
      if (it == units_.end() || it->second.points.empty()) continue;
      const UnitData& u = it->second;
      const auto plane = stats::ols2(u.cell.size);
      const stats::Sums2& c = u.cell.size;
      double ybar = c.y / c.n, dbar = c.x1 / c.n, sbar = c.x2 / c.n;
      for (const Point& p : u.points) {
        sum += p.rt;
        double r = p.rt - ybar;
        // The plane passes through the cell's means, so centring replaces the intercept. Without a
        // plane only the cell's mean is taken out.
        if (plane) r -= plane->b1 * (p.distance - dbar) + plane->b2 * (p.smaller - sbar);
        s.r.push_back(r);
      }
      if (plane) s.slopes += 2;
    }
    // The same minimum as in fit_ex_gaussian. Both tasks count together.
    if (s.r.size() < 10) {
      f.notes.push_back("subject " + name + ": fewer than 10 correct answers, left out");
      continue;
    }
    s.mean = sum / s.r.size();
    residuals.push_back(std::move(s));
    names.push_back(name);
  }
  if (residuals.size() < 2) {
    f.notes.push_back("fewer than 2 subjects with 10 correct answers or more: nothing fitted");
    return f;
  }

  std::vector<double> means, sigmas, taus;
  std::vector<std::vector<double>> groups;
  int slopes = 0;
  for (size_t i = 0; i < residuals.size(); ++i) {
    means.push_back(residuals[i].mean);
    std::vector<double> own = residuals[i].r;
    // Adding the subject's mean puts the residuals back on the RT scale, so that mu is a location
    // in ms, with the difference between the tasks removed.
    for (double& v : own) v += residuals[i].mean;
    // The mean leverage is the number of fitted slopes per point: two tasks give 4 slopes, over
    // 200 points 0.02.
    const double leverage = static_cast<double>(residuals[i].slopes) / own.size();
    SubjectRt s{names[i], static_cast<int>(own.size()), without_leverage(fit_ex_gaussian(own), leverage)};
    if (s.rt) sigmas.push_back(s.rt->sigma), taus.push_back(s.rt->tau);
    f.subjects.push_back(s);
    f.pooled_n += s.n;
    slopes += residuals[i].slopes;
    groups.push_back(std::move(own));
  }
  f.pooled = without_leverage(fit_common_ex_gaussian(groups), static_cast<double>(slopes) / f.pooled_n);
  if (!f.pooled) {
    f.notes.push_back("the pooled RT distribution could not be fitted");
    return f;
  }
  // The variance of one trial: sigma 60 and tau 80 give 3600 + 6400 = 10000, so a weight of 0.04
  // means a sampling variance of 400.
  const double noise = f.pooled->sigma * f.pooled->sigma + f.pooled->tau * f.pooled->tau;

  f.settings.push_back(mean_setting("rt-mean", means));
  FittedSetting sd = mean_setting("rt-sd", sigmas), tau = mean_setting("rt-tau", taus);
  sd.value = f.pooled->sigma;  // the pooled fit; the subjects' fits give the SE
  tau.value = f.pooled->tau;
  f.settings.push_back(sd);
  f.settings.push_back(tau);

  // The shares of the answers that are not correct.
  std::array<int, kMaxDistance + 1> pairs{};
  int all_pairs = 0;
  // Counts the possible pairs at each distance. The error rate weights distances by these counts,
  // not by the trials recorded, so uneven sampling of the distances does not shift it.
  for (int l = kMinDigit; l <= kMaxDigit; ++l)
    for (int r = kMinDigit; r <= kMaxDigit; ++r)
      if (facts::task_pair(l, r)) ++pairs[facts::distance(l, r)], ++all_pairs;
  FittedSetting error;
  error.name = "error-rate";
  double error_var = 0;
  for (int d = 1; d <= kMaxDistance; ++d) {
    if (lines_[d] == 0) continue;
    const double w = static_cast<double>(pairs[d]) / all_pairs, p = static_cast<double>(wrong_[d]) / lines_[d];
    error.value += w * p;
    error_var += w * w * p * (1 - p) / lines_[d];
  }
  error.se = std::sqrt(error_var);
  f.settings.push_back(error);
  f.settings.push_back(share_setting("too-fast", fast_, all_lines_));
  f.settings.push_back(share_setting("too-slow", slow_, all_lines_));
  f.settings.push_back(share_setting("other-keys", other_, all_lines_));

  // The effects: each subject's estimate, "both" where the subject has both tasks.
  std::map<std::string, const UnitEffects*> unit_of;
  // kBoth comes last so that it replaces a subject's single-task entry. The pointers refer into
  // effects_, which must not change while they are used.
  for (Scope scope : {Scope::kSmaller, Scope::kLarger, Scope::kBoth})
    for (const UnitEffects& u : effects_.units(scope)) unit_of[u.subject] = &u;
  std::vector<FittedSetting> spreads;
  for (const ModelEffect& m : kModelEffects) {
    std::vector<double> v, var;
    for (const std::string& name : names) {
      auto it = unit_of.find(name);
      if (it == unit_of.end() || (m.needs_both && it->second->scope != Scope::kBoth)) continue;
      const std::optional<double>& value = (*it->second)[m.effect].value;
      std::vector<const Cell*> cells;
      for (int task = 0; task < 2; ++task) {
        auto c = units_.find({name, task});
        if (c != units_.end()) cells.push_back(&c->second.cell);
      }
      const std::optional<double> w = unit_weight(m.effect, cells);
      // Skipping both together keeps v and var parallel, as spread_setting expects.
      if (!value || !w) continue;
      v.push_back(m.sign * *value);
      var.push_back(noise * *w);
    }
    if (v.size() < 2) {
      f.notes.push_back(std::string(m.option) + ": fewer than 2 subjects give it" +
                        (m.needs_both ? " (it needs both tasks)" : "") + "; not fitted");
      continue;
    }
    f.settings.push_back(mean_setting(m.option, v));
    // Held back so that the spreads follow all the means in the output.
    spreads.push_back(spread_setting(m.spread, v, var));
  }
  std::vector<double> rt_noise;
  // The sampling variance of a subject's mean RT is the trial noise over the number of trials.
  for (const SubjectResiduals& s : residuals) rt_noise.push_back(noise / s.r.size());
  f.settings.push_back(spread_setting("subject-sd-rt", means, rt_noise));
  f.settings.insert(f.settings.end(), spreads.begin(), spreads.end());
  for (const FittedSetting& s : f.settings)
    if (s.floored)
      f.notes.push_back(s.name + ": the estimates vary less than their sampling variance explains; set to 0");
  return f;
}

// The settings are the top-level keys, in the order finish added them; SEs, fits and remarks go
// under "notes".
std::string fitted_json(const Fitted& f) {
  // Rounded to `digits` decimals, written as the shortest text that reads back.
  auto rounded = [](double v, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    // Reading the rounded text back gives the double nearest to it, so 12.3456 at two decimals is
    // written as 12.35.
    const double r = std::strtod(text, nullptr);
    return r == 0 ? 0.0 : r;  // no "-0.0"
  };
  auto step_of = [](const FittedSetting& s) {
    // Shares are small fractions and need more decimals than values in ms; each SE gets one more
    // than its value.
    return s.name == "error-rate" || s.name == "too-fast" || s.name == "too-slow" || s.name == "other-keys" ? 5
                                                                                                             : 2;
  };
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  nlohmann::ordered_json se = nlohmann::ordered_json::object();
  for (const FittedSetting& s : f.settings) {
    j[s.name] = rounded(s.value, step_of(s));
    se[s.name] = rounded(s.se, step_of(s) + 1);
  }
  nlohmann::ordered_json notes = nlohmann::ordered_json::object();
  notes["about"] = "fitted by expdata fit (" + f.selection + "); bradok-sim --settings skips \"notes\"";
  notes["se"] = se;
  auto exg = [&](const ExGaussian& g, int n) {
    return nlohmann::ordered_json{{"n", n}, {"mu", rounded(g.mu, 2)}, {"sigma", rounded(g.sigma, 2)},
                                  {"tau", rounded(g.tau, 2)}};
  };
  if (f.pooled) notes["pooled"] = exg(*f.pooled, f.pooled_n);
  nlohmann::ordered_json subjects = nlohmann::ordered_json::array();
  for (const SubjectRt& s : f.subjects) {
    nlohmann::ordered_json one = {{"subject", s.subject}};
    // A subject whose own fit failed is still listed, with its count alone.
    one.update(s.rt ? exg(*s.rt, s.n) : nlohmann::ordered_json{{"n", s.n}});
    subjects.push_back(one);
  }
  notes["subjects"] = subjects;
  notes["remarks"] = f.notes;
  j["notes"] = notes;
  // A subject name that is not valid UTF-8 would make dump throw by default; here the bad bytes
  // are replaced.
  return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace expdata
