// The results file's header and trial lines: see results.hpp.
#include "results/results.hpp"

#include <cstdio>

namespace results {

size_t format_header(char* out, size_t cap, const char* task_char, const char* date24,
                     const char* name, const char* age, const char* sex) {
  int n = snprintf(out, cap, "%s,%s,%s,%s,%s\n", task_char, date24, name, age, sex);
  if (n < 0 || static_cast<size_t>(n) >= cap) {
    if (cap > 0) out[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(n);
}

size_t format_trial(char* out, size_t cap, char left, char right, int16_t correct,
                    uint16_t time_ms, char hand) {
  if (cap < kTrialLength + 2) {
    if (cap > 0) out[0] = '\0';
    return 0;
  }
  // The time field has four digits: a longer time would push the hand letter out of
  // its column, so it is written as the largest the field holds.
  unsigned t = time_ms > kTimeFieldMax ? kTimeFieldMax : time_ms;
  snprintf(out, cap, "%c%c%1d%04u%c\n", left, right, correct ? 1 : 0, t, hand);
  return kTrialLength + 1;
}

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool parse_trial(const char* line, size_t length, trial* out) {
  if (length < kTrialLength) return false;
  if (line[0] < '1' || line[0] > '9' || line[1] < '1' || line[1] > '9') return false;
  for (size_t i = 2; i < 7; ++i) {
    if (!is_digit(line[i])) return false;
  }
  out->row = static_cast<int16_t>(line[0] - '0');
  out->column = static_cast<int16_t>(line[1] - '0');
  out->flag = static_cast<int16_t>(line[2] - '0');
  int16_t rt = 0;
  for (size_t i = 3; i < 7; ++i) rt = static_cast<int16_t>(rt * 10 + (line[i] - '0'));
  out->time_ms = rt;
  out->hand = line[7];
  return true;
}

}  // namespace results
