// Passes and attempts of a results file's lines: see passes.hpp.
#include "expdata/passes.hpp"

#include <array>

namespace expdata {
namespace {

bool is_pair(const Trial& t) { return facts::task_pair(t.left, t.right); }
int pair_index(const Trial& t) { return t.left * 10 + t.right; }

}  // namespace

std::optional<std::vector<int>> reconstruct_passes(const std::vector<Trial>& trials) {
  std::vector<int> pass(trials.size());
  std::array<bool, 100> expected{};  // pairs the current pass must show
  facts::for_each_pair([&](int left, int right) { expected[left * 10 + right] = true; });
  size_t at = 0;
  int length = kPairs;
  for (int p = 1; at < trials.size(); ++p) {
    if (length == 0) return std::nullopt;  // lines after a pass without errors
    std::array<bool, 100> errors{};
    int n_errors = 0;
    for (int i = 0; i < length && at < trials.size(); ++i, ++at) {
      const Trial& t = trials[at];
      if (!is_pair(t) || !expected[pair_index(t)]) return std::nullopt;
      expected[pair_index(t)] = false;  // each pair once a pass
      pass[at] = p;
      if (t.flag != 1) {
        errors[pair_index(t)] = true;
        ++n_errors;
      }
    }
    expected = errors;
    length = n_errors;
  }
  return pass;
}

std::vector<int> attempts(const std::vector<Trial>& trials) {
  std::vector<int> out(trials.size());
  std::array<int, 100> seen{};
  for (size_t i = 0; i < trials.size(); ++i) {
    const Trial& t = trials[i];
    if (t.left < 0 || t.left > 9 || t.right < 0 || t.right > 9) continue;
    out[i] = ++seen[static_cast<size_t>(t.left * 10 + t.right)];
  }
  return out;
}

}  // namespace expdata
