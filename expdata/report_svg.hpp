// The report's figures as inline SVG: small line charts of the tasks' means ± SE, and a
// subject's strip of answer times. Each picture is an <svg role="img"> with a <title>
// and a <desc> that say in words what it shows; the tasks are told apart by line, dash
// and point as in the figures of `effects --figures`, so a greyscale print reads too.
// Every text that comes from a file is escaped.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "expdata/report_quality.hpp"

namespace expdata {

struct ChartSeries {
  std::string label;
  int style = 0;  // 0: black, solid, filled circles; 1: grey, dashed, open squares
  bool points = true;  // false: a thin line alone (a fit)
  std::vector<std::optional<double>> y, se;  // one a point of Chart::x; se may be empty
};

struct Chart {
  std::string id;  // the element's id, for links
  std::string title, desc, x_label, y_label;
  std::vector<double> x;
  std::vector<std::string> x_ticks;  // a label a point of x, or empty for none
  std::vector<ChartSeries> series;
  std::optional<double> y_floor;  // the y axis starts no lower (0 for rates)
};

std::string svg_chart(const Chart& c);

// A subject's answer times as a compact histogram, bins of kStripBinMs from 0 ms, the
// window's ends marked; heights are shares of the subject's own answers, scaled by
// `top` (the same for every row), so that all rows read on one scale. `label` is the
// text alternative.
std::string svg_strip(const std::array<int, kStripBins>& bins, double top, int window_lo, int window_hi,
                      const std::string& label);

}  // namespace expdata
