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
int32_t code(char c) { return static_cast<int32_t>(static_cast<unsigned char>(c)) - '0'; }
}  // namespace

bool parse_trial(const char* line, size_t length, trial* out) {
  if (length < kTrialLength || !is_digit(line[0]) || !is_digit(line[1])) return false;
  out->left = static_cast<int16_t>(code(line[0]));
  out->right = static_cast<int16_t>(code(line[1]));
  out->flag = static_cast<int16_t>(code(line[2]));
  int32_t rt = 0;
  for (size_t i = 3; i < 7; ++i) rt = rt * 10 + code(line[i]);
  out->time_ms = rt;
  out->hand = line[7];
  return true;
}

bool read_trial_line(dos_file* f, char* line, size_t* length, bool* cut) {
  size_t n = dos_gets(f, line, kTrialLineCapacity);
  if (n == 0) return false;
  bool skipped = false;
  if (line[n - 1] == '\n') {
    --n;
  } else if (n == kTrialLineCapacity - 1) {
    for (int c = dos_getc(f); c != EOF && c != '\n'; c = dos_getc(f)) skipped = true;
  }
  if (cut != nullptr) *cut = skipped;
  *length = n;
  return true;
}

}  // namespace results
