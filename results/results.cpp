// The results file's header and trial lines: see results.hpp.
#include "results/results.hpp"

#include <cstdio>
#include <cstring>

namespace results {

namespace {
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The value of the decimal digits text[at, at + n), or -1 when one is not a digit.
int32_t decimal(const char* text, size_t at, size_t n) {
  // Digits never add up to a negative number, so -1 cannot be mistaken for a value.
  int32_t v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

// The index of the three letters at text in names[count], or -1.
int16_t name_index(const char* text, const char* const* names, int16_t count) {
  for (int16_t i = 0; i < count; ++i) {
    if (strncmp(text, names[i], 3) == 0) return i;
  }
  return -1;
}
}  // namespace

size_t format_date(char* out, size_t cap, const header_date* d) {
  // The text needs one more byte for its NUL. A buffer that is too small gets an empty string, and
  // one of capacity 0 is not touched.
  if (cap < kDateLength + 1) {
    if (cap > 0) out[0] = '\0';
    return 0;
  }
  // A month outside 1-12 becomes January instead of an index past the table; month 4 gives index
  // 3, "Apr".
  unsigned month = d->month >= 1 && d->month <= 12 ? d->month - 1u : 0u;
  // The remainders hold each number to its column width, so the text keeps one length whatever the
  // fields contain: year 12024 prints as 2024.
  snprintf(out, cap, "%s %s %02u %02u:%02u:%02u %04u", kWeekdays[d->weekday % 7], kMonths[month],
           static_cast<unsigned>(d->day % 100), static_cast<unsigned>(d->hour % 100),
           static_cast<unsigned>(d->minute % 100), static_cast<unsigned>(d->second % 100),
           static_cast<unsigned>(d->year % 10000));
  return kDateLength;
}

bool parse_date(const char* t, size_t length, header_date* out) {
  // The length is tested first, so the fixed positions below are read only when the text reaches
  // that far.
  if (length != kDateLength || t[3] != ' ' || t[7] != ' ' || t[10] != ' ' || t[13] != ':' || t[16] != ':' ||
      t[19] != ' ') {
    return false;
  }
  int16_t weekday = name_index(t, kWeekdays, 7);
  int16_t month = name_index(t + 4, kMonths, 12);
  int32_t day = decimal(t, 8, 2), hour = decimal(t, 11, 2), minute = decimal(t, 14, 2);
  int32_t second = decimal(t, 17, 2), year = decimal(t, 20, 4);
  // The helpers' -1 fails these tests too. Day 31 passes in any month, and the weekday is not
  // compared with the date.
  if (weekday < 0 || month < 0 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 60 || year < 0) {
    return false;
  }
  // Written only once all fields have passed, so *out keeps its old content on failure.
  out->year = static_cast<uint16_t>(year);
  out->month = static_cast<uint8_t>(month + 1);
  out->day = static_cast<uint8_t>(day);
  out->hour = static_cast<uint8_t>(hour);
  out->minute = static_cast<uint8_t>(minute);
  out->second = static_cast<uint8_t>(second);
  out->weekday = static_cast<uint8_t>(weekday);
  return true;
}

size_t format_header(char* out, size_t cap, const char* task_char, const char* date24,
                     const char* name, const char* age, const char* sex) {
  int n = snprintf(out, cap, "%s,%s,%s,%s,%s\n", task_char, date24, name, age, sex);
  // snprintf returns the length it wanted to write: n >= cap means the line was cut and its LF
  // lost, so nothing of it is kept.
  if (n < 0 || static_cast<size_t>(n) >= cap) {
    if (cap > 0) out[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(n);
}

size_t format_trial(char* out, size_t cap, char left, char right, int16_t correct,
                    uint16_t time_ms, char hand) {
  // Two bytes beyond the trial: the LF and the NUL.
  if (cap < kTrialLength + 2) {
    if (cap > 0) out[0] = '\0';
    return 0;
  }
  // The time field has four digits: a longer time would push the hand letter out of
  // its column, so it is written as the largest the field holds.
  unsigned t = time_ms > kTimeFieldMax ? kTimeFieldMax : time_ms;
  // Digits 3 and 7, correct, 12 ms, hand L give "3710012L" and the LF.
  snprintf(out, cap, "%c%c%1d%04u%c\n", left, right, correct ? 1 : 0, t, hand);
  return kTrialLength + 1;
}

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Going through unsigned char keeps bytes above 127 positive where char is signed: 0xFF gives 207.
int32_t code(char c) { return static_cast<int32_t>(static_cast<unsigned char>(c)) - '0'; }
}  // namespace

bool parse_trial(const char* line, size_t length, trial* out) {
  if (length < kTrialLength || !is_digit(line[0]) || !is_digit(line[1])) return false;
  out->left = static_cast<int16_t>(code(line[0]));
  out->right = static_cast<int16_t>(code(line[1]));
  out->flag = static_cast<int16_t>(code(line[2]));
  int32_t rt = 0;
  // "0512" runs 0, 5, 51, 512. A byte that is no digit is still added in: a space counts as -16.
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
    // The buffer is full and no line end was seen. When the LF is the very next byte it is
    // consumed without setting skipped, since nothing of the line was lost.
    for (int c = dos_getc(f); c != EOF && c != '\n'; c = dos_getc(f)) skipped = true;
  }
  if (cut != nullptr) *cut = skipped;
  *length = n;
  return true;
}

}  // namespace results
