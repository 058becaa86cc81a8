// `expdata effects --figures DIR`: each figure as its data (.tsv, tab-separated with a
// header row and quoted as table.hpp says, a task column first; units' series and tasks' blocks separated by a blank
// line, which R, pandas and gnuplot all read), an editable gnuplot script (.gp, relative
// paths: `cd DIR && gnuplot NAME.gp` renders it again) and its renderings (.png through
// pngcairo, .svg, .pdf), made by the gnuplot found on PATH, and a caption (.txt). Each title's second line gives the
// unit and the trial selection; the tasks are told apart by line, dash and point, so a
// greyscale print reads as well as colour.
//   rt_by_distance      mean RT by distance: each unit a thin line, each task's mean ± SE
//   error_by_distance   error rate by distance, the same way
//   snarc               dRT by target digit per task: the units' points, each task's mean
//                       ± SE and the mean of its units' lines; the y axis spans the means
//                       ± SE (a unit's point beyond it is cut off)
//   rt_by_hand          the RT distribution of the kept correct answers by hand (lines)
#pragma once
#include <string>
#include <vector>

#include "expdata/effects.hpp"

namespace expdata {

// The figures' base names, in the order above.
extern const std::vector<std::string> kFigureNames;

// The error bars of the tasks' means: SE, the 95% confidence interval, or (the default)
// the within-subject 95% interval of Cousineau (2005) with Morey's (2008) correction,
// which leaves out the spread between units that a within-unit comparison does not see
// (over the units with every condition of the figure). Error rates always get the
// Wilson 95% interval of the pooled rate (never outside [0, 1]).
enum class ErrorBars { kSe, kCi, kWithin };
bool parse_error_bars(const std::string& text, ErrorBars* out, std::string* error);
const char* error_bars_text(ErrorBars b);  // "mean ± SE", ...

// Writes every figure's data and script into dir (created when missing), then renders
// them. False with a one-line message in *error when a file cannot be written, when
// gnuplot fails, or when a picture it made is not whole (see pictures.hpp): no
// broken picture is left under a picture's name. Without gnuplot on PATH the data
// and scripts are written and the pictures are not: true, *rendered false and the
// reason in *note.
// Each figure also gets NAME.pdf and a caption, NAME.txt: what it shows, the selection
// and unit, the bars, and how many units' points lie outside the axes.
bool write_figures(const std::string& dir, const StudyEffects& s, bool* rendered, std::string* note,
                   std::string* error, ErrorBars bars = ErrorBars::kWithin);

// Every file write_figures may write into dir (data, scripts and pictures).
std::vector<std::string> figure_files(const std::string& dir);

// The path of an executable named `name` in the directories of $PATH; empty if none.
std::string find_on_path(const std::string& name);

}  // namespace expdata
