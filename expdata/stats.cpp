/*
 * Turns samples of numbers into line and plane fits, tests, intervals and a Bayes factor, with no
 * state kept between calls. The fits centre their data either point by point or afterwards from
 * running sums, then solve for the slopes. A one-sample summary first gets its t, and from it the
 * p value, the interval of the standardized mean and the Bayes factor; the correlation and
 * two-sample tests share its mean and p helpers. Results start empty and are filled step by step,
 * so an early return leaves the rest unset.
 */
#include "expdata/stats.hpp"

#include <algorithm>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/non_central_t.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/quadrature/sinh_sinh.hpp>
#include <boost/math/tools/roots.hpp>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <stdexcept>

namespace expdata::stats {

namespace {

// An empty span would give 0/0, a NaN, so the callers test the sample size first.
double mean_of(std::span<const double> v) {
  double s = 0;
  for (double x : v) s += x;
  return s / static_cast<double>(v.size());
}

}  // namespace

std::optional<Line> ols(std::span<const double> x, std::span<const double> y) {
  if (x.size() < 2) return std::nullopt;
  double mx = mean_of(x), my = mean_of(y);
  double sxx = 0, sxy = 0;
  // For x = 1, 2, 3 and y = 2, 4, 6 the means are 2 and 4, sxx is 2 and sxy is 4: slope 2,
  // intercept 0.
  for (size_t i = 0; i < x.size(); ++i) {
    sxx += (x[i] - mx) * (x[i] - mx);
    sxy += (x[i] - mx) * (y[i] - my);
  }
  if (sxx == 0) return std::nullopt;
  double slope = sxy / sxx;
  return Line{my - slope * mx, slope};
}

std::optional<Plane> ols2(std::span<const double> x1, std::span<const double> x2,
                          std::span<const double> y) {
  if (x1.size() < 3) return std::nullopt;
  double m1 = mean_of(x1), m2 = mean_of(x2), my = mean_of(y);
  double s11 = 0, s22 = 0, s12 = 0, s1y = 0, s2y = 0;
  for (size_t i = 0; i < x1.size(); ++i) {
    double a = x1[i] - m1, b = x2[i] - m2, c = y[i] - my;
    s11 += a * a;
    s22 += b * b;
    s12 += a * b;
    s1y += a * c;
    s2y += b * c;
  }
  // Equals s11 * s22 * (1 - r^2), r being the correlation of the two regressors, so the test below
  // is in effect a limit on 1 - r^2.
  double det = s11 * s22 - s12 * s12;
  // Relative test: rounding leaves a tiny determinant where the regressors are collinear.
  if (s11 == 0 || s22 == 0 || det <= 1e-12 * s11 * s22) return std::nullopt;
  // Cramer's rule on the centred normal equations, s11 b1 + s12 b2 = s1y and s12 b1 + s22 b2 =
  // s2y.
  double b1 = (s22 * s1y - s12 * s2y) / det;
  double b2 = (s11 * s2y - s12 * s1y) / det;
  return Plane{my - b1 * m1 - b2 * m2, b1, b2};
}

namespace {

std::optional<Line> line_of(double n, double sx, double sy, double sxx, double sxy) {
  if (n < 2) return std::nullopt;
  // Centres the raw sums: x = 1, 2, 3 gives 14 - 36 / 3 = 2. The subtraction loses digits when x
  // lies far from 0 for its spread; the limit below takes x as constant once its spread is about a
  // millionth of its size.
  double cxx = sxx - sx * sx / n, cxy = sxy - sx * sy / n;
  // Relative test: rounding leaves a tiny centred sum where x is constant.
  if (cxx <= 1e-12 * (sxx > 0 ? sxx : 1)) return std::nullopt;
  double slope = cxy / cxx;
  return Line{(sy - slope * sx) / n, slope};
}

}  // namespace

std::optional<Line> ols(const Sums1& s) { return line_of(s.n, s.x, s.y, s.xx, s.xy); }
std::optional<Line> ols(const Sums2& s) { return line_of(s.n, s.x1, s.y, s.x11, s.x1y); }

std::optional<Plane> ols2(const Sums2& s) {
  if (s.n < 3) return std::nullopt;
  double s11 = s.x11 - s.x1 * s.x1 / s.n, s22 = s.x22 - s.x2 * s.x2 / s.n, s12 = s.x12 - s.x1 * s.x2 / s.n;
  double s1y = s.x1y - s.x1 * s.y / s.n, s2y = s.x2y - s.x2 * s.y / s.n;
  double det = s11 * s22 - s12 * s12;
  // The first two tests find a constant regressor, measured against its raw sum; <= also catches
  // one that is all zeros. The third finds collinear ones.
  if (s11 <= 1e-12 * s.x11 || s22 <= 1e-12 * s.x22 || det <= 1e-12 * s11 * s22) return std::nullopt;
  double b1 = (s22 * s1y - s12 * s2y) / det;
  double b2 = (s11 * s2y - s12 * s1y) / det;
  return Plane{(s.y - b1 * s.x1 - b2 * s.x2) / s.n, b1, b2};
}

double two_sided_p(double t, double df) {
  boost::math::students_t dist(df);
  // The complement keeps small tail values that 1 - cdf would round to 0.
  return 2 * boost::math::cdf(boost::math::complement(dist, std::fabs(t)));
}

double jzs_bf10(double t, int n, double r) {
  const double nu = n - 1;
  const double nr2 = n * r * r;
  const double t2 = t * t;
  // Minus the log likelihood under the null, up to factors that cancel; adding it in h divides by
  // that likelihood.
  const double h0 = (nu + 1) / 2 * std::log1p(t2 / nu);
  // The log of the integrand over u = log g, the likelihood ratio at g times the inverse
  // gamma(1/2, 1/2) density of g, times g (dg = g du).
  auto h = [&](double u) {
    const double a = 1 + nr2 * std::exp(u);
    return -0.5 * std::log(a) - (nu + 1) / 2 * std::log1p(t2 / (a * nu)) + h0 - 0.5 * std::log(2 * std::numbers::pi) -
           0.5 * u - 0.5 * std::exp(-u);
  };
  // The peak, so that the integral is of a bell of height 1 around 0.
  double peak = 0, top = h(0);
  // The grid need only land near the peak: top is taken out of the integrand and put back at the
  // end, so its exact value does not change the result. Without it exp(h) could overflow for a
  // large t.
  for (double u = -30; u <= 30; u += 0.05) {
    if (double v = h(u); v > top) top = v, peak = u;
  }
  boost::math::quadrature::sinh_sinh<double> integrator;
  const double area = integrator.integrate([&](double x) { return std::exp(h(peak + x) - top); }, 1e-12);
  return std::exp(top + std::log(area));
}

Interval noncentral_ci(double t, double df, double scale) {
  // The noncentrality whose distribution puts t at `level`: the cdf at t falls as it grows.
  auto solve = [&](double level) {
    auto f = [&](double ncp) { return boost::math::cdf(boost::math::non_central_t(df, ncp), t) - level; };
    // The solver needs a bracket with f >= 0 at lo and f <= 0 at hi. Each widening triples its
    // width: 4, 12, 36.
    double lo = t - 2, hi = t + 2;
    while (f(lo) < 0) lo -= 2 * (hi - lo);
    while (f(hi) > 0) hi += 2 * (hi - lo);
    std::uintmax_t iterations = 200;
    auto [a, b] = boost::math::tools::toms748_solve(f, lo, hi, boost::math::tools::eps_tolerance<double>(48),
                                                     iterations);
    return (a + b) / 2;
  };
  const double root = std::sqrt(scale);
  // The cdf falls as the noncentrality grows, so the higher level gives the lower end.
  return Interval{solve(0.975) / root, solve(0.025) / root};
}

std::vector<std::optional<double>> holm(std::span<const std::optional<double>> p) {
  std::vector<size_t> order;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i]) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return *p[a] < *p[b]; });
  std::vector<std::optional<double>> adjusted(p.size());
  // Only the p values present count towards m; the empty ones stay empty in their places.
  const double m = static_cast<double>(order.size());
  double running = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    // The running maximum keeps the adjusted values in the order of the raw ones: 0.01, 0.04, 0.03
    // become 0.03, 0.06, 0.06, the 0.04 being raised to its predecessor's 2 * 0.03.
    running = std::max(running, std::min(1.0, (m - static_cast<double>(k)) * *p[order[k]]));
    adjusted[order[k]] = running;
  }
  return adjusted;
}

double binomial_upper_p(int k, int n, double p0) {
  // Zero or more successes are certain, and k - 1 would be outside the distribution's range.
  if (k <= 0) return 1;
  return boost::math::cdf(boost::math::complement(boost::math::binomial(n, p0), k - 1));
}

Pearson pearson(std::span<const double> x, std::span<const double> y) {
  Pearson r;
  r.n = static_cast<int>(x.size());
  if (r.n < 3) return r;
  const double mx = mean_of(x), my = mean_of(y);
  double sxx = 0, syy = 0, sxy = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
    sxy += (x[i] - mx) * (y[i] - my);
  }
  if (sxx <= 0 || syy <= 0) return r;
  // Rounding can carry the ratio just past 1, which would make 1 - v * v negative under the root
  // below.
  const double v = std::clamp(sxy / std::sqrt(sxx * syy), -1.0, 1.0);
  r.r = v;
  r.df = r.n - 2;
  if (std::fabs(v) < 1) {
    r.t = v * std::sqrt(r.df / (1 - v * v));
    r.p = two_sided_p(*r.t, r.df);
  } else {
    // At r = 1 or -1 the t would be infinite: it stays empty and p is its limit.
    r.p = 0;
  }
  if (r.n >= 4 && std::fabs(v) < 1) {
    // The interval is symmetric in z, not in r: r = 0.5 with n = 28 gives about 0.16 to 0.74.
    const double z = std::atanh(v), half = 1.959963984540054 / std::sqrt(r.n - 3.0);
    r.ci_low = std::tanh(z - half);
    r.ci_high = std::tanh(z + half);
  }
  return r;
}

Welch welch(std::span<const double> a, std::span<const double> b) {
  Welch w;
  w.n1 = static_cast<int>(a.size());
  w.n2 = static_cast<int>(b.size());
  if (a.empty() || b.empty()) return w;
  const double m1 = mean_of(a), m2 = mean_of(b);
  w.diff = m1 - m2;
  if (w.n1 < 2 || w.n2 < 2) return w;
  auto var = [](std::span<const double> v, double m) {
    double ss = 0;
    for (double x : v) ss += (x - m) * (x - m);
    return ss / static_cast<double>(v.size() - 1);
  };
  const double v1 = var(a, m1) / w.n1, v2 = var(b, m2) / w.n2;
  w.se = std::sqrt(v1 + v2);
  // Serves d alone; the t below uses the unpooled se.
  const double pooled = ((w.n1 - 1) * var(a, m1) + (w.n2 - 1) * var(b, m2)) / (w.n1 + w.n2 - 2);
  if (pooled > 0) w.d = *w.diff / std::sqrt(pooled);
  if (*w.se <= 0) return w;
  w.t = *w.diff / *w.se;
  // Two samples of 10 with equal variances give 18; if one sample is constant, the df is the
  // other's size less 1.
  w.df = (v1 + v2) * (v1 + v2) / (v1 * v1 / (w.n1 - 1) + v2 * v2 / (w.n2 - 1));
  w.p = two_sided_p(*w.t, *w.df);
  boost::math::students_t dist(*w.df);
  const double q = boost::math::quantile(boost::math::complement(dist, 0.025));
  w.ci_low = *w.diff - q * *w.se;
  w.ci_high = *w.diff + q * *w.se;
  return w;
}

Summary summarize(std::span<const double> values) {
  Summary s;
  s.n = static_cast<int>(values.size());
  if (s.n == 0) return s;
  double m = mean_of(values);
  s.mean = m;
  if (s.n < 2) return s;
  double ss = 0;
  for (double v : values) ss += (v - m) * (v - m);
  double sd = std::sqrt(ss / (s.n - 1));
  s.sd = sd;
  s.se = sd / std::sqrt(static_cast<double>(s.n));
  s.df = s.n - 1;
  boost::math::students_t dist(static_cast<double>(s.df));
  double q = boost::math::quantile(boost::math::complement(dist, 0.025));
  s.ci_low = m - q * *s.se;
  s.ci_high = m + q * *s.se;
  // With no spread the interval above is just the mean, and t, p, d_z and the Bayes factor stay
  // empty.
  if (sd > 0) {
    s.t = m / *s.se;
    s.p = two_sided_p(*s.t, s.df);
    s.dz = m / sd;
    // Beyond a t of some hundreds the noncentral t's cdf fails to converge: no interval.
    try {
      // Both ends are stored only after the call returns, so a failure leaves neither set, and the
      // Bayes factor is still computed.
      Interval ci = noncentral_ci(*s.t, s.df, s.n);
      s.dz_ci_low = ci.low;
      s.dz_ci_high = ci.high;
    } catch (const std::exception&) {
    }
    s.bf10 = jzs_bf10(*s.t, s.n);
  }
  return s;
}

}  // namespace expdata::stats
