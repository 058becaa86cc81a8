// What `expdata effects` prints and writes: the aligned summary (the effects across
// subject-runs first, then one line per subject-run) and the tidy table of estimates.
#pragma once
#include <optional>
#include <string>

#include "expdata/effects.hpp"

namespace expdata {

// A number for the tables: "NA" when empty, else printf's `format` (one %f/%g).
std::string format_value(const std::optional<double>& v, const char* format);

// The aligned text summary, LF line ends.
std::string effects_summary(const StudyEffects& s);

// The TSV (quoted as table.hpp says): header "file subject task effect estimate n", then for each run its rows
// in the order of kEffects; estimates in ms or ms per unit, NA where the run gives none.
std::string effects_tsv(const StudyEffects& s);

}  // namespace expdata
