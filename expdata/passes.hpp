// The order of a results file's trial lines, reconstructed: which pass of the run a
// line belongs to, and which presentation of its pair it is.
//
// The experiment writes its first pass as 72 lines, one for each ordered pair of
// distinct digits 1-9; every later pass holds one line for each pair whose line in
// the pass before had a flag other than 1, until a pass has none.
#pragma once
#include <optional>
#include <vector>

#include "expdata/run.hpp"
#include "kit/task_facts.hpp"

namespace expdata {

inline constexpr int kPairs = facts::kPairs;

// The pass (1, 2, ...) of each trial, in order. None when the lines do not follow
// the structure above: a pair that is no such pair or comes twice in one pass, a
// later pass that is not the error pairs of the one before, lines after a pass
// without errors. A file that ends inside a pass (a run stopped early) follows it.
std::optional<std::vector<int>> reconstruct_passes(const std::vector<Trial>& trials);

// For each trial, the how-manieth line of its ordered pair (left, right) it is in
// the file: 1 for the first. Any digits 0-9 count, equal ones too; a trial with a
// digit outside 0-9 (the reader gives none) has 0.
std::vector<int> attempts(const std::vector<Trial>& trials);

}  // namespace expdata
