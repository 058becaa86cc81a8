/*
 * Fits least-squares lines and planes and summarizes a sample with a t test against zero. Each fit
 * centres its sums of squares and products, refuses a degenerate sample, solves for the slopes,
 * then sets the intercept so that the fit passes through the means. The point versions centre
 * before summing; the running-sum versions subtract the means' share afterwards, which loses more
 * to rounding and so calls for relative tests.
 */
#include "expdata/stats.hpp"

#include <boost/math/distributions/students_t.hpp>
#include <cmath>

namespace expdata::stats {

namespace {

// An empty span would give 0/0, so callers check the size first.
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
  // The determinant of the centred 2x2 normal equations, solved below by Cramer's rule. With x2 =
  // 2 * x1 and s11 = 2, s22 is 8 and s12 is 4, so it is 16 - 16 = 0 and no unique plane exists.
  double det = s11 * s22 - s12 * s12;
  // Relative test: rounding leaves a tiny determinant where the regressors are collinear.
  if (s11 == 0 || s22 == 0 || det <= 1e-12 * s11 * s22) return std::nullopt;
  double b1 = (s22 * s1y - s12 * s2y) / det;
  double b2 = (s11 * s2y - s12 * s1y) / det;
  return Plane{my - b1 * m1 - b2 * m2, b1, b2};
}

namespace {

// Points (1, 2) and (3, 6) arrive as n 2, sx 4, sy 8, sxx 10, sxy 20: cxx = 2, cxy = 4, slope 2,
// intercept 0.
std::optional<Line> line_of(double n, double sx, double sy, double sxx, double sxy) {
  if (n < 2) return std::nullopt;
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
  // The comparisons include equality so that an all-zero regressor, where both sides are 0, is
  // refused before the division.
  if (s11 <= 1e-12 * s.x11 || s22 <= 1e-12 * s.x22 || det <= 1e-12 * s11 * s22) return std::nullopt;
  double b1 = (s22 * s1y - s12 * s2y) / det;
  double b2 = (s11 * s2y - s12 * s1y) / det;
  return Plane{(s.y - b1 * s.x1 - b2 * s.x2) / s.n, b1, b2};
}

double two_sided_p(double t, int df) {
  boost::math::students_t dist(static_cast<double>(df));
  // The complement takes the upper tail directly, which keeps small p values that 1 - cdf would
  // round away.
  return 2 * boost::math::cdf(boost::math::complement(dist, std::fabs(t)));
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
  // With equal values the interval above shrinks to the mean, but t and dz would divide by zero
  // and stay empty. Values 1, 2, 3 give mean 2, sd 1, t about 3.46 and dz 2.
  if (sd > 0) {
    s.t = m / *s.se;
    s.p = two_sided_p(*s.t, s.df);
    s.dz = m / sd;
  }
  return s;
}

}  // namespace expdata::stats
