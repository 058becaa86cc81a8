// Small hand-built subject-runs whose effects are worked by hand in effects_test.cpp,
// and a seeded generator of larger ones.
#pragma once
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "expdata/effects.hpp"
#include "expdata/run.hpp"

namespace effects_fixtures {

inline expdata::Run make_run(const std::string& file, std::optional<facts::Task> task,
                             const std::vector<expdata::Trial>& trials) {
  expdata::Run r;
  r.file = file;
  r.subject = "subject " + file;
  r.task = task;
  r.trials = trials;
  for (size_t i = 0; i < r.trials.size(); ++i) r.trials[i].line = static_cast<int>(i) + 1;
  return r;
}

// Task smaller; every scored-correct RT is 400 + 30 distance + 10 smaller digit.
inline expdata::Run linear() {
  return make_run("LIN1.EXP", facts::Task::kSmaller,
                  {
                      {0, 1, 2, 1, 440, 'L'},   // d1 s1, smaller on the left, target 1 NFER
                      {0, 2, 1, 1, 440, 'R'},   // d1 s1, smaller on the right, target 1 XFER
                      {0, 1, 3, 1, 470, 'L'},   // d2 s1 left, target 1 NFER
                      {0, 3, 1, 1, 470, 'R'},   // d2 s1 right, target 1 XFER
                      {0, 2, 4, 1, 480, 'L'},   // d2 s2 left, target 2 NFER
                      {0, 6, 4, 1, 500, 'R'},   // d2 s4 right, target 4 XFER
                      {0, 6, 9, 1, 550, ' '},   // d3 s6 left, no hand
                      {0, 1, 5, 0, 700, 'R'},   // d4 error flag
                      {0, 5, 1, 1, 3500, 'L'},  // d4 outside the window
                      {0, 0, 5, 1, 500, 'L'},   // not a task pair
                      {0, 3, 3, 1, 500, 'L'},   // not a task pair
                  });
}

// Task larger; the target is the larger digit.
inline expdata::Run hands() {
  return make_run("HAN1.EXP", facts::Task::kLarger,
                  {
                      {0, 8, 3, 1, 500, 'L'},  // target 8 NFER, d5 s3, smaller on the right
                      {0, 3, 8, 1, 540, 'R'},  // target 8 XFER, d5 s3, left
                      {0, 5, 1, 1, 520, 'L'},  // target 5 NFER, d4 s1, right
                      {0, 1, 5, 1, 520, 'R'},  // target 5 XFER, d4 s1, left
                      {0, 2, 5, 1, 530, 'R'},  // target 5 XFER, d3 s2, left
                      {0, 2, 1, 1, 560, 'L'},  // target 2 NFER, d1 s1, right
                      {0, 1, 2, 1, 530, 'R'},  // target 2 XFER, d1 s1, left
                      {0, 7, 6, 1, 600, 'L'},  // target 7 NFER only, d1 s6, right
                      {0, 9, 4, 1, 450, 'X'},  // neither hand, d5 s4, right
                  });
}

// Task unknown, every trial at distance 1 with the smaller digit on the left.
inline expdata::Run flat() {
  return make_run("FLAT.EXP", std::nullopt,
                  {{0, 1, 2, 1, 500, 'L'}, {0, 3, 4, 1, 520, 'R'}, {0, 5, 6, 1, 540, 'L'}});
}

// linear, hands and flat as one study, each run its own unit (flat, of no known task,
// is counted and left out).
inline expdata::StudyEffects three_runs() {
  expdata::StudyEffects s(expdata::Unit::kRun);
  s.add(linear());
  s.add(hands());
  s.add(flat());
  s.finish();
  return s;
}

// A run of the experiment's structure (72 pairs, then the errors again) with RTs from a
// model with distance, size, hand-by-magnitude and layout terms and noise.
inline expdata::Run generated(std::mt19937& rng, int index) {
  std::normal_distribution<double> noise(0, 60);
  std::uniform_real_distribution<double> u(0, 1);
  std::normal_distribution<double> person(0, 1);
  facts::Task task = index % 2 == 0 ? facts::Task::kSmaller : facts::Task::kLarger;
  double base = 550 + 40 * person(rng), dist = -20 + 5 * person(rng), size = 8 + 3 * person(rng);
  double snarc = -6 + 4 * person(rng), congr = 12 + 6 * person(rng);
  std::vector<expdata::Trial> trials;
  std::vector<std::pair<int, int>> pairs;
  facts::for_each_pair([&](int l, int r) { pairs.push_back({l, r}); });
  while (!pairs.empty()) {
    std::shuffle(pairs.begin(), pairs.end(), rng);
    std::vector<std::pair<int, int>> errors;
    for (auto [l, r] : pairs) {
      int target = facts::target_digit(task, l, r);
      bool right_hand = facts::target_side(task, l, r) == facts::Side::kRight;
      bool correct = u(rng) > 0.04 + 0.02 * (facts::distance(l, r) == 1);
      bool hand_right = correct ? right_hand : !right_hand;
      double rt = base + dist * facts::distance(l, r) + size * facts::smaller_digit(l, r) +
                  (hand_right ? 0.5 : -0.5) * snarc * (target - 5) +
                  (facts::smaller_on_right(l, r) ? congr : 0) + noise(rng);
      if (u(rng) < 0.01) rt = 3200;  // now and then too slow
      char hand = u(rng) < 0.01 ? ' ' : (hand_right ? 'R' : 'L');
      trials.push_back({0, l, r, correct ? 1 : 0, static_cast<int>(rt), hand});
      if (!correct) errors.push_back({l, r});
    }
    pairs = errors;
  }
  return make_run("G" + std::to_string(index) + ".EXP", task, trials);
}

}  // namespace effects_fixtures
