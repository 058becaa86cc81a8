// The report's inline SVG: see report_svg.hpp.
#include "expdata/report_svg.hpp"

#include <kainjow/mustache.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace expdata {
namespace {

using kainjow::mustache::html_escape;

// Sizes in the viewBox's units. The margins leave a plot area of 388 by 230; left and bottom are
// wider to hold the tick texts and the axis labels.
constexpr double kWidth = 460, kHeight = 290;
constexpr double kLeft = 58, kRight = 14, kTop = 14, kBottom = 46;

// One decimal keeps the markup short: 252.0 becomes "252" and 13.46 becomes "13.5". A small
// negative that rounds to zero would read "-0" and is written "0".
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  std::string s = buf;
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s == "-0" ? "0" : s;
}

// A step of 1, 2 or 5 times a power of ten that gives about five ticks.
double tick_step(double range) {
  // A range of zero or less has no logarithm to take the power of ten from.
  if (range <= 0) return 1;
  // For a range of 162.4, raw is 32.48 and p is 10; 10 and 20 are too small, so the step is 50.
  // Rounding up to the next round step keeps the ticks few.
  double raw = range / 5, p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (raw <= m * p) return m * p;
  }
  return 10 * p;
}

std::string tick_text(double v, double step) {
  char buf[32];
  // Just enough decimals to tell neighbouring ticks apart: a step of 50 needs none, 0.5 needs one
  // and 0.02 needs two.
  int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return std::string(buf) == "-0" ? "0" : buf;
}

const char* kStroke[] = {"#000", "#666"};
const char* kDash[] = {"", " stroke-dasharray=\"6 4\""};

// Both shapes are centred on the point; the square is 7 wide, hence the 3.5. Its white fill covers
// the line beneath, so it reads as open.
std::string marker(int style, double x, double y) {
  if (style == 0) return "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"4\" fill=\"#000\"/>";
  return "<rect x=\"" + num(x - 3.5) + "\" y=\"" + num(y - 3.5) +
         "\" width=\"7\" height=\"7\" fill=\"#fff\" stroke=\"#666\" stroke-width=\"1.5\"/>";
}

}  // namespace

// Works in two passes over the series: the first finds the y range, the second draws with the X
// and Y mappings made from it. Later elements cover earlier ones, so the grid comes first and the
// legend last.
std::string svg_chart(const Chart& c) {
  bool any = false;
  double lo = 0, hi = 0;
  for (const ChartSeries& s : c.series) {
    for (size_t i = 0; i < s.y.size(); ++i) {
      if (!s.y[i]) continue;
      // The range takes in the ends of the error bars, so that they stay inside the plot. A
      // missing SE counts as 0 here and draws no bar below.
      double e = i < s.se.size() && s.se[i] ? *s.se[i] : 0;
      lo = any ? std::min(lo, *s.y[i] - e) : *s.y[i] - e;
      hi = any ? std::max(hi, *s.y[i] + e) : *s.y[i] + e;
      any = true;
    }
  }
  if (!any) lo = 0, hi = 1;
  // Equal values would give a range of zero and a division by zero in Y; a pad of 1 prevents it,
  // turning a lone 500 into 499 to 501.
  double pad = hi > lo ? (hi - lo) * 0.08 : 1;
  lo -= pad, hi += pad;
  // Comes after the padding, which could otherwise push the axis of a rate below 0.
  if (c.y_floor) lo = std::max(lo, *c.y_floor);
  const double step = tick_step(hi - lo);
  // Widens the range to whole steps, so that the axis begins and ends on a tick. Means of 500 and
  // 600 with an SE of 20 give 480 to 620, padded 468.8 to 631.2, step 50, axis 450 to 650.
  lo = std::floor(lo / step) * step, hi = std::ceil(hi / step) * step;
  const double x_lo = c.x.empty() ? 0 : c.x.front(), x_hi = c.x.empty() ? 1 : c.x.back();
  const double pw = kWidth - kLeft - kRight, ph = kHeight - kTop - kBottom;
  // Takes the first and last x as the ends, so x must be in ascending order. A single x has no
  // width to scale by and is placed in the middle, at 252.
  auto X = [&](double x) { return kLeft + (x_hi > x_lo ? (x - x_lo) / (x_hi - x_lo) : 0.5) * pw; };
  // SVG's y grows downwards, so hi maps to the top edge.
  auto Y = [&](double y) { return kTop + (hi - y) / (hi - lo) * ph; };

  std::string id = html_escape(c.id);
  std::string out = "<svg class=\"chart\" viewBox=\"0 0 " + num(kWidth) + " " +
                    num(kHeight) + "\" role=\"img\" aria-labelledby=\"" + id + "-t " + id + "-d\" id=\"" + id + "\">";
  out += "<title id=\"" + id + "-t\">" + html_escape(c.title) + "</title>";
  out += "<desc id=\"" + id + "-d\">" + html_escape(c.desc) + "</desc>";
  // Grid and y ticks.
  out += "<g font-size=\"11\" fill=\"#000\">";
  // The half step of slack keeps the top tick when adding up fractional steps overshoots hi by a
  // rounding error.
  for (double v = lo; v <= hi + step / 2; v += step) {
    double y = Y(v);
    out += "<line x1=\"" + num(kLeft) + "\" x2=\"" + num(kWidth - kRight) + "\" y1=\"" + num(y) + "\" y2=\"" + num(y) +
           "\" stroke=\"#ddd\"/>";
    out += "<text x=\"" + num(kLeft - 5) + "\" y=\"" + num(y + 4) + "\" text-anchor=\"end\">" + tick_text(v, step) +
           "</text>";
  }
  for (size_t i = 0; i < c.x.size() && i < c.x_ticks.size(); ++i) {
    if (c.x_ticks[i].empty()) continue;
    out += "<text x=\"" + num(X(c.x[i])) + "\" y=\"" + num(kHeight - kBottom + 15) + "\" text-anchor=\"middle\">" +
           html_escape(c.x_ticks[i]) + "</text>";
  }
  out += "<text x=\"" + num(kLeft + pw / 2) + "\" y=\"" + num(kHeight - 8) + "\" text-anchor=\"middle\">" +
         html_escape(c.x_label) + "</text>";
  out += "<text transform=\"translate(13 " + num(kTop + ph / 2) + ") rotate(-90)\" text-anchor=\"middle\">" +
         html_escape(c.y_label) + "</text>";
  out += "</g><path d=\"M" + num(kLeft) + " " + num(kTop) + "V" + num(kHeight - kBottom) + "H" +
         num(kWidth - kRight) + "\" fill=\"none\" stroke=\"#000\"/>";
  // The series: error bars, the line (broken where a value is missing), the points.
  for (const ChartSeries& s : c.series) {
    const int st = std::clamp(s.style, 0, 1);
    std::string bars, path, points;
    bool pen = false;
    for (size_t i = 0; i < s.y.size() && i < c.x.size(); ++i) {
      // Lifting the pen makes the next value start a new subpath with M, so no line bridges the
      // gap. A value with gaps on both sides shows only as its marker.
      if (!s.y[i]) {
        pen = false;
        continue;
      }
      double x = X(c.x[i]), y = Y(*s.y[i]);
      path += (pen ? "L" : "M") + num(x) + " " + num(y);
      pen = true;
      if (s.points) points += marker(st, x, y);
      if (i < s.se.size() && s.se[i]) {
        bars += "M" + num(x) + " " + num(Y(*s.y[i] - *s.se[i])) + "V" + num(Y(*s.y[i] + *s.se[i]));
      }
    }
    if (!bars.empty()) out += std::string("<path d=\"") + bars + "\" stroke=\"" + kStroke[st] + "\"/>";
    if (!path.empty()) {
      out += std::string("<path d=\"") + path + "\" fill=\"none\" stroke=\"" + kStroke[st] + "\" stroke-width=\"" +
             (s.points ? "2" : "1") + "\"" + kDash[st] + "/>";
    }
    // Markers go on after the bars and the line, so that these do not cross them.
    out += points;
  }
  // The legend: the series with points, top right.
  double ly = kTop + 8;
  for (const ChartSeries& s : c.series) {
    // A fit has no points and gets no legend row; ly moves on only for rows that are drawn.
    if (!s.points) continue;
    const int st = std::clamp(s.style, 0, 1);
    double lx = kWidth - kRight - 130;
    out += std::string("<path d=\"M") + num(lx) + " " + num(ly) + "h28\" stroke=\"" + kStroke[st] +
           "\" stroke-width=\"2\"" + kDash[st] + "/>" + marker(st, lx + 14, ly);
    out += "<text x=\"" + num(lx + 34) + "\" y=\"" + num(ly + 4) + "\" font-size=\"11\">" + html_escape(s.label) +
           "</text>";
    ly += 17;
  }
  out += "</svg>";
  return out;
}

std::string svg_strip(const std::array<int, kStripBins>& bins, double top, int window_lo, int window_hi,
                      const std::string& label) {
  constexpr int kBar = 3, kH = 16;
  long long n = 0;
  for (int b : bins) n += b;
  std::string d;
  for (int i = 0; i < kStripBins; ++i) {
    // Skips empty bins, and with them the division by n when there are no answers at all; the
    // strip then shows just the window marks.
    if (bins[i] == 0 || n == 0 || top <= 0) continue;
    double share = static_cast<double>(bins[i]) / n;
    // With 10 of 40 answers in a bin and top 0.5, the height is 0.25 / 0.5 * 16 = 8. The lower
    // limit of 1 keeps a rare answer visible, the upper one keeps a share above top inside the
    // strip.
    int h = std::clamp(static_cast<int>(std::lround(share / top * kH)), 1, kH);
    d += "M" + std::to_string(i * kBar) + " " + std::to_string(kH) + "v-" + std::to_string(h) + "h" +
         std::to_string(kBar - 1) + "v" + std::to_string(h);
  }
  // Puts the window marks on the bars' scale: 3 units per 100 ms, so 300 ms lies at x = 9, where
  // bin 3 begins.
  const double scale = static_cast<double>(kBar) / kStripBinMs;
  std::string marks = "M" + num(window_lo * scale) + " 0V" + std::to_string(kH) + "M" + num(window_hi * scale) +
                      " 0V" + std::to_string(kH);
  return "<svg class=\"strip\" viewBox=\"0 0 " + std::to_string(kStripBins * kBar) + " " + std::to_string(kH) +
         "\" role=\"img\" aria-label=\"" + html_escape(label) + "\"><path d=\"" + marks +
         "\" stroke=\"#999\" stroke-width=\".5\"/><path d=\"" + d + "\"/></svg>";
}

}  // namespace expdata
