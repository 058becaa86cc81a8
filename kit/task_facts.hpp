// What a trial of the number-comparison task is, in the terms the analysis and the
// simulated subject's model both use. One definition of each: `expdata effects`
// estimates these quantities and `bradok-sim`'s parameters set them, so a parameter
// and its estimate are the same thing.
//
// A trial shows the digits left and right (1-9, distinct). The task asks for the
// smaller or the larger one; the digit it asks for is the target, and the correct
// answer is NFER when the target is on the left, XFER when it is on the right.
//
// Effects (on scored-correct trials: flag 1 and a time inside the valid window):
//   distance_slope  OLS slope of RT on distance(left, right)               ms per unit
//   size_distance,  OLS coefficients of RT on distance and on              ms per unit
//   size_smaller    smaller_digit(left, right) together                    each
//   snarc_slope     dRT(d) = mean RT of XFER answers - mean RT of NFER     ms per unit
//                   answers for target digit d; OLS slope of dRT on d over
//                   the digits where both hands have data, one point each
//   congruity       mean RT when the smaller digit is on the right - mean  ms
//                   RT when it is on the left
#pragma once

namespace facts {

enum class Task { kSmaller, kLarger };
enum class Side { kLeft, kRight };

// The valid window of a response time, inclusive, as the experiment scores it and
// telvar counts it. sim/ and expdata/ name it by these; the system's code by
// results::kValidMin and kValidMax, which the results file defines from them.
inline constexpr int kMinValidRtMs = 100;
inline constexpr int kMaxValidRtMs = 3000;

// The test list: every ordered pair of two different digits 1-9.
inline constexpr int kPairs = 72;
// The practice block shown before each pass's test trials; the results file does not
// record it.
inline constexpr int kPracticeTrials = 6;

// A pair the task shows: two different digits 1-9.
constexpr bool task_pair(int left, int right) {
  return left >= 1 && left <= 9 && right >= 1 && right <= 9 && left != right;
}
// Calls f(left, right) for each pair of the test list, left digit first, then right.
template <typename F>
constexpr void for_each_pair(F&& f) {
  for (int left = 1; left <= 9; ++left)
    for (int right = 1; right <= 9; ++right)
      if (task_pair(left, right)) f(left, right);
}
constexpr bool in_window(int rt_ms) { return rt_ms >= kMinValidRtMs && rt_ms <= kMaxValidRtMs; }
constexpr int distance(int left, int right) { return left > right ? left - right : right - left; }
constexpr int smaller_digit(int left, int right) { return left < right ? left : right; }
constexpr int larger_digit(int left, int right) { return left < right ? right : left; }
constexpr int target_digit(Task task, int left, int right) {
  return task == Task::kSmaller ? smaller_digit(left, right) : larger_digit(left, right);
}
constexpr Side target_side(Task task, int left, int right) {
  return target_digit(task, left, right) == left ? Side::kLeft : Side::kRight;
}
// The layout that runs against a left-to-right number line.
constexpr bool smaller_on_right(int left, int right) { return left > right; }

}  // namespace facts
