// `expdata effects --figures DIR`: each figure as its data (.tsv, tab-separated with a
// header row and quoted as table.hpp says; runs' series separated by a blank line,
// which R, pandas and gnuplot all read), an editable gnuplot script (.gp, relative paths: `cd DIR && gnuplot NAME.gp`
// renders it again) and its renderings (.png through pngcairo, .svg), made by the
// gnuplot found on PATH.
//   rt_by_distance      mean RT by distance: each run a thin line, the mean ± SE over runs
//   error_by_distance   error rate by distance, the same way
//   snarc               dRT by target digit: each run's points, the mean ± SE and the
//                       mean regression line (mean intercept, mean slope)
//   rt_by_hand          the RT distribution of the scored-correct answers by hand
#pragma once
#include <string>
#include <vector>

#include "expdata/effects.hpp"

namespace expdata {

// The figures' base names, in the order above.
extern const std::vector<std::string> kFigureNames;

// Writes every figure's data and script into dir (created when missing), then renders
// them. False with a one-line message in *error when a file cannot be written, when
// gnuplot fails, or when a picture it made is not whole (see pictures.hpp): no
// broken picture is left under a picture's name. Without gnuplot on PATH the data
// and scripts are written and the pictures are not: true, *rendered false and the
// reason in *note.
bool write_figures(const std::string& dir, const StudyEffects& s, bool* rendered, std::string* note,
                   std::string* error);

// The path of an executable named `name` in the directories of $PATH; empty if none.
std::string find_on_path(const std::string& name);

}  // namespace expdata
